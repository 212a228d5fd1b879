/*
 * Answers the access questions the order screens ask and records messages for the manager, all
 * through the connection, log and ids that TDM_BASE provides. Employee codes and point passwords
 * are never compared as typed. They are turned into keys or hashes with the salts from
 * SettingsStore and matched against the stored values. check_right asks the employee's rights row
 * first and turns to the point password only when that row is absent. A failed query denies the
 * request, and the error is logged or shown.
 */
#include "orders/tdm_work_base.h"

#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "db/passwords.h"
#include "db/schema.h"
#include "db/tdm_base.h"
#include "platform/settings_store.h"

#include <QHash>

namespace velmora {

const QString password_help_text = QStringLiteral(
    "HELP: Для установки пароля нужно: \r\n1) Зайти в \"Личный кабинет\"; \r\n2) На рабочем столе зайти в справочник "
    "\"Торговые точки\" и выбрать нужную торговую точку;\r\n3) Перейти на вкладку пароли и установить нужный пароль.");

namespace {

// Operations that may not go ahead without a point password, and what the operator is told.
const QHash<QString, QString> &required_passwords()
{
    // Built once on first use. Lookups are case-sensitive, so pwd_type must match these keys
    // exactly, as with pwdDiscount.
    static const QHash<QString, QString> map = {
        {QStringLiteral("pwdorderunlock"), QStringLiteral("Для разблокировки счета необходимо установить пароль!")},
        {QStringLiteral("pwdrefuse"), QStringLiteral("Для отказа позиции в счете необходимо установить пароль!")},
        {QStringLiteral("pwdDiscount"), QStringLiteral("Для скидки необходимо установить пароль!")},
        {QStringLiteral("pwdreturn"), QStringLiteral("Для возврата необходимо установить пароль!")},
        {QStringLiteral("pwdReportRemains"),
         QStringLiteral("Для просмотра отчета об \"остатках\", необходимо установить пароль!")},
        {QStringLiteral("pwdReportMaterial"),
         QStringLiteral("Для просмотра отчета \"материальная ведомость\", необходимо установить пароль!")},
    };
    return map;
}

// Column names reach the statement text, so only the known ones pass.
bool is_point_password_column(const QString &name)
{
    const schema::Table *table = schema::find_table(QStringLiteral("s_automated_point"));
    // A name passes only if the table is known to the schema, the name starts with "pwd" and the
    // table has that column, so get_pwd_result can read no other column.
    return table && name.startsWith(QStringLiteral("pwd")) && table->columns.contains(name);
}

} // namespace

TDM_WORK_BASE::TDM_WORK_BASE(TDM_BASE &base, Prompts &prompts, SettingsStore &settings)
    : m_base(base), m_prompts(prompts), m_settings(settings)
{
}

QString TDM_WORK_BASE::point_salt() const
{
    // The salt is read from settings on every call and falls back to the built-in default.
    return m_settings.get_setting(setting_point_pwd_salt, default_point_pwd_salt);
}

QString TDM_WORK_BASE::employee_salt() const
{
    return m_settings.get_setting(setting_employee_pwd_salt, default_employee_pwd_salt);
}

QString TDM_WORK_BASE::get_pwd_emp_result(const QString &code)
{
    db::Connection *c = m_base.dbConnect();
    // No connection or an empty code answers "0" without running a query.
    if (!c || code.isEmpty())
        return QStringLiteral("0");
    const QString key = passwords::employee_code_key(code, point_salt(), employee_salt());
    // A deleted employee or one who may not sign in has a code that still matches; such a sign-in is refused.
    const auto r = c->query(QStringLiteral("SELECT id FROM s_employee WHERE password=? AND isuser=1 AND "
                                           "(mark_deleted IS NULL OR mark_deleted=0)"),
                            {key});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return QStringLiteral("0");
    }
    // If several employees share the key, the id in the first row is taken.
    return r.empty() ? QStringLiteral("0") : r.value(0, u"id").toString();
}

bool TDM_WORK_BASE::get_pwd_result(const QString &pwd_type, const QString &title)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    if (!is_point_password_column(pwd_type)) {
        m_base.log().log_line(QStringLiteral("Неизвестный тип пароля точки: ") + pwd_type);
        return false;
    }
    const auto r = c->query(QStringLiteral("SELECT ") + pwd_type + QStringLiteral(" FROM s_automated_point WHERE id=?"),
                            {m_base.idap()});
    if (!r.ok) {
        m_prompts.show_message(r.error, {}, false, sound_error);
        return false;
    }
    // A missing row counts as an unset password, just like an empty value or the literal text
    // "Null" checked below.
    const QString stored = r.empty() ? QString() : r.first_text();
    if (!stored.isEmpty() && stored != u"Null") {
        const auto typed = m_prompts.ask_text(QStringLiteral("Введите пароль для ") + title, {}, true);
        // Cancelling the prompt refuses the operation.
        if (!typed)
            return false;
        // The typed text is hashed with the point salt and compared with the stored hash. There is
        // a single attempt.
        return passwords::point_password_hash(*typed, point_salt()) == stored;
    }
    const auto required = required_passwords().constFind(pwd_type);
    // An unset password blocks only the operations listed in required_passwords; any other
    // operation is granted.
    if (required == required_passwords().constEnd())
        return true;
    m_prompts.show_message(*required, password_help_text, false, sound_warning);
    return false;
}

void TDM_WORK_BASE::addNewManageMsg(const QString &text)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return;
    const auto point = c->query(QStringLiteral("SELECT name FROM s_automated_point WHERE id=?"), {m_base.idap()});
    // If the point's name cannot be read, the message is still written, titled "<LOST>".
    const QString title = point.ok && !point.empty() ? point.first_text() : QStringLiteral("<LOST>");
    const auto r = c->query(QStringLiteral("INSERT INTO z_manage_msg (workplace_id,change_id,title_msg,msg,dt)"
                                           "VALUES(?,?,?,?,NOW())"),
                            {m_base.wpid(), m_base.get_change_id(), title, text});
    // A failed insert is only logged; the caller is not told.
    if (!r.ok)
        m_base.log().log_line(QStringLiteral("Ошибка при создании для управляющего ") + r.error);
}

bool check_right(TDM_BASE &base, TDM_WORK_BASE &work, const QString &right, const QString &pwd_type,
                 const QString &title)
{
    db::Connection *c = base.dbConnect();
    if (!c)
        return false;
    // The right's name is joined into the statement text, so only the known rights columns pass.
    if (!schema::front_right_columns().contains(right)) {
        base.log().log_line(QStringLiteral("Неизвестное право: ") + right);
        return false;
    }
    const auto r =
        c->query(QStringLiteral("SELECT ") + right + QStringLiteral(" FROM t_employee_front_rights WHERE empid=?"),
                 {base.employee()});
    if (!r.ok) {
        base.log().log_line(r.error);
        return false;
    }
    if (!r.empty()) {
        // A value above 0 grants the right. A row holding 0 or less refuses outright, with no
        // fallback to the point password.
        if (r.rows.front().value(0).toLongLong() > 0)
            return true;
        base.prompts().show_message(QStringLiteral("Нет прав!"), {}, false, sound_warning);
        return false;
    }
    // Without a rights row, giving either a password type or a title sends the question to the
    // point password.
    if (!pwd_type.isEmpty() || !title.isEmpty())
        return work.get_pwd_result(pwd_type, title);
    return true;
}

} // namespace velmora
