/*
 * Carries out the delivery-request exchanges with the back office through TDM_HTTP and keeps the
 * local database in step with them. Every remote call first passes connect_cloud, then posts
 * fields built by the request_wire functions and parses the reply with their parsers, while a
 * WaitNotice shows a wait message for the length of the exchange. Failures are kept in
 * m_last_error and returned directly or carried in the answer structs. Successful saves and status
 * changes are written to the journal. Status changes also update df_request, and the order helpers
 * read and write d_order to link orders with their requests.
 */
#include "delivery/delivery_requests.h"

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "cloud/tdm_http.h"
#include "db/connection.h"
#include "db/tdm_base.h"

namespace velmora::delivery {

namespace {

const QString receiving_text = QStringLiteral("Получение данных...");
const QString sending_text = QStringLiteral("Отправка данных...");

// Closes the wait notice whatever way the call ends.
class WaitNotice
{
public:
    // The constructor shows the notice and the destructor closes it, so every notice is closed,
    // including on early returns; copying is deleted so that no copy can close it a second time.
    WaitNotice(Prompts &prompts, const QString &text) : m_prompts(prompts) { m_prompts.show_wait_notice(text); }
    ~WaitNotice() { m_prompts.close_wait_notice(); }
    WaitNotice(const WaitNotice &) = delete;
    WaitNotice &operator=(const WaitNotice &) = delete;

private:
    Prompts &m_prompts;
};

// The checks run in this order, and the first one that fails decides the message; an empty string
// means every field passed. A tel or address made only of spaces counts as empty.
QString common_checks(const request_header_type &header)
{
    if (header.client_id <= 0)
        return QStringLiteral("Выберите клиента!");
    if (header.tel.trimmed().isEmpty())
        return QStringLiteral("Введите  телефон!");
    if (header.adress.trimmed().isEmpty())
        return QStringLiteral("Введите  адрес!");
    if (header.ap_id <= 0)
        return QStringLiteral("Выберите торговую точку!");
    if (header.note.trimmed().isEmpty())
        return QStringLiteral("Введите  примечание!");
    return {};
}

} // namespace

DeliveryRequests::DeliveryRequests(TDM_BASE &base, TDM_HTTP &http, Prompts &prompts, const Clock &clock)
    : m_base(base), m_http(http), m_prompts(prompts), m_clock(clock)
{
}

// dbConnect is called before the internet check, but its result is used only afterwards, because
// auth needs the connection. Each failure both sets m_last_error and shows the message, and
// callers pass m_last_error on.
bool DeliveryRequests::connect_cloud()
{
    db::Connection *c = m_base.dbConnect();
    if (!m_http.check_internet_connection()) {
        m_last_error = no_internet_text;
        m_prompts.show_message(no_internet_text);
        return false;
    }
    if (!c || !m_http.auth(*c)) {
        m_last_error = no_login_text;
        m_prompts.show_message(no_login_text);
        return false;
    }
    return true;
}

// Every remote call goes to request_path with the same timeout. The reply text goes to the parsers
// as received, and they report an empty reply as no answer.
QString DeliveryRequests::post(const Fields &fields)
{
    return m_http.postQuery(request_path, fields, {}, request_timeout_ms);
}

ListAnswer DeliveryRequests::get_list(ListFilter filter, int status_id, const QDate &date)
{
    if (!connect_cloud())
        return {false, {}, m_last_error};
    // The notice lives until the function returns, so it stays up while the reply is parsed as
    // well as while it is fetched.
    WaitNotice notice(m_prompts, receiving_text);
    // The list is always for this point, m_base.idap(). When some lines fail to parse, the answer
    // can still carry the rows that were read, but ok is false.
    ListAnswer answer = parse_list_answer(post(list_fields(list_condition(filter, m_base.idap(), status_id, date))));
    if (!answer.ok)
        m_last_error = answer.error;
    return answer;
}

// A request the back office does not have comes back as ok with the empty flag set, which keeps it
// apart from a failure that carries an error.
ReadAnswer DeliveryRequests::read(int request_id)
{
    ReadAnswer answer;
    if (!connect_cloud()) {
        answer.error = m_last_error;
        return answer;
    }
    WaitNotice notice(m_prompts, receiving_text);
    answer = parse_read_answer(post(read_fields(request_id)));
    if (!answer.ok)
        m_last_error = answer.error;
    return answer;
}

// Only the date part is compared with today, so an earlier time today still passes: today at 08:00
// is accepted, while yesterday at 23:59 is refused. An invalid dt gets the same message.
QString DeliveryRequests::check_new(const request_header_type &header, const std::vector<RequestLine> &lines) const
{
    if (lines.empty())
        return QStringLiteral("Выберите элементы!");
    if (!header.dt.isValid() || header.dt.date() < m_clock.now().date())
        return QStringLiteral("Нельзя указать дату/время в прошлом!");
    return common_checks(header);
}

// Unlike check_new, this makes no date check, so an existing request may keep a past date. The
// status check runs only after every common check passed, so its message never hides an earlier
// one.
QString DeliveryRequests::check_update(const request_header_type &header, const std::vector<RequestLine> &lines) const
{
    if (lines.empty())
        return QStringLiteral("Выберите элементы!");
    QString error = common_checks(header);
    if (error.isEmpty() && header.status_id <= 0)
        error = QStringLiteral("Выберите статус!");
    return error;
}

SaveAnswer DeliveryRequests::add(const request_header_type &header, const std::vector<RequestLine> &lines)
{
    SaveAnswer answer;
    if (!connect_cloud()) {
        answer.error = m_last_error;
        return answer;
    }
    {
        WaitNotice notice(m_prompts, sending_text);
        answer = parse_save_answer(post(add_fields(header, lines, m_base.employee(), m_base.idap())));
    }
    if (!answer.ok) {
        m_last_error = answer.error;
        return answer;
    }
    // A request the back office has just created is unprocessed, so the journal always names
    // status_new here rather than a status from the header.
    m_base.journal(QStringLiteral("Создание заявки №") + QString::number(answer.id) + QStringLiteral("; Клиент: ") +
                       header.client_name + QStringLiteral("; Торговая точка: ") + header.ap_name +
                       QStringLiteral("; Статус:") + journal_status_name(status_new),
                   1);
    return answer;
}

SaveAnswer DeliveryRequests::update(const request_header_type &header, const std::vector<RequestLine> &lines)
{
    SaveAnswer answer;
    if (!connect_cloud()) {
        answer.error = m_last_error;
        return answer;
    }
    {
        WaitNotice notice(m_prompts, sending_text);
        answer = parse_save_answer(post(update_fields(header, lines)));
    }
    if (!answer.ok) {
        m_last_error = answer.error;
        return answer;
    }
    // The back office must echo the id being updated; any other id is turned into a failure before
    // anything is journalled.
    if (answer.id != header.request_id) {
        answer.ok = false;
        answer.error = QStringLiteral("Облако вернуло номер другой заявки: ") + QString::number(answer.id);
        m_last_error = answer.error;
        return answer;
    }
    // An update leaves the system status as it was; the journal names that one.
    m_base.journal(QStringLiteral("Изменение заявки № ") + QString::number(header.request_id) +
                       QStringLiteral("; Клиент: ") + header.client_name + QStringLiteral("; Торговая точка: ") +
                       header.ap_name + QStringLiteral("; Статус:") + journal_status_name(header.status),
                   1);
    return answer;
}

// The back office decides first: the journal and the local df_request row change only after its
// reply passes status_answer_ok.
QString DeliveryRequests::set_status(int request_id, int order_id, const QString &link, int status)
{
    if (!connect_cloud())
        return m_last_error;
    QString answer;
    {
        WaitNotice notice(m_prompts, sending_text);
        answer = post(status_fields(request_id, order_id, link, status));
    }
    if (!status_answer_ok(answer)) {
        // A blank reply gets the fixed no-answer message; otherwise the back office's own text,
        // trimmed, becomes the error.
        m_last_error = answer.trimmed().isEmpty() ? QStringLiteral("Облако не прислало ответ.") : answer.trimmed();
        return m_last_error;
    }
    m_base.journal(QStringLiteral("Изменение статуса заявки №") + QString::number(request_id) +
                       QStringLiteral("; Статус: ") + journal_status_name(status),
                   1);
    // A failure of the local copy, including having no connection, is only logged. The result is
    // still "ok" because the back office has already accepted the status.
    db::Connection *c = m_base.dbConnect();
    db::Result r;
    if (c)
        r = c->query(QStringLiteral("UPDATE df_request SET closed=? WHERE id=?"), {status, request_id});
    else
        r.error = QStringLiteral("нет соединения с базой");
    if (!r.ok)
        m_base.log().log_line(QStringLiteral("Ошибка при изменении статуса заявки в локальных таблицах... ") + r.error);
    return QStringLiteral("ok");
}

// Any status other than status_new is refused before the back office is contacted. Deletion is a
// status change to status_deleted, sent without an order link.
QString DeliveryRequests::delete_request(const RequestListRow &row)
{
    if (row.status != status_new) {
        m_last_error = QStringLiteral("Удалить можно только необработанную заявку!");
        return m_last_error;
    }
    return set_status(row.id, row.order_id, {}, status_deleted);
}

QString DeliveryRequests::order_link(int order_id)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return {};
    // SQLite's datetime() and MySQL's date_format with this pattern both give text in the form
    // YYYY-MM-DD HH:MM:SS, so the link looks the same whichever database holds the order.
    const QString sql =
        c->kind() == db::Kind::sqlite
            ? QStringLiteral("SELECT datetime(creationdt) FROM d_order WHERE id=?")
            : QStringLiteral("SELECT date_format(creationdt,\"%Y-%m-%d %H:%i:%s\") FROM d_order WHERE id=?");
    const db::Result r = c->query(sql, {order_id});
    // On a failed read the error is logged and an empty link is returned, which status_fields then
    // leaves out of the posted fields.
    if (!r.ok)
        m_base.log().log_line(QStringLiteral("Ошибка при чтении даты создания счета ") + QString::number(order_id) +
                              u' ' + r.error);
    return r.ok ? r.first_text() : QString();
}

