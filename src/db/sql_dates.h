#pragma once

// Date texts for SQL statements: every part zero-padded to two digits (the year as it is); an invalid date-time
// gives the empty text.

#include <QDateTime>
#include <QString>

namespace velmora::db {

QString sql_datetime_dots(const QDateTime &value); // "2026.03.04 05:06:07"
QString sql_date_dots(const QDateTime &value);     // "2026.03.04 00:00:00"
QString sql_datetime(const QDateTime &value);      // "2026-03-04 05:06:07"
QString sql_date(const QDateTime &value);          // "2026-03-04 00:00:00"

// Puts escape_char before every control character (codes 1..31), "\"" and "'", unless a backslash already stands
// before it. Only for texts that must travel inside SQL that the back office reads as text; our own statements
// bind their values instead.
QString sql_escape(const QString &text, QChar escape_char);

} // namespace velmora::db
