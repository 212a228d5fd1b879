#pragma once

// TFM_FASOFKA, the packing station (interface 14): four tabs on the left ("Фасовка": weigh or count and print the
// weight label; "Этикетка": the list of shelf labels; "Принтер": the label printer; "Инвентаризация": the stock count
// by scanner), the item grid with its search on the right. The logic is labels::PackingStation.

#include "labels/packing_station.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QButtonGroup;
class QStackedWidget;
class QTableWidget;

namespace velmora {

class AppContext;

class TFM_FASOFKA : public QDialog
{
    Q_OBJECT
public:
    static constexpr int close_result = 8;

    explicit TFM_FASOFKA(AppContext &context, QWidget *parent = nullptr);

    void initFasofka();
    // Reads a folder's rows (0: the top, with the search text when there is one) into the grid.
    void sqlItems(qint64 parent);
    void repaintGrid();
    void itemClick(int row);
    void printSticker();
    void after_scan(const QString &barcode);
    void quantity_operation(int delta);
    void refreshlbl();

    labels::PackingStation &station() { return m_station; }
    const std::vector<labels::PackingItem> &items() const { return m_items; }
    const std::vector<labels::PrintListRow> &print_list() const { return m_print_list; }
    QStackedWidget *tabs() const { return m_tabs; }
    QTableWidget *grid() const { return m_grid; }
    QLineEdit *search() const { return m_search; }
    QLineEdit *quantity() const { return m_quantity; }
    QLineEdit *barcode() const { return m_barcode; }
    QComboBox *printer() const { return m_printer; }
    QLabel *count_label() const { return m_count_label; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *packing_tab();
    QWidget *label_tab();
    QWidget *printer_tab();
    QWidget *count_tab();
    void grid_clicked(int row);
    void show_price_and_sum();
    void fill_print_list();
    void print_shelf_labels();
    void read_weight();
    QString weight_from_scales();
    qint64 price_type() const;
    labels::SearchType search_type() const;

    AppContext &m_context;
    labels::PackingStation m_station;
    std::vector<labels::PackingItem> m_items;
    std::vector<labels::PrintListRow> m_print_list;
    std::optional<labels::PackingItem> m_item; // the item on the "Фасовка" tab

    QStackedWidget *m_tabs = nullptr;
    QButtonGroup *m_tab_buttons = nullptr;
    QTableWidget *m_grid = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_price_types = nullptr;
    QComboBox *m_search_type = nullptr;
    // "Фасовка"
    QLabel *m_item_label = nullptr;
    QLabel *m_quantity_label = nullptr;
    QLineEdit *m_quantity = nullptr;
    QCheckBox *m_auto_weight = nullptr;
    QLabel *m_price_label = nullptr;
    QLabel *m_sum_label = nullptr;
    // "Этикетка"
    QTableWidget *m_print_grid = nullptr;
    QComboBox *m_label_type = nullptr;
    // "Принтер"
    QComboBox *m_printer = nullptr;
    // "Инвентаризация"
    QLineEdit *m_barcode = nullptr;
    QLabel *m_count_label = nullptr;
};

// The packing station, modal, until "Закрыть".
void open_packing_station(AppContext &context, QWidget *parent);

} // namespace velmora
