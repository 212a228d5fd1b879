/*
 * Helpers that build upload payloads as flat JSON objects of string members and read document ids
 * from the server's plain-text answers. Depending on use, line breaks in text values become
 * "<br>", " - " or nothing. Answers are read from their first line only, as ";"-separated positive
 * integers.
 */
#include "cloud/upload_format.h"

#include "base/number_text.h"

namespace velmora::upload {

namespace {

QString first_line(const QString &answer)
{
    // Only text before the first line feed counts, and the carriage return of a CRLF answer is
    // dropped.
    QString line = answer.section(u'\n', 0, 0);
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

std::optional<QString> positive_integer(const QString &element)
{
    const QString trimmed = element.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Only ASCII digits pass, so signs, inner spaces and decimal points give no id.
    // QString::number strips leading zeros, so "007" becomes "7". "0" or an overflowing number
    // gives none.
    for (const QChar c : trimmed)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return QString::number(value);
}

QString replace_breaks(QString text, const QString &with)
{
    // The pair is replaced first, so one CRLF yields one separator: "a\r\nb" with " - " gives "a -
    // b", not "a -  - b".
    text.replace(QStringLiteral("\r\n"), with);
    text.replace(u'\r', with);
    text.replace(u'\n', with);
    return text;
}

} // namespace

QString value_text(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::Double)
        return number_text(value.toDouble());
    return value.toString();
}

QString json_escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString json_object(const Members &members)
{
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += u',';
        out += u'"' + json_escaped(members.at(i).first) + QStringLiteral("\":\"") + json_escaped(members.at(i).second) +
               u'"';
    }
    return out + u'}';
}

QString document(const Members &members)
{
    // Works on a copy. Names are only escaped; values also have their breaks turned into "<br>"
    // before escaping.
    Members cleaned = members;
    for (auto &member : cleaned)
        member.second = note_text(member.second);
    return json_object(cleaned);
}

QString note_text(const QString &text)
{
    return replace_breaks(text, QStringLiteral("<br>"));
}

QString journal_text(const QString &text)
{
    return replace_breaks(text, QStringLiteral(" - "));
}

QString message_text(const QString &text)
{
    return replace_breaks(text, QString());
}

std::optional<QString> document_id(const QString &answer, const QString &refusal)
{
    const QString line = first_line(answer);
    // Example: "57;x" gives "57". An element equal to a non-empty refusal gives no id.
    if (line.trimmed() == u"empty")
        return std::nullopt;
    const QString element = line.section(u';', 0, 0).trimmed();
    if (!refusal.isEmpty() && element == refusal)
        return std::nullopt;
    return positive_integer(element);
}

std::vector<std::optional<QString>> batch_ids(const QString &answer, int count)
{
    // One empty slot per batch row; a negative count gives none, and slots the answer does not
    // fill stay empty.
    std::vector<std::optional<QString>> ids(static_cast<size_t>(std::max(count, 0)));
    const QString line = first_line(answer);
    if (line.trimmed() == u"empty" || line.trimmed().isEmpty())
        return ids;
    QStringList elements = line.split(u';');
    // Each id ends with ";". In an answer shorter than the batch, a last element without its ";" may have been cut
    // in the middle of a number (a dropped connection): it is not taken.
    const bool terminated = line.trimmed().endsWith(u';');
    // Examples with count 3: "12;13;14;" drops the empty tail and yields all three. "12;13" is
    // short and unterminated, so 13 is dropped and only 12 is taken. "12;13;1" keeps all three
    // elements.
    if (terminated)
        elements.removeLast();
    else if (elements.size() < count)
        elements.removeLast();
    for (int i = 0; i < count && i < elements.size(); ++i)
        ids[static_cast<size_t>(i)] = positive_integer(elements.at(i));
    return ids;
}

} // namespace velmora::upload
