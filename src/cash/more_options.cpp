#include "cash/more_options.h"

#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "orders/tdm_work_base.h"

namespace velmora {

using db::to_int;

namespace {

struct ButtonRight
{
    const char16_t *button;
    const char16_t *right;
    const char16_t *password;
    const char16_t *title;
};

const ButtonRight button_rights[] = {
    {u"Сменить сотрудника", u"can_change_employee", u"", u""},
    {u"Разбить счет", u"can_div_order", u"pwdDivide", u"\"Разбиение\""},
    {u"Перенос блюд", u"can_move_items", u"", u""},
    {u"Возврат", u"can_return", u"pwdreturn", u"\"Возврат\""},
    {u"Стоп лист", u"can_stop_list", u"pwdStopList", u"\"Стоп-лист\""},
    {u"Разблокировать счет", u"can_unblock_order", u"pwdorderunlock", u"\"Разблокировку\""},
    {u"Печать этикеток", u"can_print_label", u"", u""},
    {u"Дизайнер столов", u"can_object_design", u"", u""},
};

} // namespace

MoreOptions::MoreOptions(TDM_BASE &base, TDM_WORK_BASE &work, Prompts &prompts)
    : m_base(base), m_work(work), m_prompts(prompts)
{
}

bool MoreOptions::load(int order_id)
{
    m_order = {};
    db::Connection *c = m_base.dbConnect();
    if (!c || order_id <= 0)
        return false;
    const auto r = c->query(
        QStringLiteral("SELECT d.printed as printed,d.closed as closed,d.id as order_id,d.idout as visible_id,"
                       "d.employeeid as employee_id,tp.name as pay_name,o.name as object_name,d.totalsum as total_sum,"
                       "e.name as employee_name,cl.name as client_name FROM d_order as d "
                       "LEFT JOIN s_objects as o ON o.id=d.objectid LEFT JOIN s_clients as cl ON cl.id=d.clientid "
                       "LEFT JOIN s_employee as e ON e.id=d.employeeid "
                       "LEFT JOIN s_types_of_payment as tp ON tp.id=d.paymentid WHERE d.id=?"),
        {order_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return false;
    }
    if (r.empty())
        return false;
    m_order.found = true;
    m_order.order_id = to_int(r.value(0, u"order_id"));
    m_order.visible_id = r.value(0, u"visible_id").toString();
    m_order.printed = to_int(r.value(0, u"printed"));
    m_order.closed = to_int(r.value(0, u"closed"));
    m_order.employee_id = to_int(r.value(0, u"employee_id"));
    m_order.status = m_order.closed == 1    ? QStringLiteral("Оплачен")
                     : m_order.printed == 0 ? QStringLiteral("Открыт")
                                            : QStringLiteral("Распечатан");
    m_order.pay_name = r.value(0, u"pay_name").toString();
    m_order.object_name = r.value(0, u"object_name").toString();
    m_order.total_sum = r.value(0, u"total_sum").toDouble();
    m_order.employee_name = r.value(0, u"employee_name").toString();
    m_order.client_name = r.value(0, u"client_name").toString();
    return true;
}

QStringList MoreOptions::hidden_buttons(const QString &point_type, bool full_mode)
{
    QStringList hidden;
    // Shops and salons have no tables, kitchen or stop list to speak of.
    if (point_type == u"3" || point_type == u"4")
        hidden << QStringLiteral("Разблокировать счет") << QStringLiteral("Разбить счет") << QStringLiteral("Стоп лист")
               << QStringLiteral("Перенос блюд") << QStringLiteral("Дизайнер столов");
    if (!full_mode)
        hidden << QStringLiteral("Возврат");
    return hidden;
}

bool MoreOptions::allowed(const QString &button)
{
    for (const ButtonRight &b : button_rights) {
        if (button != QStringView(b.button))
            continue;
        return check_right(m_base, m_work, QString::fromUtf16(b.right), QString::fromUtf16(b.password),
                           QString::fromUtf16(b.title));
    }
    return false;
}

QString MoreOptions::employee_name()
{
    return m_work.get_value_by_id(QStringLiteral("name"), QStringLiteral("s_employee"),
                                  static_cast<int>(m_base.employee()), QString());
}

bool MoreOptions::change_employee(const std::function<std::optional<EmployeeChoice>()> &pick)
{
    if (!load(m_order.order_id))
        return false;
    if (m_order.employee_id != 0 && (m_order.printed == 1 || m_order.closed == 1)) {
        m_prompts.show_message(
            QStringLiteral("Сменить сотрудника можно только у незаблокированного или нераспечатанного счета!"));
        return false;
    }
    const auto chosen = pick();
    if (!chosen)
        return false;
    // The order is asked again: it may have been printed or paid at another desk while the picker was open.
    const auto r = m_base.dbConnect()->query(
        QStringLiteral("UPDATE d_order SET employeeid=? WHERE id=? and (employeeid=0 or employeeid IS NULL or "
                       "(printed=0 and closed=0))"),
        {chosen->id, m_order.order_id});
    if (!r.ok || r.affected < 1) {
        if (!r.ok)
            m_base.log().log_line(r.error);
        m_prompts.show_message(
            QStringLiteral("Сменить сотрудника можно только у незаблокированного или нераспечатанного счета!"));
        return false;
    }
    m_prompts.show_message(QStringLiteral("Сотрудник у счета был успешно изменен!"));
    return true;
}

bool MoreOptions::unblock_order()
{
    if (m_order.order_id <= 0) {
        m_prompts.show_message(QStringLiteral("Выберите счет..."));
        return false;
    }
    if (!load(m_order.order_id))
        return false;
    if (m_order.closed == 1) {
        m_prompts.show_message(QStringLiteral("Счет закрыт..."));
        return false;
    }
    if (m_order.printed != 1) {
        m_prompts.show_message(QStringLiteral("Счет не заблокирован..."));
        return false;
    }
    // The audit record first: every change after the unlock is audited, so an unlock without its record must
    // not happen. Both or neither.
    const auto fail = [this] {
        m_base.rollback_transaction();
        m_prompts.show_message(QStringLiteral("Не удалось разблокировать счет!"));
        return false;
    };
    if (!m_base.begin_transaction())
        return fail();
    if (!m_base.audit(1, m_order.order_id, 0, number_text(m_order.total_sum)))
        return fail();
    const auto r = m_base.dbConnect()->query(
        QStringLiteral("UPDATE d_order SET printed=0 WHERE id=? and printed=1 and closed=0"), {m_order.order_id});
    if (!r.ok || r.affected < 1 || !m_base.commit_transaction())
        return fail();
    m_base.journal(QStringLiteral("Счет под номером №") + m_order.visible_id +
                       QStringLiteral(" был разблокирован... ") + employee_name(),
                   6);
    m_prompts.show_message(QStringLiteral("Счет под номером №") + m_order.visible_id +
                           QStringLiteral(" был разблокирован!"));
    return true;
}

bool MoreOptions::may_divide()
{
    if (m_order.order_id <= 0) {
        m_prompts.show_message(QStringLiteral("Выберите счет..."));
        return false;
    }
    if (m_order.printed == 1) {
        m_prompts.show_message(QStringLiteral("Счет распечатан..."));
        return false;
    }
    if (m_order.closed == 1) {
        m_prompts.show_message(QStringLiteral("Счет закрыт..."));
        return false;
    }
    return true;
}

bool MoreOptions::may_move()
{
    if (!m_order.found) {
        m_prompts.show_message(QStringLiteral("Нет доступных счетов для переноса столов..."));
        return false;
    }
    if (m_order.closed == 1) {
        m_prompts.show_message(QStringLiteral("Счет закрыт..."));
        return false;
    }
    if (m_order.printed == 1) {
        m_prompts.show_message(QStringLiteral("Счет распечатан..."));
        return false;
    }
    return true;
}

std::vector<StopListRow> MoreOptions::stop_list()
{
    std::vector<StopListRow> rows;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return rows;
    const auto r = c->query(QStringLiteral("SELECT d.id as id,t.name as name FROM d_stop_list as d LEFT JOIN s_items "
                                           "as t on t.id=d.menu_item_id ORDER BY d.id"));
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return rows;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
        rows.push_back({to_int(r.value(i, u"id")), r.value(i, u"name").toString()});
    return rows;
}

bool MoreOptions::add_to_stop_list(int item_id, const QString &item_name)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    const auto there = c->query(QStringLiteral("SELECT id FROM d_stop_list WHERE menu_item_id=?"), {item_id});
    if (there.ok && !there.empty()) {
        m_prompts.show_message(QStringLiteral("Товар уже в стоп листе..."));
        return false;
    }
    const auto r = c->query(QStringLiteral("INSERT INTO d_stop_list (employeeid,apid,menu_item_id)VALUES(?,?,?)"),
                            {m_base.employee(), m_base.idap(), item_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return false;
    }
    m_base.journal(
        QStringLiteral("Перенос товара \"") + item_name + QStringLiteral("\" в стоп лист ") + employee_name(), 2);
    return true;
}

bool MoreOptions::remove_from_stop_list(const StopListRow &row)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    const auto r = c->query(QStringLiteral("DELETE FROM d_stop_list WHERE id=?"), {row.id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return false;
    }
    m_base.journal(
        QStringLiteral("Удаление товара \"") + row.name + QStringLiteral("\" из стоп листа ") + employee_name(), 2);
    return true;
}

} // namespace velmora
