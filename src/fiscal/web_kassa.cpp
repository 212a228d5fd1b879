/*
 * Talks to an online cash register service by posting JSON over HTTP. Request bodies are built by
 * hand with the json_* helpers. post() sends a body, logs a masked copy of the answer and parses
 * it. send() puts the stored token and cashbox number in front of the caller's members; when the
 * service rejects the token, it asks the cashier to log in and repeats the request once. The token
 * is kept encrypted in the options, and ask_login and getWebKassaToken store it along with the
 * register numbers. printCheckWebKassa turns an order from the database into positions and
 * payments, registers the check and saves the returned number. getXZReport turns report data into
 * template variables for printing, and showWebKassaErrors either shows the service's Errors array
 * or gathers it into a text.
 */
#include "fiscal/web_kassa.h"

#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "cloud/cookie_store.h"
#include "cloud/http_transport.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "fiscal/receipt_data.h"
#include "platform/settings_store.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>

namespace velmora {

namespace {

// Option holding the token in encrypted form; an empty option means there is no token.
const QString token_key = QStringLiteral("web_kassa_token");

// Only these three errors mean the request never left the workstation. post() treats any other
// transport error as a request that may have reached the service.
bool is_transport_refusal(const QString &error)
{
    // Nothing left the workstation: the service cannot have the request.
    return error == http_errors::connection_refused || error == http_errors::host_not_found ||
           error == http_errors::connect_timed_out;
}

// Strings come back unchanged and numbers go through number_text. Any other value (bool, null,
// object, array) is wrapped in a one-element array, written as compact JSON and stripped of the
// brackets, so true gives "true" and null gives "null".
QString value_text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return number_text(value.toDouble());
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// The template variable's form of a text: a quoted expression, as the report templates take their variables.
QString quoted(QString text)
{
    // Doubles each single quote inside the text, so it's becomes 'it''s'.
    return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

// The option is read with the local setting of the same key as its fallback, and the setting with
// def as its fallback, so a stored option wins over both.
QString online_option(TDM_BASE &base, const QString &key, const QString &def)
{
    return base.get_option(key, base.settings().get_setting(key, def));
}

// Messages for the service's error codes, used by showWebKassaErrors when an error arrives with an
// empty Text; -1 and any unlisted code get generic texts.
QString web_kassa_error_text(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("Неверный логин и/или пароль");
    case 2:
        return QStringLiteral("Срок действия сессии истек");
    case 3:
        return QStringLiteral("Пользователь не авторизован");
    case 4:
        return QStringLiteral("Нет доступа к операции");
    case 5:
        return QStringLiteral("Нет доступа к кассе");
    case 6:
        return QStringLiteral("Касса не найдена");
    case 7:
        return QStringLiteral("Касса заблокирована");
    case 8:
        return QStringLiteral("Недостаточно суммы для изъятия");
    case 9:
        return QStringLiteral("Ошибка валидации данных (Некорректные данные введены)");
    case 10:
        return QStringLiteral("Касса не активирована");
    case 11:
        return QStringLiteral(
            "Продолжительность смены превышает 24 часа. Для продолжения работы необходимо закрыть смену.");
    case 12:
        return QStringLiteral("Смена уже закрыта!");
    case 13:
        return QStringLiteral("Не найдена открытая смена!");
    case -1:
        return QStringLiteral("Неизвестная ошибка =(");
    default:
        return QStringLiteral("error");
    }
}

QString mask_web_kassa_secrets(const QString &text)
{
    // Group 1 keeps the member name, the colon and any spaces. The value alternative skips escaped
    // characters, so {"Login":"a\"b"} becomes {"Login":"***"}. Values that are not strings are
    // left as they are.
    static const QRegularExpression secret(
        QStringLiteral("(\"(?:Token|Password|Login)\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\""));
    QString masked = text;
    masked.replace(secret, QStringLiteral("\\1\"***\""));
    return masked;
}

QByteArray json_text(const QString &text)
{
    // Writes the string as the only element of a compact array, e.g. ["x"], and drops the two
    // brackets, which leaves the quoted and escaped JSON string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray json_number(double value)
{
    // NaN and infinities have no JSON form, so they are sent as 0.
    return std::isfinite(value) ? number_text(value).toUtf8() : QByteArrayLiteral("0");
}

QByteArray json_bool(bool value)
{
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

// Each value must already be JSON text from the other helpers; it is inserted unchanged. Members
// keep the given order, and duplicate names are not checked. The size check puts a comma before
// every member except the first.
QByteArray json_object(const JsonMembers &members)
{
    QByteArray out = "{";
    for (const auto &[name, value] : members) {
        if (out.size() > 1)
            out += ',';
        out += json_text(name) + ':' + value;
    }
    return out + '}';
}

QByteArray json_array(const QList<QByteArray> &elements)
{
    QByteArray out = "[";
    for (const QByteArray &element : elements) {
        if (out.size() > 1)
            out += ',';
        out += element;
    }
    return out + ']';
}

// The transport is handed *m_cookies, so m_cookies has to be initialized before m_http and has to
// outlive it.
TDM_WEB_KASSA::TDM_WEB_KASSA(TDM_BASE &base, const PointConfig &config, const OnlineHooks &hooks)
    : m_base(base), m_config(config), m_hooks(hooks), m_cookies(std::make_unique<CookieStore>()),
      m_http(std::make_unique<HttpTransport>(*m_cookies))
{
}

TDM_WEB_KASSA::~TDM_WEB_KASSA() = default;

void TDM_WEB_KASSA::log(const QString &text)
{
    m_base.log().log_line(text);
}

void TDM_WEB_KASSA::show(const QString &text)
{
    m_base.prompts().show_message(text, {}, false, sound_error);
}

QString TDM_WEB_KASSA::token() const
{
    const QString stored = m_base.get_option(token_key, {});
    // Decrypts with the third argument true; getWebKassaToken encrypts with false. An empty option
    // returns an empty token without calling the cipher.
    return stored.isEmpty() ? QString() : setting_cipher(stored, default_setting_key, true);
}

QString TDM_WEB_KASSA::domain() const
{
    QString url = online_option(m_base, QStringLiteral("web_kassa_domen"), m_config.web_kassa_domen);
    // Adds a trailing slash so that domain() + path joins directly, for example with "api/Check".
    if (!url.endsWith(u'/'))
        url += u'/';
    return url;
}

QString TDM_WEB_KASSA::cashbox() const
{
    return online_option(m_base, QStringLiteral("web_kassa_factory_number"), {});
}

// Passes time_out as both timeout arguments. result gets the body, or the error text when the
// request fails, and the body is not parsed.
void TDM_WEB_KASSA::postQueryWebKassa(const QString &url, const QByteArray &params, QString &result, int time_out)
{
    const HttpResult r = m_http->post_json(QUrl(url), params, time_out, time_out);
    result = r.ok ? r.body : r.error;
    log(QStringLiteral("Post WebKassa Ответ... ") + QUrl(url).toString(QUrl::RemoveUserInfo) + QStringLiteral("   ") +
        mask_web_kassa_secrets(result));
}

// answered is set only when HTTP succeeded, and json only when the body is a JSON object. reached
// is false only for a refused connection. The caller relies on reached to decide whether a request
// without a usable answer may still have been carried out.
TDM_WEB_KASSA::Answer TDM_WEB_KASSA::post(const QString &path, const QByteArray &body)
{
    const QString url = domain() + path;
    const HttpResult r = m_http->post_json(QUrl(url), body, m_hooks.time_out_ms, m_hooks.time_out_ms);
    Answer answer;
    answer.answered = r.ok;
    answer.text = r.ok ? r.body : r.error;
    answer.error = r.error;
    log(QStringLiteral("Post WebKassa Ответ... ") + QUrl(url).toString(QUrl::RemoveUserInfo) + QStringLiteral("   ") +
        mask_web_kassa_secrets(answer.text));
    if (!r.ok) {
        // When the failure is not one of the three refusals, the request may have been sent and
        // acted on before the connection failed.
        answer.reached = !is_transport_refusal(r.error);
        return answer;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(r.body.toUtf8(), &error);
    if (document.isObject()) {
        answer.json = document.object();
    } else {
        // Not the service's own answer (a proxy's page, a cut answer): it cannot tell what the service did.
        answer.reached = true;
        // A body that parses but is not an object, such as an array, gets a fixed reason; a body
        // that fails to parse gets Qt's parse error text.
        const QString why = error.error == QJsonParseError::NoError ? QStringLiteral("ответ не является объектом JSON")
                                                                    : error.errorString();
        log(QStringLiteral("Попытка получить токен пользователя... ") + why);
        // Keeps at most 500 characters of the body so that a long page does not flood the message.
        answer.text = answer.text.left(500) + QStringLiteral("\r\n") + why;
    }
    return answer;
}

bool TDM_WEB_KASSA::token_rejected(const Answer &answer) const
{
    if (!answer.json)
        return false;
    for (const QJsonValue &value : answer.json->value(QStringLiteral("Errors")).toArray()) {
        // The code is read through QVariant, so both 2 and "2" are recognized. Codes 2 and 3 are
        // the expired-session and not-authorized errors; any other code, or an answer without
        // JSON, does not count as a rejected token.
        const int code = value.toObject().value(QStringLiteral("Code")).toVariant().toInt();
        if (code == 2 || code == 3)
            return true;
    }
    return false;
}

TDM_WEB_KASSA::Answer TDM_WEB_KASSA::send(const QString &path, const JsonMembers &members, bool with_token)
{
    // The body is rebuilt on each call so that a retry after a login carries the new token and not
    // the rejected one.
    const auto body = [&] {
        JsonMembers all;
        if (with_token) {
            all.emplace_back(QStringLiteral("Token"), json_text(token()));
            all.emplace_back(QStringLiteral("CashboxUniqueNumber"), json_text(cashbox()));
        }
        all.insert(all.end(), members.begin(), members.end());
        return json_object(all);
    };
    // With no token, the cashier is asked to log in before the first request, unless they already
    // declined. If the login fails, the request still goes out without a token.
    if (with_token && token().isEmpty() && m_hooks.ask_web_kassa_login && !m_login_declined)
        ask_login();
    Answer answer = post(path, body());
    if (with_token && token_rejected(answer)) {
        // The service refused the token: it is of no more use. The cashier logs in again and the request, which
        // the service did not take, goes once more.
        m_base.set_option(token_key, {});
        log(QStringLiteral("WebKassa: токен отклонен сервисом, нужен повторный вход"));
        // The request is repeated at most once, and only if the new login succeeds.
        if (m_hooks.ask_web_kassa_login && !m_login_declined && ask_login())
            answer = post(path, body());
    }
    return answer;
}

bool TDM_WEB_KASSA::getWebKassaToken(const QString &login, const QString &password)
{
    // Succeeds only when the answer is a JSON object whose Data holds a non-empty Token. When Data
    // is missing, the Errors are shown instead; when the token is empty, the masked answer is
    // shown.
    const Answer answer = post(
        QStringLiteral("api/Authorize"),
        json_object({{QStringLiteral("Login"), json_text(login)}, {QStringLiteral("Password"), json_text(password)}}));
    if (!answer.json) {
        show(answer.text);
        return false;
    }
    if (!answer.json->contains(QStringLiteral("Data"))) {
        QString result;
        showWebKassaErrors(answer.json->value(QStringLiteral("Errors")).toArray(), QStringLiteral("show"), result);
        return false;
    }
    const QString token =
        answer.json->value(QStringLiteral("Data")).toObject().value(QStringLiteral("Token")).toString();
    if (token.isEmpty()) {
        show(QStringLiteral("Не удалось получить токен!\r\n") + mask_web_kassa_secrets(answer.text));
        return false;
    }
    // The token stands for the password, which is never kept (one an older version stored goes too).
    m_base.set_option(token_key, setting_cipher(token, default_setting_key, false));
    m_base.set_option(QStringLiteral("web_kassa_login"), login);
    if (!m_base.get_option(QStringLiteral("web_kassa_password"), {}).isEmpty())
        m_base.set_option(QStringLiteral("web_kassa_password"), {});
    return true;
}

bool TDM_WEB_KASSA::ask_login(KassaInfo *typed)
{
    if (!m_hooks.ask_web_kassa_login)
        return false;
    // The dialog is pre-filled with the stored login, the register numbers and the domain.
    KassaInfo initial;
    initial.RegLogin = m_base.get_option(QStringLiteral("web_kassa_login"), {});
    initial.RegZNKnumber = cashbox();
    initial.RegINKnumber = m_base.get_option(QStringLiteral("web_kassa_ink"), {});
    initial.RegRNKnumber = m_base.get_option(QStringLiteral("web_kassa_rnk"), {});
    initial.RegURL = domain();
    const std::optional<KassaInfo> info = m_hooks.ask_web_kassa_login(initial);
    if (!info) {
        // A cancelled dialog sets m_login_declined, which stops send() from asking again.
        m_login_declined = true;
        return false;
    }
    if (typed)
        *typed = *info;
    // The typed numbers are saved before the token is requested, so they are kept even when the
    // login fails.
    m_base.set_option(QStringLiteral("web_kassa_factory_number"), info->RegZNKnumber);
    m_base.set_option(QStringLiteral("web_kassa_ink"), info->RegINKnumber);
    m_base.set_option(QStringLiteral("web_kassa_rnk"), info->RegRNKnumber);
    if (!info->RegURL.isEmpty())
        m_base.set_option(QStringLiteral("web_kassa_domen"),
                          info->RegURL.endsWith(u'/') ? info->RegURL : info->RegURL + u'/');
    const bool got = getWebKassaToken(info->RegLogin, info->RegPas);
    // A failed login also stops further prompts, and a successful one allows them again.
    m_login_declined = !got;
    return got;
}

// With type_ "get", each error is appended to result as a line; with any other value, it is shown.
// An element without Code or Text ends the loop, so any errors after it are dropped. A line reads
// code:text, with the stock text when Text is empty: {"Code":4,"Text":""} gives 4 followed by the
// no-access-to-operation message.
void TDM_WEB_KASSA::showWebKassaErrors(const QJsonArray &errors, const QString &type_, QString &result,
                                       bool closing_shift)
{
    for (const QJsonValue &value : errors) {
        const QJsonObject error = value.toObject();
        if (!error.contains(QStringLiteral("Code")) || !error.contains(QStringLiteral("Text"))) {
            const QString text = QStringLiteral("Не удалось распознать ошибку!");
            const QString element = QString::fromUtf8(QJsonDocument(error).toJson(QJsonDocument::Compact));
            log(text + u' ' + element);
            if (type_ == u"get")
                result += text + QStringLiteral("\r\n") + element + QStringLiteral("\r\n");
            else
                show(text);
            return;
        }
        const int code = error.value(QStringLiteral("Code")).toVariant().toInt();
        // With closing_shift set, code 12 (shift already closed) overwrites result with "ok" and
        // stops the loop, so closing an already closed shift counts as success.
        if (code == 12 && closing_shift) {
            result = QStringLiteral("ok");
            return;
        }
        const QString text = error.value(QStringLiteral("Text")).toString();
        const QString line = QString::number(code) + u':' + (text.isEmpty() ? web_kassa_error_text(code) : text);
        if (type_ == u"get")
            result += line + QStringLiteral("\r\n");
        else
            show(line);
    }
}

QString TDM_WEB_KASSA::register_check(bool sale, const std::vector<WebKassaPosition> &positions,
                                      const std::vector<WebKassaPayment> &payments, QString &number,
                                      bool &maybe_registered, QString *transport_error)
{
    // Returns "ok" with number filled, or an error text. maybe_registered warns the caller that
    // the check may exist without a number: an answer that was reached but not parsed, or a JSON
    // answer with neither a number nor errors.
    maybe_registered = false;
    QList<QByteArray> position_texts;
    int n = 0;
    for (const WebKassaPosition &p : positions)
        position_texts << json_object({{QStringLiteral("Count"), json_number(p.count)},
                                       {QStringLiteral("Price"), json_number(p.price)},
                                       {QStringLiteral("Tax"), json_number(0)},
                                       {QStringLiteral("TaxType"), json_number(0)},
                                       {QStringLiteral("PositionName"), json_text(p.name)},
                                       {QStringLiteral("PositionCode"), json_text(QString::number(++n))},
                                       {QStringLiteral("Discount"), json_number(p.discount)},
                                       {QStringLiteral("Markup"), json_number(p.markup)},
                                       {QStringLiteral("SectionCode"), json_text(QStringLiteral("1"))},
                                       {QStringLiteral("IsStorno"), json_bool(false)},
                                       {QStringLiteral("MarkupDeleted"), json_bool(false)},
                                       {QStringLiteral("DiscountDeleted"), json_bool(false)}});
    QList<QByteArray> payment_texts;
    for (const WebKassaPayment &p : payments)
        payment_texts << json_object(
            {{QStringLiteral("Sum"), json_number(p.sum)}, {QStringLiteral("PaymentType"), json_number(p.type)}});
    const Answer answer =
        send(QStringLiteral("api/Check"),
             {{QStringLiteral("OperationType"), json_text(sale ? QStringLiteral("2") : QStringLiteral("3"))},
              {QStringLiteral("Positions"), json_array(position_texts)},
              {QStringLiteral("Payments"), json_array(payment_texts)}},
             true);
    if (transport_error)
        *transport_error = answer.error;
    if (!answer.json) {
        maybe_registered = answer.reached;
        return answer.text;
    }
    const QJsonObject data = answer.json->value(QStringLiteral("Data")).toObject();
    // The number is looked for in Data first and at the top level second.
    const QJsonValue check_number = data.contains(QStringLiteral("CheckNumber"))
                                        ? data.value(QStringLiteral("CheckNumber"))
                                        : answer.json->value(QStringLiteral("CheckNumber"));
    // A missing, null or empty number counts as no number; a number value is turned into text by
    // value_text.
    if (!check_number.isUndefined() && !check_number.isNull() && !value_text(check_number).isEmpty()) {
        number = value_text(check_number);
        return QStringLiteral("ok");
    }
    QString result;
    showWebKassaErrors(answer.json->value(QStringLiteral("Errors")).toArray(), QStringLiteral("get"), result);
    if (result.isEmpty() || result == u"ok") {
        // Neither a number nor an error: the service may have taken the receipt.
        maybe_registered = true;
        result = QStringLiteral("В ответе WebKassa нет номера чека:\r\n") + mask_web_kassa_secrets(answer.text);
    }
    return result;
}

bool TDM_WEB_KASSA::store_fiscal_number(qint64 order_id, const QString &number)
{
    db::Connection *c = m_base.dbConnect();
    const auto r = c ? c->query(QStringLiteral("INSERT INTO d_ofd_numbers (order_id,ofd_number,cash_type) VALUES "
                                               "(?,?,?)"),
                                {order_id, number, QStringLiteral("web_kassa")})
                     : db::Result{};
    if (c && r.ok)
        return true;
    const QString error = c ? r.error : QStringLiteral("Нет подключения к базе данных");
    log(QStringLiteral("Ошибка при попытке сохранить номер ОФД в базе! ") + error);
    show(QStringLiteral("Ошибка при попытке сохранить номер ОФД в базе!\r\n") + error);
    return false;
}

void TDM_WEB_KASSA::printCheckWebKassa(qint64 order_id, const QString &type_, QString &result)
{
    // Reports through result: "ok" or an error text. The fiscal number is stored only after "ok".
    db::Connection *c = m_base.dbConnect();
    if (!c) {
        result = QStringLiteral("Нет подключения к базе данных");
        return;
    }
    QString error;
    const std::optional<ReceiptHeader> header = read_receipt_header(*c, order_id, &error);
    if (!header) {
        result = error.isEmpty() ? QStringLiteral("Счет не найден") : error;
        return;
    }
    const ReceiptLineFlags flags{m_config.print_note_in_order, m_config.not_print_combo_staff};
    const std::vector<ReceiptLine> lines = read_receipt_lines(*c, order_id, flags, &error);
    if (!error.isEmpty()) {
        result = error;
        return;
    }
    std::vector<WebKassaPosition> positions;
    for (const ReceiptLine &line : lines)
        positions.push_back({std::fabs(line.count), std::fabs(line.price), line.item_name, std::fabs(line.discount),
                             std::fabs(line.service)});
    std::vector<WebKassaPayment> payments;
    // Types 0 and 1 are sent as the payment type of the whole total. Any other type is split by
    // payment parts: the cash id maps to 0, the slip id to 1 and any other price type to 3. With
    // no parts, the whole total is sent as type 3.
    if (header->type_pay == 0 || header->type_pay == 1) {
        payments.push_back({std::fabs(header->total_sum), header->type_pay});
    } else {
        for (const PaymentPart &part : read_payment_parts(*c, order_id, &error))
            payments.push_back({std::fabs(part.sum), part.price_type == m_config.cash_id   ? 0
                                                     : part.price_type == m_config.slip_id ? 1
                                                                                           : 3});
        if (payments.empty())
            payments.push_back({std::fabs(header->total_sum), 3});
    }
    QString number;
    bool maybe = false;
    result = register_check(type_ != u"return", positions, payments, number, maybe);
    if (result == u"ok")
        store_fiscal_number(order_id, number);
}

bool TDM_WEB_KASSA::moneyOperation(const QString &type_, qint64 value)
{
    // "in" sends operation 0, and anything else sends 1. The sum is sent as a JSON string of the
    // integer, not as a number. Returns true only when the answer contains Data.
    const Answer answer =
        send(QStringLiteral("api/MoneyOperation"),
             {{QStringLiteral("OperationType"), json_text(type_ == u"in" ? QStringLiteral("0") : QStringLiteral("1"))},
              {QStringLiteral("Sum"), json_text(QString::number(value))}},
             true);
    if (!answer.json) {
        show(answer.text);
        return false;
    }
    if (answer.json->contains(QStringLiteral("Data")))
        return true;
    QString result;
    showWebKassaErrors(answer.json->value(QStringLiteral("Errors")).toArray(), QStringLiteral("show"), result);
    return false;
}

std::optional<QJsonObject> TDM_WEB_KASSA::report_data(bool z, QString &result)
{
    // For a Z report, closing_shift is passed. A shift that is already closed then sets result to
    // "ok" while still returning nullopt, so getXZReport returns "ok" without printing.
    const Answer answer = send(z ? QStringLiteral("api/ZReport") : QStringLiteral("api/XReport"), {}, true);
    if (!answer.json) {
        result = answer.text;
        return std::nullopt;
    }
    if (answer.json->value(QStringLiteral("Data")).isObject()) {
        result = QStringLiteral("ok");
        return answer.json->value(QStringLiteral("Data")).toObject();
    }
    result.clear();
    showWebKassaErrors(answer.json->value(QStringLiteral("Errors")).toArray(), QStringLiteral("get"), result, z);
    // When there is neither data nor an error, the masked answer is used as the message.
    if (result.isEmpty())
        result = QStringLiteral("Нет данных отчета в ответе WebKassa:\r\n") + mask_web_kassa_secrets(answer.text);
    return std::nullopt;
}

void TDM_WEB_KASSA::getXZReport(const QString &type_, QString &result)
{
    // Any type other than "ZReport" produces an X report.
    const bool z = type_ == u"ZReport";
    const std::optional<QJsonObject> data = report_data(z, result);
    if (!data)
        return;
    OnlineReportPaper paper;
    paper.template_name = QStringLiteral("xzReportWebKassa");
    paper.variables = web_kassa_report_variables(*data, z);
    paper.variables.insert(QStringLiteral("ink"), quoted(m_base.get_option(QStringLiteral("web_kassa_ink"), {})));
    paper.variables.insert(QStringLiteral("rnk"), quoted(m_base.get_option(QStringLiteral("web_kassa_rnk"), {})));
    paper.variables.insert(QStringLiteral("znk"), quoted(cashbox()));
    // The X report is looked at first; the Z report closes the day and goes to paper at once.
    paper.preview = !z;
    const QString printed =
        m_hooks.print_report ? m_hooks.print_report(paper) : QStringLiteral("печать отчетов недоступна");
    // result is either "ok" or the print hook's text prefixed with an error line.
    result = printed == u"ok" ? printed : QStringLiteral("Ошибка при поптыке печати отчета из Web Кассы\r\n") + printed;
}

std::optional<std::vector<WebKassaDocument>> TDM_WEB_KASSA::control_tape(QString *error)
{
    const Answer answer = send(QStringLiteral("api/Reports/ControlTape"), {}, true);
    // Returns nullopt when the answer has no JSON or its Data is not an array. error then gets the
    // gathered service errors, or the answer text when there are none.
    if (!answer.json || !answer.json->value(QStringLiteral("Data")).isArray()) {
        if (error) {
            QString errors;
            if (answer.json)
                showWebKassaErrors(answer.json->value(QStringLiteral("Errors")).toArray(), QStringLiteral("get"),
                                   errors);
            *error = errors.isEmpty() ? answer.text : errors;
        }
        return std::nullopt;
    }
    std::vector<WebKassaDocument> documents;
    for (const QJsonValue &value : answer.json->value(QStringLiteral("Data")).toArray()) {
        const QJsonObject d = value.toObject();
        // Fields are read through QVariant, so numbers sent as strings still convert. Missing
        // fields become 0 or an empty text.
        documents.push_back({d.value(QStringLiteral("Number")).toVariant().toLongLong(),
                             d.value(QStringLiteral("Kind")).toString(),
                             d.value(QStringLiteral("OperationType")).toVariant().toInt(),
                             d.value(QStringLiteral("Sum")).toVariant().toDouble(),
                             value_text(d.value(QStringLiteral("CheckNumber")))});
    }
    return documents;
}

QMap<QString, QString> web_kassa_report_variables(const QJsonObject &data, bool z)
{
    // Every value is a quoted template expression, and a missing member becomes ''. by_type
    // returns the Sum of the entry whose Type is 0 (cash) or 1 (card), and '0' when there is none.
    // sell_sum and taken both come from Taken.
    QMap<QString, QString> v;
    const auto text = [](const QJsonValue &value) {
        return quoted(value.isUndefined() ? QString() : value_text(value));
    };
    for (const char *name : {"TaxPayerName", "TaxPayerIN", "ReportOn", "StartOn", "ReportNumber", "CashierCode",
                             "ShiftNumber", "PutMoneySum", "TakeMoneySum", "DocumentCount", "ControlSum"})
        v.insert(QLatin1String(name), text(data.value(QLatin1String(name))));
    v.insert(QStringLiteral("reportType"), z ? QStringLiteral("'Z - отчет'") : QStringLiteral("'X - отчет'"));
    for (const auto &[member, suffix] :
         {std::pair{"StartNonNullable", "StartNonNullable_"}, std::pair{"EndNonNullable", "EndNonNullable_"}}) {
        const QJsonObject totals = data.value(QLatin1String(member)).toObject();
        v.insert(QLatin1String(suffix) + QStringLiteral("sell"), text(totals.value(QStringLiteral("Sell"))));
        v.insert(QLatin1String(suffix) + QStringLiteral("buy"), text(totals.value(QStringLiteral("Buy"))));
        v.insert(QLatin1String(suffix) + QStringLiteral("returnSell"),
                 text(totals.value(QStringLiteral("ReturnSell"))));
        v.insert(QLatin1String(suffix) + QStringLiteral("returnBuy"), text(totals.value(QStringLiteral("ReturnBuy"))));
    }
    const auto by_type = [&](const QJsonObject &figures, const QString &type) {
        for (const QJsonValue &value : figures.value(QStringLiteral("PaymentsByTypesApiModel")).toArray()) {
            const QJsonObject payment = value.toObject();
            if (value_text(payment.value(QStringLiteral("Type"))) == type)
                return text(payment.value(QStringLiteral("Sum")));
        }
        return QStringLiteral("'0'");
    };
    const QJsonObject sell = data.value(QStringLiteral("Sell")).toObject();
    v.insert(QStringLiteral("sell_count"), text(sell.value(QStringLiteral("Count"))));
    v.insert(QStringLiteral("sell_sum"), text(sell.value(QStringLiteral("Taken"))));
    v.insert(QStringLiteral("taken"), text(sell.value(QStringLiteral("Taken"))));
    v.insert(QStringLiteral("cash_sum"), by_type(sell, QStringLiteral("0")));
    v.insert(QStringLiteral("card_sum"), by_type(sell, QStringLiteral("1")));
    if (data.value(QStringLiteral("ReturnSell")).isObject()) {
        const QJsonObject back = data.value(QStringLiteral("ReturnSell")).toObject();
        v.insert(QStringLiteral("Return_Count"), text(back.value(QStringLiteral("Count"))));
        v.insert(QStringLiteral("Return_Sum"), text(back.value(QStringLiteral("Taken"))));
        v.insert(QStringLiteral("Return_taken"), text(back.value(QStringLiteral("Taken"))));
        v.insert(QStringLiteral("return_cash_sum"), by_type(back, QStringLiteral("0")));
        v.insert(QStringLiteral("return_card_sum"), by_type(back, QStringLiteral("1")));
    } else {
        // Without a ReturnSell object, all five return variables are '0' so that the template
        // still finds them.
        for (const char *name : {"Return_Count", "Return_Sum", "Return_taken", "return_cash_sum", "return_card_sum"})
            v.insert(QLatin1String(name), QStringLiteral("'0'"));
    }
    return v;
}

} // namespace velmora
