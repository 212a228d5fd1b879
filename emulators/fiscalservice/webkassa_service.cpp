/*
 * Emulates a cash-register service's JSON interface. serve parses each body as a JSON object and
 * dispatches by path to authorize, check, money_operation, report or control_tape. Every operation
 * except authorize first calls authorized, which checks the token, its expiry and the cash box and
 * yields the service's error code. Receipts and cash operations open a shift when none is open,
 * update the shift's figures, the running totals and the cash in the box, append a Document and
 * write a tape entry; a Z report closes the shift. Results answer {"Data": ...} and errors
 * {"Errors":[...]}, both with status 200.
 */
#include "fiscalservice/webkassa_service.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace velmora::fiscalservice {

namespace {

// Maps the service's error codes 1 to 13 to their standard texts; any other code, including 0 or a
// negative one, gets the generic unknown-error text.
QString service_text(int code)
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
        return QStringLiteral("Продолжительность смены превышает 24 часа. Для продолжения работы необходимо закрыть "
                              "смену.");
    case 12:
        return QStringLiteral("Смена уже закрыта!");
    case 13:
        return QStringLiteral("Не найдена открытая смена!");
    default:
        return QStringLiteral("Неизвестная ошибка");
    }
}

// Code and Text are always both present here; an empty text falls back to service_text, so
// errors(1) carries code 1's standard text. Status stays 200 because the service reports failures
// in the body, not in HTTP.
Reply errors(int code, const QString &text = {})
{
    const QJsonObject error{{QStringLiteral("Code"), code},
                            {QStringLiteral("Text"), text.isEmpty() ? service_text(code) : text}};
    return {
        200,
        QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("Errors"), QJsonArray{error}}}).toJson(QJsonDocument::Compact))};
}

// Every successful answer goes through here: the value under "Data", compact JSON, status 200.
Reply data(const QJsonValue &value)
{
    QJsonObject answer{{QStringLiteral("Data"), value}};
    return {200, QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact))};
}

// A JSON number, or a string holding one (the service takes both, as its clients send both).
std::optional<double> number_of(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    // A string that is not wholly a number, such as "12abc" or "", leaves ok false and gives
    // nullopt, which the callers turn into code 9.
    if (value.isString()) {
        bool ok = false;
        const double n = value.toString().toDouble(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// Fixed two decimals for the tape, e.g. 5 gives "5.00".
QString money(double value)
{
    return QString::number(value, 'f', 2);
}

// Only PaymentType 0 and 1 have their own names on the tape; any other kind, such as 4, prints as
// the generic other-type name.
QString payment_name(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral("наличные");
    case 1:
        return QStringLiteral("карта");
    default:
        return QStringLiteral("другой тип");
    }
}

} // namespace

// The tape file is named after the service and lives in data_dir.
WebKassaService::WebKassaService(const QString &data_dir) : ServiceBase(data_dir, QStringLiteral("webkassa.tape.txt"))
{
}

// Takes the service lock itself, as it is called from outside the request handlers. Each token
// keeps its entry but gets an expiry one second in the past, so authorized answers code 2
// (expired) for it rather than code 3 (unknown).
void WebKassaService::expire_tokens()
{
    const std::lock_guard lock(m_mutex);
    const QDateTime past = QDateTime::currentDateTime().addSecs(-1);
    for (auto it = m_tokens.begin(); it != m_tokens.end(); ++it)
        it.value() = past;
}

QString WebKassaService::now_text() const
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// The path is ignored; masking works on the raw text, so it also applies to bodies that are not
// valid JSON.
QString WebKassaService::masked(const QString &, const QByteArray &body) const
{
    QString text = QString::fromUtf8(body);
    // Matches a "Password" or "Token" key with its string value; the (\\.) branch consumes escaped
    // characters, so "Password":"a\"b" is replaced whole by "Password":"***" and the key with its
    // spacing is kept through \1.
    static const QRegularExpression secret(QStringLiteral("(\"(?:Password|Token)\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\""));
    text.replace(secret, QStringLiteral("\\1\"***\""));
    return text;
}

// Unlike errors, a fault may leave out Code or Text to emulate a malformed error answer; with Text
// kept and fault.text empty, the standard text for the code is used, e.g. code 0 gets the
// unknown-error text.
Reply WebKassaService::error_reply(const Fault &fault)
{
    QJsonObject error;
    if (fault.with_code)
        error.insert(QStringLiteral("Code"), fault.code);
    if (fault.with_text)
        error.insert(QStringLiteral("Text"), fault.text.isEmpty() ? service_text(fault.code) : fault.text);
    return {
        200,
        QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("Errors"), QJsonArray{error}}}).toJson(QJsonDocument::Compact))};
}

