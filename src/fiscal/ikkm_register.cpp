/*
 * Registers cash receipts on an iKKM device over HTTP. Each receipt first posts the stored key to
 * "/apicheck", which must answer "0". It then reads the order's header and lines from the database
 * and builds a text receipt of 24-column lines with ikkm_line. Last, it posts the totals and that
 * text to "/api". Posts go through postQuery_iKKM, which turns the transport result into a text
 * answer and logs it; ikkm_error_text maps the device's numeric answers to operator messages. The
 * address and key come from online_option and are stored only by test_ikkm after a successful
 * check.
 */
#include "fiscal/ikkm_register.h"

#include "base/diagnostic_log.h"
#include "base/money.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "cloud/cookie_store.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "fiscal/online_hooks.h"
#include "fiscal/receipt_data.h"

#include <QRegularExpression>
#include <QUrl>
#include <cmath>

namespace velmora {

namespace {

// Returned for an empty answer, and when the cashier says an unanswered receipt was not printed.
const QString no_connection =
    QStringLiteral("Нет связи с устройством iKKM! Возможно iKKM выключен или на iKKM не запущен сервис \"Web-касса\"");

// These are failures where the request cannot have left this side: a refused connection, an
// unknown host or a connect time-out. Any other transport failure, such as a read time-out, may
// come after the device already got the form.
bool is_transport_refusal(const QString &error)
{
    return error == http_errors::connection_refused || error == http_errors::host_not_found ||
           error == http_errors::connect_timed_out;
}

} // namespace

// The answer must be a decimal integer after trimming, and every value of 0 or more gives "ok": "
// 57\n" parses to 57 and is "ok". Callers that need exactly "0" compare the text themselves before
// calling this.
QString ikkm_error_text(const QString &answer)
{
    if (answer.isEmpty())
        return no_connection;
    bool ok = false;
    const qint64 code = answer.trimmed().toLongLong(&ok);
    if (!ok)
        return QStringLiteral("iKKM:") + answer + QStringLiteral("\r\n'") + answer +
               QStringLiteral("' is not a valid integer value");
    if (code >= 0)
        return QStringLiteral("ok");
    switch (code) {
    case -1:
        return QStringLiteral("Неверный web-api ключ! Нужно настроить новый ключ для iKKM. Для настройки выключите "
                              "web-кассу на iKKM, после выключения, в верхней части настроек Web-кассы отобразится "
                              "\"Web-api ключ\", впишите этот ключ в поле API-ключ.");
    case -2:
        return QStringLiteral("Происходит регистрация повторите запрос позже!");
    case -3:
        return QStringLiteral("Смена привысила 24 часа! Необходимо закрыть смену! (выполняется на iKKM)");
    case -4:
        return QStringLiteral("Оффлайн период более 72 часов! Нужно решить проблему связи и разблокировать ккм");
    case -5:
        return QStringLiteral("Низкий заряд батареи ккм! Нужно зарядить ккм.");
    case -6:
        return QStringLiteral("Принтер не готов! Нужно проверить бумагу.");
    case -7:
        return QStringLiteral("Ошибка запроса проверьте передаваемые параметры");
    case -8:
        return QStringLiteral("Ошибка метода! Только /api или /apicheck");
    case -9:
        return QStringLiteral("Ошибка значений параметров! Передавать только цифры (кроме параметра print)");
    case -10:
        return QStringLiteral("Значение cash меньше sale (buy…) проверьте логику работы с API");
    case -11:
        return QStringLiteral("Смена открыта другим кассиром закрыть смену");
    case -12:
        return QStringLiteral("Значение cash меньше чем расчетная итоговая сумма может возникнуть если налог "
                              "насчитывается поверх суммы");
    case -99:
        return QStringLiteral("Ошибка iKKM смотрите журнал событий на iKKM");
    default:
        break;
    }
    // The whole range -100 to -199 shares one message, so -150 gives the same text as -101.
    if (code <= -100 && code >= -199)
        return QStringLiteral("Ккм заблокирован ОФД см документацию ОФД (отнять100)");
    // A code the device's list does not have: the operator still learns which.
    return QStringLiteral("Неизвестная ошибка iKKM, код ") + QString::number(code);
}

// Each part is cut to 20 characters and the gap fills up to 24 columns: "Итог" (4) and "1500" (4)
// get 16 spaces, 24 in all. When the two parts together pass 24 characters the clamp adds no
// space, and two 20-character parts make a 40-character line.
QString ikkm_line(const QString &first, const QString &second)
{
    const QString left = first.left(20);
    const QString right = second.left(20);
    const qsizetype spaces = std::clamp<qsizetype>(24 - left.size() - right.size(), 0, 24);
    return left + QString(spaces, u' ') + right;
}

// m_cookies is declared before m_http, so it is built first and the transport's reference to it is
// already valid; members are destroyed in reverse, so the transport goes before the store.
IkkmRegister::IkkmRegister(TDM_BASE &base, PointConfig &config, const OnlineHooks &hooks)
    : RegisterKind(base), m_config(config), m_hooks(hooks), m_cookies(std::make_unique<CookieStore>()),
      m_http(std::make_unique<HttpTransport>(*m_cookies))
{
}

// Defined here, where CookieStore is a complete type, because a unique_ptr of a forward-declared
// type cannot be destroyed in the header.
IkkmRegister::~IkkmRegister() = default;

void IkkmRegister::postQuery_iKKM(const QString &ip, const QString &path, QString &result, int time_out,
                                  const FormFields &fields, bool *reached)
{
    // ip is pasted between the scheme and the path, so a port written as host:port reaches QUrl as
    // part of the authority.
    const QString url = QStringLiteral("http://") + ip + path;
    // The one time_out value serves as both the connect and the read time-out.
    const HttpResult r = m_http->post(QUrl(url), fields, time_out, time_out);
    // An HTTP error gives the server's text; any other failure an empty answer.
    result = r.ok ? r.body : (r.status != 0 && r.status != 200 ? r.body.left(300) : QString());
    // reached is false on success and for the transport refusals, and true for HTTP errors and
    // read failures. printOniKKM acts on it only when the answer is also empty, which rules out an
    // HTTP error that brought a body.
    if (reached)
        *reached = !r.ok && !is_transport_refusal(r.error);
    // On failure the transport's error text follows the answer in parentheses.
    log(QStringLiteral("Ответ... http://") + ip + path + QStringLiteral("\r\n") + result +
        (r.ok ? QString() : QStringLiteral(" (") + r.error + u')'));
}

void IkkmRegister::getQuery_iKKM(const QString &ip, const QString &path, QString &result)
{
    const QString url = QStringLiteral("http://") + ip + path;
    // Unlike the post, the time-out is always the hooks' value and no reached flag is given.
    const HttpResult r = m_http->get(QUrl(url), m_hooks.time_out_ms, m_hooks.time_out_ms);
    result = r.ok ? r.body : (r.status != 0 && r.status != 200 ? r.body.left(300) : QString());
    log(QStringLiteral("Ответ... http://") + ip + path + QStringLiteral("\r\n") + result);
}

// Only the key is posted; the text answer goes back unchanged for the caller to judge.
void IkkmRegister::getFR_iKKMstatus(const QString &ip, const QString &apikey, QString &result)
{
    postQuery_iKKM(ip, QStringLiteral("/apicheck"), result, m_hooks.time_out_ms, {{QStringLiteral("key"), apikey}});
}

QString IkkmRegister::status()
{
    QString answer;
    // Both fall back to the text "0" when neither the database nor the settings store has a value.
    getFR_iKKMstatus(online_option(m_base, QStringLiteral("iKKMip"), QStringLiteral("0")),
                     online_option(m_base, QStringLiteral("iKKMapiKey"), QStringLiteral("0")), answer);
    // Only an exact "0" is the ready state; any other answer goes through ikkm_error_text, which
    // also returns "ok" for a positive number.
    return answer.trimmed() == u"0" ? fiscal_status_ok : ikkm_error_text(answer);
}

// Blank values are reported without any request, and the pair is saved only when the device
// answers "0" to them. A failed test therefore leaves the stored address and key as they were.
QString IkkmRegister::test_ikkm(const QString &ip, const QString &key)
{
    QString text;
    if (ip.trimmed().isEmpty())
        text = QStringLiteral("Введите ip адрес iKKM устройства!");
    else if (key.trimmed().isEmpty())
        text = QStringLiteral("Введите api-ключ iKKM устройства!");
    if (!text.isEmpty()) {
        m_base.prompts().show_message(text);
        return text;
    }
    QString answer;
    getFR_iKKMstatus(ip.trimmed(), key.trimmed(), answer);
    if (answer.trimmed() == u"0") {
        m_base.set_option(QStringLiteral("iKKMip"), ip.trimmed());
        m_base.set_option(QStringLiteral("iKKMapiKey"), key.trimmed());
        text = QStringLiteral("Подключение с iKKM успешно установлено!");
        m_base.prompts().show_message(text);
        return text;
    }
    text = ikkm_error_text(answer);
    // A failure is shown with the error sound, unlike the two messages above.
    m_base.prompts().show_message(text, {}, false, sound_error);
    return text;
}

QString IkkmRegister::register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt)
{
    QString result;
    // printOniKKM fills receipt's id_out and total_sum as soon as the order header is read, even
    // when a later check refuses the payment type.
    printOniKKM(order_id, type_, result, &receipt);
    return result;
}

