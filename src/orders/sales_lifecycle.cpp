// The order's life on the sales screen: storing and printing, refusals, temporary orders behind the tabs, notes,
// guests and the table.

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/money.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "orders/employee_choice.h"
#include "orders/object_links.h"
#include "orders/sales_model.h"

namespace velmora {

using db::to_int;

namespace {

QString with_note(const QString &name, const QString &note)
{
    return note.isEmpty() ? name : name + QStringLiteral(" (") + note + u')';
}

} // namespace

bool SalesModel::has_unsaved_changes() const
{
    if (was_modyfied_h || was_modyfied_t)
        return true;
    // The lines of an order put aside are not stored either, but they are kept where they came from.
    return !m_temp && std::any_of(order_table.begin(), order_table.end(),
                                  [](const order_table_struct &line) { return line.status == 0; });
}

bool SalesModel::btn_printClick()
{
    if (m_paying)
        return false;
    if (order_header.printed == 1) {
        m_prompts.show_message(QStringLiteral("Счет распечатан!"));
        return false;
    }
    if (m_point.rememberAboutDiscount == 1 &&
        !m_prompts.ask_yes_no(QStringLiteral("Вы установили скидку и количество гостей?")))
        return false;
    if (order_table.empty()) {
        m_prompts.show_message(QStringLiteral("Счет пуст!"));
        return false;
    }
    return save_order_of_btn(1);
}

bool SalesModel::back_allowed() const
{
    const InterfaceType type = m_work.interface_type();
    return !(type == InterfaceType::cashier || type == InterfaceType::fast_sales || type == InterfaceType::hall_admin ||
             type == InterfaceType::salon || type == InterfaceType::requests || m_paying);
}

bool SalesModel::save_order_of_btn(int flag)
{
    for (const order_table_struct &line : order_table) {
        if (line.item_id == 0 &&
            !m_prompts.ask_yes_no(QStringLiteral("НЕСУЩЕСТВУЮЩАЯ НОМЕНКЛАТУРНАЯ ПОЗИЦИЯ. НОМЕР СТРОКИ ") +
                                  QString::number(line.pos_id + 1) + QStringLiteral(". ПРОДОЛЖИТЬ?")))
            return false;
    }
    const InterfaceType type = m_work.interface_type();
    recalc();
    const bool lines_changed = was_modyfied_t || std::any_of(order_table.begin(), order_table.end(),
                                                             [](const auto &l) { return l.status == 0; });
    bool changed = was_modyfied_h || lines_changed;
    if (type == InterfaceType::tariff && order_header.id == 0 && order_header.object_id != 0)
        changed = true;
    order_table_type fresh;
    for (const order_table_struct &line : order_table)
        if (line.status == 0)
            fresh.push_back(line);
    // Nothing to store asks nothing of the order; a paid or printed one is never written again.
    if ((flag == 1 || changed) && !may_change(flag == 1 ? OrderChange::print : OrderChange::store))
        return false;

    bool stored = false;
    int id = order_header.id;
    if (order_header.id != 0) {
        if (changed) {
            if (!m_base.begin_transaction())
                return false;
            id = m_work.update_to_base(order_header, fresh, 0, lines_changed ? 1 : 0);
            if (id == 0)
                return false;
            stored = true;
        }
    } else if (changed && (!fresh.empty() || type == InterfaceType::tariff)) {
        if (!m_base.begin_transaction())
            return false;
        id = m_work.save_to_base(order_header, fresh);
        if (id == 0)
            return false;
        order_header.id = id;
        stored = true;
    }

    if (flag == 1) {
        if (id == 0) {
            m_prompts.show_message(QStringLiteral("Счет пуст!"));
            return false;
        }
        if (!stored && !m_base.begin_transaction())
            return false;
        if (!m_work.set_printed_order(id)) {
            m_base.rollback_transaction();
            m_prompts.show_message(QStringLiteral("Ошибка сохранения счета при печати! "));
            return false;
        }
        if (!m_work.check_sum(id)) {
            m_base.rollback_transaction();
            return false;
        }
        if (!m_base.commit_transaction())
            return false;
        order_header.printed = 1;
        for (order_table_struct &line : order_table)
            line.status = 1;
        was_modyfied_h = was_modyfied_t = false;
        // An order printed straight away sits at its table as a stored one does.
        if (m_point.useTableDesign == 1 && type != InterfaceType::tariff)
            set_object_order_link(m_base, order_header.object_id, id, 1);
        if (print_document) {
            if (m_point.printsubord == 1) {
                const QString error = print_document(QStringLiteral("sub"), id);
                if (!error.isEmpty()) {
                    m_base.log().log_line(QStringLiteral("Счет был сохранен, но произошла ошибка при печати счета! #") +
                                          QString::number(id) + u' ' + error);
                    m_prompts.show_message(
                        QStringLiteral("Счет был сохранен, но произошла ошибка при печати подзаказника!"));
                }
            }
            if (m_point.printorder == 1) {
                const QString error = print_document(QStringLiteral("order"), id);
                if (!error.isEmpty()) {
                    m_base.log().log_line(QStringLiteral("Счет был сохранен, но произошла ошибка при печати счета! #") +
                                          QString::number(id) + u' ' + error);
                    m_prompts.show_message(QStringLiteral("Счет был сохранен, но произошла ошибка при печати счета!"));
                }
            }
        }
        m_base.audit(8, id, 0, number_text(order_header.total_sum));
        return true;
    }

    if (!stored)
        return true;
    if (!m_base.commit_transaction())
        return false;
    was_modyfied_h = was_modyfied_t = false;
    if (m_point.useTableDesign == 1 && type != InterfaceType::tariff)
        set_object_order_link(m_base, order_header.object_id, id, 1);
    if (m_point.printsubord == 1 && print_document) {
        const QString error = print_document(QStringLiteral("sub"), id);
        if (!error.isEmpty()) {
            m_base.log().log_line(QStringLiteral("Счет был сохранен, но произошла ошибка при печати подзаказника! #") +
                                  QString::number(id) + u' ' + error);
            m_prompts.show_message(QStringLiteral("Счет был сохранен, но произошла ошибка при печати подзаказника!"));
        }
    }
    // The stored lines come back with their own ids, which refusals point at.
    init_form_show(id);
    return true;
}

bool SalesModel::refuse(int line_index)
{
    if (line_index < 0 || line_index >= static_cast<int>(order_table.size()))
        return false;
    const order_table_struct line = order_table[static_cast<std::size_t>(line_index)];
    if (line.status != 1 || order_header.id == 0)
        return false;
    if (!may_change(OrderChange::refuse))
        return false;
    if (!m_prompts.ask_yes_no(QStringLiteral("Вы уверены, что хотите сделать отказ?")))
        return false;
    if (line.count <= 0) {
        m_prompts.show_message(QStringLiteral("Эту позицию невозможно отказать!"));
        return false;
    }
    // A line of one unit or less (a weighed portion) is refused whole.
    double quantity = line.count;
    if (line.count > 1) {
        const auto typed = m_prompts.ask_value(QString(), false, QStringLiteral("Введите кол-во отказываемых позиций"),
                                               line.weight == 1);
        if (!typed)
            return false;
        bool ok = false;
        quantity = parse_decimal(*typed, &ok);
        if (!ok)
            return false;
        if (quantity > line.count) {
            m_prompts.show_message(QStringLiteral("Нельзя отказать большее количество товара чем есть на самом деле!"));
            return false;
        }
        if (quantity <= 0)
            return false;
    }

    order_table_struct refusal = line;
    refusal.count = -quantity;
    refusal.status = 0;
    refusal.temp_status = 0;
    refusal.coocked = -line.pos_id;
    refusal.complex_array.clear();
    if (line.complex == 1) {
        const auto parts = m_base.dbConnect()->query(
            QStringLiteral("SELECT t.itemid as item_id,t.price as price,t.sum as sum,t.quantity as count,t.printerid,"
                           "t.note,t.measure_id FROM t_order as t WHERE t.parentid=? ORDER BY t.id"),
            {line.pos_id});
        for (qsizetype i = 0; parts.ok && i < static_cast<qsizetype>(parts.rows.size()); ++i) {
            complex_array c;
            c.item_id = to_int(parts.value(i, u"item_id"));
            // Each component keeps its own price and its share of the refused quantity.
            c.price = parts.value(i, u"price").toDouble();
            const double own = parts.value(i, u"count").toDouble();
            c.count = -static_cast<double>(static_cast<long double>(own) * quantity / line.count);
            c.sum = static_cast<double>(static_cast<long double>(c.count) * c.price);
            c.division_id = to_int(parts.value(i, u"printerid"));
            c.note = parts.value(i, u"note").toString();
            c.measure_id = to_int(parts.value(i, u"measure_id"));
            refusal.complex_array.push_back(c);
        }
    }
    {
        order_header_struct copy = order_header;
        order_table_type one{refusal};
        m_work.calc_order_sums(copy, one);
        refusal = one.front();
    }
    order_table[static_cast<std::size_t>(line_index)].count -= quantity;
    recalc();
    before_refuse.clear();
    for (const order_table_struct &kept : order_table)
        if (kept.status == 0)
            before_refuse.push_back(kept);
    // The stored header totals the stored lines only (the refused one reduced); lines still on the screen are not
    // part of it until they are stored.
    order_header_struct header = order_header;
    {
        order_table_type stored_lines;
        for (const order_table_struct &l : order_table)
            if (l.status == 1)
                stored_lines.push_back(l);
        m_work.calc_order_sums(header, stored_lines);
    }
    if (!m_base.begin_transaction())
        return false;
    if (m_work.update_to_base(header, {refusal}, 0, 1) == 0)
        return false;
    if (!m_base.commit_transaction())
        return false;
    if (m_point.printsubord == 1 && print_document) {
        const QString error = print_document(QStringLiteral("unsub"), header.id);
        if (!error.isEmpty()) {
            m_base.log().log_line(QStringLiteral("Отказ произошел, но не распечатался чек, предупредите повара! ") +
                                  error);
            m_prompts.show_message(QStringLiteral("Отказ произошел, но не распечатался чек, предупредите повара! ") +
                                   error);
        }
    }
    m_base.audit(2, header.id, line.item_id, number_text(quantity));
    m_base.journal(QStringLiteral("Отказ от позиции ") + line.prot_item_name + QStringLiteral(", в количестве ") +
                       number_text(quantity) + QStringLiteral(", в счете №") + QString::number(header.id) +
                       QStringLiteral(" - ") + employee_caption(),
                   4);
    const order_table_type kept = before_refuse;
    init_form_show(header.id);
    for (order_table_struct extra : kept) {
        extra.status = 0;
        order_table.push_back(extra);
    }
    recalc();
    return true;
}

int SalesModel::save_order_to_temp()
{
    const bool lines_changed = was_modyfied_t;
    if (!was_modyfied_h && !lines_changed)
        return 0;
    if (!may_change(OrderChange::store))
        return 0;
    int id = 0;
    if (order_header.id != 0 && m_temp) {
        order_table_type fresh;
        for (const order_table_struct &line : order_table)
            if (line.temp_status == 0)
                fresh.push_back(line);
        recalc();
        if (!m_base.begin_transaction())
            return 0;
        id = m_work.update_to_base(order_header, fresh, 0, lines_changed ? 1 : 0, QStringLiteral("temp"));
    } else if (order_header.id == 0 && !order_table.empty()) {
        recalc();
        if (!m_base.begin_transaction())
            return 0;
        id = m_work.save_to_base(order_header, order_table, QStringLiteral("d_order_temp"));
    } else {
        return 0;
    }
    if (id == 0) {
        m_base.rollback_transaction();
        return 0;
    }
    // The temporary order must add up before it is kept.
    const auto head = m_base.dbConnect()->query(QStringLiteral("SELECT totalsum FROM d_order_temp WHERE id=?"), {id});
    const auto lines = m_base.dbConnect()->query(
        QStringLiteral("SELECT sum(salesum) FROM t_order_temp WHERE orderid=? and parentid=0"), {id});
    const double header_sum = head.ok && !head.empty() ? head.rows.front().value(0).toDouble() : 0;
    const double lines_sum = lines.ok && !lines.empty() ? lines.rows.front().value(0).toDouble() : 0;
    if (!head.ok || !lines.ok || std::abs(static_cast<long double>(header_sum) - lines_sum) > 1.0L) {
        m_base.rollback_transaction();
        return 0;
    }
    if (!m_base.commit_transaction())
        return 0;
    was_modyfied_h = was_modyfied_t = false;
    return id;
}

QString SalesModel::temp_caption(int order_id)
{
    const auto r = m_base.dbConnect()->query(
        QStringLiteral("SELECT d.idout, e.name FROM d_order_temp as d LEFT JOIN s_employee as e ON e.id=d.employeeid "
                       "WHERE d.id=?"),
        {order_id});
    const QString id_out = r.ok && !r.empty() ? r.rows.front().value(0).toString() : QString::number(order_id);
    const QString employee = r.ok && !r.empty() && !r.rows.front().value(1).toString().isEmpty()
                                 ? r.rows.front().value(1).toString()
                                 : QStringLiteral("НЕ ВЫБРАНО");
    return QStringLiteral("Отложенный счет №") + id_out + u' ' + employee;
}

std::vector<SalesModel::TempOrder> SalesModel::restoreTempOrders()
{
    std::vector<TempOrder> orders;
    const auto r = m_base.dbConnect()->query(QStringLiteral("SELECT id,employeeid FROM d_order_temp ORDER BY id"));
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return orders;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        const int id = to_int(r.value(i, u"id"));
        orders.push_back({id, temp_caption(id)});
    }
    return orders;
}

