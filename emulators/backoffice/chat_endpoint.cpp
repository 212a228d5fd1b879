/*
 * Turns chat form fields into rows of the chat table through BackOfficeStore::add_chat_message,
 * along two paths. chat_php answers a workstation with compact JSON: an ok object carrying the new
 * id and time, or an error object carrying a message. chat_from_back_office serves the control
 * side and reports a refusal through its error argument. Both stamp the message with the caller's
 * now, as formatted by time_text.
 */
#include "backoffice/chat_endpoint.h"

#include "backoffice/backoffice_store.h"
#include "backoffice/wire_format.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::backoffice {

namespace {

// Sender employee that chat_from_back_office uses when the fields name neither from_ap nor
// from_employee.
constexpr qint64 account_employee = -3;

// Compact output keeps the answer on one line, with no spaces or line breaks between keys and
// values.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString refusal(const QString &message)
{
    return compact({{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("message"), message}});
}

// An absent field and a value that is not a whole number both give nothing. Surrounding spaces are
// dropped first, so " 42 " reads as 42 and "4.2" reads as nothing.
std::optional<qint64> integer_field(const FormFields &fields, const QString &name)
{
    if (!fields.has(name))
        return std::nullopt;
    bool ok = false;
    const qint64 value = fields.value(name).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString time_text(const QDateTime &now)
{
    return now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

// Checks run in a fixed order (operation, sender point, recipient, text), and the first failure
// becomes the answer; a row is stored only when every check passes.
QString chat_php(BackOfficeStore &store, const FormFields &fields, qint64 point_id, const QDateTime &now)
{
    // The workstation spells the operation's field so.
    if (fields.value(QStringLiteral("opearation")) != QLatin1String("send"))
        return refusal(QStringLiteral("unknown operation"));
    const std::optional<qint64> from = integer_field(fields, QStringLiteral("ap_from"));
    // A point id of zero or less skips the match, so any numeric ap_from is then taken.
    if (!from || (point_id > 0 && *from != point_id))
        return refusal(QStringLiteral("ap_from is not the workplace's point"));
    const std::optional<qint64> to_ap = integer_field(fields, QStringLiteral("ap_to"));
    const std::optional<qint64> to_employee = integer_field(fields, QStringLiteral("emp_to"));
    // Exactly one recipient is allowed: both present or both absent is refused.
    if (to_ap.has_value() == to_employee.has_value())
        return refusal(QStringLiteral("one of ap_to and emp_to is needed"));
    const QString msg = fields.value(QStringLiteral("msg"));
    // This only tests for a blank message; the text is stored as sent, spaces included.
    if (msg.trimmed().isEmpty())
        return refusal(QStringLiteral("msg is empty"));
    ChatMessageRecord message;
    message.from_ap = *from;
    // The recipient that is not named stays 0, and from_employee is left at 0 on this path.
    message.to_ap = to_ap.value_or(0);
    message.to_employee = to_employee.value_or(0);
    message.msg = msg;
    message.dt = time_text(now);
    const qint64 id = store.add_chat_message(message);
    return compact({{QStringLiteral("type"), QStringLiteral("ok")},
                    {QStringLiteral("id"), QString::number(id)},
                    {QStringLiteral("dt"), message.dt}});
}

std::optional<qint64> chat_from_back_office(BackOfficeStore &store, const FormFields &fields, const QDateTime &now,
                                            QString &error)
{
    const std::optional<qint64> to_ap = integer_field(fields, QStringLiteral("to_ap"));
    // Zero and negative ids are refused, as well as missing or non-numeric ones.
    if (!to_ap || *to_ap <= 0) {
        error = QStringLiteral("to_ap (a point id) is needed");
        return std::nullopt;
    }
    ChatMessageRecord message;
    message.to_ap = *to_ap;
    // A present from_ap wins, and from_employee is then not read at all. A from_ap that is present
    // but not numeric is refused rather than falling back.
    if (fields.has(QStringLiteral("from_ap"))) {
        const std::optional<qint64> from_ap = integer_field(fields, QStringLiteral("from_ap"));
        if (!from_ap) {
            error = QStringLiteral("from_ap must be a number");
            return std::nullopt;
        }
        message.from_ap = *from_ap;
    } else {
        // An absent from_employee means the account; one that is present but not numeric is
        // refused.
        const std::optional<qint64> from_employee = fields.has(QStringLiteral("from_employee"))
                                                        ? integer_field(fields, QStringLiteral("from_employee"))
                                                        : std::optional<qint64>(account_employee);
        if (!from_employee) {
            error = QStringLiteral("from_employee must be a number");
            return std::nullopt;
        }
        message.from_employee = *from_employee;
    }
    message.msg = fields.value(QStringLiteral("msg"));
    if (message.msg.trimmed().isEmpty()) {
        error = QStringLiteral("msg is needed");
        return std::nullopt;
    }
    message.dt = time_text(now);
    return store.add_chat_message(message);
}

} // namespace velmora::backoffice
