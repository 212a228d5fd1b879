/*
 * Talks to the back office for a payment's loyalty operations: it reads a client's deposit
 * balance, debits the deposit parts of a paid order, and activates or uses gift certificates, each
 * guarded by checks against the local database. The helpers below sort every answer into
 * unreachable, lost after sending, or answered. Answered successes and lost answers are appended
 * to m_completed, and after_call runs after each call. planned lists the same operations
 * beforehand. report_after_rollback later reads m_completed together with the m_link_key that
 * link_key stored.
 */
#include "orders/loyalty_calls.h"

#include "base/diagnostic_log.h"
#include "base/money.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "cloud/tdm_http.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "orders/tdm_work_base.h"

namespace velmora {

namespace loyalty_paths {
const QString get_deposit = QStringLiteral("/front/php_local/get_deposit.php");
const QString set_deposit = QStringLiteral("/front/php_local/set_deposit.php");
const QString certificates = QStringLiteral("/front/php_local/update_t_certificates.php");
} // namespace loyalty_paths

namespace {

// Every loyalty postQuery waits up to 10000 ms.
constexpr int loyalty_timeout_ms = 10000;

QString first_line(const QString &answer)
{
    // Only the trimmed first line is compared with "ok" or "001", so lines or spaces after the
    // status do not turn a success into a refusal; an answer with no newline is used whole.
    return answer.section(u'\n', 0, 0).trimmed();
}

// The transport's failure texts (postQuery answers them instead of throwing): those that mean the back office
// could not be reached at all, and the rest.
bool unreachable(const QString &answer)
{
    // These failures mean the request did not reach the back office, so nothing there can have
    // changed.
    return answer == u"timeout" || answer == u"no_internet" || answer == http_errors::connect_timed_out ||
           answer == http_errors::connection_refused || answer == http_errors::host_not_found;
}

bool transport_failure(const QString &answer)
{
    // A read timeout, a closed connection or an answer that starts with an HTTP status line all
    // come after the request was sent.
    return unreachable(answer) || answer == http_errors::read_timed_out || answer == http_errors::connection_closed ||
           answer.startsWith(QStringLiteral("HTTP/1.1 "));
}

// No answer came back although the request may have reached the back office: what it asked may have been done.
bool answer_lost(const QString &answer)
{
    // An empty answer counts as lost, as do the failures after sending; an unreachable answer is
    // not lost, since the request cannot have arrived.
    return answer.isEmpty() || (transport_failure(answer) && !unreachable(answer));
}

// Appended to the entry of a lost answer, so the report calls the operation uncertain rather than
// done.
const QString may_have_gone_through = QStringLiteral(" — ответ облака не получен, операция могла пройти");

} // namespace

// Only references are kept; the four objects must outlive this one.
LoyaltyCalls::LoyaltyCalls(TDM_BASE &base, TDM_HTTP &http, TDM_WORK_BASE &work, Prompts &prompts)
    : m_base(base), m_http(http), m_work(work), m_prompts(prompts)
{
}

bool LoyaltyCalls::is_deposit_pay_type(int pay_type)
{
    db::Connection *c = m_base.dbConnect();
    // 0 is a split payment, never a pay type; a point without a deposit pay type holds 0 there.
    if (!c || pay_type <= 0)
        return false;
    // A row comes back only when the point's cumulativeTypePay equals pay_type, so the query
    // itself is the comparison; a failed query counts as not a deposit pay type.
    const db::Result r =
        c->query(QStringLiteral("SELECT cumulativeTypePay FROM s_automated_point WHERE id=? and cumulativeTypePay=?"),
                 {m_base.idap(), pay_type});
    return r.ok && !r.empty();
}

bool LoyaltyCalls::discount_allows_deposit(int discount_id, InterfaceType interface_kind)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    const db::Result r = c->query(QStringLiteral(" SELECT d.useCumulativeSystemInFastFood, d.useCumulativeSystemInCafe "
                                                 "FROM s_discount as d  WHERE d.id=?"),
                                  {discount_id});
    // A missing discount or a failed query refuses the deposit.
    if (!r.ok || r.empty())
        return false;
    // The waiter's orders are the café's; every other interface (fast sales, cashier, salon) is the fast-food side.
    const QStringView column =
        interface_kind == InterfaceType::waiter ? u"useCumulativeSystemInCafe" : u"useCumulativeSystemInFastFood";
    // Only a stored 1 allows it: a discount with only useCumulativeSystemInCafe = 1 allows the
    // waiter but refuses fast sales.
    return r.value(0, column).toInt() == 1;
}

