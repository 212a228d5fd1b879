#pragma once

// TFM_MATERIALS ("Материалы"): the materials a salon service uses, chosen from the menu for one service line, within
// the line's sale sum. The menu's buttons flow in one scrolling area; the chosen materials are listed with their
// total. "Выбрать" gives them to the line, "Закрыть" leaves the line as it was.

#include "orders/materials_model.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QTableWidget;
class QWidget;

namespace velmora {

class AppContext;
class MenuButton;

class TFM_MATERIALS : public QDialog
{
    Q_OBJECT
public:
    TFM_MATERIALS(AppContext &context, const order_header_struct &header, const order_table_struct &service_line,
                  QWidget *parent = nullptr);

    MaterialsModel &model() { return m_model; }
    QTableWidget *grid() const { return m_grid; }
    QLabel *lbl_total() const { return m_total; }
    QList<MenuButton *> menu_buttons() const { return m_buttons; }
    QLineEdit *edt_search() const { return m_search; }

public slots:
    void btn_ok_div_orderMouseUp();  // "Удалить"
    void btn_select_employeeClick(); // "Выбрать"
    void btn_closeClick();           // "Закрыть"
    void btn_searchClick();          // "Х"

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shown or resized: the store emptied and the menu's top drawn for the width.
    void FormResize();
    void edt_searchChange(const QString &text);
    void fill_grid_header();
    void construct_menu_materials();
    // The buttons in rows as wide as the visible area.
    void place_buttons();
    void fill_materials_grid(int select_row);
    void show_total_sum_label();
    void btn_materialMouseUp(int index);

    AppContext &m_context;
    MaterialsModel m_model;
    QWidget *m_search_panel = nullptr;
    QLineEdit *m_search = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_flow = nullptr;
    QList<MenuButton *> m_buttons;
    QTableWidget *m_grid = nullptr;
    QLabel *m_total = nullptr;
};

// Shows the dialog for the service line; the materials chosen, nothing when it was closed or left empty.
std::optional<complex_array_type> choose_materials(AppContext &context, const order_header_struct &header,
                                                   const order_table_struct &service_line, QWidget *parent);

} // namespace velmora
