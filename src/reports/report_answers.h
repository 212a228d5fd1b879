#pragma once

// The back office's answers to the cash and material report requests, read into rows before anything reaches the
// work tables. An answer replaces the rows only when every line of it reads completely; a refusal ("error",
// "err"), a PHP warning or a short line leaves the previous rows as they were.

#include <QString>
#include <QStringList>
#include <vector>

namespace velmora::reports {

inline constexpr int cash_fields = 8;
inline constexpr int material_fields = 19;

struct ParsedAnswer
{
    enum Kind {
        rows,    // replace the table's rows with these
        clear,   // the back office has nothing: empty the table
        keep,    // nothing to change
        refused, // the answer cannot be read: keep the rows, say why
    };
    Kind kind = keep;
    std::vector<QStringList> values;
    QString reason; // for refused: what was wrong, to log and show
};

// Cash movements: eight values a line (cashid, cashname, inout_type, inout_name, sum_start, sum_in, sum_out,
// sum_end). An empty answer clears; "empty" as the first line keeps.
ParsedAnswer parse_cash_answer(const QString &answer);

// Material movements: nineteen values a line (item_id … outcome_costsum); the before, income and outcome figures
// become "0" when empty. "empty" as the first line clears.
ParsedAnswer parse_material_answer(const QString &answer);

} // namespace velmora::reports