std::optional<double> LoyaltyCalls::get_deposit(int client_id)
{
    m_prompts.show_wait_notice();
    const QString answer = m_http.postQuery(
        loyalty_paths::get_deposit, {{QStringLiteral("clientid"), QString::number(client_id)}}, {}, loyalty_timeout_ms);
    // The wait notice is closed before the answer is judged, so every message below appears
    // without it.
    m_prompts.close_wait_notice();

    // The unreachable answers are also transport failures, so they are checked first to get the
    // no-internet message instead of the general one.
    if (unreachable(answer)) {
        m_prompts.show_message(QStringLiteral("Отсутсвует интернет подключение... ") + answer);
        return std::nullopt;
    }
    if (transport_failure(answer)) {
        m_prompts.show_message(QStringLiteral("Ошибка при выборе депозитного вида оплат... ") + answer);
        return std::nullopt;
    }
    const QString text = answer.trimmed();
    bool number = false;
    // parse_decimal is skipped on an empty text; the empty case returns just below before number
    // is read.
    const double balance = text.isEmpty() ? 0 : parse_decimal(text, &number);
    // Built once for both the empty and the non-number message.
    const QString error = u'"' + text + QStringLiteral("\" не является числом");
    if (text.isEmpty()) {
        m_prompts.show_message(QStringLiteral("У клиента нет денег на депозите... ") + error);
        return std::nullopt;
    }
    if (!number) {
        m_prompts.show_message(QStringLiteral("Ошибка при получении суммы депозита клиента...") + answer + u' ' +
                               error);
        return std::nullopt;
    }
    // A text that parses but is 0 or below still refuses the deposit.
    if (balance <= 0) {
        m_prompts.show_message(QStringLiteral("У клиента нет денег на депозите! Сумма=") + number_text(balance));
        return std::nullopt;
    }
    return balance;
}

QString LoyaltyCalls::link_key(int order_id, bool certificates)
{
    db::Connection *c = m_base.dbConnect();
    const bool sqlite = c->kind() == db::Kind::sqlite;
    QString sql;
    // Both variants read the creation time as "YYYY-MM-DD HH:MM:SS" in the database's own dialect;
    // only column 0, the time, is used either way.
    if (certificates)
        sql = sqlite ? QStringLiteral("SELECT datetime(creationdt) as creationdt FROM d_order as d WHERE d.id=?")
                     : QStringLiteral("SELECT date_format(creationdt,\"%Y-%m-%d %H:%i:%s\") as creationdt "
                                      "FROM d_order as d WHERE d.id=?");
    else
        sql = sqlite ? QStringLiteral("SELECT datetime(creationdt)  as dt,id as id  FROM d_order WHERE id=?")
                     : QStringLiteral("SELECT date_format(creationdt,\"%Y-%m-%d %H:%i:%s\")  as dt,id as id  "
                                      "FROM d_order WHERE id=?");
    const db::Result r = c->query(sql, {order_id});
    if (!r.ok)
        m_base.log().log_line(QStringLiteral("Ошибка при чтении даты создания счета ") + QString::number(order_id) +
                              u' ' + r.error);
    // The key is the id followed directly by that time text, e.g. order 42 gives "42" plus the
    // time; on a failed or empty read it is the bare id. Each call overwrites m_link_key, so the
    // report uses the latest key.
    m_link_key = QString::number(order_id) + (r.ok && !r.empty() ? r.rows.front().value(0).toString() : QString());
    return m_link_key;
}

