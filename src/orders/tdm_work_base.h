#pragma once

// TDM_WORK_BASE: the order store (writes orders to the local database, reads them back, re-totals stored lines,
// numbers orders within the shift, marks them printed), the access questions the screens ask (employee codes,
// point passwords, rights) and the manager messages. The callers own the transaction around a store operation.

#include "orders/interface_type.h"
#include "orders/order_math.h"
#include "orders/order_records.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace velmora {

class Prompts;
class SettingsStore;
class TDM_BASE;
struct PointConfig;

namespace db {
class Connection;
}

// What load_order_header shows besides the header itself.
struct OrderCaption
{
    QString id_out;
    QString dt; // creation time, "yyyy-MM-dd hh:mm:ss"; empty when missing
    QString client_name;
    QString table_name;
    QString emp_name;
    QString pay_name;
};

// A document barcode: three groups of a digit 1..8 and three digits 0..8, then the check digit.
QString draw_order_barcode(std::mt19937 &random);

class TDM_WORK_BASE
{
public:
    TDM_WORK_BASE(TDM_BASE &base, Prompts &prompts, SettingsStore &settings);

    // The id of the employee whose stored code key matches the typed code, as text; "0" when none. Deleted
    // employees and those who may not sign in are never found.
    QString get_pwd_emp_result(const QString &code);

    // The point password of pwd_type (a pwd… column of s_automated_point): asked and checked when set; when not
    // set, refused with a message for the operations that must have one, granted for the others.
    bool get_pwd_result(const QString &pwd_type, const QString &title);

    void addNewManageMsg(const QString &text);

    QString point_salt() const;
    QString employee_salt() const;

    // -- the context the order rules read
    void set_point_config(const PointConfig *config) { m_point = config; }
    // The interface the signed-in employee works in ; none outside one.
    void set_interface_type(InterfaceType value) { m_interface_type = value; }
    InterfaceType interface_type() const { return m_interface_type; }
    // One sales screen exists at a time: it says so while it lives, and the screens that would open or refresh
    // under it ask.
    bool sales_screen_open() const { return m_sales_screen_open; }
    void set_sales_screen_open(bool open) { m_sales_screen_open = open; }
    // The delivery module sets the request status of an order when its pre-bill prints; true when it succeeded.
    std::function<bool(int order_id, int status)> set_request_status_order = [](int, int) { return true; };

    // -- order store; table_/type_ empty selects d_order/t_order, anything else the temporary pair
    // conduct_remains false leaves the stock estimate to the caller (a payment conducts it when the payment closes).
    int save_to_base(const order_header_struct &header, const order_table_type &table, const QString &table_ = {},
                     bool conduct_remains = true);
    bool save_to_base_table(const order_table_type &table, int last_id, const QString &table_ = {});
    bool save_to_base_table_combo(const complex_array_type &components, int last_id, int order_id,
                                  const QString &table_ = {});
    int update_to_base(const order_header_struct &header, const order_table_type &table, int skip_header,
                       int skip_table, const QString &type_ = {});
    bool reSum_table(const order_header_struct &header, const QString &type_ = {});
    bool set_printed_order(int order_id, db::Connection *con = nullptr);
    bool check_sum(int order_id);
    bool check_open_order();
    void conduct_order(const order_table_type &table);
    QString get_id_out(const QString &type_ = {});
    QString get_id_out_by_id(int id, const QString &type_ = {});
    // A column of one row by id; def when the query fails or finds nothing. Table and column must be known.
    QString get_value_by_id(const QString &field, const QString &table, qint64 id, const QString &def,
                            db::Connection *connection = nullptr);
    // Replaces the menu prices by those of the price type in force (rows without one keep theirs). False when the
    // price type has no price for any of them, or they could not be read.
    bool reAssignMenuStorePrice(menu_store_type &menu, int price_type);
    // The prices of the items under the price type that are in force now, oldest first (a later row of an item
    // replaces an earlier one); nothing when they could not be read (logged).
    std::optional<std::vector<std::pair<int, double>>> prices_of_type(int price_type, const std::vector<int> &items);

    // Why the stored order (d_order) may not be written now: paid, being paid, or printed (printed_refusal); empty
    // when it may. Read inside the writer's transaction; update_to_base and set_printed_order ask it themselves.
    QString stored_order_refusal(int order_id, db::Connection *connection = nullptr);
    static inline const QString printed_refusal = QStringLiteral("Счет распечатан!");

    // -- payment
    // Writes the closing of an order (closed 1: paid, with the pay type, who took it and when; closed 2: a
    // prepayment, only the money) and the parts of a split payment. The caller owns the transaction.
    bool pay_order(const order_header_struct &header, int closed);
    // The two halves of closed 1, for a payment that asks the register in between: the money on the open order
    // (pay type, who takes it, the money, the split parts), then the closing. Each refuses an order that is no
    // longer open ("Счет оплачен!"); closed_at replaces the database's now (a payment closed after a stop keeps the
    // time it was taken). False after the message, the transaction rolled back.
    bool record_payment(const order_header_struct &header, int employee_id);
    bool close_paid_order(const order_header_struct &header, int employee_id,
                          const std::optional<QDateTime> &closed_at = std::nullopt);
    // The pay type stored with the order.
    int get_payment_id(int order_id);

    // -- the sales unit's helpers
    order_header_struct new_order_header();
    // False when the order does not exist. The caption is filled when given.
    bool load_order_header(int order_id, order_header_struct &header, const QString &type_ = {},
                           OrderCaption *caption = nullptr);
    order_table_type load_order_lines(int order_id, const order_table_type &extra_lines, const QString &type_ = {});
    std::optional<PositionDiscount> find_position_discount(int item_id, int discount_id);
    // The arithmetic with this workplace's rounding and position discounts.
    OrderMathOptions math_options();
    void calc_order_sums(order_header_struct &header, order_table_type &lines);
    // Stock left of an item in the workplace's warehouse; 0 without a warehouse.
    double get_remain_count(int item_id);

    // Barcode draws use this generator (tests seed it).
    std::mt19937 &random() { return m_random; }

private:
    db::Connection *main();
    QString order_barcode(const QString &table);
    QString client_name(int client_id);
    void show_error(const QString &text);
    // A payment's database error: rolled back, logged and shown; false.
    bool payment_failed(const QString &error);
    // The journal records of a payment and the parts of a split one; c null: a prepayment, whose money is written
    // here too.
    bool record_payment_parts(const order_header_struct &header, const std::function<bool(const QString &)> &fail,
                              db::Connection *c);
    TDM_BASE &m_base;
    Prompts &m_prompts;
    SettingsStore &m_settings;
    const PointConfig *m_point = nullptr;
    InterfaceType m_interface_type = InterfaceType::none;
    bool m_sales_screen_open = false;
    std::mt19937 m_random{std::random_device{}()};
};

// May the signed-in employee do this? A rights row decides by the right's value; without a row the point
// password decides when a password type or title is given, otherwise the answer is yes.
bool check_right(TDM_BASE &base, TDM_WORK_BASE &work, const QString &right, const QString &pwd_type = {},
                 const QString &title = {});

// The help text shown with the "set a password" messages.
extern const QString password_help_text;

} // namespace velmora