bool SalesModel::Delete_temp_order(int order_id)
{
    if (!m_base.begin_transaction())
        return false;
    db::Connection *c = m_base.dbConnect();
    const auto head = c->query(QStringLiteral("DELETE FROM d_order_temp WHERE id=?"), {order_id});
    const auto lines =
        head.ok ? c->query(QStringLiteral("DELETE FROM t_order_temp WHERE orderid=?"), {order_id}) : head;
    if (!head.ok || !lines.ok) {
        m_base.rollback_transaction();
        return false;
    }
    return m_base.commit_transaction();
}

order_table_struct *SalesModel::note_line()
{
    if (!may_change(OrderChange::line_change))
        return nullptr;
    const InterfaceType type = m_work.interface_type();
    if (type == InterfaceType::cashier || type == InterfaceType::hall_admin)
        return nullptr;
    if (!check_right(m_base, m_work, QStringLiteral("can_change_note")))
        return nullptr;
    if (order_table.empty() || selected_line < 0 || selected_line >= static_cast<int>(order_table.size())) {
        m_prompts.show_message(QStringLiteral("Не выбрана позиция!"));
        return nullptr;
    }
    order_table_struct &line = order_table[static_cast<std::size_t>(selected_line)];
    if (line.status == 1) {
        m_prompts.show_message(QStringLiteral("Позиция сохранена, установить примечание невозможно!"));
        return nullptr;
    }
    if (line.complex == 1) {
        m_prompts.show_message(QStringLiteral("Нельзя установить примечание к комбо!"));
        return nullptr;
    }
    return &line;
}