QString LoyaltyCalls::client_name(int client_id)
{
    return m_work.get_value_by_id(QStringLiteral("name"), QStringLiteral("s_clients"), client_id,
                                  QString::number(client_id));
}

bool LoyaltyCalls::update_d_balance(const order_header_struct &header)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;

    const db::Result stored = c->query(QStringLiteral("SELECT paymentid FROM d_order WHERE id=?"), {header.id});
    // A mismatch is shown and journaled but does not stop the debit, which goes on with the
    // header's payment_id.
    if (stored.ok && !stored.empty() && stored.rows.front().value(0).toInt() != header.payment_id) {
        const QString text = QStringLiteral("Ошибка проверки типа оплаты на роль депозита! Счет № ") +
                             QString::number(header.id) + QStringLiteral(", Тип оплаты входящий ") +
                             QString::number(header.payment_id) + QStringLiteral(",") +
                             QStringLiteral(" Тип оплаты в базе ") + stored.first_text();
        m_prompts.show_message(text);
        m_base.journal(text, 0);
    }

    // The sums to debit: the whole order with the deposit pay type, or each deposit part of a split payment.
    std::vector<double> parts;
    // A nonzero payment_id is one pay type for the whole order; 0 is a split, whose parts come
    // from the stored t_order_price_type rows. Example: a split of 300 cash and 200 on the deposit
    // type (sum+sum_client) gives parts {200}.
    if (header.payment_id != 0) {
        if (!is_deposit_pay_type(header.payment_id))
            return true;
        parts.push_back(round_money(header.total_sum));
    } else {
        const db::Result rows = c->query(
            QStringLiteral("SELECT pricetypeid,(sum+sum_client) as sum FROM t_order_price_type WHERE orderid=?"),
            {header.id});
        if (!rows.ok) {
            m_prompts.show_message(QStringLiteral("Ошибка при списании баланса у клиента...") + QStringLiteral("\r\n") +
                                   rows.error);
            return false;
        }
        // Each row gets its own is_deposit_pay_type query.
        for (qsizetype i = 0; i < qsizetype(rows.rows.size()); ++i)
            if (is_deposit_pay_type(rows.value(i, u"pricetypeid").toInt()))
                parts.push_back(round_money(rows.value(i, u"sum").toDouble()));
    }
    // A part of nothing has nothing to debit; a negative one would be a top-up, which payment never makes.
    std::erase_if(parts, [](double value) { return !(value > 0); });
    if (parts.empty())
        return true;

    // Authorization comes before the discount check, so without internet the discount is not
    // looked at.
    if (!m_http.auth(*c)) {
        m_prompts.show_message(QStringLiteral("Для списания депозита у клиента нужен интернет.."));
        return false;
    }
    const db::Result discount =
        c->query(QStringLiteral(" SELECT d.id, d.useCumulativeSystemInFastFood, "
                                "d.useCumulativeSystemInCafe FROM s_discount as d  WHERE d.id=?"),
                 {header.discount_id});
    const bool found = discount.ok && !discount.empty();
    const bool in_cafe = found && discount.value(0, u"useCumulativeSystemInCafe").toInt() == 1;
    const bool in_fast_food = found && discount.value(0, u"useCumulativeSystemInFastFood").toInt() == 1;
    const bool closed = header.closed == 1;
    // A printed, closed order needs the café flag; a closed, unprinted one needs the fast-food
    // flag; an unclosed order is always refused. Example: printed 1, closed 1 and only the
    // fast-food flag set is refused.
    if (!((header.printed == 1 && closed && in_cafe) || (header.printed != 1 && closed && in_fast_food))) {
        m_prompts.show_message(QStringLiteral("Клиент не участвует в депозитной системе..."));
        return false;
    }

    // One key serves every part; order_id is sent as "0", so the order is named by idlink.
    const QString key = link_key(header.id, false);
    for (double value : parts) {
        const FormFields fields = {
            {QStringLiteral("employee_id"), QString::number(m_base.employee())},
            {QStringLiteral("client_id"), QString::number(header.client_id)},
            {QStringLiteral("order_id"), QStringLiteral("0")},
            {QStringLiteral("idlink"), key},
            {QStringLiteral("value"), number_text(value)},
        };
        const QString answer = m_http.postQuery(loyalty_paths::set_deposit, fields, {}, loyalty_timeout_ms);
        const QString what =
            QStringLiteral(" клиента \"") + client_name(header.client_id) + QStringLiteral("\": ") + number_text(value);
        const QString order = QStringLiteral(" (счет ") + key + u')';
        // Recorded before the answer is judged, so a lost answer or an "ok" is in m_completed even
        // when the method then returns false.
        if (answer_lost(answer))
            m_completed.append(QStringLiteral("Списание депозита") + what + may_have_gone_through + order);
        else if (first_line(answer) == u"ok")
            m_completed.append(QStringLiteral("Списан депозит") + what + order);
        // after_call already sees this part's record.
        if (after_call)
            after_call();
        // An empty answer is recorded as possibly done and also stops the debit.
        if (answer.isEmpty()) {
            m_prompts.show_message(QStringLiteral("Ошибка при списании баланса у клиента..."));
            return false;
        }
        // Every part must go through; the parts after a refused one are not sent.
        if (first_line(answer) != u"ok") {
            m_prompts.show_message(QStringLiteral("Ошибка при списании баланса у клиента...") + QStringLiteral("\r\n") +
                                   answer);
            return false;
        }
    }
    return true;
}

