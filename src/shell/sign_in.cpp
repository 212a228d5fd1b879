/*
 * Turns a typed personal code into a sign-in outcome and supports the screens opened after it.
 * check_password looks up the employee, then checks the diagnostic codes, a missing configuration,
 * the system-user flag, the workplace and the assigned interfaces, in that order. The guarded
 * overload runs it through SignInGuard, which counts wrong codes against the clock and pauses
 * further tries. interface_gate and log_interface_use act when an interface opens. The hot-key
 * functions fill c_key_bindings, map Qt keys to the table's codes and run the bound action on a
 * form object.
 */
#include "shell/sign_in.h"

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "cloud/tdm_sync.h"
#include "db/connection.h"
#include "db/passwords.h"
#include "db/tdm_base.h"
#include "orders/tdm_work_base.h"
#include "platform/settings_store.h"

namespace velmora {

namespace {

const QString help_isuser = QStringLiteral(
    "HELP: Для установки этой опции нужно:\r\n1) Зайти в личный кабинет;\r\n2) На рабочем столе выбрать справочник "
    "\"Сотрудники\";\r\n3) Выбрать нужного сотрудника и на вкладке \"Основное\" включить опцию \"пользователь "
    "системы\".");
const QString help_workplace = QStringLiteral(
    "HELP: Чтобы сотрудник мог работать на этом рабочем месте нужно:\r\n1) Зайти в личный кабинет;\r\n2) На рабочем "
    "столе выбрать справочник \"Сотрудники\";\r\n3) Выбрать нужного сотрудника и на вкладке \"Доступы\" в разделе "
    "\"Рабочие места\", указать те рабочие места на которых может работать сотрудник.");
const QString help_interfaces = QStringLiteral(
    "HELP: Чтобы сотрудник мог работать ему нужно установить интерфейсы для этого нужно:\r\n1) Зайти в личный "
    "кабинет;\r\n2) На рабочем столе выбрать справочник \"Сотрудники\";\r\n3) Выбрать нужного сотрудника и на "
    "вкладке \"Доступы\" в разделе \"Интерфейсы\", указать те интерфейсы, в которых должен работать этот сотрудник.");

// Only kind, message and help are set; the employee fields and wrong_code keep their defaults, so
// the guard does not count a refusal.
SignInOutcome refused(const QString &message, const QString &help)
{
    SignInOutcome outcome;
    outcome.kind = SignInOutcome::refused;
    outcome.message = message;
    outcome.help = help;
    return outcome;
}

// The five texts match the c_key_bindings columns in insert order; they are converted to QString
// when written.
struct DefaultBinding
{
    const char16_t *key_name, *key_value, *key_system, *form, *action;
};

// The hot keys every installation starts with. "Просмотр счета" of waiter_form reacts to 13 although its label
// says F3: installations rely on it as it is.
const DefaultBinding default_bindings[] = {
    {u"Оплата счета", u"ENTER", u"13", u"sales_form", u"btn_payClick"},
    {u"Выход", u"ESC", u"27", u"sales_form", u"btn_exitClick"},
    {u"Назад", u"BACKSPACE", u"8", u"sales_form", u"btn_backClick"},
    {u"Повторить", u"HOME", u"36", u"sales_form", u"btn_repeatMouseUp"},
    {u"Удалить", u"DEL", u"46", u"sales_form", u"btn_deleteMouseUp"},
    {u"Примечание", u"INS", u"45", u"sales_form", u"btn_noteClick"},
    {u"Выбор клиента по коду карты", u"F1", u"112", u"sales_form", u"edt_clientClick"},
    {u"Выбор клиента вручную", u"F2", u"113", u"sales_form", u"btn_clientClick"},
    {u"Поиск товара по названию", u"F3", u"114", u"sales_form", u"Image2Click"},
    {u"Поиск товара по штрих-коду", u"F4", u"115", u"sales_form", u"btn_shtrihClick"},
    {u"Сбросить поиск по названию", u"F5", u"116", u"sales_form", u"btn_searchClick"},
    {u"Оплатить введенной суммой", u"ENTER", u"13", u"pay_form", u"btn_payClick"},
    {u"Оплатить суммой без сдачи", u"INS", u"45", u"pay_form", u"btn_pay_without_cashClick"},
    {u"Отмена оплаты", u"ESC", u"27", u"pay_form", u"btn_cancelClick"},
    {u"Выход", u"ESC", u"27", u"cash_form", u"btn_exitClick"},
    {u"Оплата счета", u"ENTER", u"13", u"cash_form", u"btn_pay_orderClick"},
    {u"Выход", u"ESC", u"27", u"waiter_form", u"btn_close_ofClick"},
    {u"Выбор товара из меню (меню списком)", u"SHIFT", u"16", u"sales_form", u"gridListMenuDblClickCell"},
    {u"Открыть смену", u"INS", u"45", u"cash_form", u"btn_open_changeClick"},
    {u"Закрыть смену", u"DEL", u"46", u"cash_form", u"btn_close_changeClick"},
    {u"Просмотр счета", u"F2", u"113", u"cash_form", u"btn_show_orderClick"},
    {u"Закрыть форму", u"ESC", u"27", u"client_form", u"btn_cancel_select_clientClick"},
    {u"Выбрать клиента", u"ENTER", u"13", u"client_form", u"btn_ok_select_clientClick"},
    {u"Новый счет", u"INS", u"45", u"waiter_form", u"btn_new_order_ofClick"},
    {u"Просмотр счета", u"F3", u"13", u"waiter_form", u"btn_show_order_ofClick"},
    {u"Выбор сотрудника", u"ENTER", u"13", u"employee_form", u"btn_select_employeeClick"},
    {u"Выход", u"ESC", u"27", u"employee_form", u"btn_closeClick"},
};

} // namespace

// Any value without a case gives an empty string, which log_interface_use then stores as the
// interface's name.
QString interface_name(int value)
{
    switch (value) {
    case 2:
        return QStringLiteral("Кассир");
    case 3:
        return QStringLiteral("Официант");
    case 4:
        return QStringLiteral("Режим продаж");
    case 5:
        return QStringLiteral("Администратор зала");
    case 6:
        return QStringLiteral("Салон");
    case 7:
        return QStringLiteral("Регистрация чеков");
    case 8:
        return QStringLiteral("Повар");
    case 11:
        return QStringLiteral("Тарификаторы");
    case 12:
        return QStringLiteral("Заявки");
    case 14:
        return QStringLiteral("Фасофка");
    default:
        return {};
    }
}

SignInOutcome check_password(const QString &code, TDM_BASE &base, TDM_WORK_BASE &work, const SettingsStore &settings,
                             bool config_missing, bool sync_running, const QString &structure_refusal)
{
    SignInOutcome outcome;
    // Surrounding spaces are ignored. An empty code returns nothing with wrong_code false, so it
    // is neither refused nor counted.
    const QString typed = code.trimmed();
    if (typed.isEmpty())
        return outcome;
    db::Connection *c = base.dbConnect();
    // Without a connection the employee stays 0, so the diagnostic codes below still work.
    const qint64 employee = c ? work.get_pwd_emp_result(typed).toLongLong() : 0;

    // A diagnostic code opens its tool only when no employee owns it.
    if (employee <= 0) {
        if (typed == settings.get_setting(setting_memo_code, default_memo_code)) {
            outcome.kind = SignInOutcome::toggle_memo;
            return outcome;
        }
        if (typed == settings.get_setting(setting_settings_code, default_settings_code)) {
            outcome.kind = SignInOutcome::settings_prompt;
            return outcome;
        }
    }
    // Checked after the diagnostic codes, so those tools open even with no configuration. While a
    // synchronisation runs, the options are left alone; otherwise both version options are set to
    // "-1" before any refusal of this branch.
    if (config_missing) {
        if (sync_running)
            return refused(QStringLiteral("Программа пытается сделать синхронизацию повторно, ожидайте!"), {});
        base.set_option(QStringLiteral("base_script_version"), QStringLiteral("-1"));
        base.set_option(QStringLiteral("base_version"), QStringLiteral("-1"));
        if (!structure_refusal.isEmpty())
            return refused(structure_refusal, insecure_structure_help);
        return refused(QStringLiteral("Пожалуйста выполните синхронизацию еще раз..."), {});
    }
    // Rebuilds the stored form of the code from the point and employee salts to find a non-deleted
    // employee who is not a system user. If the query fails, no reason is given and the flow falls
    // through to the wrong-code outcome.
    if (employee <= 0 && c) {
        // The code of someone who may not sign in is refused with the reason; a deleted employee stays silent.
        const QString key =
            passwords::employee_code_key(typed, settings.get_setting(setting_point_pwd_salt, default_point_pwd_salt),
                                         settings.get_setting(setting_employee_pwd_salt, default_employee_pwd_salt));
        const db::Result non_user = c->query(
            QStringLiteral(
                "SELECT id FROM s_employee WHERE password=? AND isuser=0 AND (mark_deleted IS NULL OR mark_deleted=0)"),
            {key});
        if (non_user.ok && !non_user.empty())
            return refused(QStringLiteral("У сотрудника не включена опция \"пользователь системы\"!"), help_isuser);
    }
    if (employee <= 0 || !c) {
        // Only with a connection does an unknown code count as wrong; without one the outcome is
        // plain nothing and the guard ignores it.
        outcome.wrong_code = c != nullptr;
        return outcome;
    }

    const db::Result person =
        c->query(QStringLiteral("SELECT  e.id as employeeid,e.name as emp_name,e.mark_deleted,e.isuser  FROM "
                                "s_employee as e   WHERE e.id=?"),
                 {employee});
    // A failed query is logged and returns nothing without wrong_code, so database errors never
    // add to the pause count.
    if (!person.ok) {
        base.log().log_line(QStringLiteral("Ошибка выполнения запроса ") + person.error);
        return outcome;
    }
    // The code resolved to an id that has no s_employee row, which is treated like a code of
    // nobody.
    if (person.empty()) {
        outcome.wrong_code = true;
        return outcome;
    }
    if (person.value(0, u"isuser").toInt() == 0)
        return refused(QStringLiteral("У сотрудника не включена опция \"пользователь системы\"!"), help_isuser);

    const db::Result place = c->query(
        QStringLiteral("SELECT id FROM t_employee_workplace WHERE employeeid=? and wpid=?"), {employee, base.wpid()});
    // Refuses only on a successful empty result; a failed query is left to the error check at 391.
    if (place.ok && place.empty())
        return refused(QStringLiteral("Сотрудник не может работать на данном рабочем месте!"), help_workplace);

    // Only interfaces whose value is above 1 count as assigned.
    const db::Result roles = c->query(
        QStringLiteral("SELECT ei.id FROM t_employee_interface  as ei LEFT JOIN s_interfaces as i ON i.id=ei.rollid  "
                       "WHERE ei.employeeid=? and i.value>1"),
        {employee});
    if (roles.ok && roles.empty())
        return refused(QStringLiteral("Сотрудник не может работать, так как у него не выбраны интерфейсы!"),
                       help_interfaces);

    // One row per interface the employee has at this workplace, sorted by value; that sort is the
    // order choose_interface shows.
    const db::Result list = c->query(
        QStringLiteral(
            "SELECT  i.value as interface,i.name as interfacename, i.value as i_value, e.id as employeeid,"
            "e.name as emp_name,e.mark_deleted,e.isuser  FROM s_employee as e   LEFT JOIN t_employee_interface "
            "as tei ON tei.employeeid=e.id   LEFT JOIN s_interfaces as i ON i.id=tei.rollid   LEFT JOIN "
            "t_employee_workplace as tew ON tew.employeeid=e.id   WHERE e.id=? AND i.value>1 AND tew.wpid=? "
            "ORDER BY i.value"),
        {employee, base.wpid()});
    // Errors of the three queries are checked together here, after the refusals above have looked
    // only at successful results.
    for (const db::Result *r : {&place, &roles, &list})
        if (!r->ok) {
            base.log().log_line(QStringLiteral("Ошибка выполнения запроса ") + r->error);
            return outcome;
        }
    outcome.employee_id = employee;
    outcome.employee_name = person.value(0, u"emp_name").toString();
    for (qsizetype i = 0; i < qsizetype(list.rows.size()); ++i)
        outcome.interfaces.push_back({list.value(i, u"interface").toInt(), list.value(i, u"interfacename").toString()});
    // An employee whose interfaces and workplace never meet in one row gets kind nothing, yet
    // employee_id is already set and wrong_code stays false.
    if (outcome.interfaces.empty())
        return outcome;
    // For example, a single row with value 2 opens that interface directly, while two rows give a
    // choice in value order.
    outcome.kind = outcome.interfaces.size() == 1 ? SignInOutcome::open_interface : SignInOutcome::choose_interface;
    return outcome;
}

int SignInGuard::seconds_left() const
{
    if (!m_paused_until.isValid())
        return 0;
    const qint64 ms = m_clock.now().msecsTo(m_paused_until);
    // Rounds up to whole seconds: 4001 ms left gives 5, and 1 ms gives 1. A pause already past
    // gives 0.
    return ms > 0 ? int((ms + 999) / 1000) : 0;
}

QString SignInGuard::pause_message() const
{
    return QStringLiteral("Неверный код введен несколько раз подряд. Повторите вход через %1 сек.").arg(seconds_left());
}

void SignInGuard::record(const SignInOutcome &outcome, TDM_BASE &base)
{
    // Only a successful sign-in clears the count and the pause. Refusals, diagnostic codes and
    // paused outcomes leave both unchanged.
    if (outcome.kind == SignInOutcome::open_interface || outcome.kind == SignInOutcome::choose_interface) {
        m_wrong_in_row = 0;
        m_paused_until = QDateTime();
        return;
    }
    if (!outcome.wrong_code)
        return;
    ++m_wrong_in_row;
    QString text = QStringLiteral("Вход: неверный код сотрудника (подряд: %1)").arg(m_wrong_in_row);
    // The 5th wrong code in a row starts a 5-second pause. Because the count keeps growing, the
    // 6th, 7th and later wrong codes each start a new pause.
    if (m_wrong_in_row >= free_wrong_codes) {
        m_paused_until = m_clock.now().addSecs(pause_seconds);
        text += QStringLiteral(", вход приостановлен на %1 сек.").arg(pause_seconds);
    }
    // The journal line carries the count and the pause, never the typed code.
    base.journal(text, journal_kind);
}

SignInOutcome check_password(const QString &code, SignInGuard &guard, TDM_BASE &base, TDM_WORK_BASE &work,
                             const SettingsStore &settings, bool config_missing, bool sync_running,
                             const QString &structure_refusal)
{
    if (code.trimmed().isEmpty())
        return {};
    // During a pause record is not called, so tries made while paused neither count nor extend the
    // pause.
    if (guard.seconds_left() > 0) {
        SignInOutcome outcome;
        outcome.kind = SignInOutcome::paused;
        outcome.message = guard.pause_message();
        return outcome;
    }
    const SignInOutcome outcome =
        check_password(code, base, work, settings, config_missing, sync_running, structure_refusal);
    guard.record(outcome, base);
    return outcome;
}

QString interface_gate(int value, qint64 employee_id, bool sign_in_blocked, TDM_BASE &base)
{
    if (sign_in_blocked)
        return QStringLiteral("Критическая ошибка в программе...");
    // A non-zero shift status blocks every interface except value 2 (Кассир) and value 14.
    if (base.get_change_status() != 0 && value != 2 && value != 14)
        return QStringLiteral("Смена не открыта!");
    // A session status of 1 for this employee blocks the opening; any other value lets it through.
    if (base.check_status_employee_session(employee_id) == 1)
        return QStringLiteral("Сессия данного сотрудника занята!");
    return {};
}

void log_interface_use(int value, TDM_BASE &base)
{
    db::Connection *c = base.dbConnect();
    if (!c)
        return;
    const db::Result found =
        c->query(QStringLiteral("SELECT id FROM p_interface_statistic WHERE interface=?"), {value});
    // Starts as the SELECT's result, so a failed lookup is what gets logged below when neither
    // write runs.
    db::Result written = found;
    // The first opening of a value inserts its row with the name; later openings only update
    // lastaction.
    if (found.ok && found.empty())
        written = c->query(
            QStringLiteral("INSERT INTO p_interface_statistic (interface_name,interface,lastaction)VALUES(?,?,NOW())"),
            {interface_name(value), value});
    else if (found.ok)
        written =
            c->query(QStringLiteral("UPDATE p_interface_statistic SET lastaction=NOW() WHERE interface=?"), {value});
    if (!written.ok)
        base.log().log_line(QStringLiteral("Ошибка при формировании статистики интерфейсов... ") + written.error);
}

int fill_default_key_bindings(db::Connection &connection, TDM_BASE &base)
{
    const db::Result count = connection.query(QStringLiteral("SELECT count(*) FROM c_key_bindings"));
    if (!count.ok) {
        base.log().log_line(QStringLiteral("Ошибка при создании горячих клавиш... ") + count.error);
        return 0;
    }
    // Any existing row, even a single one, skips all the defaults, so they are only ever written
    // into an empty table.
    if (count.first_text().toInt() > 0)
        return 0;
    int written = 0;
    // Each insert stands alone: a failed row is logged and skipped, and the return counts the
    // rest, for example 27 when all succeed.
    for (const DefaultBinding &b : default_bindings) {
        const db::Result r = connection.query(
            QStringLiteral(
                "INSERT INTO c_key_bindings (key_name,key_value,key_system,form,action) VALUES (?, ?, ?, ?, ?)"),
            {QString::fromUtf16(b.key_name), QString::fromUtf16(b.key_value), QString::fromUtf16(b.key_system),
             QString::fromUtf16(b.form), QString::fromUtf16(b.action)});
        if (r.ok)
            ++written;
        else
            base.log().log_line(QStringLiteral("Ошибка при создании горячих клавиш... ") + r.error);
    }
    return written;
}

QString key_binding_action(db::Connection &connection, const QString &form, int key_code)
{
    // key_system is matched as decimal text, so 13 is looked up as "13". When several rows match,
    // first_text gives the first row's action.
    const db::Result r =
        connection.query(QStringLiteral("SELECT action FROM c_key_bindings WHERE form=? and key_system=?"),
                         {form, QString::number(key_code)});
    return r.ok && !r.empty() ? r.first_text() : QString();
}

int key_binding_code(int qt_key)
{
    // Windows virtual-key codes of the keys a bound form can use.
    static constexpr std::pair<int, int> codes[] = {
        {Qt::Key_Backspace, 8},    {Qt::Key_Tab, 9},       {Qt::Key_Return, 13},    {Qt::Key_Enter, 13},
        {Qt::Key_Shift, 16},       {Qt::Key_Control, 17},  {Qt::Key_Alt, 18},       {Qt::Key_Pause, 19},
        {Qt::Key_Escape, 27},      {Qt::Key_Space, 32},    {Qt::Key_PageUp, 33},    {Qt::Key_PageDown, 34},
        {Qt::Key_End, 35},         {Qt::Key_Home, 36},     {Qt::Key_Left, 37},      {Qt::Key_Up, 38},
        {Qt::Key_Right, 39},       {Qt::Key_Down, 40},     {Qt::Key_Insert, 45},    {Qt::Key_Delete, 46},
        {Qt::Key_Plus, 107},       {Qt::Key_Minus, 109},   {Qt::Key_Asterisk, 106}, {Qt::Key_Slash, 111},
        {Qt::Key_Clear, 12},       {Qt::Key_CapsLock, 20}, {Qt::Key_Select, 41},    {Qt::Key_Printer, 42},
        {Qt::Key_Execute, 43},     {Qt::Key_Print, 44},    {Qt::Key_Help, 47},      {Qt::Key_NumLock, 144},
        {Qt::Key_ScrollLock, 145},
    };
    for (const auto &[key, code] : codes) {
        if (key == qt_key)
            return code;
    }
    // Function keys are consecutive from 112, for example F1 gives 112, F5 gives 116 and F24 gives
    // 135.
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24)
        return 112 + (qt_key - Qt::Key_F1);
    // Qt::Key_A is 65, which is also the code stored for A.
    if ((qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) || (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z))
        return qt_key; // the same codes as ASCII
    // Any other key, for example an accented letter, gives 0.
    return 0;
}