// Three control names are handled here; any other name returns nullopt, leaving the answer to the
// base class.
std::optional<Reply> WebKassaService::control(const QString &what, const QJsonObject &fields)
{
    if (what == u"expire") {
        const QDateTime past = QDateTime::currentDateTime().addSecs(-1);
        for (auto it = m_tokens.begin(); it != m_tokens.end(); ++it)
            it.value() = past;
        return Reply{200, QStringLiteral("ok"), "text/plain; charset=utf-8"};
    }
    // Read through toVariant so both a JSON number and a numeric string work; a missing or
    // non-numeric "seconds" gives 0. Only tokens issued afterwards get the new lifetime; existing
    // ones keep their expiry.
    if (what == u"token_lifetime") {
        m_token_lifetime_s = fields.value(QStringLiteral("seconds")).toVariant().toInt();
        return Reply{200, QStringLiteral("ok"), "text/plain; charset=utf-8"};
    }
    // report_data is only read here, so m_report_number is not advanced and the next real report
    // keeps its number.
    if (what == u"state") {
        QJsonObject state{{QStringLiteral("ShiftOpen"), m_shift_open},
                          {QStringLiteral("ShiftNumber"), m_shift_number},
                          {QStringLiteral("CashInBox"), m_cash_in_box},
                          {QStringLiteral("Documents"), int(m_documents.size())},
                          {QStringLiteral("Report"), report_data(false)}};
        return Reply{200, QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact))};
    }
    return std::nullopt;
}

// The fault argument is not used. Anything that is not a JSON object, including an empty body or
// an array, answers code 9 before any path is looked at; unknown paths get 404 with an error body.
Reply WebKassaService::serve(const QString &path, const QByteArray &body, const std::optional<Fault> &)
{
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse_error);
    if (!document.isObject())
        return errors(9, QStringLiteral("Некорректный JSON: ") + parse_error.errorString());
    const QJsonObject request = document.object();
    if (path == u"/api/Authorize")
        return authorize(request);
    if (path == u"/api/Check")
        return check(request);
    if (path == u"/api/MoneyOperation")
        return money_operation(request);
    if (path == u"/api/XReport")
        return report(request, false);
    if (path == u"/api/ZReport")
        return report(request, true);
    if (path == u"/api/Reports/ControlTape")
        return control_tape(request);
    return {404, QStringLiteral("{\"Errors\":[{\"Code\":-1,\"Text\":\"Not found\"}]}")};
}

// Only the demo login with its password succeeds, otherwise code 1. The token is the current
// milliseconds since epoch in hex followed by the serial as eight zero-padded hex digits, e.g.
// serial 1 ends in "00000001", so two tokens issued in the same millisecond still differ.
Reply WebKassaService::authorize(const QJsonObject &request)
{
    if (request.value(QStringLiteral("Login")).toString() != webkassa_demo_login ||
        request.value(QStringLiteral("Password")).toString() != webkassa_demo_password)
        return errors(1);
    const QString token = QStringLiteral("%1%2")
                              .arg(QDateTime::currentMSecsSinceEpoch(), 0, 16)
                              .arg(++m_token_serial, 8, 16, QLatin1Char('0'));
    m_tokens.insert(token, QDateTime::currentDateTime().addSecs(m_token_lifetime_s));
    return data(QJsonObject{{QStringLiteral("Token"), token}});
}

// Checks run in a fixed order: an unknown token gives 3, an expired one 2, a cash box other than
// the demo one 6; so a bad token is reported before a wrong cash box. An expiry exactly equal to
// now still passes, as the comparison is strict.
int WebKassaService::authorized(const QJsonObject &request) const
{
    const QString token = request.value(QStringLiteral("Token")).toString();
    const auto found = m_tokens.constFind(token);
    if (found == m_tokens.constEnd())
        return 3;
    if (found.value() < QDateTime::currentDateTime())
        return 2;
    if (request.value(QStringLiteral("CashboxUniqueNumber")).toString() != webkassa_demo_cashbox)
        return 6;
    return 0;
}

// Does nothing on an open shift. Otherwise starts shift number n+1, snapshots the running totals
// as the shift's start totals and zeroes the shift's figures; m_cash_in_box and m_report_number
// are not reset, so cash in the box carries over from shift to shift.
void WebKassaService::open_shift_if_closed()
{
    if (m_shift_open)
        return;
    m_shift_open = true;
    ++m_shift_number;
    m_shift_start = QDateTime::currentDateTime();
    m_start_totals = m_totals;
    m_sell = {};
    m_return_sell = {};
    m_put_money = 0;
    m_take_money = 0;
    m_shift_documents = 0;
}

