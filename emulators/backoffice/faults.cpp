/*
 * Keeps the faults that tests order for request paths and turns a good answer into the spoilt one
 * a fault asks for. FaultPlan holds the list under a mutex. set and clear edit it, take picks the
 * fault that hits a request and counts it down, and list reports it as JSON. garble then rewrites
 * the answer text line by line through spoil_line, or replaces it whole with html_error_page. The
 * text helpers give each mode and garbage kind the one name shared by describe, list and the
 * *_from parsers, so a name written by one reads back in the other.
 */
#include "backoffice/faults.h"

#include <QJsonObject>
#include <QStringList>

namespace velmora::backoffice {

namespace {

// Table answers from this path carry a header line first, so garble counts data lines from the
// second line for this path only.
const QString table_answer_path = QStringLiteral("/front/php_local/getDataToLocal.php");
// Connection-check answers keep ids in fixed fields, so non_numeric_ids spoils those fields here
// instead of the first one.
const QString check_path = QStringLiteral("/front/php_local/answerToCheckConnection.php");
// For this path, non_numeric_ids with no chosen lines appends to the whole answer rather than
// spoiling each line.
const QString delete_path = QStringLiteral("/front/php_local/delete_.php");

// Gives the name used by describe and matched by fault_mode_from, so the two agree for every
// enumerator with a case here.
QString mode_text(FaultMode mode)
{
    switch (mode) {
    case FaultMode::refuse:
        return QStringLiteral("refuse");
    case FaultMode::fail:
        return QStringLiteral("fail");
    case FaultMode::redirect:
        return QStringLiteral("redirect");
    case FaultMode::garbage:
        return QStringLiteral("garbage");
    case FaultMode::stall:
        return QStringLiteral("stall");
    case FaultMode::blank:
        return QStringLiteral("blank");
    case FaultMode::answer:
        return QStringLiteral("answer");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

QString garbage_text(Garbage garbage)
{
    switch (garbage) {
    case Garbage::html:
        return QStringLiteral("html");
    case Garbage::truncated:
        return QStringLiteral("truncated");
    case Garbage::too_many:
        return QStringLiteral("too_many");
    case Garbage::too_few:
        return QStringLiteral("too_few");
    case Garbage::non_numeric_ids:
        return QStringLiteral("non_numeric_ids");
    }
    return {};
}

// Spoils one line as the fault's garbage kind says. truncated keeps the first half, so a
// 9-character line keeps 4. too_few drops the last semicolon and what follows, so "1;a;b" becomes
// "1;a", and a line with no semicolon becomes empty.
QString spoil_line(const QString &line, const Fault &fault)
{
    switch (fault.garbage) {
    case Garbage::truncated:
        return line.left(line.size() / 2);
    case Garbage::too_many:
        return line + QStringLiteral(";surplus");
    case Garbage::too_few: {
        const qsizetype last = line.lastIndexOf(QLatin1Char(';'));
        return last < 0 ? QString() : line.left(last);
    }
    case Garbage::non_numeric_ids: {
        QStringList fields = line.split(QLatin1Char(';'));
        if (fault.path == check_path) {
            // The point, workplace and account ids of the connection check.
            for (int index : {1, 2, 6, 7, 8})
                if (index < fields.size())
                    fields[index] = QStringLiteral("abc");
        } else {
            // split always yields at least one field, so index 0 exists even for a line without
            // semicolons.
            fields[0] = QStringLiteral("abc");
        }
        return fields.join(QLatin1Char(';'));
    }
    case Garbage::html:
        // html replaces the whole answer in garble, so a single line is left as it is.
        break;
    }
    return line;
}

} // namespace

// Gives the mode name, followed after a colon by the garbage kind or the stall delay, as in
// "garbage:truncated" or "stall:15000".
QString Fault::describe() const
{
    QString text = mode_text(mode);
    if (mode == FaultMode::garbage)
        text += QLatin1Char(':') + garbage_text(garbage);
    if (mode == FaultMode::stall)
        text += QLatin1Char(':') + QString::number(delay_ms);
    return text;
}

std::optional<FaultMode> fault_mode_from(const QString &text)
{
    for (FaultMode mode : {FaultMode::refuse, FaultMode::fail, FaultMode::redirect, FaultMode::garbage,
                           FaultMode::stall, FaultMode::blank, FaultMode::answer})
        if (mode_text(mode) == text)
            return mode;
    return std::nullopt;
}

std::optional<Garbage> garbage_from(const QString &text)
{
    for (Garbage g : {Garbage::html, Garbage::truncated, Garbage::too_many, Garbage::too_few, Garbage::non_numeric_ids})
        if (garbage_text(g) == text)
            return g;
    return std::nullopt;
}

// At most one fault is kept per path and table pair, and the new one goes last.
void FaultPlan::set(const Fault &fault)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_faults, [&](const Fault &f) { return f.path == fault.path && f.table == fault.table; });
    m_faults.push_back(fault);
}

// Table-specific faults of the path go too, not only the one for the whole path.
void FaultPlan::clear(const QString &path)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_faults, [&](const Fault &f) { return f.path == path; });
}