QString run_key_binding(db::Connection &connection, DiagnosticLog &log, const QString &form, int key_code,
                        QObject *form_object)
{
    const QString action = key_binding_action(connection, form, key_code);
    // Without a form object the action is only looked up and returned, and nothing runs.
    if (action.isEmpty() || !form_object)
        return action;
    // A key is a touch of the form's button for that action: it acts only while the button is shown and enabled,
    // so a key never reaches what the screen hides from this employee or this order.
    QObject *target = form_object;
    QByteArray method = action.toLatin1();
    const QList<QObject *> children = form_object->findChildren<QObject *>();
    // The first child whose key_action matches decides. If it is hidden or disabled the function
    // returns without calling anything, not even the form's method of the same name.
    for (QObject *child : children) {
        if (child->property(key_action_property).toString() != action)
            continue;
        if (!child->property("visible").toBool() || !child->property("enabled").toBool())
            return action;
        target = child;
        method = "click";
        break;
    }
    const QByteArray signature = method + "()";
    // Only parameterless methods are found: "click()" on a matched button, otherwise "<action>()"
    // on the form.
    if (target->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature.constData())) < 0)
        return action; // the form has no such handler
    const QString failure = QStringLiteral("Ошибка при вызове процедуры \"") + action + u'"';
    try {
        // DirectConnection runs the handler now, in this thread. A false return is logged, and a
        // std::exception thrown by the handler is caught and logged.
        if (!QMetaObject::invokeMethod(target, method.constData(), Qt::DirectConnection))
            log.log_line(failure + QStringLiteral(" (внешний вызов)...\r\n") + QStringLiteral("вызов не выполнен"));
    } catch (const std::exception &error) {
        log.log_line(failure + QStringLiteral(" (внутренний вызов)...\r\n") + QString::fromUtf8(error.what()));
    }
    // The action name is returned whether or not a handler ran.
    return action;
}

} // namespace velmora
