#pragma once

// Date texts. SQL and the wire use "yyyy-MM-dd hh:mm:ss"; screens use the dotted forms.

#include <QDateTime>
#include <QString>
#include <optional>

namespace velmora {

inline constexpr auto sql_datetime_format = "yyyy-MM-dd hh:mm:ss";
inline constexpr auto sql_date_format = "yyyy-MM-dd";
inline constexpr auto screen_datetime_format = "dd.MM.yyyy hh:mm:ss";
inline constexpr auto screen_date_format = "dd.MM.yyyy";

QString sql_datetime(const QDateTime &value);
QString sql_date(const QDate &value);
QString screen_datetime(const QDateTime &value);
QString screen_date(const QDate &value);

// Reads "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd", and the dotted
// screen forms; nothing for anything else.
std::optional<QDateTime> parse_datetime(const QString &text);

// Whole minutes from earlier to later, fractions dropped toward zero (5:59 -> 5, -5:59 -> -5).
qint64 whole_minutes_between(const QDateTime &earlier, const QDateTime &later);

} // namespace velmora
