#pragma once

// The salon's pay arithmetic, shared by the salon report and the salon register: from the lines of a shift's
// orders (report_sql::salon_dataset) the sums of each employee's services and goods, the materials used, and his
// share of each by his percentages or the item's own percent.

#include <QString>
#include <vector>

namespace velmora {

namespace db {
struct Result;
}

struct SalonPay
{
    qint64 employee_id = 0;
    QString name;
    long double service = 0;      // top-level service lines
    long double items = 0;        // top-level goods
    long double consumption = 0;  // components that are not services (materials used)
    long double service_part = 0; // (service - its materials) × percent / 100, summed
    long double item_part = 0;    // goods × percent / 100, summed

    long double earned() const { return service_part + item_part; }
};

// One entry an employee, in the order the lines name them.
std::vector<SalonPay> salon_pay(const db::Result &lines);

} // namespace velmora
