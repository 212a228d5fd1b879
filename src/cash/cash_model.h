#pragma once

// The cashier screen without its widgets (TFM_CASH shows it): the orders of the current shift with their status and
// pay type, the filter, the selection kept across refreshes, and the cashier's operations: payment of a waiter's
// printed order, prepayment, the shift's opening and closing, the X, Z and total reports, the shift note.

#include "orders/employee_choice.h"
#include "orders/order_records.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class Clock;
class FiscalRegisters;
class LoyaltyCalls;
class Prompts;
class SalesModel;
class TDM_BASE;
class TDM_REPORTS;
class TDM_SHIFT;
class TDM_WORK_BASE;
struct PointConfig;

// The list's filters, as the buttons' tags carry them.
namespace cash_filter {
inline constexpr int paid = -1;
inline constexpr int unpaid = 0;
inline constexpr int all = 1;
} // namespace cash_filter

// One order of the shift as the cashier's list shows it.
struct CashRow
{
    int printed = 0;
    int closed = 0;
    qint64 order_id = 0;
    QString visible_id;
    qint64 employee_id = 0; // 0: no (known) waiter
    double sumfromclient = 0;
    QString status;
    QString pay_name;
    QString table_name;
    double total_sum = 0;
    QString emp_name;
    QString client_name;
    qint64 discount_id = 0;
    bool paying = false; // a payment of it is in flight (at this or another desk, or left by a stop)
};

// "Оплачен", "Оплачивается", "Предоплата", "Открыт" or "Распечатан".
QString cash_order_status(int closed, int printed, double sumfromclient, bool paying = false);
// The pay type's name; without one, "Смешанный" for a paid order paid in parts, otherwise empty.
QString cash_pay_name(const QString &pay_type_name, bool has_pay_type, int closed, bool has_parts);
// The list's statement for a filter; one value, the shift id.
QString cash_orders_sql(int filter_type);

// How a row is coloured: the status cell by the order's state, the waiter cell when the order has none.
enum class StatusColour { none, printed, paid };
StatusColour status_colour(const CashRow &row);
inline bool waiter_cell_marked(const CashRow &row)
{
    return row.employee_id == 0;
}

class CashModel
{
public:
    CashModel(TDM_BASE &base, TDM_WORK_BASE &work, TDM_SHIFT &shift, TDM_REPORTS &reports, const PointConfig &point,
              Prompts &prompts, const Clock &clock, bool full_mode);
    ~CashModel();
    CashModel(const CashModel &) = delete;
    CashModel &operator=(const CashModel &) = delete;

    bool full_mode() const { return m_full; }

    // -- what the payment needs besides the order; the screen plugs in the screens and devices, tests script them
    void set_payment_parts(FiscalRegisters *fiscal, LoyaltyCalls *loyalty);
    std::function<bool(order_header_struct &header, const QString &mode)> show_pay_form;
    // The employee picker: nothing when closed without a choice.
    std::function<std::optional<EmployeeChoice>()> choose_employee;
    // The payment receipt (print_ord_pay): empty on success, the error otherwise.
    std::function<QString(int order_id)> print_pay_receipt;
    // The prepayment's document after a prepayment ("prepay"); empty on success.
    std::function<QString(const QString &kind, int order_id)> print_document;
    // Two lines on the customer display (called only when displ_b is 1).
    std::function<void(const QString &line1, const QString &line2)> customer_display;

    // -- the list
    // Fills the list with the filter; false on a database error (the list keeps what it had, the error is logged).
    // The order selected before stays selected, wherever it moved; when it left the list nothing is selected
    // (until the cashier chooses). The first fill selects the newest order.
    bool show_orders(int filter_type);
    // The refresh timer and the returns from other screens: the filter in force again.
    bool refresh() { return show_orders(m_filter); }
    int filter() const { return m_filter; }
    const std::vector<CashRow> &rows() const { return m_rows; }
    int selected_row() const { return m_selected; }
    void select_row(int row);
    const CashRow *current() const;

    // -- the shift
    bool shift_open();
    // "ОТ: … ДО: …" of the current shift, "--.--.--" without one.
    QString shift_period_text();
    QString employee_caption();

    // -- the buttons; each answers whether something changed, so the screen refreshes
    // "Оплата": the printed unpaid order of the current row paid through the whole chain.
    bool btn_pay_orderClick();
    // "Предоплата": the money of a prepayment taken for the current row's order.
    bool btnPrePayClick();
    // "Просмотр": the sales screen's mode for the current row (2 view, 3 edit as a waiter, 5 view of the hall
    // administrator); nothing when no row is selected (the message was shown).
    std::optional<int> show_order_mode();
    bool btn_open_changeClick();
    bool btn_close_changeClick();
    // "Z-Report" (the online fiscal service): the Z report, then the shift closes.
    bool btn_z_reportClick();
    void btn_x_reportClick();
    void btn_total_reportClick();
    // "Примечание": the shift's note through the text keyboard.
    bool pnl_change_noteClick();

    // The total report's rights are asked through the screen when it has its own password check; tests keep this.
    std::function<bool()> total_report_allowed;

    SalesModel &sales() { return *m_sales; }

private:
    bool pay_current(const CashRow &row);
    void after_payment(const order_header_struct &header);

    TDM_BASE &m_base;
    TDM_WORK_BASE &m_work;
    TDM_SHIFT &m_shift;
    TDM_REPORTS &m_reports;
    const PointConfig &m_point;
    Prompts &m_prompts;
    bool m_full = true;
    std::unique_ptr<SalesModel> m_sales;
    std::vector<CashRow> m_rows;
    int m_filter = cash_filter::unpaid;
    int m_selected = -1;
    bool m_filled = false;
};

} // namespace velmora
