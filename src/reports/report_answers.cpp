/*
 * Turns the back office's text answers into rows of ';'-separated fields. Both parsers split the
 * answer into lines with answer_lines, screen it with refusal_of, then check every line's field
 * count and numeric columns. The first bad line refuses the whole answer, with an empty values
 * list and a reason naming that line. They differ on empty input: for cash a blank answer clears
 * and a first line of "empty" keeps, while for materials a blank answer is refused and "empty"
 * clears.
 */
#include "reports/report_answers.h"

#include "base/number_text.h"

namespace velmora::reports {

namespace {

QStringList answer_lines(const QString &answer)
{
    // Carriage returns are removed and trailing blank lines are dropped, so "a;b\r\n\r\n" yields
    // the single line "a;b". A blank line in the middle stays and later fails the field count.
    QString text = answer;
    text.remove(u'\r');
    QStringList lines = text.split(u'\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// A refusal or a server page rather than data.
QString refusal_of(const QString &answer, const QStringList &lines)
{
    const QString first = lines.isEmpty() ? QString() : lines.first().trimmed();
    if (first == u"error" || first == u"err")
        return QStringLiteral("Сервер отказал: ") + first;
    // These markers are looked for anywhere in the answer, ignoring case, so a data value that
    // contains "warning" also refuses the answer.
    if (answer.contains(u"Warning", Qt::CaseInsensitive) || answer.contains(u"Fatal error", Qt::CaseInsensitive) ||
        answer.contains(u"<html", Qt::CaseInsensitive))
        return QStringLiteral("Сервер вернул ошибку вместо данных");
    return {};
}

bool is_number(const QString &text)
{
    bool ok = false;
    parse_decimal(text.trimmed(), &ok);
    return ok;
}

} // namespace

ParsedAnswer parse_cash_answer(const QString &answer)
{
    ParsedAnswer out;
    if (answer.trimmed().isEmpty()) {
        out.kind = ParsedAnswer::clear;
        return out;
    }
    const QStringList lines = answer_lines(answer);
    // lines cannot be empty here: the answer held non-blank text, so at least one line survives
    // answer_lines.
    if (lines.first().trimmed() == u"empty") {
        out.kind = ParsedAnswer::keep;
        return out;
    }
    if (const QString refusal = refusal_of(answer, lines); !refusal.isEmpty()) {
        out.kind = ParsedAnswer::refused;
        out.reason = refusal;
        return out;
    }
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList values = lines[i].split(u';');
        if (values.size() != cash_fields) {
            out.kind = ParsedAnswer::refused;
            out.reason = QStringLiteral("Строка %1 ответа сервера: %2 полей вместо %3")
                             .arg(i + 1)
                             .arg(values.size())
                             .arg(cash_fields);
            out.values.clear();
            return out;
        }
        // Columns are zero-based: the id, the movement type and the four sums must parse as
        // decimals, while the two name columns are not checked.
        for (int column : {0, 2, 4, 5, 6, 7}) {
            if (!is_number(values[column])) {
                out.kind = ParsedAnswer::refused;
                out.reason = QStringLiteral("Строка %1 ответа сервера: не число \"%2\"").arg(i + 1).arg(values[column]);
                out.values.clear();
                return out;
            }
        }
        out.values.push_back(values);
    }
    out.kind = ParsedAnswer::rows;
    return out;
}

ParsedAnswer parse_material_answer(const QString &answer)
{
    ParsedAnswer out;
    const QStringList lines = answer_lines(answer);
    if (lines.isEmpty()) {
        out.kind = ParsedAnswer::refused;
        out.reason = QStringLiteral("Пустой ответ сервера");
        return out;
    }
    if (lines.first().trimmed() == u"empty") {
        out.kind = ParsedAnswer::clear;
        return out;
    }
    if (const QString refusal = refusal_of(answer, lines); !refusal.isEmpty()) {
        out.kind = ParsedAnswer::refused;
        out.reason = refusal;
        return out;
    }
    for (int i = 0; i < lines.size(); ++i) {
        QStringList values = lines[i].split(u';');
        if (values.size() != material_fields) {
            out.kind = ParsedAnswer::refused;
            out.reason = QStringLiteral("Строка %1 ответа сервера: %2 полей вместо %3")
                             .arg(i + 1)
                             .arg(values.size())
                             .arg(material_fields);
            out.values.clear();
            return out;
        }
        // Values 8-10 and 14-19 (the before, income and outcome figures) may come empty.
        for (int column : {7, 8, 9, 13, 14, 15, 16, 17, 18})
            if (values[column].trimmed().isEmpty())
                values[column] = QStringLiteral("0");
        // Blank figures were already set to "0" above. The other listed columns may still be
        // blank, because the check skips empty values and only rejects non-empty text that is not
        // a number.
        for (int column : {0, 1, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}) {
            if (!values[column].trimmed().isEmpty() && !is_number(values[column])) {
                out.kind = ParsedAnswer::refused;
                out.reason = QStringLiteral("Строка %1 ответа сервера: не число \"%2\"").arg(i + 1).arg(values[column]);
                out.values.clear();
                return out;
            }
        }
        out.values.push_back(values);
    }
    out.kind = ParsedAnswer::rows;
    return out;
}

} // namespace velmora::reports