bool LoyaltyCalls::update_t_certificates(const order_header_struct &header, const order_table_type &store, int order_id)
{
    QString sold;
    // Sold certificate ids joined with a trailing ';', e.g. lines with 5 and 9 give "5;9;".
    for (const order_table_struct &line : store)
        if (line.certificate_id != 0)
            sold += QString::number(line.certificate_id) + u';';
    const bool used = header.use_certificates == 1;
    // With nothing to sell or use, neither the connection nor the key is touched.
    if (sold.isEmpty() && !used)
        return true;
    if (!m_base.dbConnect())
        return false;
    // Computed once, so the sale and the use requests and their records share the key.
    const QString key = link_key(order_id, true);

    if (!sold.isEmpty()) {
        if (!m_http.check_internet_connection()) {
            m_prompts.show_message(QStringLiteral("Невозможно продать сертификат без подключения к интернету!"));
            return false;
        }
        const QString answer = m_http.postQuery(loyalty_paths::certificates,
                                                {{QStringLiteral("type"), QStringLiteral("sale")},
                                                 {QStringLiteral("t_certificate_id"), sold},
                                                 {QStringLiteral("order_id"), key}},
                                                {}, loyalty_timeout_ms);
        // A certificate the back office did not activate must not be sold: the payment stops here.
        const bool activated = first_line(answer) == u"001";
        // A lost answer records all sold ids as one uncertain entry; "001" records each id on its
        // own.
        if (answer_lost(answer))
            m_completed.append(QStringLiteral("Активация сертификатов № ") +
                               sold.split(u';', Qt::SkipEmptyParts).join(QStringLiteral(", ")) + may_have_gone_through +
                               QStringLiteral(" (счет ") + key + u')');
        else if (activated)
            for (const QString &id : sold.split(u';', Qt::SkipEmptyParts))
                m_completed.append(QStringLiteral("Сертификат № ") + id +
                                   QStringLiteral(" активирован (продан) (счет ") + key + u')');
        if (after_call)
            after_call();
        // Any first line other than "001" is shown raw as the message.
        if (!activated) {
            m_prompts.show_message(answer);
            return false;
        }
    }

    // The use request goes out only after the sold certificates were activated or when none were
    // sold.
    if (!used)
        return true;
    if (!m_http.check_internet_connection()) {
        m_prompts.show_message(
            QStringLiteral("Невозможно оплатить счет, который использует сертификат без подключения к интернету!"));
        return false;
    }
    const QString answer =
        m_http.postQuery(loyalty_paths::certificates,
                         {{QStringLiteral("type"), QStringLiteral("use")},
                          {QStringLiteral("t_certificate_id"), QString::number(header.t_certificate_id)},
                          {QStringLiteral("order_id"), key}},
                         {}, loyalty_timeout_ms);
    // Use succeeds on the same "001" as the sale.
    const bool used_up = first_line(answer) == u"001";
    if (answer_lost(answer))
        m_completed.append(QStringLiteral("Использование сертификата № ") + QString::number(header.t_certificate_id) +
                           may_have_gone_through + QStringLiteral(" (счет ") + key + u')');
    else if (used_up)
        m_completed.append(QStringLiteral("Сертификат № ") + QString::number(header.t_certificate_id) +
                           QStringLiteral(" использован в оплату (счет ") + key + u')');
    if (after_call)
        after_call();
    if (!used_up) {
        m_prompts.show_message(answer);
        return false;
    }
    return true;
}

