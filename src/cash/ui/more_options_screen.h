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