bool SalesModel::btn_noteClick()
{
    order_table_struct *line = note_line();
    if (!line || !choose_line_note(*line))
        return false;
    was_modyfied_t = true;
    return true;
}

bool SalesModel::btn_manual_noteClick()
{
    order_table_struct *line = note_line();
    if (!line)
        return false;
    const auto text = m_prompts.ask_text(QStringLiteral("Примечание"), line->note);
    if (!text)
        return false;
    line->note = *text;
    line->item_name = with_note(line->prot_item_name, line->note);
    was_modyfied_t = true;
    return true;
}

bool SalesModel::choose_line_note(order_table_struct &line)
{
    const auto r = m_base.dbConnect()->query(
        QStringLiteral("SELECT id, name FROM s_note WHERE itemid=? or itemid=0 or itemid=-2 or itemid=(SELECT parentid "
                       "FROM s_items WHERE id=? ORDER by id DESC LIMIT 1) ORDER BY id"),
        {line.item_id, line.item_id});
    if (!r.ok) {
        m_prompts.show_message(r.error);
        return false;
    }
    if (r.empty()) {
        m_prompts.show_message(QStringLiteral("Нет примечаний!"));
        return false;
    }
    Prompts::RowChoice choice;
    choice.caption = QStringLiteral("Примечание");
    choice.headers = {QStringLiteral("Примечание"), QStringLiteral("№")};
    choice.rows.push_back({QStringLiteral("Убрать примечания"), QStringLiteral("0")});
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
        choice.rows.push_back({r.value(i, u"name").toString(), r.value(i, u"id").toString()});
    const auto picked = m_prompts.choose_row(choice);
    if (!picked)
        return false;
    if (*picked == 0)
        line.note.clear();
    else
        line.note = line.note.isEmpty()
                        ? choice.rows[static_cast<std::size_t>(*picked)][0]
                        : line.note + QStringLiteral(", ") + choice.rows[static_cast<std::size_t>(*picked)][0];
    line.item_name = with_note(line.prot_item_name, line.note);
    return true;
}

