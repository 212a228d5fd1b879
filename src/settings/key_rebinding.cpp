/*
 * Reads and changes the hot keys stored in c_key_bindings through the base's database connection,
 * one form at a time. key_label turns a pressed key code into the text stored as key_value, while
 * the code itself goes into key_system. rebind_key takes four steps in order: it loads the chosen
 * row, checks that no binding on the same form already uses the label or code, asks for
 * confirmation, and then updates both columns together. restore_default_keys runs inside a
 * transaction, so a failed refill leaves the old bindings in place.
 */
#include "settings/key_rebinding.h"

#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "db/tdm_base.h"
#include "shell/sign_in.h"

namespace velmora::settings {

// Built on the first call and then shared; caption is the text the list shows, and form is the
// value matched against c_key_bindings.form.
const std::vector<BoundForm> &bound_forms()
{
    static const std::vector<BoundForm> forms = {
        {QStringLiteral("Форма \"Режим продаж\""), QStringLiteral("sales_form")},
        {QStringLiteral("Форма \"Оплата\""), QStringLiteral("pay_form")},
        {QStringLiteral("Форма \"Кассир\""), QStringLiteral("cash_form")},
        {QStringLiteral("Форма \"Официант\""), QStringLiteral("waiter_form")},
        {QStringLiteral("Форма \"Выбор клиентов\""), QStringLiteral("client_form")},
        {QStringLiteral("Форма \"Выбор сотрудника\""), QStringLiteral("employee_form")},
    };
    return forms;
}

QString key_label(int code)
{
    static const std::pair<int, const char16_t *> names[] = {
        {5, u"XBUTTON1"},   {6, u"XBUTTON2"}, {8, u"BACKSPACE"},   {9, u"TAB"},           {12, u"CLEAR"},
        {13, u"ENTER"},     {16, u"SHIFT"},   {17, u"CTRL"},       {18, u"ALT"},          {19, u"PAUSE"},
        {20, u"CAPS LOCK"}, {21, u"KANA"},    {23, u"JUNJA"},      {24, u"FINAL"},        {25, u"KANJI"},
        {27, u"ESC"},       {28, u"CONVERT"}, {29, u"NONCONVERT"}, {30, u"ACCEPT"},       {31, u"MODECHANGE"},
        {32, u"SPACE"},     {33, u"PAGE UP"}, {34, u"PAGE DOWN"},  {35, u"END"},          {36, u"HOME"},
        {41, u"SELECT"},    {42, u"PRINT"},   {43, u"EXECUTE"},    {44, u"PRINT SCREEN"}, {45, u"INS"},
        {46, u"DEL"},       {47, u"HELP"},    {144, u"NUM LOCK"},  {145, u"SCROLL LOCK"},
    };
    // The function keys are computed rather than listed: code 115 gives 115 - 111 = 4, so "F4";
    // the range ends at 135, which gives "F24".
    if (code >= 112 && code <= 135)
        return u'F' + QString::number(code - 111);
    // A linear search over the 34 named codes; any code not listed returns an empty string, which
    // callers treat as a key that cannot be bound.
    for (const auto &[c, name] : names)
        if (c == code)
            return QString::fromUtf16(name);
    return {};
}

std::vector<KeyBindingRow> key_bindings(TDM_BASE &base, const QString &form)
{
    std::vector<KeyBindingRow> rows;
    db::Connection *c = base.dbConnect();
    // With no connection the result is empty, the same as a form that has no bindings.
    if (!c)
        return rows;
    const db::Result r = c->query(
        QStringLiteral("SELECT id,key_name,key_value,key_system FROM c_key_bindings WHERE form=? ORDER BY id"), {form});
    if (!r.ok) {
        base.log().log_line(QStringLiteral("Ошибка при загрузке горячих клавиш... ") + r.error);
        return rows;
    }
    // The columns are read by position, in the SELECT's order: id, key_name, key_value,
    // key_system.
    for (const QVariantList &row : r.rows)
        rows.push_back(
            {row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toString(), row.value(3).toInt()});
    return rows;
}

Rebind rebind_key(TDM_BASE &base, Prompts &prompts, const QString &form, qint64 row_id, int key_code)
{
    const QString label = key_label(key_code);
    db::Connection *c = base.dbConnect();
    // An unbindable key, a non-positive id or a missing connection returns the default Rebind,
    // whose outcome is ignored and message is empty; nothing is queried or asked.
    if (label.isEmpty() || row_id <= 0 || !c)
        return {};
    const db::Result row =
        c->query(QStringLiteral("SELECT key_value,key_name FROM c_key_bindings WHERE id=? and form=?"), {row_id, form});
    if (!row.ok)
        return {RebindOutcome::failed, row.error};
    // An id that does not belong to this form is ignored in the same way.
    if (row.empty())
        return {};
    // A key acts on one form at a time, so it may be bound once per form.
    const db::Result used = c->query(
        QStringLiteral("SELECT id,key_name FROM c_key_bindings WHERE (key_value=? or key_system=?) and form=?"),
        {label, QString::number(key_code), form});
    if (!used.ok)
        return {RebindOutcome::failed, used.error};
    // The conflict query does not exclude the row itself, so pressing the key a row already has
    // reports it as used by that row's own action.
    if (!used.empty())
        return {RebindOutcome::in_use, QStringLiteral("Клавиша \"") + label +
                                           QStringLiteral("\" уже используется для действия \"") +
                                           used.value(0, u"key_name").toString() + u'"'};
    const QString old_label = row.value(0, u"key_value").toString();
    const QString action = row.value(0, u"key_name").toString();
    // The confirmation quotes the old label, the new label and the action; a "no" leaves the row
    // as it was.
    if (!prompts.ask_yes_no(QStringLiteral("Заменить клавишу \"") + old_label + QStringLiteral("\" на клавишу \"") +
                            label + QStringLiteral("\" для действия \"") + action + QStringLiteral("\"?")))
        return {RebindOutcome::declined, {}};
    const db::Result updated = c->query(QStringLiteral("UPDATE c_key_bindings SET key_value=?,key_system=? WHERE id=?"),
                                        {label, QString::number(key_code), row_id});
    if (!updated.ok) {
        base.log().log_line(QStringLiteral("Ошибка при изменении горячей клавиши... ") + updated.error);
        return {RebindOutcome::failed, updated.error};
    }
    return {RebindOutcome::rebound, {}};
}

bool restore_default_keys(TDM_BASE &base, Prompts &prompts)
{
    db::Connection *c = base.dbConnect();
    // The question is asked before the transaction starts, so declining touches nothing.
    if (!c || !prompts.ask_yes_no(QStringLiteral("Установить значения по умолчанию?")))
        return false;
    if (!base.begin_transaction(c))
        return false;
    // The statement has no WHERE, so the bindings of every form are removed, not just one form's.
    const db::Result deleted = c->query(QStringLiteral("DELETE FROM c_key_bindings"));
    // A refill that writes zero rows counts as a failure; the rollback restores the deleted
    // bindings.
    if (!deleted.ok || fill_default_key_bindings(*c, base) == 0) {
        base.rollback_transaction(c);
        return false;
    }
    return base.commit_transaction(c);
}

} // namespace velmora::settings
