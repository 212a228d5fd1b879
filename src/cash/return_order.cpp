/*
 * Looks up a paid order on the server for a return, parses the semicolon-separated answer, and
 * builds a local return order. find validates the input, posts the request and hands the parsed
 * order to set_returned. That step subtracts quantities already returned locally and prepares the
 * return's header. take and give_back shift quantities between the sold lines in m_returned and
 * the return lines in m_lines, keeping the header totals in step through total_return. accept
 * rechecks the remaining quantities against the store, pays through SalesModel, audits each line
 * and posts a manager message.
 */
#include "cash/return_order.h"

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/money.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "cash/div_order.h"
#include "cloud/tdm_http.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "orders/sales_model.h"
#include "orders/tdm_work_base.h"

#include <QRegularExpression>
#include <cmath>
#include <map>

namespace velmora {

namespace {

// Exact field counts for the header line and for each item line; any other count rejects the whole
// answer.
constexpr int header_fields = 24;
constexpr int line_fields = 19;

// The answer's fields, read to their type; the first failure is kept for the message.
class Fields
{
public:
    // Indexing is not bounds-checked here, so the field count must be verified first, as
    // parse_return_answer does.
    Fields(const QStringList &fields, QString &problem, const QString &where)
        : m_fields(fields), m_problem(problem), m_where(where)
    {
    }
    int integer(int at)
    {
        // Up to nine digits keeps the value within int. For example, "12" gives 12, while "1.0" or
        // an empty field fails and gives 0.
        static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,9}$"));
        const QString &text = m_fields[at];
        if (!whole.match(text).hasMatch()) {
            fail(at);
            return 0;
        }
        return text.toInt();
    }
    double decimal(int at)
    {
        // "." is the decimal point; "," or anything else is not this format.
        static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,12}(\\.[0-9]{1,6})?$"));
        const QString &text = m_fields[at];
        if (!number.match(text).hasMatch()) {
            fail(at);
            return 0;
        }
        return text.toDouble();
    }
    QString text(int at) const { return m_fields[at]; }

private:
    void fail(int at)
    {
        // Only the first failure is kept, with the offending text cut to 40 characters.
        if (m_problem.isEmpty())
            m_problem = m_where + QStringLiteral(", поле ") + QString::number(at) + QStringLiteral(": \"") +
                        m_fields[at].left(40) + u'"';
    }
    const QStringList &m_fields;
    QString &m_problem;
    QString m_where;
};

const QString format_error = QStringLiteral("Ответ сервера на запрос возврата не распознан: ");

// What is left of a sold line shows its share of what the line was sold for.
void show_left(SoldLine &sold)
{
    // For example, 3 left of 4 sold at a sale of 200 gives 150. A sold count of zero gives 0.
    const long double left = sold.sold_count == 0 ? 0 : sold.line.count / static_cast<long double>(sold.sold_count);
    sold.line.sale_sum = round_money(sold.sold_sale * left);
}

} // namespace

