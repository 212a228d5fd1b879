#pragma once

// The sales screen without its widgets: the menu (folders, search, time-of-day prices, stop list, remains, paging),
// the order being built (header and lines) and the item entry. TFM_SALES shows it and forwards touches to it, so
// every flow also runs headless against scripted prompts.

#include "base/barcode.h"
#include "orders/order_records.h"
#include "orders/tdm_work_base.h"

#include <QString>
#include <algorithm>
#include <functional>
#include <optional>

namespace velmora {

class Clock;
class FiscalRegisters;
class LoyaltyCalls;
class Prompts;
class TDM_BASE;
struct PointConfig;

// What the list view searches by.
enum class SearchType { name = 0, barcode = 1, plu = 2, code = 3, article = 4 };

// Where the menu buttons go: how many fit the area and the page stepping that follows.
struct MenuLayout
{
    struct Place
    {
        int left = 0;
        int top = 0;
    };
    std::vector<Place> places;
    int step_menu = 1;
};
MenuLayout layout_menu_buttons(int area_width, int area_height, int btn_w, int btn_h);

// A price of an item under a price type, for the price choice.
struct PriceChoice
{
    QString name;
    double price = 0;
};

// A specification (size or portion) of an item: its own unit and price.
struct ItemSpecification
{
    QString measure_name;
    double price = 0;
    int measure_id = 0;
};

// The client of the order and his discount, as the client chooser gives them.
struct client_struct
{
    int client_id = 0;
    QString client_name;
    int isgroup = 0;
    int parent_id = 0;
    int price_type_id = 0; // 0: the workplace's sell price type
    QString adress;
    QString phone;
};

struct discount_struct
{
    int discount_id = 0;
    QString name;
    int percentvalue = 0;
    int usediscountsincafe = 0;
    int usediscountsinfastfood = 0;
    int useserviceincafe = 0;
    int servicepercent = 0; // -1: the workplace's service percent
    int useserviceinfastfood = 0;
    int usePositionDiscount = 0;
    int usecertificates = 0;
    int certificateid = 0;
    int useCumulativeDiscount = 0;
    double sumForCumulativeDiscount = 0;
    int usesumdiscount = 0;
    double sumvalue = 0;
    double certificate_sum = 0;
    int use_gifts_in_cafe = 0;
    int use_gifts_in_fastfood = 0;
    int use_balance_in_fastfood = 0;
    int use_balance_in_cafe = 0;
};

// What a screen, key or flow asks of the order; SalesModel::change_refusal decides in one place whether the order may
// take it.
enum class OrderChange {
    add_line,    // from the menu, a barcode or a code
    line_change, // a line's quantity, price, repeat, own discount or service, note
    delete_line, // an unstored line taken off
    refuse,      // a stored line refused
    discount,
    service,
    client, // the client, his discount and price type
    order_note,
    guests,
    table,
    employee,
    store,
    print,
    pay,
};

// The view a stored order is shown in (the sales screen's opening flag).
namespace order_view {
inline constexpr int edit = 0;
inline constexpr int view_only = 2; // the cashier's "Просмотр": nothing changes
inline constexpr int waiter = 3;    // the waiter's order (the cashier may edit it as the waiter would)
inline constexpr int limited = 5;   // the hall administrator's view: the order's terms, not its lines
} // namespace order_view

class SalesModel
{
public:
    SalesModel(TDM_BASE &base, TDM_WORK_BASE &work, const PointConfig &point, Prompts &prompts, const Clock &clock);

    // -- state, named as the screen has always named it
    menu_store_type menu_store;
    menu_store_type proto_menu_store;
    order_header_struct order_header;
    order_table_type order_table;
    order_table_type before_refuse;
    bool was_modyfied_h = false;
    bool was_modyfied_t = false;
    int step_menu = 1;
    int first_no = 0;
    int last_no = 0;
    int total_page = 0;
    int now_page = 0;
    int cur_parent_id = 0;
    bool list_view = false;
    SearchType search_type = SearchType::name;
    QString id_out;      // the stored order's number; empty for a new order
    QString creation_dt; // "yyyy-MM-dd hh:mm:ss"

