/*
 * Writes dates in the SQL and screen formats and reads back any of several such texts. Each reader
 * returns the first match, and date-only texts give midnight.
 */
#include "base/dates.h"

namespace velmora {

QString sql_datetime(const QDateTime &value)
{
    return value.toString(QLatin1String(sql_datetime_format));
}

QString sql_date(const QDate &value)
{
    return value.toString(QLatin1String(sql_date_format));
}

QString screen_datetime(const QDateTime &value)
{
    return value.toString(QLatin1String(screen_datetime_format));
}

QString screen_date(const QDate &value)
{
    return value.toString(QLatin1String(screen_date_format));
}

std::optional<QDateTime> parse_datetime(const QString &text)
{
    static const char *const formats[] = {
        "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm",
        "dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm",        "dd.MM.yyyy H:mm:ss",
    };
    // Surrounding spaces are ignored.
    const QString trimmed = text.trimmed();
    // Full date-times are tried in order before the date-only forms. "H" in the last format also
    // takes a one-digit hour, as in "01.02.2024 9:05:00".
    for (const char *format : formats) {
        const QDateTime value = QDateTime::fromString(trimmed, QLatin1String(format));
        if (value.isValid())
            return value;
    }
    // A bare date reaches here only after every date-time form has failed. It gives that day at
    // 00:00.
    for (const char *format : {"yyyy-MM-dd", "dd.MM.yyyy"}) {
        const QDate date = QDate::fromString(trimmed, QLatin1String(format));
        if (date.isValid())
            return QDateTime(date, QTime(0, 0));
    }
    return std::nullopt;
}

qint64 whole_minutes_between(const QDateTime &earlier, const QDateTime &later)
{
    return earlier.secsTo(later) / 60; // C++ division truncates toward zero
}

} // namespace velmora
