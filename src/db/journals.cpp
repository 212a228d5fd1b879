/*
 * Writes three kinds of records. A timestamped line is appended to a text file in the program
 * folder, a row goes into z_logs through the logs connection, and a row goes into
 * z_strange_actions through the main connection. audit_action_name gives the description stored
 * with each audit row. journal reports its failures only to the diagnostic log. audit shows them
 * through show_error and returns false.
 */
#include "db/journals.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "base/url_text.h"
#include "db/tdm_base.h"

#include <QDir>
#include <QFile>

namespace velmora {

void log_to_file(const QString &program_dir, const Clock &clock, const QString &text)
{
    QDir dir(program_dir);
    // Tried twice: a folder being created by another process may refuse the first time.
    for (int i = 0; i < 2 && !dir.exists(); ++i)
        QDir().mkpath(program_dir);
    QFile file(dir.filePath(local_log_file_name));
    // Each call appends one line. If the file cannot be opened, nothing is written and nothing is
    // reported.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    // An empty text writes only a line break. Otherwise the line is the screen date-time of
    // clock.now(), ": ", and the text passed through without_user_info.
    const QString line =
        text.isEmpty() ? QString() : screen_datetime(clock.now()) + QStringLiteral(": ") + without_user_info(text);
    file.write((line + u'\n').toUtf8());
}

QString audit_action_name(int action)
{
    // Actions 1 to 10 have names. Any other number gives an empty name, which audit still inserts.
    switch (action) {
    case 1:
        return QStringLiteral("Разблокировка");
    case 2:
        return QStringLiteral("Отказ");
    case 3:
        return QStringLiteral("Скидка");
    case 4:
        return QStringLiteral("Обслуживание");
    case 5:
        return QStringLiteral("Смена клиента");
    case 6:
        return QStringLiteral("Добавлена позиция");
    case 7:
        return QStringLiteral("Удалена позиция");
    case 8:
        return QStringLiteral("Печать счета");
    case 9:
        return QStringLiteral("Оплата счета");
    case 10:
        return QStringLiteral("Возврат счета");
    default:
        return {};
    }
}

void TDM_BASE::journal(const QString &text, int type, db::Connection *logs)
{
    QString clean = text;
    // Double quotes are dropped from the text before it is bound.
    clean.remove(u'"');
    const QString sql = QStringLiteral("INSERT INTO z_logs (dt,front_descr,userid,type)VALUES(NOW(),?,?,?)");
    // A logs connection passed in takes precedence over the member one. With neither, only the
    // diagnostic log hears of it.
    db::Connection *target = logs ? logs : m_logs.get();
    if (!target) {
        m_log.log_line(QStringLiteral("Ошибка при добавлении в журнал действий... нет подключения к логам ") + sql);
        return;
    }
    const auto r = target->query(sql, {clean, m_employee, type});
    if (!r.ok)
        m_log.log_line(QStringLiteral("Ошибка при добавлении в журнал действий... ") + r.error + u' ' + sql);
}

bool TDM_BASE::audit(int action, qint64 order_id, qint64 item_id, const QString &order_value)
{
    if (!m_main)
        return false;
    // Action 1 is always recorded. Any other action is recorded only when an action-1 row exists
    // for the same order; otherwise it returns true without writing.
    if (action != 1) {
        // Only what happens to an order after it was unlocked is audited.
        const auto unlocked =
            m_main->query(QStringLiteral("SELECT id FROM z_strange_actions WHERE orderid=? and action=1"), {order_id});
        if (!unlocked.ok) {
            show_error(unlocked.error);
            return false;
        }
        if (unlocked.empty())
            return true;
    }
    const auto r = m_main->query(
        QStringLiteral("INSERT INTO z_strange_actions (descr,orderid,itemid,dt,order_value,action,change_id,empid)"
                       "VALUES(?,?,?,NOW(),?,?,?,?)"),
        {audit_action_name(action), order_id, item_id, order_value, action, get_change_id(), m_employee});
    if (!r.ok)
        show_error(r.error);
    return r.ok;
}

} // namespace velmora
