#pragma once

// "Возврат" without its widgets: the back office is asked for a paid order by its number and date, its answer read
// strictly, quantities moved onto a return, and the return stored, paid back with the order's pay type and
// registered as a return receipt. What this database already returned of the order is taken off first, so nothing
// is returned twice from here; the back office is still asked every time.

#include "orders/order_records.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

namespace velmora {

class Clock;
class Prompts;
class SalesModel;
class TDM_BASE;
class TDM_HTTP;
class TDM_WORK_BASE;

inline const QString return_path = QStringLiteral("/front/php_local/return_local.php");

// A sold line as the back office recorded it, with what is left of it to return.
struct SoldLine
{
    order_table_struct line; // line.count: what may still be returned
    double sold_count = 0;
    double sold_sum = 0;
    double sold_service = 0;
    double sold_discount = 0;
    double sold_sale = 0;
};

struct ReturnedOrder
{
    int returned_id = 0; // the back office's order id: the return's parent
    QString visible_id;
    int parent_id = 0;
    int change_id = 0;
    int employee_id = 0;
    int client_id = 0;
    int object_id = 0;
    int payment_id = 0; // 0: a split payment
    int service_percent = 0;
    int discount_percent = 0;
    double discount_sum = 0;
    QString note;
    int guest_count = 0;
    double total_sum = 0;
    int point_id = 0;
    double service_sum = 0;
    double sum_from_client = 0;
    int workplace_id = 0;
    int discount_id = 0;
    std::vector<SoldLine> lines;
};

// The answer of the return query: the order, or the text shown instead.
struct ReturnAnswer
{
    std::optional<ReturnedOrder> order;
    QString error;
};
// Every field is counted and typed: a note holding ";" or a line break, a "," decimal or a page of HTML is refused,
// never read shifted.
ReturnAnswer parse_return_answer(const QString &answer);

// The request's fields: "date" alone, or "date2" with the time to the minute; then "idout".
QList<QPair<QString, QString>> return_request_fields(const QDate &date, const QString &hours, const QString &minutes,
                                                     const QString &number);

class ReturnOrder
{
public:
    ReturnOrder(TDM_BASE &base, TDM_WORK_BASE &work, TDM_HTTP &http, SalesModel &sales, Prompts &prompts,
                const Clock &clock);

    // "Далее": the checks of the typed fields, then the back office. True when the order was read (page two).
    bool find(const QDate &date, const QString &hours, const QString &minutes, const QString &number);
    // Takes an order already read (the same as a successful find); what was returned of it before is taken off.
    void set_returned(const ReturnedOrder &order, const QDateTime &searched);

    const ReturnedOrder &returned() const { return m_returned; }
    const order_header_struct &return_header() const { return m_header; }
    const order_table_type &return_lines() const { return m_lines; }
    // Sums of what is left of the returned order to return.
    double returned_total() const;

    // ">": count of source row onto the return. False (after the message) when refused.
    bool take(int row, double count);
    // "<": the return row back to its source line.
    bool give_back(int row);
    // "Принять": stored, paid back and registered; the manager told. The return's id; 0 when nothing was stored.
    int accept();

private:
    // Takes what this database returned of the order before off its lines.
    void take_off_returned_before(ReturnedOrder &order);

    TDM_BASE &m_base;
    TDM_WORK_BASE &m_work;
    TDM_HTTP &m_http;
    SalesModel &m_sales;
    Prompts &m_prompts;
    const Clock &m_clock;
    ReturnedOrder m_returned;
    QDateTime m_searched;
    order_header_struct m_header;
    order_table_type m_lines;
};

} // namespace velmora
