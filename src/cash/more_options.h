#pragma once

// "Дополнительные опции" without its widgets: the order the cashier chose, which of the menu's buttons show, the
// rights each asks, changing the order's employee, unlocking a printed order, and the stop list.

#include "orders/employee_choice.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class Prompts;
class TDM_BASE;
class TDM_WORK_BASE;

struct MoreOptionsOrder
{
    bool found = false;
    int order_id = 0;
    QString visible_id;
    int printed = 0;
    int closed = 0;
    int employee_id = 0;
    QString status; // "Оплачен", "Распечатан", "Открыт"
    QString pay_name;
    QString object_name;
    QString employee_name;
    QString client_name;
    double total_sum = 0;
};

struct StopListRow
{
    int id = 0; // d_stop_list.id
    QString name;
};

class MoreOptions
{
public:
    MoreOptions(TDM_BASE &base, TDM_WORK_BASE &work, Prompts &prompts);

    // The order's row; false (nothing found) when there is none or it could not be read.
    bool load(int order_id);
    const MoreOptionsOrder &order() const { return m_order; }

    // The buttons hidden for the local setting pointType (3 shop, 4 beauty salon) and the hall administrator's view
    // (full_mode off).
    static QStringList hidden_buttons(const QString &point_type, bool full_mode);
    // The right (and the point's password) a button asks; false when refused.
    bool allowed(const QString &button);

    // "Сменить сотрудника": the picker gives the employee (nothing when cancelled). True when the order changed.
    bool change_employee(const std::function<std::optional<EmployeeChoice>()> &pick);
    // "Разблокировать счет": the unlock's audit record and the cleared mark in one transaction. True when unlocked.
    bool unblock_order();
    // Whether the order may be divided, or have dishes moved off it (the message says why not).
    bool may_divide();
    bool may_move();

    // The stop list: every row, adding an item (refused when it is there already) and removing a row.
    std::vector<StopListRow> stop_list();
    bool add_to_stop_list(int item_id, const QString &item_name);
    bool remove_from_stop_list(const StopListRow &row);

private:
    QString employee_name();

    TDM_BASE &m_base;
    TDM_WORK_BASE &m_work;
    Prompts &m_prompts;
    MoreOptionsOrder m_order;
};

} // namespace velmora
