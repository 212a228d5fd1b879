/*
 * Builds the employee picker's list from one SQL query: a fixed row with id 0 united with the
 * workplace's active, not deleted users, then turns each result row into an EmployeeChoice. On a
 * failed query the connection's error text goes back through error and no list is returned.
 */
#include "orders/employee_choice.h"

#include "db/connection.h"

namespace velmora {

std::optional<std::vector<EmployeeChoice>> select_employee_rows(db::Connection &connection, qint64 workplace_id,
                                                                const QString &extra_condition,
                                                                const QVariantList &extra_params, QString *error)
{
    // The interface join stays: callers narrow by tei.rollid. UNION drops the repeats it makes.
    QVariantList params{workplace_id};
    // The workplace id binds the first placeholder, so the caller's values must follow it in the
    // order their placeholders appear in extra_condition.
    params += extra_params;
    const auto r = connection.query(
        QStringLiteral(
            " SELECT 0 as e_id,'БЕЗ СОТРУДНИКА' as emp_name UNION  SELECT e.id as e_id,e.name as emp_name  FROM "
            "s_employee as e LEFT JOIN t_employee_workplace as tew ON tew.employeeid=e.id  LEFT JOIN "
            "t_employee_interface as tei ON tei.employeeid=e.id  WHERE e.isuser=1 and e.mark_deleted=0 and "
            "tew.wpid=? ") +
            extra_condition + QStringLiteral(" ORDER BY e_id"),
        params);
    if (!r.ok) {
        if (error)
            *error = r.error;
        // An empty list is never returned for an error, so nullopt alone tells the caller the
        // query failed.
        return std::nullopt;
    }
    std::vector<EmployeeChoice> rows;
    rows.reserve(r.rows.size());
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
        rows.push_back({r.value(i, u"e_id").toLongLong(), r.value(i, u"emp_name").toString()});
    return rows;
}

} // namespace velmora
