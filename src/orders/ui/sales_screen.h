#pragma once

// TFM_SALES: where an order is composed. Left: the order's header and its lines; right: the menu as a page of
// touch buttons or as a list, with the search. The logic lives in SalesModel; this screen shows it and forwards
// touches. One sales screen exists at a time (TDM_WORK_BASE::sales_screen_open).

#include "orders/sales_model.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QKeyEvent;
class QTableWidget;
class QTimer;
class QVBoxLayout;

namespace velmora {

class AppContext;

// How the sales screen closes (its result): done, or done and the caller (the hall map, the board) closes too.
inline constexpr int sales_closed = 8;
inline constexpr int sales_close_caller = 13;
// How long the customer display keeps a payment's figures before the workplace's own lines return.
inline constexpr int customer_display_hold_ms = 15000;

class TFM_SALES : public QDialog
{
    Q_OBJECT
public:
    TFM_SALES(AppContext &context, InterfaceType interface_value, QWidget *parent = nullptr);
    ~TFM_SALES() override;

    SalesModel &model() { return *m_model; }
    InterfaceType interface_value() const { return m_interface; }

    // A new order with the menu drawn (buttons when repaint_menu, else the list).
    void init_form(bool repaint_menu);
    // A stored order; false when it does not exist.
    bool init_form_show(int order_id, int flag = 0, const QString &type_ = {});

    void initBlockMenu();
    void construct_menu();
    void construct_menu_list();
    void menuClick(int index);
    void fill_order_grid();
    void repaint_header();
    void show_btns();
    void search(const QString &text);
    void switch_view(bool list);
    void btn_upClick();
    void btn_downClick();
    // "Оплата" of fast sales and the salon.
    void btn_payClick();
    // "Выход", by interface: waiters store the order, fast sales keep it as a temporary order or drop one.
    void btn_exitClick();
    void btn_backClick();
    // Escape and the window's close button: "Выход".
    void reject() override;
    // "Печать счета": stored, marked printed, pre-bill and kitchen tickets, the screen closes.
    void btn_printClick();
    // "Удалить": a line not stored goes; a stored one is refused.
    void btn_deleteClick();
    // "Клиент": with the right to choose a client, the client by the code of its card.
    void btn_clientClick();
    void btn_tableClick();

    // -- what the hot keys reach besides the buttons (each button names its own action)
    // The client field: the client by a typed code.
    Q_INVOKABLE void edt_clientClick();
    // Search by name, or by barcode: the field takes the typing.
    Q_INVOKABLE void Image2Click();
    Q_INVOKABLE void btn_shtrihClick();
    // The barcode field's Enter, its button and the search by item code.
    Q_INVOKABLE void edt_barcodeEnter();
    Q_INVOKABLE void btn_bar_codeClick();
    Q_INVOKABLE void btn_code_searchClick();
    // The search is dropped and the menu's top shown.
    Q_INVOKABLE void btn_searchClick();
    // The list view's current row goes into the order.
    Q_INVOKABLE void gridListMenuDblClickCell();
    // A new order's questions: its table when the point wants one chosen (not when opened at a table of the hall
    // map), the waiter's guest count when the point asks for it.
    void ask_at_opening(bool from_hall_map);
    // The workplace's own lines on the customer display (shown at opening and a while after each payment).
    void show_default_display();
    void btn_guestsClick();
    // "Заявка": the order goes to the back office as a document request, which is printed.
    void btn_requestClick();
    bool btn_order_noteClick();
    // sales_closed closes the screen; sales_close_caller also tells the caller (the hall map) to close.
    void close_form(int m_result);
    bool close_caller() const { return m_close_caller; }
    void refresh_order();

    // -- tabs of fast sales and the salon: temporary orders put aside, a new order, and "+"
    QTabBar *tab_orders() const { return m_tabs; }
    void restore_tabs();
    void div_tabChange(int index);

    // -- controls, for the screen's own tests
    QList<QPushButton *> menu_buttons() const { return m_menu_buttons; }
    QTableWidget *grid_order() const { return m_grid; }
    QTableWidget *grid_menu() const { return m_menu_list; }
    QLabel *lbl_total() const { return m_total; }
    QLabel *lbl_caption() const { return m_caption; }
    QLabel *lbl_remains() const { return m_remains; }
    QPushButton *btn_up() const { return m_up; }
    QPushButton *btn_down() const { return m_down; }
    QLineEdit *edt_search() const { return m_search; }
    QWidget *pnl_menu() const { return m_menu_panel; }
    QPushButton *button(const QString &text) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Keys before the focused control: line moves, then the hot keys of "sales_form".
    bool preview_key(QKeyEvent *event);
    void build();
    void show_view(bool list);
    static QString adjustment_text(const order_table_struct &line);
    void build_header(QVBoxLayout *left);
    void build_fields(QVBoxLayout *left);
    void build_order_grid(QVBoxLayout *left);
    void build_line_buttons(QVBoxLayout *left);
    void build_actions(QVBoxLayout *left);
    QWidget *build_menu();
    void build_search(QVBoxLayout *right);
    void not_yet(const QString &what);
    QPushButton *add_action(QLayout *layout, const QString &text, const QString &name);
    void draw_menu();
    void select_line(int row);

    AppContext &m_context;
    InterfaceType m_interface = InterfaceType::none;
    std::unique_ptr<SalesModel> m_model;

    QLabel *m_caption = nullptr;
    QLabel *m_client = nullptr;
    QLabel *m_table = nullptr;
    QLabel *m_guests = nullptr;
    QLabel *m_discount = nullptr;
    QLabel *m_service = nullptr;
    QLabel *m_employee = nullptr;
    QLabel *m_price_type = nullptr;
    QLabel *m_remains = nullptr;
    QLabel *m_total = nullptr;
    QLineEdit *m_barcode = nullptr;
    QTableWidget *m_grid = nullptr;
    QCheckBox *m_compact = nullptr;
    QWidget *m_line_buttons_2 = nullptr;

    QWidget *m_menu_panel = nullptr;
    QStackedWidget *m_menu_stack = nullptr;
    QWidget *m_menu_area = nullptr;
    QLabel *m_menu_empty = nullptr;
    QTableWidget *m_menu_list = nullptr;
    QList<QPushButton *> m_menu_buttons;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_search_type = nullptr;
    QWidget *m_search_panel = nullptr;
    QPushButton *m_view_button = nullptr;
    QList<QPushButton *> m_actions;
    QTimer *m_display_timer = nullptr;
    bool m_laid_out = false;
    bool m_close_caller = false;
    QTabBar *m_tabs = nullptr;
    int m_active_tab = -1;
    void add_new_tab(int temp_order_id, const QString &caption);
    // After a waiter's order is stored or paid: the caller closes too unless the workplace keeps it open.
    int waiter_close_code() const;
    void after_payment_tabs();
};

// Opens the sales screen for an interface and returns when it closes: the stored order id (0 when none).
// Refused (0) while another sales screen is open. close_caller, when given, tells whether the screen asked its
// caller (the hall map, the open-orders board) to close as well.
int open_sales_screen(AppContext &context, InterfaceType interface_value, int mode, int object_id, int order_id,
                      QWidget *parent = nullptr, bool *close_caller = nullptr);

} // namespace velmora