Reply WebKassaService::check(const QJsonObject &request)
{
    if (const int code = authorized(request))
        return errors(code);
    // Read through toVariant so the number 2 and the string "2" are both accepted.
    const QString operation = request.value(QStringLiteral("OperationType")).toVariant().toString();
    if (operation != u"2" && operation != u"3")
        return errors(9, QStringLiteral("OperationType: 2 (продажа) или 3 (возврат продажи)"));
    const QJsonArray positions = request.value(QStringLiteral("Positions")).toArray();
    const QJsonArray payments = request.value(QStringLiteral("Payments")).toArray();
    // A missing key gives an empty array, so absent and empty lists fail alike with code 9.
    if (positions.isEmpty() || payments.isEmpty())
        return errors(9, QStringLiteral("Нет позиций или оплат"));
    double total = 0;
    QStringList lines;
    int n = 0;
    for (const QJsonValue &value : positions) {
        const QJsonObject position = value.toObject();
        const auto count = number_of(position.value(QStringLiteral("Count")));
        const auto price = number_of(position.value(QStringLiteral("Price")));
        const auto discount = number_of(position.value(QStringLiteral("Discount")));
        const QString name = position.value(QStringLiteral("PositionName")).toString();
        // Each position needs a positive count, a non-negative price and a name; the message
        // numbers positions from 1, so a failing third position reports 3. A Discount that is not
        // numeric is taken as 0 rather than rejected.
        if (!count || !price || *count <= 0 || *price < 0 || name.isEmpty())
            return errors(9, QStringLiteral("Позиция ") + QString::number(n + 1) + QStringLiteral(": неверные данные"));
        // The discount comes off the line, not each unit: Count 2, Price 150, Discount 20 gives
        // 280.
        const double sum = *count * *price - discount.value_or(0);
        total += sum;
        lines << QStringLiteral("  %1. %2  %3 x %4 = %5").arg(++n).arg(name).arg(*count).arg(money(*price), money(sum));
    }
    double paid = 0;
    double card = 0;
    Figures parts;
    QStringList paid_lines;
    for (const QJsonValue &value : payments) {
        const QJsonObject payment = value.toObject();
        const auto sum = number_of(payment.value(QStringLiteral("Sum")));
        const auto type = number_of(payment.value(QStringLiteral("PaymentType")));
        // PaymentType must be numeric as well; a Sum of 0 is allowed.
        if (!sum || !type || *sum < 0)
            return errors(9, QStringLiteral("Неверная оплата"));
        paid += *sum;
        // A fractional type is truncated, so 1.7 counts as card.
        const int kind = int(*type);
        (kind == 0 ? parts.cash : kind == 1 ? parts.card : parts.other) += *sum;
        if (kind == 1)
            card += *sum;
        paid_lines << QStringLiteral("  оплата: ") + payment_name(kind) + u' ' + money(*sum);
    }
    // Lines are summed unrounded and the total rounded to cents once, e.g. 3 × 0.333 = 0.999
    // becomes 1.00.
    total = std::round(total * 100) / 100;
    // Half a cent of tolerance each way: payments may exceed the total (change), but may not fall
    // short of it, and card alone may not exceed it. With total 100.00, cash 200 passes while card
    // 100.01 fails.
    if (paid + 0.005 < total || card > total + 0.005)
        return errors(9, QStringLiteral("Сумма оплат не сходится с суммой чека"));
    // Code 11 only for a shift that is already open and began more than 24 hours ago; it stays
    // open until a Z report closes it.
    if (m_shift_open && m_shift_start.secsTo(QDateTime::currentDateTime()) > 24 * 3600)
        return errors(11);
    // Called after every check, so a rejected receipt never opens a shift.
    open_shift_if_closed();

    const bool sale = operation == u"2";
    // A cash payment beyond the total is change given back: the box keeps the total's cash part.
    const double cash_kept = std::max(0.0, total - parts.card - parts.other);
    // Figures record the cash kept, not the cash paid: total 100 paid with cash 150 keeps 100;
    // card 30 with cash 80 keeps 70. A return takes the kept cash out of the box.
    Figures &figures = sale ? m_sell : m_return_sell;
    ++figures.count;
    figures.taken += total;
    figures.cash += cash_kept;
    figures.card += parts.card;
    figures.other += parts.other;
    // Only the Sell and ReturnSell running totals ever change; Buy and ReturnBuy stay 0.
    if (sale) {
        m_totals.sell += total;
        m_cash_in_box += cash_kept;
    } else {
        m_totals.return_sell += total;
        m_cash_in_box -= cash_kept;
    }
    ++m_shift_documents;
    // The serial is never reset by a shift, so check numbers keep rising across shifts.
    const QString check_number = QString::number(923956780000LL + ++m_check_serial);
    Document document;
    // Document numbers are 1-based positions in m_documents, shared by every kind and every shift.
    document.number = int(m_documents.size()) + 1;
    document.kind = QStringLiteral("check");
    document.operation_type = operation.toInt();
    document.sum = total;
    document.check_number = check_number;
    document.shift = m_shift_number;
    m_documents.push_back(document);

    append_tape(
        QStringLiteral("=== %1  ЧЕК %2 №%3  (документ %4, смена %5)\n")
            .arg(now_text(), sale ? QStringLiteral("ПРОДАЖИ") : QStringLiteral("ВОЗВРАТА ПРОДАЖИ"), check_number)
            .arg(document.number)
            .arg(m_shift_number) +
        lines.join(u'\n') + u'\n' + paid_lines.join(u'\n') + QStringLiteral("\n  ИТОГО: ") + money(total) +
        QStringLiteral("\n\n"));
    // CheckOrderNumber counts the shift's receipts and cash operations together; reports do not
    // add to it.
    return data(QJsonObject{{QStringLiteral("CheckNumber"), check_number},
                            {QStringLiteral("DateTime"), now_text()},
                            {QStringLiteral("OfflineMode"), false},
                            {QStringLiteral("ShiftNumber"), m_shift_number},
                            {QStringLiteral("CheckOrderNumber"), m_shift_documents}});
}

