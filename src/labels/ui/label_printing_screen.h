#pragma once

// TFM_PRINT_STICKER ("Печать этикеток" of the cashier's further options): find an item, pick one of its barcodes and
// print its shelf labels. The queries are labels::LabelPrinting.

#include "labels/label_printing.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace velmora {

class AppContext;

class TFM_PRINT_STICKER : public QDialog
{
    Q_OBJECT
public:
    static constexpr int close_result = 8;

    explicit TFM_PRINT_STICKER(AppContext &context, QWidget *parent = nullptr);

    void init_form();
    void show_items(const QString &search);
    void show_barcodes();
    void print_selected();

    QLineEdit *search() const { return m_search; }
    QTableWidget *items_grid() const { return m_items_grid; }
    QTableWidget *barcodes_grid() const { return m_barcodes_grid; }
    QComboBox *printer() const { return m_printer; }
    QComboBox *label_type() const { return m_label_type; }
    QLineEdit *copies() const { return m_copies; }

private:
    void search_now();

    AppContext &m_context;
    labels::LabelPrinting m_catalogue;
    // What the two grids show: the item query's rows (q_items) and the barcode query's (q_shtrih).
    std::vector<labels::StickerItem> q_items;
    std::vector<labels::StickerBarcode> q_shtrih;

    QLineEdit *m_search = nullptr;
    QComboBox *m_price_types = nullptr;
    QTableWidget *m_items_grid = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QTableWidget *m_barcodes_grid = nullptr;
    QComboBox *m_printer = nullptr;
    QComboBox *m_label_type = nullptr;
    QLineEdit *m_copies = nullptr;
};

void open_label_printing(AppContext &context, QWidget *parent);

} // namespace velmora
