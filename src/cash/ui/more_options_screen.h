#pragma once

// TFM_MORE_OPTIONS ("Дополнительные опции"): the cashier's operations on the chosen order that are not selling, in
// two groups, each button behind its right; and TFM_STOP_LIST ("Стоп лист"): the menu on the left, the items
// stopped on the right.

#include "cash/more_options.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace velmora {

class AppContext;
class MenuButton;
class SalesModel;

// The hall map's designer lives in a module above this one; the program plugs it in at start.
using ObjectDesigner = std::function<void(AppContext &context, QWidget *parent)>;
void set_object_designer(ObjectDesigner designer);

class TFM_MORE_OPTIONS : public QDialog
{
    Q_OBJECT
public:
    // full_mode off: the hall administrator's view of the cashier screen ("Возврат" hidden, a narrow window).
    TFM_MORE_OPTIONS(AppContext &context, int order_id, bool full_mode, QWidget *parent = nullptr);

    MoreOptions &model() { return m_model; }
    QPushButton *button(const QString &text) const;

private:
    void run(const QString &button);
    void show_order();

    AppContext &m_context;
    MoreOptions m_model;
    QLabel *m_order = nullptr;
    QList<QPushButton *> m_buttons;
};

// Opens the menu for the order and returns when it closes.
void open_more_options(AppContext &context, int order_id, bool full_mode, QWidget *parent);

class TFM_STOP_LIST : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_STOP_LIST(AppContext &context, QWidget *parent = nullptr);
    ~TFM_STOP_LIST() override;

    QTableWidget *grid() const { return m_grid; }
    QList<MenuButton *> menu_buttons() const { return m_tiles; }

public slots:
    void btn_deleteClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void draw_menu();
    void place_tiles();
    void fill_list();
    void tile_clicked(int index);

    AppContext &m_context;
    MoreOptions m_model;
    std::unique_ptr<SalesModel> m_menu;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_flow = nullptr;
    QList<MenuButton *> m_tiles;
    QTableWidget *m_grid = nullptr;
    std::vector<StopListRow> m_rows;
};

} // namespace velmora

namespace velmora {

class MoveItems;

// TFM_MOVE_ITEMS: first the order the dishes go to ("Счет в который хотите перенести блюда"), then both orders'
// dishes side by side; ">" moves the chosen quantity of a source dish.
class TFM_MOVE_ITEMS : public QDialog
{
    Q_OBJECT
public:
    TFM_MOVE_ITEMS(AppContext &context, int order_id, QWidget *parent = nullptr);
    ~TFM_MOVE_ITEMS() override;

    QTableWidget *targets() const { return m_targets; }
    QTableWidget *source_grid() const { return m_source; }
    QTableWidget *target_grid() const { return m_target; }

public slots:
    void btn_nextClick(); // "Далее"
    void btn_moveClick(); // ">"

private:
    void fill_sides();

    AppContext &m_context;
    std::unique_ptr<MoveItems> m_model;
    int m_order_id = 0;
    int m_target_id = 0;
    QWidget *m_step_one = nullptr;
    QWidget *m_step_two = nullptr;
    QTableWidget *m_targets = nullptr;
    QTableWidget *m_source = nullptr;
    QTableWidget *m_target = nullptr;
    QLabel *m_source_heading = nullptr;
    QLabel *m_target_heading = nullptr;
    std::vector<int> m_target_ids;
};

} // namespace velmora