// OperationType 0 deposits and 1 withdraws; the sum must be positive, otherwise code 9.
Reply WebKassaService::money_operation(const QJsonObject &request)
{
    if (const int code = authorized(request))
        return errors(code);
    const QString operation = request.value(QStringLiteral("OperationType")).toVariant().toString();
    const auto sum = number_of(request.value(QStringLiteral("Sum")));
    if ((operation != u"0" && operation != u"1") || !sum || *sum <= 0)
        return errors(9);
    const bool deposit = operation == u"0";
    // A withdrawal over the cash in the box (beyond half a cent) is refused with code 8 before any
    // shift is opened.
    if (!deposit && *sum > m_cash_in_box + 0.005)
        return errors(8);
    // A cash operation can itself open the shift, just as a receipt does.
    open_shift_if_closed();
    (deposit ? m_put_money : m_take_money) += *sum;
    m_cash_in_box += deposit ? *sum : -*sum;
    ++m_shift_documents;
    Document document;
    document.number = int(m_documents.size()) + 1;
    document.kind = QStringLiteral("money");
    document.operation_type = operation.toInt();
    document.sum = *sum;
    document.shift = m_shift_number;
    m_documents.push_back(document);
    append_tape(QStringLiteral("=== %1  %2 %3  (документ %4, смена %5)\n  в кассе: %6\n\n")
                    .arg(now_text(), deposit ? QStringLiteral("ВНЕСЕНИЕ") : QStringLiteral("ИЗЪЯТИЕ"), money(*sum))
                    .arg(document.number)
                    .arg(m_shift_number)
                    .arg(money(m_cash_in_box)));
    // The answer's Sum is the cash in the box after the operation, not the operation's amount.
    return data(QJsonObject{{QStringLiteral("Sum"), m_cash_in_box},
                            {QStringLiteral("DateTime"), now_text()},
                            {QStringLiteral("OfflineMode"), false}});
}