    // The dialogs of combos, certificates and line notes plug in here; without one the item says it comes in a later
    // version.
    // The combo dialog: components, combo price and count; nothing when cancelled.
    struct ComboChoice
    {
        complex_array_type components;
        double price = 0;
        double count = 0;
    };
    std::function<std::optional<ComboChoice>(const menu_struct &entry)> choose_combo;
    // The certificate sale dialog: the sold certificate's id; nothing when cancelled.
    std::function<std::optional<int>(int certificate_id)> sell_certificate;
    // The materials dialog for a service line: the materials chosen; nothing when closed or left empty.
    std::function<std::optional<complex_array_type>(const order_table_struct &line)> choose_materials;
    // The line-note prompt: true when a note was put on the line.
    std::function<bool(order_table_struct &line)> ask_line_note;
    // The client selection: by card code when one is given, else the client list; nothing when cancelled.
    std::function<std::optional<std::pair<client_struct, discount_struct>>(const QString &card_code)> choose_client;
    // The loyalty service's discount for the order's total: the new percent (the present one when the service gave
    // none); nothing when its login was refused, which ends the discount action.
    std::function<std::optional<int>(double total_sum, int present_percent)> loyalty_discount;
    // The gift dialog: order id 0 spends the client's points, a paid order's id gives the gifts its items earned.
    std::function<void(int order_id, int client_id, int discount_id)> open_gifts;
    // The total changed (the screen shows it).
    std::function<void()> on_total_changed;

    // -- what may change
    // The view the order is shown in (order_view values); a new order is edited.
    int view_flag = order_view::edit;
    // Why the order may not take the change now; empty when it may. A paid order, or one being paid, takes nothing
    // (the stored row is read, so an order paid at another desk meanwhile is seen); a printed one only its payment;
    // the views take what they show.
    QString change_refusal(OrderChange change);
    // Shows the refusal; true when the change may go ahead.
    bool may_change(OrderChange change);
    // "Удалить" on a line: an unstored line is taken off (a parked order's line from the parked order too), a stored
    // one refused. True when the order changed.
    bool delete_line(int line_index);
    // Takes the unstored line at index off the order, with its journal and audit records.
    void delete_from_order_store(int index);
    // The rows of a parked order's line, and only those, deleted from the parked order.
    bool Delete_item_row(int tmp_order_id, const order_table_struct &line);

    // -- scanned and typed items, line changes
    // The item of a barcode (type_ "barcode": the item's barcodes, or the item and quantity of a scale label) or of
    // an item code (any other type_) added to the order. True when a line was added.
    bool item_bar_code(const QString &bar_code, const QString &type_);
    // "Изм. кол-во", "Изм. цену", "Повторить" on the selected line; true when the order changed.
    bool btn_change_countClick();
    bool btn_change_priceClick();
    bool btn_repeatClick();
    // "Материалы": the selected service line gets the materials it uses as its components.
    bool btn_materialsClick();

    // -- the order
    void init_order();
    bool init_form_show(int order_id, const QString &type_ = {});
    void recalc();

    // -- the menu
    // The active time price list of the point now (0 = none).
    int active_time_price_list();
    // Loads a folder (or a search) into the menu store; false on a database error (the store is then empty).
    bool menu_sql(int parent_id, const QString &item_name = {});
    // After a layout: the page stepping for the entries loaded.
    void set_layout(const MenuLayout &layout);
    void recount_pages();
    bool page_down();
    bool page_up();
    QString up_caption() const;
    QString down_caption() const;
    // The entries of the current page (indexes into menu_store).
    std::pair<int, int> page_range() const;

    // -- prices and stock
    // The price of a menu entry now; nothing when it could not be read (the caller keeps the previous price).
    std::optional<double> get_item_price(int item_id, int pos_id);
    std::vector<ItemSpecification> get_item_specifications(int item_id);
    std::vector<PriceChoice> price_choices(int item_id, double menu_price);
    double get_remain_count(int item_id) { return m_work.get_remain_count(item_id); }
    QString remains_warning() const;

