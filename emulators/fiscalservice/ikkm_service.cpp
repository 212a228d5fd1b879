/*
 * Emulates the iKKM box on top of ServiceBase. serve checks a URL-encoded post in a fixed order:
 * path, key, busy code, the check-only path, the operation fields, digits, then whether the cash
 * covers the amount. Only then does it number the receipt, append the receipt's text to the tape
 * and answer with the number. Every error goes out as a bare number. The receipt counter and busy
 * code live in the object; the base class calls serve and control while holding m_mutex, and
 * receipts takes the same lock itself.
 */
#include "fiscalservice/ikkm_service.h"

#include <QDateTime>
#include <QUrlQuery>

namespace velmora::fiscalservice {

namespace {

Reply number(int n)
{
    return {200, QString::number(n), "text/plain; charset=utf-8"};
}

// Empty text fails, so a missing sale or cash value is answered with -9.
bool digits_only(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isDigit())
            return false;
    return true;
}

QList<std::pair<QString, QString>> form(const QByteArray &body)
{
    // QUrlQuery does not treat "+" as a space, so it is replaced before decoding, as form encoding
    // requires.
    QByteArray plus_as_space = body;
    plus_as_space.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(plus_as_space)).queryItems(QUrl::FullyDecoded);
}

} // namespace

IkkmService::IkkmService(const QString &data_dir) : ServiceBase(data_dir, QStringLiteral("ikkm.tape.txt")) {}

int IkkmService::receipts() const
{
    const std::lock_guard lock(m_mutex);
    return m_receipt_number;
}

Reply IkkmService::error_reply(const Fault &fault)
{
    // An injected error fault answers with its code as a bare number: code -3 gives "-3".
    return number(fault.code);
}

QString IkkmService::masked(const QString &, const QByteArray &body) const
{
    QStringList fields;
    for (const auto &[name, value] : form(body))
        fields << name + u'=' + (name == u"key" ? QStringLiteral("***") : value);
    return fields.join(u'&');
}

std::optional<Reply> IkkmService::control(const QString &what, const QJsonObject &fields)
{
    if (what == u"busy") {
        // A code of 0 (also the result for a missing or non-numeric code) turns the busy answer
        // off.
        m_busy_code = fields.value(QStringLiteral("code")).toVariant().toInt();
        return Reply{200, QStringLiteral("ok"), "text/plain; charset=utf-8"};
    }
    if (what == u"state")
        return Reply{200, QStringLiteral("{\"receipts\":%1}").arg(m_receipt_number)};
    return std::nullopt;
}

Reply IkkmService::serve(const QString &path, const QByteArray &body, const std::optional<Fault> &)
{
    QMap<QString, QString> fields;
    QStringList names;
    for (const auto &[name, value] : form(body)) {
        // QMap::insert overwrites, so for a repeated field the last value is used.
        fields.insert(name, value);
        names << name;
    }
    // An unknown path gets -8 before the key is even checked.
    if (path != u"/api" && path != u"/apicheck")
        return number(-8);
    if (fields.value(QStringLiteral("key")) != ikkm_demo_key)
        return number(-1);
    if (m_busy_code != 0)
        return number(m_busy_code);
    if (path == u"/apicheck")
        return number(0);

    const bool sale = fields.contains(QStringLiteral("sale"));
    const bool back = fields.contains(QStringLiteral("saleReturn"));
    // Exactly one of sale and saleReturn must be present; both or neither give -7, as does a
    // missing cash or print field.
    if (sale == back || !fields.contains(QStringLiteral("cash")) || !fields.contains(QStringLiteral("print")))
        return number(-7);
    const QString amount_text = fields.value(sale ? QStringLiteral("sale") : QStringLiteral("saleReturn"));
    const QString cash_text = fields.value(QStringLiteral("cash"));
    if (!digits_only(amount_text) || !digits_only(cash_text))
        return number(-9);
    const qint64 amount = amount_text.toLongLong();
    const qint64 cash = cash_text.toLongLong();
    // This also applies to returns. A sale of 500 with cash 1000 passes and prints change of 500.
    if (cash < amount)
        return number(-10);

    // The counter rises only after every check has passed, so a rejected request uses up no
    // receipt number.
    ++m_receipt_number;
    QString text = QStringLiteral("=== %1  ЧЕК %2 №%3\n")
                       .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                            sale ? QStringLiteral("ПРОДАЖИ") : QStringLiteral("ВОЗВРАТА"))
                       .arg(m_receipt_number);
    QString printed = fields.value(QStringLiteral("print"));
    // CRLF is normalised first so the split leaves no stray "\r"; empty lines are dropped.
    printed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString &line : printed.split(u'\n', Qt::SkipEmptyParts))
        text += QStringLiteral("  | ") + line + QStringLiteral(" |\n");
    text += QStringLiteral("  сумма: %1, наличными: %2").arg(amount).arg(cash);
    if (sale)
        text += QStringLiteral(", сдача: %1").arg(cash - amount);
    text += QStringLiteral("\n\n");
    append_tape(text);
    return number(m_receipt_number);
}

} // namespace velmora::fiscalservice
