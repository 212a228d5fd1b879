/*
 * Turns a date-time into fixed SQL texts through one composer, which picks the separator and
 * whether the clock is replaced by midnight. It also escapes quotes and control characters in text
 * meant for the back office.
 */
#include "db/sql_dates.h"

namespace velmora::db {

namespace {

QString two(int value)
{
    // rightJustified only pads, so 7 gives "07", while a value already longer, such as 123, is
    // kept whole.
    return QString::number(value).rightJustified(2, u'0');
}

QString compose(const QDateTime &value, QChar separator, bool midnight)
{
    if (!value.isValid())
        return {};
    const QDate d = value.date();
    // The date forms keep the calendar day and drop the clock: 17:30:45 on that day becomes
    // 00:00:00.
    const QTime t = midnight ? QTime(0, 0) : value.time();
    return QString::number(d.year()) + separator + two(d.month()) + separator + two(d.day()) + u' ' + two(t.hour()) +
           u':' + two(t.minute()) + u':' + two(t.second());
}

} // namespace

QString sql_datetime_dots(const QDateTime &value)
{
    return compose(value, u'.', false);
}
QString sql_date_dots(const QDateTime &value)
{
    return compose(value, u'.', true);
}
QString sql_datetime(const QDateTime &value)
{
    return compose(value, u'-', false);
}
QString sql_date(const QDateTime &value)
{
    return compose(value, u'-', true);
}

QString sql_escape(const QString &text, QChar escape_char)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool special = (c.unicode() >= 1 && c.unicode() <= 31) || c == u'"' || c == u'\'';
        // Only the one character before is looked at: in x\' the quote that follows the backslash
        // gets no second escape_char.
        const bool escaped = i > 0 && text.at(i - 1) == u'\\';
        if (special && !escaped)
            out += escape_char;
        out += c;
    }
    return out;
}

} // namespace velmora::db