    // -- item entry
    // Touching menu entry index: a folder opens, an item is added after its questions. True when a line was added.
    bool menuClick(int index);
    bool add_to_order_table(int index, double count, const complex_array_type &complex_p, double price,
                            int t_certificate_id, int measure_id, const QString &measure_name);
    int selected_line = -1;

    // Stores the order (new: save_to_base; stored: update_to_base with the new lines) in one transaction.
    int store_order();

    // -- discounts, service, clients and price types
    client_struct client;
    discount_struct discount;
    // The order's discount and service percent from the pad; false when refused or cancelled.
    bool btn_discountClick();
    bool btn_serviceClick();
    // The selected line's own percentages.
    bool btn_manual_discountClick();
    bool btn_manual_serviceClick();
    bool reset_manual_discount_service();
    // The client (and his discount) applied to the order: header, price type, re-pricing. False when declined.
    bool apply_client(const client_struct &chosen, const discount_struct &chosen_discount);
    // The client whose card code was typed: found, his price type and discount chosen, applied.
    bool get_client(const QString &card_code);
    // "Клиент" with the client screens: the client list, then as get_client.
    bool select_client();
    // The "Подарок" button's caption with the client's points; empty when the order's discount gives no gifts for
    // points here (the button is hidden).
    QString gift_caption();
    // "Подарок": the gift dialog for the client's points.
    void btn_giftClick();
    void construct_another_price();
    void reprice_menu(menu_store_type &menu, int price_type);
    void reprice_lines(order_table_type &lines, int price_type);
    bool is_deposit_pay_type(int pay_type);

    // -- payment
    // What a payment needs besides the order: the registers, the back office's loyalty calls, the settings.
    void set_payment_parts(FiscalRegisters *fiscal, LoyaltyCalls *loyalty);
    // The pay form (mode "pay" or "prePay"); false when cancelled. Screens show TFM_PAY_FORM; tests script it.
    std::function<bool(order_header_struct &header, const QString &mode)> show_pay_form;
    // The screen pays without a person at it (the pay form is not shown and pays the amount due exactly).
    bool is_bot = false;
    // The documents after a payment's commit (kitchen tickets, pre-bill, receipt), by their kind: "sub", "order",
    // "pay". An empty answer is success, anything else the error to show.
    std::function<QString(const QString &kind, int order_id)> print_document;
    // The screen hides its panels while a payment runs and shows them again on every way out.
    std::function<void(bool running)> on_payment_running;
    // Two lines for the buyer on the customer display; called only when the workplace uses one (displ_b).
    std::function<void(const QString &line1, const QString &line2)> customer_display;
    bool payment_running() const { return m_paying; }
    // "Оплата" of fast sales and the salon: the order is stored and paid in one transaction. The paid order's id,
    // 0 when it was not paid.
    int btn_payClick();
    // "Оплата" of a printed waiter order: the stored order is paid.
    bool btn_pay_offClick();
    // The payment's transaction of a stored order whose pay form was filled (the cashier's "Оплата"): closed, the
    // sums checked, certificates and deposits, the receipt registered, committed with program_date. False rolled
    // everything back.
    bool pay_stored_order(order_header_struct &header, const order_table_type &lines);
    // A return (negative quantities, the returned order as its parent): stored, paid and registered as a return
    // receipt the way a sale is, put back whole when the register refuses. The new order's id; 0 when not made.
    int pay_return(order_header_struct &header, const order_table_type &lines);
    // A prepayment on a stored open order (the cashier's list): the money is recorded, the order stays open.
    bool prePayOrder(int order_id);
    // The money handed over and the change of the last payment (never below nothing).
    double last_money() const { return m_last_money; }
    double last_change() const
    {
        return std::max(0.0, static_cast<double>(static_cast<long double>(m_last_money) - m_last_total));
    }

