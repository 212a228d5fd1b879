#pragma once

// The open-orders board without its widgets (TFM_OF shows it): the signed-in waiter's unpaid orders of the current
// shift, newest first, with their items in the extended mode and the kitchen's readiness marks when asked for.

#include <QString>
#include <optional>
#include <vector>

namespace velmora {

class TDM_BASE;

namespace db {
enum class Kind;
}

struct OpenOrderRow
{
    QString client_name;
    qint64 id = 0;
    QString visible_id;
    QString status; // "Открыт" or "Распечатан"
    QString table_name;
    double total_sum = 0;
    QString emp_name;
    // The items, "2 x Капучино" lines joined by "<br>" ("<BR>" with readiness marks); empty outside the extended
    // mode.
    QString item_name;
};

// The board's statement for the database kind; values: the shift (once more first when full), the employee.
QString open_orders_sql(db::Kind kind, bool full, bool more_data);

// The board's rows; nothing on a database error (error set).
std::optional<std::vector<OpenOrderRow>> fill_of_grid(TDM_BASE &base, bool full, bool more_data,
                                                      QString *error = nullptr);

// The extended mode is kept in c_base "of_full_mode" ("1" on, "0" off; off when missing).
bool of_full_mode(TDM_BASE &base);
void set_of_full_mode(TDM_BASE &base, bool on);

} // namespace velmora
