#pragma once

// Faults the tests order per path: refuse ("error"), fail (HTTP 500), redirect (302 to the login page, as an
// expired session gets), blank (an empty answer, as a back office with nothing to say sends), answer (a given text
// in place of the answer, the request not done), garbage of several kinds, or stall.

#include <QJsonArray>
#include <QList>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

namespace velmora::backoffice {

enum class FaultMode { refuse, fail, redirect, garbage, stall, blank, answer };
enum class Garbage { html, truncated, too_many, too_few, non_numeric_ids };

struct Fault
{
    QString path;  // exact request path, for example "/front/php_local/getDataToLocal.php"
    QString table; // only requests whose "type" or "table" field names this table; empty: all
    FaultMode mode = FaultMode::refuse;
    Garbage garbage = Garbage::html;
    int delay_ms = 15000; // how long a stall holds the answer back
    int times = -1;       // how many requests it hits; -1: until cleared
    int after = 0;        // how many matching requests pass untouched before it hits (a drop in mid-batch)
    QList<int> lines;     // garbage only in these data lines (1-based); empty: the kind's default
    QString text;         // what an answer fault answers

    QString describe() const;
};

std::optional<FaultMode> fault_mode_from(const QString &text);
std::optional<Garbage> garbage_from(const QString &text);

class FaultPlan
{
public:
    void set(const Fault &fault);    // replaces a fault of the same path and table
    void clear(const QString &path); // all faults of the path
    void clear_all();
    // The fault that hits this request, counting it against its times.
    std::optional<Fault> take(const QString &path, const QString &table);
    QJsonArray list() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Fault> m_faults;
};

// The answer spoilt as the fault says. Data lines are the lines after the header for table answers and every
// line otherwise.
QString garble(const QString &answer, const Fault &fault);

// What a broken proxy or a PHP error page sends instead of the short answer.
QString html_error_page();

} // namespace velmora::backoffice
