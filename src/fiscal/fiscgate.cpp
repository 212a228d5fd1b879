/*
 * Bridges the WebKassa library's interface to the direct client. direct_fiscgate fills a FiscGate
 * with lambdas that capture the client by reference, so the client must outlive the gate. Each
 * lambda turns the library's string records into the client's numeric positions and payments, and
 * turns the answers back into the result lists FiscGate describes. web_kassa_report_text lays out
 * the JSON Data of an X or Z report as fixed-width lines for either paper width.
 */
#include "fiscal/fiscgate.h"

#include "base/number_text.h"
#include "fiscal/web_kassa.h"

#include <QJsonArray>
#include <cmath>

namespace velmora {

namespace {

const QString report_font = QStringLiteral("DejaVu Sans Mono");

// Text that does not parse, or that parses to a value that is not finite, counts as 0; for example
// "" gives 0.
double number_of(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

// JSON numbers are formatted by number_text. Anything else goes through QVariant, so a missing
// member becomes an empty string.
QString member(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    if (value.isDouble())
        return number_text(value.toDouble());
    return value.toVariant().toString();
}

// Returns the Sum of the first payment entry whose Type matches; the Type is converted through
// QVariant, so the string "1" matches too. The answer is "0" when no entry matches.
QString by_type(const QJsonObject &figures, int type)
{
    for (const QJsonValue &value : figures.value(QStringLiteral("PaymentsByTypesApiModel")).toArray())
        if (value.toObject().value(QStringLiteral("Type")).toVariant().toInt() == type)
            return member(value.toObject(), QStringLiteral("Sum"));
    return QStringLiteral("0");
}

} // namespace

QString web_kassa_report_text(const QJsonObject &data, bool z, int columns)
{
    QStringList lines;
    // The text is padded by half the spare width and cut to columns. Example: 10 characters on 32
    // columns get 11 spaces in front.
    const auto centre = [&](const QString &text) {
        const int pad = std::max(0, int(columns - text.size()) / 2);
        lines << QString(pad, u' ') + text.left(columns);
    };
    // The label is shortened so the value and at least one dot fit, and dots fill the gap.
    // Example: "Отчет №" (7 characters) with "15" on 32 columns gives 23 dots, 32 characters in
    // all. A value as wide as the line keeps one label character and one dot, so that line runs
    // past columns.
    const auto pair = [&](const QString &label, const QString &value) {
        const int room = columns - int(value.size()) - 1;
        const QString left = label.left(std::max(1, room));
        lines << left + QString(std::max(1, int(columns - left.size() - value.size())), u'.') + value;
    };
    const auto rule = [&] { lines << QString(columns, u'-'); };
    centre(member(data, QStringLiteral("TaxPayerName")));
    centre(QStringLiteral("ИИН/БИН ") + member(data, QStringLiteral("TaxPayerIN")));
    rule();
    centre(z ? QStringLiteral("Z-ОТЧЕТ (закрытие смены)") : QStringLiteral("X-ОТЧЕТ"));
    pair(QStringLiteral("Отчет №"), member(data, QStringLiteral("ReportNumber")));
    pair(QStringLiteral("Смена №"), member(data, QStringLiteral("ShiftNumber")));
    pair(QStringLiteral("Начало смены"), member(data, QStringLiteral("StartOn")));
    pair(QStringLiteral("Время отчета"), member(data, QStringLiteral("ReportOn")));
    pair(QStringLiteral("Кассир"), member(data, QStringLiteral("CashierCode")));
    rule();
    const QJsonObject sell = data.value(QStringLiteral("Sell")).toObject();
    pair(QStringLiteral("Продажи, чеков"), member(sell, QStringLiteral("Count")));
    pair(QStringLiteral("Продажи, сумма"), member(sell, QStringLiteral("Taken")));
    pair(QStringLiteral("  наличными"), by_type(sell, 0));
    pair(QStringLiteral("  картой"), by_type(sell, 1));
    const QJsonObject back = data.value(QStringLiteral("ReturnSell")).toObject();
    // A missing ReturnSell section prints zeros instead of empty fields.
    pair(QStringLiteral("Возвраты, чеков"),
         back.isEmpty() ? QStringLiteral("0") : member(back, QStringLiteral("Count")));
    pair(QStringLiteral("Возвраты, сумма"),
         back.isEmpty() ? QStringLiteral("0") : member(back, QStringLiteral("Taken")));
    pair(QStringLiteral("  наличными"), back.isEmpty() ? QStringLiteral("0") : by_type(back, 0));
    pair(QStringLiteral("  картой"), back.isEmpty() ? QStringLiteral("0") : by_type(back, 1));
    rule();
    pair(QStringLiteral("Внесено"), member(data, QStringLiteral("PutMoneySum")));
    pair(QStringLiteral("Изъято"), member(data, QStringLiteral("TakeMoneySum")));
    pair(QStringLiteral("Документов"), member(data, QStringLiteral("DocumentCount")));
    pair(QStringLiteral("Наличных в кассе"), member(data, QStringLiteral("ControlSum")));
    rule();
    const QJsonObject start = data.value(QStringLiteral("StartNonNullable")).toObject();
    const QJsonObject end = data.value(QStringLiteral("EndNonNullable")).toObject();
    centre(QStringLiteral("Необнуляемые суммы"));
    pair(QStringLiteral("Продажи на начало"), member(start, QStringLiteral("Sell")));
    pair(QStringLiteral("Продажи на конец"), member(end, QStringLiteral("Sell")));
    pair(QStringLiteral("Возвраты на начало"), member(start, QStringLiteral("ReturnSell")));
    pair(QStringLiteral("Возвраты на конец"), member(end, QStringLiteral("ReturnSell")));
    return lines.join(QStringLiteral("\r\n"));
}

FiscGate direct_fiscgate(TDM_WEB_KASSA &client)
{
    FiscGate gate;
    // If the login is refused or cancelled, info is reset to its default values.
    gate.bridge_set_login_data = [&client](TKassaInfo &info) {
        if (!client.ask_login(&info))
            info = {};
    };
    gate.bridge_money_check = [&client](TMyResultStrings &result, const std::vector<TMoneyCheckParam> &lines,
                                        const std::vector<TMoneyCheckSum> &payments) {
        std::vector<WebKassaPosition> positions;
        // The operation is taken from the last line (1 means a return), so a receipt without lines
        // is sent as a sale. Tax, TaxType, SectionCode and the deletion flags are not passed to
        // the client.
        bool sale = true;
        for (const TMoneyCheckParam &line : lines) {
            sale = line.OperationType != 1;
            positions.push_back({number_of(line.Count), number_of(line.Price), line.PositionName,
                                 number_of(line.Discount), number_of(line.Markup)});
        }
        std::vector<WebKassaPayment> sums;
        for (const TMoneyCheckSum &payment : payments)
            sums.push_back({number_of(payment.Sum), payment.CheckPaymentType.toInt()});
        QString number;
        bool maybe = false;
        QString transport;
        const QString answer = client.register_check(sale, positions, sums, number, maybe, &transport);
        if (answer == u"ok")
            result = {number};
        else
            result = {QStringLiteral("Error"), answer, maybe ? QStringLiteral("?") : QString(), transport};
    };
    // Deposit sends OperationType "0" and withdrawal "1". Success is judged only by the presence
    // of Data in the JSON answer.
    gate.bridge_money_operation = [&client](TMyResultStrings &result, bool deposit, const QString &amount) {
        const TDM_WEB_KASSA::Answer answer = client.send(
            QStringLiteral("api/MoneyOperation"),
            {{QStringLiteral("OperationType"), json_text(deposit ? QStringLiteral("0") : QStringLiteral("1"))},
             {QStringLiteral("Sum"), json_text(amount)}},
            true);
        if (answer.json && answer.json->contains(QStringLiteral("Data"))) {
            result = {QStringLiteral("ok")};
            return;
        }
        QString text;
        if (answer.json)
            client.showWebKassaErrors(answer.json->value(QStringLiteral("Errors")).toArray(), QStringLiteral("get"),
                                      text);
        // The service's own error texts are preferred, then the transport's text. "?" in the third
        // place means the request reached the service.
        result = {QStringLiteral("Error"), text.isEmpty() ? answer.text : text.trimmed(),
                  answer.reached ? QStringLiteral("?") : QString()};
    };
    // Builds one report function per paper width. Wider paper gets font size "9" and narrower
    // paper "8". When there is no data but the text is "ok", an empty report is returned instead
    // of an error.
    const auto report = [&client](bool z, int columns) {
        return [&client, z, columns](TMyResultStrings &result) {
            QString text;
            const std::optional<QJsonObject> data = client.report_data(z, text);
            if (data)
                result = {report_font, columns > 32 ? QStringLiteral("9") : QStringLiteral("8"),
                          web_kassa_report_text(*data, z, columns)};
            else if (text == u"ok") // the shift was closed already: nothing to print
                result = {report_font, QStringLiteral("9"), QString()};
            else
                result = {QStringLiteral("Error"), text.trimmed()};
        };
    };
    // 80 mm paper holds 48 columns and 58 mm paper holds 32.
    gate.bridge_x_report_80 = report(false, 48);
    gate.bridge_z_report_80 = report(true, 48);
    gate.bridge_x_report_58 = report(false, 32);
    gate.bridge_z_report_58 = report(true, 32);
    return gate;
}

} // namespace velmora
