/*
 * Works out each employee's pay shares for a shift from the rows of salon_dataset. A first pass
 * adds up the sale sums of lines that have a parent, keyed by that parent's line id. A second pass
 * folds every line into one SalonPay per employee, kept in the order employees first appear.
 */
#include "reports/salon_pay.h"

#include "db/connection.h"

#include <map>

namespace velmora {

std::vector<SalonPay> salon_pay(const db::Result &lines)
{
    // The components of each line (materials a service used), by the line they belong to.
    std::map<qint64, long double> components;
    for (qsizetype i = 0; i < qsizetype(lines.rows.size()); ++i) {
        const qint64 parent = lines.value(i, u"parentid").toLongLong();
        if (parent > 0)
            components[parent] += lines.value(i, u"salesum").toDouble();
    }
    std::vector<SalonPay> rows;
    // A linear search keeps the first-seen order; a new employee gets a fresh SalonPay appended.
    const auto row_of = [&rows](qint64 employee) -> SalonPay & {
        for (SalonPay &row : rows)
            if (row.employee_id == employee)
                return row;
        rows.push_back(SalonPay{});
        rows.back().employee_id = employee;
        return rows.back();
    };
    for (qsizetype i = 0; i < qsizetype(lines.rows.size()); ++i) {
        SalonPay &row = row_of(lines.value(i, u"employeeid").toLongLong());
        row.name = lines.value(i, u"emp_name").toString();
        const long double salesum = lines.value(i, u"salesum").toDouble();
        const bool service = lines.value(i, u"isservice").toInt() == 1;
        const QVariant override_value = lines.value(i, u"item_override");
        const bool top = lines.value(i, u"parentid").toLongLong() == 0;
        // Lines with a parent only add to consumption, and only when they are not services.
        if (!top) {
            if (!service)
                row.consumption += salesum;
            continue;
        }
        if (service) {
            const long double percent =
                override_value.isNull() ? lines.value(i, u"service_percent").toDouble() : override_value.toDouble();
            row.service += salesum;
            const auto used = components.find(lines.value(i, u"line_id").toLongLong());
            const long double materials = used == components.end() ? 0 : used->second;
            // A service earns its percent on the sale less the materials under it: a sale of 1000
            // with 200 of components at 10% adds 80. The per-item override, when present, replaces
            // the employee's own percent for both services and goods.
            row.service_part += (salesum - materials) * percent / 100;
        } else {
            const long double percent =
                override_value.isNull() ? lines.value(i, u"item_percent").toDouble() : override_value.toDouble();
            row.items += salesum;
            row.item_part += salesum * percent / 100;
        }
    }
    return rows;
}

} // namespace velmora