ReturnAnswer parse_return_answer(const QString &answer)
{
    ReturnAnswer out;
    // This sentinel answer stands for no connection, not for a server error.
    if (answer == u"no_internet") {
        out.error = QStringLiteral("Отсутствует интернет соединение");
        return out;
    }
    QStringList lines = answer.split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    // Line ends are stripped of CR and trailing empty lines are dropped, so a final newline does
    // not count as an item line.
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) {
        out.error = format_error + QStringLiteral("пустой ответ");
        return out;
    }
    static const std::map<QString, QString> codes = {
        {QStringLiteral("101"), QStringLiteral("Счет с таким номером и датой не найден!")},
        {QStringLiteral("102"), QStringLiteral("Ошибка выполнения запроса на возвращаемый счет!")},
        {QStringLiteral("103"), QStringLiteral("Номер счета не получен!")},
        {QStringLiteral("104"), QStringLiteral("Дата создания счета не получена!")},
        {QStringLiteral("105"), QStringLiteral("Ошибка запроса получения шапки счета!")},
    };
    // A known error code on the first line, ignoring surrounding spaces, is checked before any
    // header parsing.
    if (const auto code = codes.find(lines.front().trimmed()); code != codes.end()) {
        out.error = code->second;
        return out;
    }
    QString problem;
    const QStringList head = lines.front().split(u';');
    if (head.size() != header_fields) {
        out.error = format_error + QStringLiteral("в шапке ") + QString::number(head.size()) +
                    QStringLiteral(" полей вместо ") + QString::number(header_fields);
        return out;
    }
    ReturnedOrder order;
    // Header fields 2, 10 and 13 to 15 are never read.
    Fields h(head, problem, QStringLiteral("шапка"));
    order.returned_id = h.integer(0);
    // The visible number must be all digits and is re-rendered as an integer, so "007" becomes
    // "7".
    order.visible_id = QString::number(h.integer(1));
    order.parent_id = h.integer(3);
    order.change_id = h.integer(4);
    order.employee_id = h.integer(5);
    order.client_id = h.integer(6);
    order.object_id = h.integer(7);
    order.payment_id = h.integer(8);
    order.service_percent = h.integer(9);
    order.discount_percent = h.integer(11);
    order.discount_sum = h.decimal(12);
    order.note = h.text(16);
    order.guest_count = h.integer(17);
    order.total_sum = h.decimal(18);
    order.point_id = h.integer(19);
    order.service_sum = h.decimal(20);
    order.sum_from_client = h.decimal(21);
    order.workplace_id = h.integer(22);
    order.discount_id = h.integer(23);
    if (problem.isEmpty() && order.returned_id <= 0)
        problem = QStringLiteral("шапка, поле 0: нет номера счета");
    // Each further line is one sold item; parsing stops at the first problem in any line or in the
    // header.
    for (qsizetype i = 1; i < lines.size() && problem.isEmpty(); ++i) {
        const QStringList fields = lines[i].split(u';');
        if (fields.size() != line_fields) {
            problem = QStringLiteral("строка ") + QString::number(i) + u' ' + QString::number(fields.size()) +
                      QStringLiteral(" полей вместо ") + QString::number(line_fields);
            break;
        }
        Fields f(fields, problem, QStringLiteral("строка ") + QString::number(i));
        SoldLine sold;
        order_table_struct &line = sold.line;
        // The position is the line's 1-based index in the answer; return lines refer back to it
        // through source_return_table_pos_id.
        line.pos_id = static_cast<int>(i);
        line.item_id = f.integer(5);
        line.price = f.decimal(6);
        sold.sold_sum = f.decimal(7);
        sold.sold_count = f.decimal(8);
        line.division_id = f.integer(11);
        // Only 1 sets complex or weight; any other valid integer clears it.
        line.complex = f.integer(12) == 1 ? 1 : 0;
        line.note = f.text(13);
        sold.sold_service = f.decimal(14);
        sold.sold_discount = f.decimal(15);
        sold.sold_sale = f.decimal(16);
        line.item_name = f.text(17);
        line.prot_item_name = line.item_name;
        line.weight = f.integer(18) == 1 ? 1 : 0;
        // The line starts at its full sold quantity and sums; take_off_returned_before reduces
        // them later.
        line.count = sold.sold_count;
        line.sum = sold.sold_sum;
        line.service_sum = sold.sold_service;
        line.discount_sum = sold.sold_discount;
        line.sale_sum = sold.sold_sale;
        order.lines.push_back(sold);
    }
    if (!problem.isEmpty()) {
        out.error = format_error + problem;
        return out;
    }
    // What is shown as the order's total is what its lines were sold for.
    long double total = 0;
    for (const SoldLine &sold : order.lines)
        total += sold.sold_sale;
    // Header field 18 is validated but then replaced by this total.
    order.total_sum = round_money(total);
    out.order = std::move(order);
    return out;
}

QList<QPair<QString, QString>> return_request_fields(const QDate &date, const QString &hours, const QString &minutes,
                                                     const QString &number)
{
    const QString day = date.toString(QStringLiteral("dd.MM.yyyy"));
    QList<QPair<QString, QString>> fields;
    // With no time the request sends "date"; otherwise it sends "date2" as day plus "hh:mm:00"
    // built from the raw inputs.
    if (hours.isEmpty() && minutes.isEmpty())
        fields.append({QStringLiteral("date"), day});
    else
        fields.append({QStringLiteral("date2"), day + u' ' + hours + u':' + minutes + QStringLiteral(":00")});
    fields.append({QStringLiteral("idout"), number});
    return fields;
}

ReturnOrder::ReturnOrder(TDM_BASE &base, TDM_WORK_BASE &work, TDM_HTTP &http, SalesModel &sales, Prompts &prompts,
                         const Clock &clock)
    : m_base(base), m_work(work), m_http(http), m_sales(sales), m_prompts(prompts), m_clock(clock)
{
}