void FaultPlan::clear_all()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::optional<Fault> FaultPlan::take(const QString &path, const QString &table)
{
    std::lock_guard lock(m_mutex);
    // A fault for the table wins over one for the whole path.
    auto pick = m_faults.end();
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        // A fault matches when its path is equal and its table is either empty or equal to the
        // request's.
        if (it->path != path || (!it->table.isEmpty() && it->table != table))
            continue;
        // A table fault replaces any earlier pick, while a path-wide one is taken only when
        // nothing is picked yet. With two matching table faults, the later one wins.
        if (pick == m_faults.end() || !it->table.isEmpty())
            pick = it;
    }
    if (pick == m_faults.end())
        return std::nullopt;
    // With after 2, the first two matching requests pass and the third is hit. The countdown is
    // spent before times is touched.
    if (pick->after > 0) {
        --pick->after;
        return std::nullopt;
    }
    Fault fault = *pick;
    // times -1 or 0 never counts down, so the fault stays until cleared, and times 1 is erased
    // after this hit. The copy is taken above because erase invalidates pick.
    if (pick->times > 0 && --pick->times == 0)
        m_faults.erase(pick);
    return fault;
}

QJsonArray FaultPlan::list() const
{
    std::lock_guard lock(m_mutex);
    QJsonArray out;
    for (const Fault &f : m_faults) {
        QJsonArray lines;
        for (int line : f.lines)
            lines.append(line);
        out.append(QJsonObject{{QStringLiteral("path"), f.path},
                               {QStringLiteral("table"), f.table},
                               {QStringLiteral("fault"), f.describe()},
                               {QStringLiteral("times"), f.times},
                               {QStringLiteral("lines"), lines}});
    }
    return out;
}

QString html_error_page()
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>502 Bad Gateway</title></head>\n"
                          "<body><h1>Bad Gateway</h1><p>The proxy server received an invalid response from an "
                          "upstream server.</p><hr><address>nginx</address></body></html>\n");
}

QString garble(const QString &answer, const Fault &fault)
{
    if (fault.garbage == Garbage::html)
        return html_error_page();
    QStringList lines = answer.split(QLatin1Char('\n'));
    const int first_data = fault.path == table_answer_path ? 1 : 0;
    if (fault.garbage == Garbage::truncated && fault.lines.isEmpty()) {
        // Cut in the middle of the last data line, as a connection dropped mid-answer leaves it.
        int last = int(lines.size()) - 1;
        // Trailing empty lines, such as the one after a final newline, are skipped so the cut
        // falls in real data.
        while (last > first_data && lines[last].isEmpty())
            --last;
        // Reached only when first_data is 1 and the answer is one line, and then the raw text is
        // halved instead.
        if (last < first_data)
            return answer.left(answer.size() / 2);
        // Lines after the last non-empty one are dropped, so the answer ends mid-line with no
        // newline.
        lines = lines.mid(0, last + 1);
        lines[last] = spoil_line(lines[last], fault);
        return lines.join(QLatin1Char('\n'));
    }
    if (fault.garbage == Garbage::non_numeric_ids && fault.path == delete_path && fault.lines.isEmpty()) {
        // Ids that would widen a statement built by pasting them in.
        return answer.isEmpty() ? QStringLiteral("abc") : answer + QStringLiteral(") OR (1=1");
    }
    for (int i = first_data; i < lines.size(); ++i) {
        const int number = i - first_data + 1;
        // Empty lines are never spoilt, and a non-empty lines list limits the change to those
        // numbers.
        if (lines[i].isEmpty() || (!fault.lines.isEmpty() && !fault.lines.contains(number)))
            continue;
        lines[i] = spoil_line(lines[i], fault);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace velmora::backoffice