QStringList LoyaltyCalls::planned(const order_header_struct &header, const order_table_type &store)
{
    // Reads only the header, the lines and the pay type table; nothing is sent to the back office.
    // Unlike update_d_balance, split parts come from header.payTypes (sum_pay + cash_pay) and are
    // summed into one entry: parts of 120 and 80 on the deposit type give one line of 200.
    QStringList list;
    QStringList sold;
    for (const order_table_struct &line : store)
        if (line.certificate_id != 0)
            sold << QString::number(line.certificate_id);
    if (!sold.isEmpty())
        list << QStringLiteral("Активация сертификатов № ") + sold.join(QStringLiteral(", "));
    if (header.use_certificates == 1)
        list << QStringLiteral("Использование сертификата № ") + QString::number(header.t_certificate_id);
    double deposit = 0;
    if (header.payment_id != 0) {
        if (is_deposit_pay_type(header.payment_id))
            deposit = header.total_sum;
    } else {
        for (const pay_type_sum &part : header.payTypes)
            if (is_deposit_pay_type(part.id_pay))
                deposit += static_cast<double>(static_cast<long double>(part.sum_pay) + part.cash_pay);
    }
    if (deposit > 0)
        list << QStringLiteral("Списание депозита клиента \"") + client_name(header.client_id) +
                    QStringLiteral("\": ") + number_text(round_money(deposit));
    return list;
}

void LoyaltyCalls::report_after_rollback(const order_header_struct &header)
{
    // When nothing went through, nothing is shown or written.
    if (m_completed.isEmpty())
        return;
    // The key of the last link_key call when there was one, else the order's id.
    const QString order = m_link_key.isEmpty() ? QString::number(header.id) : m_link_key;
    const QString shown = QStringLiteral("Оплата счета не прошла, но эти операции в облаке уже выполнены и не "
                                         "отменены:\r\n- ") +
                          m_completed.join(QStringLiteral("\r\n- ")) + QStringLiteral("\r\nСообщите управляющему!");
    m_prompts.show_message(shown, {}, false, sound_error);

    const QString employee = m_work.get_value_by_id(QStringLiteral("name"), QStringLiteral("s_employee"),
                                                    m_base.employee(), QString::number(m_base.employee()));
    // The same list goes to a manager message with the current employee's name and to the journal,
    // so it outlasts the dialog.
    m_work.addNewManageMsg(
        QStringLiteral("Счет № ") + order + u';' + QStringLiteral(" Оплата отменена после операций в облаке: ") +
        m_completed.join(QStringLiteral("; ")) + u';' + QStringLiteral(" Сотрудник:") + employee + u';');
    m_base.journal(QStringLiteral("Оплата счета ") + order + QStringLiteral(" отменена, в облаке не отменено: ") +
                       m_completed.join(QStringLiteral("; ")),
                   0);
}

} // namespace velmora