// error must point to a string; it receives the failure text, and the returned receipt is empty
// then.
QString IkkmRegister::receipt_text(qint64 order_id, QString *error)
{
    db::Connection *c = m_base.dbConnect();
    if (!c) {
        *error = QStringLiteral("Нет подключения к базе данных");
        return {};
    }
    const std::optional<ReceiptHeader> header = read_receipt_header(*c, order_id, error);
    if (!header) {
        if (error->isEmpty())
            *error = QStringLiteral("Счет не найден");
        return {};
    }
    // Two header lines come first: a fixed title, then the order's outside number and opening time
    // on one line, each cut and padded by ikkm_line.
    QStringList lines{ikkm_line(QStringLiteral("VELMORA")),
                      ikkm_line(QStringLiteral("Чек №") + header->id_out + u' ' + header->dt_open)};
    // The point's text may hold several lines: each is a line of its own, or the box's paper would break.
    for (const QString &info : header->info_string.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        lines << ikkm_line(info);
    QString lines_error;
    // Problems reading the lines are shown to the operator but do not stop the receipt: whatever
    // rows came back are printed.
    const std::vector<ReceiptLine> rows =
        read_receipt_lines(*c, order_id, {m_config.print_note_in_order, m_config.not_print_combo_staff}, &lines_error);
    if (!lines_error.isEmpty()) {
        const QString text = QStringLiteral("IKKM: печать товара ") + lines_error;
        log(text);
        show(text);
    }
    int n = 0;
    // Each row takes two lines: its number and name, then "count x price" on the left and the row
    // sum on the right. Count and sum are printed without sign, so return rows look like sale
    // rows.
    for (const ReceiptLine &row : rows) {
        lines << ikkm_line(QString::number(++n) + QStringLiteral(") ") + row.item_name);
        lines << ikkm_line(number_text(std::fabs(row.count)) + QStringLiteral(" x ") + number_text(row.price),
                           number_text(std::fabs(row.summa)));
    }
    // Service and discount each add a line pair only when their percent is above zero.
    if (header->service_percent > 0) {
        lines << ikkm_line(QStringLiteral("Обслуживание, ") + number_text(header->service_percent) + u'%');
        lines << ikkm_line(QStringLiteral("1 x ") + number_text(header->service_sum), number_text(header->service_sum));
    }
    if (header->discount_percent > 0) {
        lines << ikkm_line(QStringLiteral("Скидка, ") + number_text(header->discount_percent) + u'%');
        lines << ikkm_line(QStringLiteral("1 x ") + number_text(header->discount_sum),
                           number_text(header->discount_sum));
    }
    QString text;
    // Every line, the last one too, ends in CR LF.
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Steps run in order: device check, order header, payment type, then the post. A failure before
// the post sets result and returns with nothing sent to "/api".
void IkkmRegister::printOniKKM(qint64 order_id, const QString &type_, QString &result, RegisteredReceipt *receipt)
{
    const QString ip = online_option(m_base, QStringLiteral("iKKMip"), QStringLiteral("0"));
    const QString key = online_option(m_base, QStringLiteral("iKKMapiKey"), QStringLiteral("0"));
    QString answer;
    getFR_iKKMstatus(ip, key, answer);
    if (answer.trimmed() != u"0") {
        result = ikkm_error_text(answer);
        // "ok" is for a ready box only: any other number here is not a readiness the receipt can rely on.
        if (result == u"ok")
            result = QStringLiteral("iKKM не готов к работе, ответ: ") + answer;
        return;
    }

    db::Connection *c = m_base.dbConnect();
    QString error;
    // Without a database connection the header is empty and error stays empty, so the result is
    // the "not found" text.
    const std::optional<ReceiptHeader> header = c ? read_receipt_header(*c, order_id, &error) : std::nullopt;
    if (!header) {
        result = error.isEmpty() ? QStringLiteral("Счет не найден") : error;
        return;
    }
    if (receipt) {
        receipt->id_out = header->id_out;
        receipt->total_sum = header->total_sum;
    }
    // type_pay 1 is refused outright. For -1, d_order.paymentid picks the text: "0" gets the
    // mixed-payment message, while any other value or a failed query gets the other-type message.
    if (header->type_pay == 1) {
        result = QStringLiteral("Нельзя оплатить счет типом оплаты \"Карта\" использую iKKM");
        return;
    }
    if (header->type_pay == -1) {
        const auto payment = c->query(QStringLiteral("SELECT paymentid FROM d_order WHERE id=?"), {order_id});
        result = payment.ok && payment.first_text() == u"0"
                     ? QStringLiteral("Нельзя оплатить счет смешанным типом оплаты использую iKKM")
                     : QStringLiteral("Нельзя оплатить счет другим типом оплаты  использую iKKM");
        return;
    }

    const QString text = receipt_text(order_id, &error);
    // Any type other than exactly "return" is a sale.
    const bool sale = type_ != u"return";
    // Both sums are sent as whole numbers, made positive with fabs and then rounded by
    // round_half_even.
    const qint64 total = round_half_even(std::fabs(header->total_sum));
    // A sale sends what the client handed over as cash; a return sends cash equal to the total.
    // For example, a total of 1500 with 2000 received posts sale=1500 and cash=2000.
    const qint64 cash = sale ? round_half_even(std::fabs(header->sum_from_client)) : total;
    const FormFields fields{{sale ? QStringLiteral("sale") : QStringLiteral("saleReturn"), QString::number(total)},
                            {QStringLiteral("cash"), QString::number(cash)},
                            {QStringLiteral("print"), text},
                            {QStringLiteral("key"), key}};
    bool reached = false;
    // Printing takes the box a while: the receipt waits three times the request time-out.
    postQuery_iKKM(ip, QStringLiteral("/api"), answer, 3 * m_hooks.time_out_ms, fields, &reached);

    // Only an empty answer to a request that may have arrived asks the cashier. An empty answer
    // after a refused connection falls through to ikkm_error_text, which gives the no-connection
    // text.
    if (answer.isEmpty() && reached) {
        // The receipt went out and no answer came: the box may have printed it, and only its paper tells.
        const bool printed =
            m_base.prompts().ask_yes_no(QStringLiteral("Связь с iKKM прервалась после отправки чека по счету №") +
                                        header->id_out + QStringLiteral(" на сумму ") + QString::number(total) +
                                        QStringLiteral(". Проверьте ленту iKKM: чек напечатан?"));
        log(QStringLiteral("iKKM: чек счета №") + header->id_out +
            (printed ? QStringLiteral(" напечатан (со слов кассира)")
                     : QStringLiteral(" не напечатан (со слов кассира)")));
        // The cashier's "yes" counts as registered and gives fiscal_ok.
        result = printed ? fiscal_ok : no_connection;
        return;
    }
    bool number = false;
    const qint64 code = answer.trimmed().toLongLong(&number);
    if (number && code >= 1) {
        // The answer is the receipt's number on the box; the key stays as it was set.
        log(QStringLiteral("iKKM: чек счета №") + header->id_out + QStringLiteral(" зарегистрирован, номер ") +
            answer.trimmed());
        result = fiscal_ok;
        return;
    }
    // "0" here means the device took the request but registered nothing.
    if (number && code == 0) {
        result = QStringLiteral("iKKM не зарегистрировал чек (ответ \"0\")");
        return;
    }
    // Negative codes, non-numeric text and an HTTP error's body all end here.
    result = ikkm_error_text(answer);
}

} // namespace velmora
