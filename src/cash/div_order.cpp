#include "cash/div_order.h"

#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "orders/object_links.h"
#include "orders/tdm_work_base.h"

#include <cmath>

namespace velmora {

double quantity_minus(double a, double b)
{
    return static_cast<double>(std::llround((static_cast<long double>(a) - b) * 1000.0L)) / 1000.0;
}

DivOrder::DivOrder(TDM_BASE &base, TDM_WORK_BASE &work, Prompts &prompts)
    : m_base(base), m_work(work), m_prompts(prompts)
{
}

bool DivOrder::open(int order_id)
{
    m_new_lines.clear();
    m_new_id = 0;
    if (order_id <= 0 || !m_work.load_order_header(order_id, m_source))
        return false;
    m_source_lines = m_work.load_order_lines(order_id, {});
    m_source_object = QStringLiteral("Стол: -----");
    if (db::Connection *c = m_base.dbConnect()) {
        const auto r = c->query(QStringLiteral("SELECT name FROM s_objects WHERE id=?"), {m_source.object_id});
        if (r.ok && !r.empty())
            m_source_object = QStringLiteral("Стол: ") + r.value(0, u"name").toString();
    }
    // The new order takes the source's people and percentages, nothing of its money: a fixed discount sum, a
    // certificate or what the guest handed over stays with the source and is never counted twice.
    m_new = m_source;
    m_new.id = 0;
    m_new.object_id = 0;
    m_new.printed = 0;
    m_new.closed = 0;
    m_new.use_sum_discount = 0;
    m_new.sum_value = 0;
    m_new.use_certificates = 0;
    m_new.certificate_id = 0;
    m_new.certificate_sum = 0;
    m_new.t_certificate_id = 0;
    m_new.sum_from_client = 0;
    m_new.payment_id = 0;
    m_new.payTypes.clear();
    m_new.gift_count = 0;
    recalc();
    return true;
}

void DivOrder::recalc()
{
    m_work.calc_order_sums(m_source, m_source_lines);
    m_work.calc_order_sums(m_new, m_new_lines);
}

bool DivOrder::take(int row, double count)
{
    if (row < 0 || row >= static_cast<int>(m_source_lines.size()) || count == 0)
        return false;
    order_table_struct &line = m_source_lines[static_cast<std::size_t>(row)];
    if (line.complex == 1) {
        m_prompts.show_message(QStringLiteral("Нельзя перенести в правую часть комбо товар..."));
        return false;
    }
    if (count < 0)
        return false;
    if (count > line.count) {
        m_prompts.show_message(QStringLiteral("Нельзя перенести в правую часть товара больше чем в левой части..."));
        return false;
    }
    line.count = quantity_minus(line.count, count);
    order_table_struct part;
    part.pos_id = line.pos_id;
    part.item_id = line.item_id;
    part.division_id = line.division_id;
    part.item_name = line.item_name;
    part.prot_item_name = line.prot_item_name;
    part.price = line.price;
    part.new_service = line.new_service;
    part.service_percent = line.service_percent;
    part.new_discount = line.new_discount;
    part.discount_percent = line.discount_percent;
    part.weight = line.weight;
    part.note = line.note;
    part.complex = line.complex;
    part.measure_id = line.measure_id;
    part.isservice = line.isservice;
    part.count = count;
    part.printed = -1; // its dish was ordered on the source: never sent to the kitchen again
    m_new_lines.push_back(part);
    recalc();
    return true;
}

bool DivOrder::give_back(int new_row)
{
    if (new_row < 0 || new_row >= static_cast<int>(m_new_lines.size()))
        return false;
    const int pos_id = m_new_lines[static_cast<std::size_t>(new_row)].pos_id;
    // The last part taken from that line goes back, whichever of its parts the row shows.
    for (auto it = m_new_lines.rbegin(); it != m_new_lines.rend(); ++it) {
        if (it->pos_id != pos_id)
            continue;
        for (order_table_struct &line : m_source_lines)
            if (line.pos_id == pos_id) {
                line.count = quantity_minus(line.count, -it->count);
                break;
            }
        m_new_lines.erase(std::next(it).base());
        recalc();
        return true;
    }
    return false;
}

void DivOrder::set_object(int object_id, int service_percent)
{
    if (object_id <= 0)
        return;
    m_new.object_id = object_id;
    if (service_percent >= 0)
        m_new.service_percent = service_percent;
    recalc();
}

bool DivOrder::accept(bool link_object)
{
    if (m_new_lines.empty()) {
        m_prompts.show_message(QStringLiteral("Разбейте счет..."));
        return false;
    }
    const QString employee = m_work.get_value_by_id(QStringLiteral("name"), QStringLiteral("s_employee"),
                                                    static_cast<int>(m_base.employee()), QString());
    // The correction lines of the source, priced by the source's terms so that its stored lines add up to its
    // header; the new order's lines at the new order's terms (its table may carry another service percent).
    order_table_type corrections = m_new_lines;
    for (order_table_struct &line : corrections)
        line.count = -line.count;
    order_header_struct source_terms = m_source;
    m_work.calc_order_sums(source_terms, corrections);
    order_header_struct new_header = m_new;
    order_table_type new_lines = m_new_lines;
    m_work.calc_order_sums(new_header, new_lines);

    if (!m_base.begin_transaction())
        return false;
    const auto fail = [this] {
        m_base.rollback_transaction();
        return false;
    };
    const int source_id = m_work.update_to_base(m_source, corrections, 0, 1);
    if (source_id <= 0)
        return fail();
    m_base.journal(QStringLiteral("Счет под номером №") + QString::number(source_id) +
                       QStringLiteral(" был разбит... ") + employee,
                   2);
    if (!m_work.check_sum(source_id))
        return fail();
    // Stock was estimated when the source's lines were stored; moving them to another order changes nothing.
    const int new_id = m_work.save_to_base(new_header, new_lines, {}, false);
    if (new_id <= 0)
        return fail();
    m_base.journal(QStringLiteral("Счет под номером №") + QString::number(new_id) +
                       QStringLiteral(" был создан при разбиении... ") + employee,
                   1);
    if (!m_work.check_sum(new_id))
        return fail();
    if (link_object && new_header.object_id > 0 && !set_object_order_link(m_base, new_header.object_id, new_id, 1)) {
        m_prompts.show_message(QStringLiteral("Не удалось привязать счет к столу!"));
        return fail();
    }
    if (!m_base.commit_transaction())
        return fail();
    m_new_id = new_id;
    return true;
}

} // namespace velmora