// Builds the report from the current state without changing it; ReportNumber is the number the
// next report will take, and report increments m_report_number only after calling this, so the two
// agree.
QJsonObject WebKassaService::report_data(bool z) const
{
    const auto totals = [](const Totals &t) {
        return QJsonObject{{QStringLiteral("Sell"), t.sell},
                           {QStringLiteral("Buy"), t.buy},
                           {QStringLiteral("ReturnSell"), t.return_sell},
                           {QStringLiteral("ReturnBuy"), t.return_buy}};
    };
    // Cash (type 0) and card (type 1) are always listed, even at zero; the other-type entry
    // appears only when it is above 0.
    const auto figures = [](const Figures &f) {
        QJsonArray by_type{QJsonObject{{QStringLiteral("Type"), 0}, {QStringLiteral("Sum"), f.cash}},
                           QJsonObject{{QStringLiteral("Type"), 1}, {QStringLiteral("Sum"), f.card}}};
        if (f.other > 0)
            by_type.append(QJsonObject{{QStringLiteral("Type"), 3}, {QStringLiteral("Sum"), f.other}});
        return QJsonObject{{QStringLiteral("Count"), f.count},
                           {QStringLiteral("Taken"), f.taken},
                           {QStringLiteral("PaymentsByTypesApiModel"), by_type}};
    };
    // The difference between EndNonNullable and StartNonNullable is the shift's own sales and
    // returns; ControlSum and CashSum both carry the cash in the box.
    QJsonObject report{{QStringLiteral("TaxPayerName"), QStringLiteral("ТОО \"Велмора Демо\"")},
                       {QStringLiteral("TaxPayerIN"), QStringLiteral("180940012345")},
                       {QStringLiteral("ReportOn"), now_text()},
                       {QStringLiteral("StartOn"), m_shift_start.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))},
                       {QStringLiteral("ReportNumber"), m_report_number + 1},
                       {QStringLiteral("CashierCode"), 1},
                       {QStringLiteral("ShiftNumber"), m_shift_number},
                       {QStringLiteral("StartNonNullable"), totals(m_start_totals)},
                       {QStringLiteral("EndNonNullable"), totals(m_totals)},
                       {QStringLiteral("Sell"), figures(m_sell)},
                       {QStringLiteral("PutMoneySum"), m_put_money},
                       {QStringLiteral("TakeMoneySum"), m_take_money},
                       {QStringLiteral("DocumentCount"), m_shift_documents},
                       {QStringLiteral("ControlSum"), m_cash_in_box},
                       {QStringLiteral("CashSum"), m_cash_in_box}};
    // The service leaves the returns out of a shift without any.
    if (m_return_sell.count > 0)
        report.insert(QStringLiteral("ReturnSell"), figures(m_return_sell));
    Q_UNUSED(z);
    return report;
}

// Without an open shift a Z report answers 12 and an X report 13. The report is recorded as a
// document but does not add to m_shift_documents.
Reply WebKassaService::report(const QJsonObject &request, bool z)
{
    if (const int code = authorized(request))
        return errors(code);
    if (!m_shift_open)
        return errors(z ? 12 : 13);
    const QJsonObject report = report_data(z);
    ++m_report_number;
    Document document;
    document.number = int(m_documents.size()) + 1;
    document.kind = z ? QStringLiteral("z") : QStringLiteral("x");
    document.shift = m_shift_number;
    m_documents.push_back(document);
    append_tape(QStringLiteral("=== %1  %2 №%3  (документ %4, смена %5)\n"
                               "  продажи: %6 на %7 (наличные %8, карта %9)\n"
                               "  возвраты: %10 на %11\n"
                               "  внесено: %12, изъято: %13, в кассе: %14\n\n")
                    .arg(now_text(), z ? QStringLiteral("Z-ОТЧЕТ (смена закрыта)") : QStringLiteral("X-ОТЧЕТ"))
                    .arg(m_report_number)
                    .arg(document.number)
                    .arg(m_shift_number)
                    .arg(m_sell.count)
                    .arg(money(m_sell.taken), money(m_sell.cash), money(m_sell.card))
                    .arg(m_return_sell.count)
                    .arg(money(m_return_sell.taken), money(m_put_money), money(m_take_money), money(m_cash_in_box)));
    // Closed only after the tape entry; the shift's figures stay as they are until
    // open_shift_if_closed starts the next shift, so state still shows them meanwhile.
    if (z)
        m_shift_open = false;
    return data(report);
}

// Lists only receipts and cash operations; reports are skipped, so Numbers keep gaps where reports
// stood, e.g. receipt 1, X report 2, receipt 3 list Numbers 1 and 3. Cash operations carry an
// empty CheckNumber.
Reply WebKassaService::control_tape(const QJsonObject &request)
{
    if (const int code = authorized(request))
        return errors(code);
    QJsonArray documents;
    for (const Document &d : m_documents) {
        if (d.kind != u"check" && d.kind != u"money")
            continue;
        documents.append(QJsonObject{{QStringLiteral("Number"), d.number},
                                     {QStringLiteral("Kind"), d.kind},
                                     {QStringLiteral("OperationType"), d.operation_type},
                                     {QStringLiteral("Sum"), d.sum},
                                     {QStringLiteral("CheckNumber"), d.check_number},
                                     {QStringLiteral("ShiftNumber"), d.shift}});
    }
    return data(documents);
}

} // namespace velmora::fiscalservice