bool SalesModel::set_order_note(const QString &note)
{
    if (!may_change(OrderChange::order_note))
        return false;
    order_header.note = note;
    if (!note.isEmpty())
        was_modyfied_h = true;
    return true;
}

bool SalesModel::set_guest_count(const QString &typed)
{
    if (!may_change(OrderChange::guests))
        return false;
    bool ok = false;
    const int count = typed.trimmed().toInt(&ok);
    if (!ok || count < 0) {
        m_prompts.show_message(QStringLiteral("Неверное количество гостей: ") + typed);
        return false;
    }
    order_header.guest_count = count;
    was_modyfied_h = true;
    return true;
}

bool SalesModel::set_object(int object_id, int service_percent)
{
    if (!may_change(OrderChange::table))
        return false;
    if (object_id != order_header.object_id)
        was_modyfied_h = true;
    order_header.object_id = object_id;
    order_header.service_percent = service_percent >= 0 ? service_percent : m_point.service_percent;
    recalc();
    return true;
}

void SalesModel::preset_object(int object_id)
{
    if (object_id == 0)
        return;
    order_header.object_id = object_id;
    const db::Result r =
        m_base.dbConnect()->query(QStringLiteral("SELECT name,servicepercent FROM s_objects WHERE id=?"), {object_id});
    if (!r.ok || r.empty())
        return;
    const int percent = r.value(0, u"servicepercent").toInt();
    if (percent >= 0) {
        order_header.service_percent = percent;
        recalc();
    }
}

bool SalesModel::client_choice_allowed()
{
    return may_change(OrderChange::client) &&
           check_right(m_base, m_work, QStringLiteral("can_view_client"), QStringLiteral("pwdclient"),
                       QStringLiteral("выбора \"Клиента\""));
}

bool SalesModel::btn_employeeClick()
{
    if (!may_change(OrderChange::employee))
        return false;
    QString error;
    const auto rows = select_employee_rows(*m_base.dbConnect(), m_base.wpid(),
                                           QStringLiteral("and (tei.rollid=7 OR tei.rollid=6)"), {}, &error);
    if (!rows) {
        m_prompts.show_message(error);
        return false;
    }
    Prompts::RowChoice choice;
    choice.caption = QStringLiteral("Выбор сотрудника");
    choice.headers = {QStringLiteral("Сотрудник")};
    for (const EmployeeChoice &row : *rows)
        choice.rows.push_back({row.name, QString::number(row.id)});
    const auto picked = m_prompts.choose_row(choice);
    if (!picked)
        return false;
    order_header.employee_id = static_cast<int>((*rows)[static_cast<std::size_t>(*picked)].id);
    was_modyfied_h = true;
    return true;
}

} // namespace velmora