    // -- the order's life on the screen
    // Stores the order (flag 0), or stores and prints the pre-bill (flag 1). False when nothing could be done.
    bool save_order_of_btn(int flag);
    // "Печать счета": not inside a payment, not twice ("Счет распечатан!"), the discount reminder, not an empty
    // order ("Счет пуст!"), then save_order_of_btn(1). True when the pre-bill was printed.
    bool btn_printClick();
    // Whether "Назад" does anything in this interface now (not for the cashier, fast sales, the hall
    // administrator, the salon and requests, nor inside a payment).
    bool back_allowed() const;
    // Refuses (part of) the stored line at index; the order is reloaded with the unstored lines kept.
    bool refuse(int line_index);
    // The tab's order into the temporary tables; its id, 0 when nothing was stored.
    int save_order_to_temp();
    struct TempOrder
    {
        int id = 0;
        QString caption;
    };
    std::vector<TempOrder> restoreTempOrders();
    bool Delete_temp_order(int order_id);
    QString temp_caption(int order_id);
    // Notes: the choices for the selected line (first row clears), and applying one.
    bool btn_noteClick();
    bool btn_manual_noteClick();
    bool set_order_note(const QString &note);
    bool set_guest_count(const QString &typed);
    // The hall object (table) of the order; its service percent applies (the workplace's when it has none).
    bool set_object(int object_id, int service_percent);
    // A new order opened at a table of the hall map: the table is the order's, with its own service percent when
    // it has one.
    void preset_object(int object_id);
    // "Клиент": the right to choose a client (or the point's password for it).
    bool client_choice_allowed();
    // The salon's master: chosen among the workplace's masters (interfaces 6 and 7), "БЕЗ СОТРУДНИКА" included.
    bool btn_employeeClick();
    // Whether there is anything not stored.
    bool has_unsaved_changes() const;
    // The note chooser for a line (the first row clears the note); true when the note changed.
    bool choose_line_note(order_table_struct &line);
    // The order shown came from the temporary tables.
    bool is_temp_order() const { return m_temp; }

    // Header captions.
    QString client_caption();
    QString table_caption();
    QString employee_caption();
    QString price_type_caption();
    QString order_caption() const;

private:
    void show_on_display(const QString &line1, const QString &line2);
    // The stock check of an item entry: true when there is enough, or the operator goes on without.
    bool stock_allows(const QString &item_name, double count, double left);
    // The items a code names; nothing after a database error (shown).
    std::optional<std::vector<int>> items_of_code(const QString &code, const QString &type_,
                                                  const std::optional<ScaleBarcode> &scale);
    bool add_scanned_item(const menu_struct &entry, std::optional<double> quantity);
    // The selected line; nothing (after "Не выбрана позиция!") when there is none.
    order_table_struct *selected_order_line();
    // The money handed over and the change, after a payment.
    void show_payment_on_display();
    bool ask_percent(const QString &caption, int current, int &value);
    bool manual_line_percent(bool discount);
    // The selected line, when a note may be put on it (with the message why not otherwise).
    order_table_struct *note_line();
    bool table_service() const;
    // Discounts of this point that may be given to the client now, and the client's price types.
    std::vector<discount_struct> client_discounts(const client_struct &chosen);
    std::vector<std::pair<int, QString>> client_price_types(int client_id);
    bool is_folder_path_entry(const menu_struct &entry) const { return entry.division_id == -1; }
    QString menu_select(bool with_menu, int time_list, bool searching, bool list_search_barcode) const;
    QString search_condition(bool with_menu, const QString &text) const;
    menu_store_type folder_path(int folder);

    TDM_BASE &m_base;
    TDM_WORK_BASE &m_work;
    const PointConfig &m_point;
    Prompts &m_prompts;
    const Clock &m_clock;
    // The payment: the order and its money committed with the note of the payment in flight, the back office, the
    // register, then the closing commit; false put the order back as it was.
    bool pay_in_transaction(order_header_struct &header, const order_table_type &lines, bool store_new,
                            int temp_order_id, int &order_id, const QString &kind = QStringLiteral("sale"));
    void print_after_payment(int order_id, bool fast);

    FiscalRegisters *m_fiscal = nullptr;
    LoyaltyCalls *m_loyalty = nullptr;
    bool m_paying = false;
    bool m_temp = false;
    double m_last_money = 0;
    double m_last_total = 0;
    int m_buttons_per_page = 1;
    bool m_stepped_up = false;
};

} // namespace velmora