bool DeliveryRequests::set_request_status_order(int order_id, int status)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    const db::Result r = c->query(QStringLiteral("SELECT request_id FROM d_order WHERE id=?"), {order_id});
    if (!r.ok) {
        m_base.log().log_line(QStringLiteral("Ошибка при чтении заявки счета ") + QString::number(order_id) + u' ' +
                              r.error);
        return false;
    }
    // An order with no row, or with a request_id of 0 or less, was not made from a request; it
    // counts as success and nothing is sent.
    const int request_id = r.empty() ? 0 : db::to_int(r.rows.front().value(0));
    if (request_id <= 0)
        return true;
    const QString result = set_status(request_id, order_id, order_link(order_id), status);
    if (result != u"ok") {
        m_base.log().log_line(QStringLiteral("Ошибка при изменении статуса заявки №") + QString::number(request_id) +
                              QStringLiteral(": ") + result);
        return false;
    }
    return true;
}

// An order_id of 0 is what create_order_from_request passes when no order was stored, so it gets
// the same failure text as a missing connection.
QString DeliveryRequests::attach_order(int order_id, int request_id)
{
    if (order_id <= 0)
        return QStringLiteral("Не удалось создать счет на основании заявки!");
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return QStringLiteral("Не удалось создать счет на основании заявки!");
    // The local link is written before the back office is told, so a failed status change still
    // leaves the order pointing at its request.
    const db::Result r = c->query(QStringLiteral("UPDATE d_order SET request_id=? WHERE id=?"), {request_id, order_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return QStringLiteral("Не удалось создать счет на основании заявки!") + QStringLiteral("\r\n") + r.error;
    }
    return set_status(request_id, order_id, order_link(order_id), status_processed);
}

// Counts only this point's unprocessed rows in the local copy. No connection or a failed query
// gives 0, and an empty result reads as "0".
int DeliveryRequests::new_request_count()
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return 0;
    const db::Result r =
        c->query(QStringLiteral("SELECT count(id) FROM df_request WHERE ap_id=? AND closed=0"), {m_base.idap()});
    if (!r.ok) {
        m_base.log().log_line(QStringLiteral("Ошибка при подсчете новых заявок... ") + r.error);
        return 0;
    }
    return r.first_text(QStringLiteral("0")).toInt();
}

} // namespace velmora::delivery
