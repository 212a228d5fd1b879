/*
 * Works out what a game costs from an object's tariffs. read_tariff_book loads every tariff linked
 * to the object and their special rows in two statements; after that, TariffBook and charge_game
 * use no database. charge_game walks the game minute by minute. For each minute it picks the
 * tariff with the latest valid start at or before that moment and asks rate_at for that minute's
 * price. rate_at prefers a matching special row over the tariff's default price. Time texts become
 * minutes of the day through minute_of_day, and tariff starts become moments through tariff_start.
 */
#include "hall/tariffs.h"

#include "base/dates.h"
#include "base/money.h"
#include "db/connection.h"

#include <algorithm>

namespace velmora {

namespace {

// Index 0 is empty so that index 1 to 7 match Qt's day of the week, which is how rate_at looks up
// SpecialPrice::days.
const char *const day_columns[8] = {"", "mon", "tue", "wed", "thu", "fri", "sat", "sun"};

SpecialPrice special_from(const db::Result &r, qsizetype i)
{
    SpecialPrice s;
    s.id = db::to_int(r.value(i, u"id"));
    s.tariff_id = db::to_int(r.value(i, u"tarifid"));
    s.interval = db::to_int(r.value(i, u"interval_"));
    s.price = r.value(i, u"price").toDouble();
    // Unreadable texts give -1 here, and rate_at skips such a row.
    s.start_minute = minute_of_day(r.value(i, u"timeStart_tar").toString());
    s.end_minute = minute_of_day(r.value(i, u"timeEnd_tar").toString());
    for (int day = 1; day <= 7; ++day)
        s.days[day] = db::to_int(r.value(i, QString::fromLatin1(day_columns[day]))) == 1;
    return s;
}

const QString special_columns = QStringLiteral(
    "SELECT tr.id, tr.tarifid, tr.`interval` as interval_, tr.price, tr.timeStart_tar, tr.timeEnd_tar, tr.mon, tr.tue, "
    "tr.wed, tr.thu, tr.fri, tr.sat, tr.sun FROM t_tarifs tr ");

// A tariff's start as either kind stores it: the hyphenated form, the screen's dotted forms, or the dotted form
// with the year first that the back office's tariff screens write.
QDateTime tariff_start(const QString &text)
{
    if (const auto moment = parse_datetime(text))
        return *moment;
    const QString t = text.trimmed();
    for (const char *format : {"yyyy.MM.dd hh:mm:ss", "yyyy.MM.dd hh:mm"}) {
        const QDateTime value = QDateTime::fromString(t, QLatin1String(format));
        if (value.isValid())
            return value;
    }
    // A bare date counts from midnight. Text that fits none of the forms gives an invalid moment,
    // and both current and charge_game skip a tariff with an invalid start.
    const QDate date = QDate::fromString(t, QStringLiteral("yyyy.MM.dd"));
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

} // namespace

int minute_of_day(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return -1;
    // Anything longer than "hh:mm:ss" (8 characters) is read as a whole date-time, and only its
    // hour and minute are kept. For example, "18:30" gives 18 × 60 + 30 = 1110.
    if (t.size() > 8) {
        const auto moment = parse_datetime(t);
        return moment ? moment->time().hour() * 60 + moment->time().minute() : -1;
    }
    for (const char *format : {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time.hour() * 60 + time.minute();
    }
    return -1;
}

const Tariff *TariffBook::current(const QDateTime &moment) const
{
    const Tariff *best = nullptr;
    for (const Tariff &t : tariffs) {
        // A tariff starting exactly at the moment counts as in force.
        if (!t.start.isValid() || t.start > moment)
            continue;
        if (!best || t.start > best->start || (t.start == best->start && t.id > best->id))
            best = &t;
    }
    return best;
}

long double TariffBook::minute_rate(int tariff_id, int interval_default, double price_default,
                                    const QDateTime &moment) const
{
    // rate_at reads only the id, the default interval and the default price, so a Tariff holding
    // just those three is enough.
    Tariff t;
    t.id = tariff_id;
    t.interval_default = interval_default;
    t.price_default = price_default;
    return rate_at(t, moment.date().dayOfWeek(), moment.time().hour() * 60 + moment.time().minute());
}

long double TariffBook::rate_at(const Tariff &tariff, int weekday, int m) const
{
    if (tariff.interval_default == 0)
        return 0;
    const SpecialPrice *found = nullptr;
    for (const SpecialPrice &s : specials) {
        if (s.tariff_id != tariff.id || s.interval <= 0 || weekday < 1 || weekday > 7 || !s.days[weekday])
            continue;
        if (s.start_minute < 0 || s.end_minute < 0)
            continue;
        // An evening window such as 18:00 - 02:00 runs past midnight.
        const bool inside = s.start_minute <= s.end_minute ? m >= s.start_minute && m < s.end_minute
                                                           : m >= s.start_minute || m < s.end_minute;
        if (!inside)
            continue;
        // When several windows hold the minute, the row with the lowest id wins, whatever order
        // the rows came in.
        if (!found || s.id < found->id)
            found = &s;
    }
    if (found)
        return static_cast<long double>(found->price) / found->interval;
    return static_cast<long double>(tariff.price_default) / tariff.interval_default;
}

bool read_special_prices(db::Connection &c, int tariff_id, std::vector<SpecialPrice> &rows, QString *error)
{
    // Rows are appended to whatever rows already holds; the vector is not cleared first.
    const auto r = c.query(special_columns + QStringLiteral("WHERE tr.tarifid=? ORDER BY tr.id"), {tariff_id});
    if (!r.ok) {
        if (error)
            *error = r.error;
        return false;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
        rows.push_back(special_from(r, i));
    return true;
}

bool read_tariff_book(db::Connection &c, int object_id, TariffBook &book, QString *error)
{
    // Clearing first keeps rows from an earlier read from mixing in. If the second statement
    // fails, the tariffs read so far stay in the book.
    book = {};
    const auto r = c.query(QStringLiteral("SELECT st.id, st.itemid, st.dtstart, st.interval_default, st.price_default "
                                          "FROM s_tarifs st JOIN t_object_tarif tot ON tot.tarifid = st.id "
                                          "WHERE tot.idobject = ? ORDER BY st.id"),
                           {object_id});
    if (!r.ok) {
        if (error)
            *error = r.error;
        return false;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        Tariff t;
        t.id = db::to_int(r.value(i, u"id"));
        t.item_id = db::to_int(r.value(i, u"itemid"));
        // Stored start texts differ by kind and by sender (hyphens, dots, a bare date); read as moments, they
        // compare the same way everywhere.
        t.start = tariff_start(r.value(i, u"dtstart").toString());
        t.interval_default = db::to_int(r.value(i, u"interval_default"));
        t.price_default = r.value(i, u"price_default").toDouble();
        book.tariffs.push_back(t);
    }
    const auto s = c.query(special_columns + QStringLiteral("JOIN t_object_tarif tot ON tot.tarifid = tr.tarifid "
                                                            "WHERE tot.idobject = ? ORDER BY tr.id"),
                           {object_id});
    if (!s.ok) {
        if (error)
            *error = s.error;
        return false;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(s.rows.size()); ++i)
        book.specials.push_back(special_from(s, i));
    return true;
}

namespace {

// A wall-clock moment as seconds on one running count (Julian day × 86400 + seconds of the day): the minutes of a
// game step through it without time-zone arithmetic, and the hall's clock is what the venue reads.
qint64 wall_seconds(const QDateTime &t)
{
    return t.date().toJulianDay() * 86400 + t.time().msecsSinceStartOfDay() / 1000;
}

} // namespace

GameCharge charge_game(const TariffBook &book, const QDateTime &start, const QDateTime &end)
{
    GameCharge charge;
    if (!start.isValid() || !end.isValid())
        return charge;
    // A game whose end comes before its start charges 0 minutes.
    const qint64 n = std::max<qint64>(0, whole_minutes_between(start, end));
    std::vector<std::pair<qint64, const Tariff *>> starts; // latest first
    for (const Tariff &t : book.tariffs)
        if (t.start.isValid())
            starts.emplace_back(wall_seconds(t.start), &t);
    // Sorted latest start first, with the higher id first on a tie. The first start at or before a
    // minute is therefore the same tariff that current() would choose.
    std::sort(starts.begin(), starts.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second->id > b.second->id;
    });
    const qint64 first = wall_seconds(start);
    long double sum = 0;
    for (qint64 i = 1; i <= n; ++i) {
        // Minute i is priced at its end. A game starting at 18:00 with n = 2 charges the moments
        // 18:01 and 18:02.
        const qint64 moment = first + i * 60;
        const Tariff *tariff = nullptr;
        for (const auto &[from, t] : starts)
            if (from <= moment) {
                tariff = t;
                break;
            }
        // A minute with no tariff in force, or under a tariff with interval 0, adds nothing but
        // still counts in minutes and in the average.
        if (!tariff || tariff->interval_default == 0)
            continue;
        const qint64 day = moment / 86400;
        const int minute = static_cast<int>(moment % 86400 / 60);
        const int weekday = static_cast<int>(day % 7) + 1; // Julian day 0 was a Monday
        sum += book.rate_at(*tariff, weekday, minute);
    }
    charge.minutes = static_cast<int>(n);
    charge.total = round_to(sum, 3);
    // The average comes from the unrounded sum, not from the rounded total.
    charge.average = n == 0 ? 0 : round_to(sum / n, 3);
    return charge;
}

} // namespace velmora
