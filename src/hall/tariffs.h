#pragma once

// The tariffs of one object as the games charge them: which tariff is in force at a moment, the price of one
// minute under it, and the charge of a game minute by minute. Read once per charge, worked out without the
// database, so a game of twelve hours costs one read and not seven hundred.

#include <QDateTime>
#include <QString>
#include <vector>

namespace velmora {

namespace db {
class Connection;
}

struct Tariff
{
    int id = 0;
    int item_id = 0;          // the menu item that carries the time on the bill
    QDateTime start;          // in force from this moment
    int interval_default = 0; // minutes
    double price_default = 0; // per interval_default minutes
};

// A special price of a tariff for a window of the day on some weekdays. The window holds the minutes of the day
// from start_minute (included) to end_minute (excluded); a window whose end is before its start runs past
// midnight. The weekday is the charged moment's own.
struct SpecialPrice
{
    int id = 0;
    int tariff_id = 0;
    int interval = 0;
    double price = 0;
    int start_minute = 0;
    int end_minute = 0;
    bool days[8] = {}; // by Qt's day of the week, 1 Monday ... 7 Sunday
};

struct TariffBook
{
    std::vector<Tariff> tariffs; // the object's
    std::vector<SpecialPrice> specials;

    // The tariff with the latest start not after the moment (the higher id of two that start together); null when
    // none is in force.
    const Tariff *current(const QDateTime &moment) const;
    // The price of one minute at the moment: the first special row (by id) whose window and weekday hold the
    // moment, else the default price. 0 when the tariff's default interval is 0; a special row with interval 0
    // never applies.
    long double minute_rate(int tariff_id, int interval_default, double price_default, const QDateTime &moment) const;
    // The same by the weekday (1 Monday ... 7 Sunday) and the minute of the day.
    long double rate_at(const Tariff &tariff, int weekday, int minute) const;
};

// Reads the tariffs of an object and their special rows. False when a statement failed (error says why).
bool read_tariff_book(db::Connection &c, int object_id, TariffBook &book, QString *error = nullptr);
// The special rows of one tariff only.
bool read_special_prices(db::Connection &c, int tariff_id, std::vector<SpecialPrice> &rows, QString *error = nullptr);

struct GameCharge
{
    double total = 0;   // to 3 places, halves to even
    double average = 0; // price of one minute on the bill, to 3 places
    int minutes = 0;    // whole minutes, never negative
};

// Minute i (1 ... N) is charged at the rate in force at start + i minutes under the tariff in force then.
GameCharge charge_game(const TariffBook &book, const QDateTime &start, const QDateTime &end);

// A time of day as the back office sends it ("hh:mm:ss", "hh:mm" or a whole date-time): minutes from midnight,
// -1 when unreadable.
int minute_of_day(const QString &text);

} // namespace velmora