bool ReturnOrder::find(const QDate &date, const QString &hours, const QString &minutes, const QString &number)
{
    if (number.trimmed().isEmpty()) {
        m_prompts.show_message(QStringLiteral("Введите номер чека!"));
        return false;
    }
    // A search by number alone needs confirmation. Otherwise each time part must be at least two
    // characters long.
    if (hours.isEmpty() && minutes.isEmpty()) {
        if (!m_prompts.ask_yes_no(QStringLiteral("Вы уверены что хотите осуществить, возврат только по номеру чека?")))
            return false;
    } else if (hours.size() < 2) {
        m_prompts.show_message(QStringLiteral("Неправильно введены минуты!"));
        return false;
    } else if (minutes.size() < 2) {
        m_prompts.show_message(QStringLiteral("Неправильно введены секунды!"));
        return false;
    }
    db::Connection *c = m_base.dbConnect();
    // The HTTP client is authenticated on the connection before the post.
    if (!c || !m_http.auth(*c)) {
        m_prompts.show_message(QStringLiteral("Ошибка при попытке возврата "));
        return false;
    }
    const QString answer = m_http.postQuery(return_path, return_request_fields(date, hours, minutes, number.trimmed()),
                                            {}, long_timeout_ms);
    const ReturnAnswer parsed = parse_return_answer(answer);
    if (!parsed.order) {
        // Only the first 400 characters of an unparsed answer are logged.
        m_base.log().log_line(QStringLiteral("Ответ на запрос возврата: ") + answer.left(400));
        m_prompts.show_message(parsed.error);
        return false;
    }
    if (parsed.order->payment_id == 0) {
        m_prompts.show_message(QStringLiteral("Данный счет был оплачен смешанным типом оплаты... Возврат невозможен."));
        return false;
    }
    // The time falls back to 01:00 when none is given or the entered values are invalid. It is
    // used only in accept's manager message.
    const QTime time = hours.isEmpty() && minutes.isEmpty()              ? QTime(1, 0)
                       : QTime(hours.toInt(), minutes.toInt()).isValid() ? QTime(hours.toInt(), minutes.toInt())
                                                                         : QTime(1, 0);
    set_returned(*parsed.order, QDateTime(date, time));
    m_base.audit(10, m_returned.returned_id, 0, number_text(m_returned.total_sum));
    return true;
}

// Replaces any earlier search and drops pending return lines. The header's totals stay at zero
// until take adds lines.
void ReturnOrder::set_returned(const ReturnedOrder &order, const QDateTime &searched)
{
    m_returned = order;
    m_searched = searched;
    m_lines.clear();
    take_off_returned_before(m_returned);
    order_header_struct h;
    h.change_id = m_base.get_change_id();
    h.parent_id = order.returned_id;
    h.employee_id = static_cast<int>(m_base.employee());
    h.payment_id = order.payment_id;
    h.discount_id = order.discount_id;
    h.client_id = order.client_id;
    h.object_id = order.object_id;
    h.guest_count = order.guest_count;
    h.service_percent = order.service_percent;
    h.discount_percent = order.discount_percent;
    h.idap = static_cast<int>(m_base.idap());
    h.wpid = static_cast<int>(m_base.wpid());
    m_header = h;
}

