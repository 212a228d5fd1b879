#pragma once

// The employee picker's rows (TFM_SELECT_EMPLOYEE and the salon's master choice): "БЕЗ СОТРУДНИКА" and the
// employees of the workplace who may sign in, narrowed by the caller's own condition.

#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

namespace velmora {

namespace db {
class Connection;
}

struct EmployeeChoice
{
    qint64 id = 0; // 0: "БЕЗ СОТРУДНИКА"
    QString name;
};

inline const QString no_employee_name = QStringLiteral("БЕЗ СОТРУДНИКА");

// The picker's rows, "БЕЗ СОТРУДНИКА" first. extra_condition is a fragment of our own code ("and (tei.rollid=?)"),
// never typed text; its values come in extra_params. Nothing on a database error (error set).
std::optional<std::vector<EmployeeChoice>> select_employee_rows(db::Connection &connection, qint64 workplace_id,
                                                                const QString &extra_condition = {},
                                                                const QVariantList &extra_params = {},
                                                                QString *error = nullptr);

} // namespace velmora
