#pragma once

// "Перенос блюд" without its widgets: the orders dishes may go to, the dishes of an order grouped as the dialog lists
// them, and a move: the dish appended to the target (not sent to the kitchen again) and taken off the source by a
// correction line, both priced by their own order's terms, in one transaction.

#include "orders/order_records.h"

#include <QString>
#include <vector>

namespace velmora {

class Prompts;
class TDM_BASE;
class TDM_WORK_BASE;

struct MoveTarget
{
    int order_id = 0;
    QString visible_id;
    QString object_name; // "Не выбран" without a table
    double total_sum = 0;
    QString client_name;
    QString employee_name;
};

class MoveItems
{
public:
    MoveItems(TDM_BASE &base, TDM_WORK_BASE &work, Prompts &prompts);

    // The other unpaid orders of the current shift, newest first (printed ones too).
    std::vector<MoveTarget> targets(int source_order_id);
    // The order's dishes, one row per item, price, note, unit and composition, in the order they were first added.
    order_table_type groups(int order_id);
    // Moves count of the dish from source to target. False (after the message) when refused or not stored; then
    // neither order changed.
    bool move(int source_order_id, int target_order_id, const order_table_struct &dish, double count);

private:
    // Appends the line to the stored order, the line priced by that order's own terms; inside the caller's
    // transaction. False when the store refused.
    bool append(int order_id, const order_table_struct &line);

    TDM_BASE &m_base;
    TDM_WORK_BASE &m_work;
    Prompts &m_prompts;
};

} // namespace velmora