void ReturnOrder::take_off_returned_before(ReturnedOrder &order)
{
    // Earlier returns of this order stored here, item by item at its price (their quantities are negative).
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return;
    // Sums the quantities per item and price over all stored orders whose parent is this order.
    // Those quantities are negative, so negating them gives what was already returned.
    const auto r = c->query(QStringLiteral("SELECT t.itemid as item_id, t.price as price, sum(t.quantity) as quantity "
                                           "FROM t_order as t JOIN d_order as d ON d.id=t.orderid "
                                           "WHERE d.parentid=? and t.parentid=0 GROUP BY t.itemid, t.price"),
                            {order.returned_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        const int item = db::to_int(r.value(i, u"item_id"));
        const double price = r.value(i, u"price").toDouble();
        double left = -r.value(i, u"quantity").toDouble();
        // The amount already returned is taken from matching lines in order. For example, lines of
        // 2 and 3 at the same price with 3 returned end up with 0 and 2.
        for (SoldLine &sold : order.lines) {
            if (left <= 0)
                break;
            if (sold.line.item_id != item || !money_equal(sold.line.price, price) || sold.line.count <= 0)
                continue;
            const double taken = std::min(left, sold.line.count);
            sold.line.count = quantity_minus(sold.line.count, taken);
            left = quantity_minus(left, taken);
        }
    }
    for (SoldLine &sold : order.lines)
        show_left(sold);
}

double ReturnOrder::returned_total() const
{
    long double total = 0;
    // This is the sale value still returnable, computed from each line's remaining share.
    for (const SoldLine &sold : m_returned.lines)
        total += sold.line.sale_sum;
    return round_money(total);
}

namespace {

// The header's totals are its lines' sums: a return pays back what its lines were sold for.
void total_return(order_header_struct &header, const order_table_type &lines)
{
    long double total = 0, discount = 0, service = 0;
    for (const order_table_struct &line : lines) {
        total += line.sale_sum;
        discount += line.discount_sum;
        service += line.service_sum;
    }
    header.total_sum = round_money(total);
    header.discount_sum = round_money(discount);
    header.service_sum = round_money(service);
    header.sum_from_client = header.total_sum;
}

} // namespace

bool ReturnOrder::take(int row, double count)
{
    if (row < 0 || row >= static_cast<int>(m_returned.lines.size()))
        return false;
    SoldLine &sold = m_returned.lines[static_cast<std::size_t>(row)];
    if (sold.line.count <= 0) {
        m_prompts.show_message(QStringLiteral("Нельзя сделать возврат по данной позиции!"));
        return false;
    }
    // The negated comparison also rejects NaN.
    if (!(count > 0) || count > sold.line.count) {
        m_prompts.show_message(
            QStringLiteral("Возвратное количество должно быть больше нуля и не должно быть больше количества товара!"));
        return false;
    }
    sold.line.count = quantity_minus(sold.line.count, count);
    show_left(sold);

    // The part returned pays back its share of what the line was sold for, its discount and service included.
    const long double share = count / static_cast<long double>(sold.sold_count);
    order_table_struct line;
    line.item_id = sold.line.item_id;
    line.division_id = sold.line.division_id;
    line.item_name = sold.line.item_name;
    line.prot_item_name = sold.line.prot_item_name;
    line.count = -count;
    line.price = sold.line.price;
    line.weight = sold.line.weight;
    line.measure_id = sold.line.measure_id;
    line.note = sold.line.note;
    line.complex = sold.line.complex;
    // This link lets give_back restore the sold line and lets accept total the requested
    // quantities per sold line.
    line.source_return_table_pos_id = sold.line.pos_id;
    line.printed = -1;
    line.sale_sum = -round_money(sold.sold_sale * share);
    line.sum = -round_money(sold.sold_sum * share);
    line.discount_sum = -round_money(sold.sold_discount * share);
    // Service is the remainder, so sum minus discount plus service equals the sale sum exactly
    // after rounding.
    line.service_sum = round_money(static_cast<long double>(line.sale_sum) - line.sum + line.discount_sum);
    m_lines.push_back(line);
    total_return(m_header, m_lines);
    return true;
}

bool ReturnOrder::give_back(int row)
{
    if (row < 0 || row >= static_cast<int>(m_lines.size())) {
        m_prompts.show_message(QStringLiteral("Возвратное количество должно быть больше нуля!"));
        return false;
    }
    const order_table_struct line = m_lines[static_cast<std::size_t>(row)];
    for (SoldLine &sold : m_returned.lines)
        if (sold.line.pos_id == line.source_return_table_pos_id) {
            // The return line's count is negative, so subtracting it gives the quantity back to
            // the sold line.
            sold.line.count = quantity_minus(sold.line.count, line.count);
            show_left(sold);
            break;
        }
    m_lines.erase(m_lines.begin() + row);
    total_return(m_header, m_lines);
    return true;
}

int ReturnOrder::accept()
{
    if (m_lines.empty()) {
        m_prompts.show_message(QStringLiteral("Нельзя оплатить пустой счет!"));
        return 0;
    }
    // Another desk may have returned some of it since the order was read.
    ReturnedOrder fresh = m_returned;
    for (SoldLine &sold : fresh.lines)
        sold.line.count = sold.sold_count;
    take_off_returned_before(fresh);
    for (const SoldLine &sold : fresh.lines) {
        double asked = 0;
        for (const order_table_struct &line : m_lines)
            if (line.source_return_table_pos_id == sold.line.pos_id)
                asked -= line.count;
        // The tolerance absorbs floating error in the summed quantities.
        if (asked > sold.line.count + 1e-9) {
            m_prompts.show_message(QStringLiteral("Товар \"") + sold.line.item_name +
                                   QStringLiteral("\" этого счета уже возвращен. Откройте возврат заново."));
            return 0;
        }
    }
    order_header_struct header = m_header;
    // pay_return works on a copy; the header is kept only when it returns a positive order id.
    const int id = m_sales.pay_return(header, m_lines);
    if (id <= 0)
        return 0;
    m_header = header;
    for (const order_table_struct &line : m_lines)
        m_base.audit(10, m_returned.returned_id, line.item_id, number_text(header.total_sum));
    const QString employee = m_work.get_value_by_id(QStringLiteral("name"), QStringLiteral("s_employee"),
                                                    static_cast<int>(m_base.employee()), QString());
    // The receipt sum in the message is the total plus the discount. The employee name is empty
    // and the order number "0" when they cannot be read.
    m_work.addNewManageMsg(
        QStringLiteral("Возврат счета № ") +
        m_work.get_value_by_id(QStringLiteral("idout"), QStringLiteral("d_order"), id, QStringLiteral("0")) +
        QStringLiteral(" за дату: ") + m_searched.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
        QStringLiteral("; Сумма чека: ") +
        number_text(round_money(static_cast<long double>(header.total_sum) + header.discount_sum)) +
        QStringLiteral("; Сотрудник: ") + employee + QStringLiteral("; Совершен: ") +
        m_clock.now().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    return id;
}

} // namespace velmora
