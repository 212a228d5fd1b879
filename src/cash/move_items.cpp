/*
 * Offers the orders a dish may move to, lists an order's positive lines, and moves part of a dish
 * from one order to another. A move builds two lines from the dish: a positive copy for the
 * target, marked as already printed, and a negative correction for the source. Each line goes
 * through append, which reprices it against that order's stored header. Both orders' sums are then
 * checked, all inside one TDM_BASE transaction that is rolled back on any refusal.
 */
#include "cash/move_items.h"

#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "orders/tdm_work_base.h"

namespace velmora {

using db::to_int;

MoveItems::MoveItems(TDM_BASE &base, TDM_WORK_BASE &work, Prompts &prompts)
    : m_base(base), m_work(work), m_prompts(prompts)
{
}

// Placeholders are the current shift and the source order, so the source never lists itself. A
// missing connection and a failed query (logged) both give an empty list, the same as having no
// targets.
std::vector<MoveTarget> MoveItems::targets(int source_order_id)
{
    std::vector<MoveTarget> out;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return out;
    const auto r = c->query(
        QStringLiteral("SELECT d.id as order_id,d.idout as visible_id,o.name as object_name,d.totalsum as total_sum,"
                       "cl.name as client_name,e.name as employee_name FROM d_order as d "
                       "LEFT JOIN s_objects as o ON o.id=d.objectid LEFT JOIN s_clients as cl ON cl.id=d.clientid "
                       "LEFT JOIN s_employee as e ON e.id=d.employeeid "
                       "WHERE d.changeid=? and d.closed=0 and d.id<>? ORDER BY d.id DESC"),
        {m_base.get_change_id(), source_order_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return out;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        MoveTarget t;
        t.order_id = to_int(r.value(i, u"order_id"));
        t.visible_id = r.value(i, u"visible_id").toString();
        t.object_name = r.value(i, u"object_name").toString();
        // The table comes from a LEFT JOIN, so an order without one has a null name, shown as "Не
        // выбран".
        if (t.object_name.isEmpty())
            t.object_name = QStringLiteral("Не выбран");
        t.total_sum = r.value(i, u"total_sum").toDouble();
        t.client_name = r.value(i, u"client_name").toString();
        t.employee_name = r.value(i, u"employee_name").toString();
        out.push_back(t);
    }
    return out;
}

order_table_type MoveItems::groups(int order_id)
{
    order_table_type out;
    // Lines with a zero or negative count, such as corrections, are left out.
    for (const order_table_struct &line : m_work.load_order_lines(order_id, {}))
        if (line.count > 0)
            out.push_back(line);
    return out;
}

bool MoveItems::append(int order_id, const order_table_struct &line)
{
    order_header_struct header;
    if (!m_work.load_order_header(order_id, header))
        return false;
    // The order's totals over its lines and the new one; the new line's sums by this order's own percentages.
    order_table_type all = m_work.load_order_lines(order_id, {});
    all.push_back(line);
    m_work.calc_order_sums(header, all);
    // The copy takes the header's percentages after the full recalculation; its own totals are
    // then discarded, and only the single line's sums are used.
    order_header_struct own = header;
    order_table_type single{line};
    m_work.calc_order_sums(own, single);
    // Only the new line is written, together with the header holding the recomputed totals;
    // success means a positive result.
    return m_work.update_to_base(header, single, 0, 1) > 0;
}

bool MoveItems::move(int source_order_id, int target_order_id, const order_table_struct &dish, double count)
{
    if (target_order_id == source_order_id) {
        m_prompts.show_message(QStringLiteral("Вы выбрали тот же счет..."));
        return false;
    }
    if (dish.complex == 1) {
        m_prompts.show_message(QStringLiteral("Нельзя перенести комбо блюдо на другой стол..."));
        return false;
    }
    // A zero or negative count is refused without a message.
    if (count <= 0)
        return false;
    if (count > dish.count) {
        m_prompts.show_message(
            QStringLiteral("Переносимое количество не может быть больше количества самого блюда..."));
        return false;
    }
    order_table_struct moved;
    moved.pos_id = dish.item_id;
    moved.item_id = dish.item_id;
    moved.item_name = dish.item_name;
    moved.prot_item_name = dish.prot_item_name;
    moved.division_id = dish.division_id;
    moved.price = dish.price;
    moved.weight = dish.weight;
    moved.note = dish.note;
    moved.measure_id = dish.measure_id;
    moved.count = count;
    // For example, moving 1.5 at price 120 gives a sum of 180 on the target and -180 on the
    // source.
    moved.sum = static_cast<double>(static_cast<long double>(count) * dish.price);
    moved.printed = 1; // cooked already: not sent to the kitchen again
    order_table_struct taken = moved;
    taken.count = -count;
    taken.sum = -moved.sum;
    taken.printed = -1; // a correction, not a refusal
    // Both sides or neither: a dish never lands twice or vanishes. The store rolls back itself when it refuses.
    if (!m_base.begin_transaction())
        return false;
    // The target side is written first; if either append fails, the rollback undoes both.
    if (!append(target_order_id, moved) || !append(source_order_id, taken)) {
        m_base.rollback_transaction();
        return false;
    }
    // Sums are checked after both lines are stored but before commit, so a failed check leaves
    // neither order changed.
    if (!m_work.check_sum(target_order_id) || !m_work.check_sum(source_order_id)) {
        m_base.rollback_transaction();
        return false;
    }
    return m_base.commit_transaction();
}

} // namespace velmora
