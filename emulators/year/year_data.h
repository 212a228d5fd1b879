#pragma once

// A year of a busy venue in the local database, for the benchmarks at a year's scale and for trying the screens
// on a database that has grown: the catalogue, the clients, one shift a day, the orders with their lines and
// payment parts, the audit of refused lines and the action journal. The last shift stays open with the open orders
// the cashier screen shows. What came before the last day was uploaded long ago (its back-office ids are set); the
// last day's documents are the backlog of the next upload. Everything is deterministic: the same scale gives the
// same rows.

#include <QDate>
#include <QString>
#include <functional>

namespace velmora {
class Clock;
}
namespace velmora::db {
class Connection;
}

namespace velmora::bench {

struct YearScale
{
    int items = 50000; // catalogue rows, groups included
    int clients = 20000;
    int shifts = 365;    // one a day; the last one is open
    int orders = 250000; // the open orders included
    qint64 lines = 2500000;
    int open_orders = 300; // left open in the last shift

    // The full year times factor (0 < factor <= 1), never below a handful of each; the open orders stay 300 until
    // the orders are fewer.
    static YearScale scaled(double factor);
};

// The rows a generation wrote.
struct YearCounts
{
    qint64 items = 0;
    qint64 clients = 0;
    qint64 shifts = 0;
    qint64 orders = 0;
    qint64 lines = 0;
    qint64 payment_parts = 0;
    qint64 audit = 0;
    qint64 journal = 0;
};

// The employee who signs in at the workstation of the generated venue (password empty), and the point written
// when none is asked for.
inline constexpr int year_cashier_id = 1;
inline constexpr int year_point_id = 1;

struct YearOptions
{
    YearScale scale;
    // The point the year belongs to: its row, the workstation's `idap` and every shift and order carry it, so a
    // database shared by several points can be given one generated point at a time.
    int point_id = year_point_id;
    // The day of the open shift; not set, the clock's today.
    QDate last_day;
    // Called now and then with what is being written.
    std::function<void(const QString &)> progress;
};

// Creates the tables (and our indexes) and fills an empty main database, and the journal database when logs is
// given. The writes go in multi-row statements with bound values, one transaction for the references and one a
// shift. False with the reason on the first failure.
bool generate_year(db::Connection &main, db::Connection *logs, const YearOptions &options, const Clock &clock,
                   YearCounts *counts, QString *error);

} // namespace velmora::bench
