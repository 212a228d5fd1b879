/*
 * Carries out the maintenance actions of the settings screen against TDM_BASE: option writes for
 * the synchronisation stamps, versions and who_sync, SQL queries for counts, search names and the
 * journal, an SQLite backup, and the file moves and settings resets that leave a database. Each
 * action reports failure through its return value (false, an empty optional or an error text)
 * rather than by throwing. Most query failures are also written to the base's log with a Russian
 * prefix naming the action. leave_database is the one action that closes the connection, so it
 * must run last before the program restarts.
 */
#include "settings/maintenance.h"

#include "base/diagnostic_log.h"
#include "cloud/download_format.h"
#include "cloud/tdm_http.h"
#include "db/sql_dates.h"
#include "db/sqlite_backup.h"
#include "db/tdm_base.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora::settings {

namespace {

// A file moved aside under a name not yet taken (the older copy stays).
void move_aside(const QString &from, const QString &to)
{
    // A missing source is not an error: there is simply nothing to move aside.
    if (!QFile::exists(from))
        return;
    QString target = to;
    // Finds the first free name: if "x.bak" exists it tries "x.bak.1", then "x.bak.2", so an older
    // copy is never overwritten.
    for (int n = 1; QFile::exists(target); ++n)
        target = to + u'.' + QString::number(n);
    // When the main file cannot be renamed its sidecar files stay where they are too, so the
    // database and its companions are never split.
    if (!QFile::rename(from, target))
        return;
    // The SQLite companion files move with the main file and keep the same suffix on the new name,
    // e.g. "x-wal" becomes "x.bak-wal".
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-clean")})
        if (QFile::exists(from + suffix))
            QFile::rename(from + suffix, target + suffix);
}

// Builds a LIKE pattern that matches the text literally anywhere in the column, for use with
// ESCAPE '!'.
QString like_pattern(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        // '!' is escaped as well because it is the escape character itself; e.g. "50%_a!" becomes
        // "%50!%!_a!!%".
        if (c == u'!' || c == u'%' || c == u'_')
            escaped += u'!';
        escaped += c;
    }
    // Wrapping in '%' on both sides makes an empty search match every line.
    return u'%' + escaped + u'%';
}

} // namespace

// The download tables come first, in their own order, with temp_remains added at the end.
QStringList full_sync_tables()
{
    QStringList tables = download::download_tables();
    tables.append(QStringLiteral("temp_remains"));
    return tables;
}

bool mark_full_sync(TDM_BASE &base, const QStringList &tables)
{
    bool ok = true;
    for (const QString &table : tables) {
        // Names that are not offered are skipped silently and do not turn the result false.
        if (!full_sync_tables().contains(table))
            continue;
        // Writing "set_option(...) && ok" rather than "ok && ..." makes every write run even after
        // an earlier one failed.
        ok = base.set_option(table, QString()) && ok;
        // The stock remains carry a second option, temp_remains_id, which is emptied together with
        // the table's own stamp.
        if (table == u"temp_remains")
            ok = base.set_option(QStringLiteral("temp_remains_id"), QString()) && ok;
    }
    return ok;
}

bool reset_structure(TDM_BASE &base)
{
    db::Connection *c = base.dbConnect();
    if (!c)
        return false;
    const db::Result deleted = c->query(QStringLiteral("DELETE FROM c_key_bindings"));
    // A failed delete is only logged here; the version reset below is still attempted, and the
    // result reports both.
    if (!deleted.ok)
        base.log().log_line(QStringLiteral("Ошибка при удалении горячих клавиш... ") + deleted.error);
    // Both versions are set to "-1"; the second write is skipped if the first fails.
    const bool versions = base.set_option(QStringLiteral("base_script_version"), QStringLiteral("-1")) &&
                          base.set_option(QStringLiteral("base_version"), QStringLiteral("-1"));
    return deleted.ok && versions;
}

std::optional<qint64> unsent_orders(TDM_BASE &base)
{
    db::Connection *c = base.dbConnect();
    if (!c)
        return std::nullopt;
    // Orders whose idlink is still NULL are the ones counted as not sent.
    const db::Result r = c->query(QStringLiteral("SELECT count(d.id) as c1 FROM d_order as d WHERE d.idlink IS NULL"));
    if (!r.ok) {
        base.log().log_line(QStringLiteral("Ошибка при подсчете невыгруженных счетов... ") + r.error);
        return std::nullopt;
    }
    // "0" is the fallback text passed to first_text; the text is converted with toLongLong.
    return r.first_text(QStringLiteral("0")).toLongLong();
}

std::optional<qint64> refresh_item_search_names(TDM_BASE &base)
{
    db::Connection *c = base.dbConnect();
    if (!c)
        return std::nullopt;
    const db::Result items = c->query(QStringLiteral("SELECT id,name FROM s_items"));
    if (!items.ok) {
        base.log().log_line(QStringLiteral("Ошибка при обновлении имен товаров для поиска... ") + items.error);
        return std::nullopt;
    }
    // All names are read before the transaction opens; the updates then run one row at a time
    // inside it.
    if (!base.begin_transaction(c))
        return std::nullopt;
    for (const QVariantList &row : items.rows) {
        const db::Result r = c->query(QStringLiteral("UPDATE s_items SET search_item_name=? WHERE id=?"),
                                      {download::search_text(row.value(1).toString()), row.value(0)});
        // The first failed update rolls back every earlier update, so the table is left as it was.
        if (!r.ok) {
            base.log().log_line(QStringLiteral("Ошибка при обновлении имен товаров для поиска... ") + r.error);
            base.rollback_transaction(c);
            return std::nullopt;
        }
    }
    if (!base.commit_transaction(c))
        return std::nullopt;
    // The count is of rows read, which equals rows updated once the commit succeeded.
    return qint64(items.rows.size());
}

bool set_sync_workplace(TDM_BASE &base, bool this_one)
{
    // "0" means no workplace is named; otherwise the value is this workplace's wpid as text.
    return base.set_option(QStringLiteral("who_sync"), this_one ? QString::number(base.wpid()) : QStringLiteral("0"));
}

const QStringList &journal_types()
{
    // The position in this list is the z_logs.type value: the journal screen passes the combo's
    // index straight to journal_lines, so the order must not change.
    static const QStringList types = {
        QStringLiteral("Система"),
        QStringLiteral("Создание"),
        QStringLiteral("Изменение"),
        QStringLiteral("Просмотр"),
        QStringLiteral("Отказ"),
        QStringLiteral("Удаление позиции в счете"),
        QStringLiteral("Разблокировка счета"),
        QStringLiteral("Оплата счета"),
        QStringLiteral("Печать счета на оплату"),
        QStringLiteral("Печать подзаказника"),
        QStringLiteral("Начисленно баллов"),
        QStringLiteral("Снято баллов"),
        QStringLiteral("Печать счета об оплате"),
        QStringLiteral("Открытие смены"),
        QStringLiteral("Закрытие смены"),
        QStringLiteral("Вход в интерфейс"),
        QStringLiteral("Выход из интерфеса"),
        QStringLiteral("Ввод пароля"),
        QStringLiteral("Удаление"),
        QStringLiteral("Возврат"),
        QStringLiteral("Регистрация чека"),
        QStringLiteral("Смена сотрудника"),
    };
    return types;
}

db::Result journal_lines(db::Connection &logs, int type, const QDate &day, const QString &search)
{
    // DATE(?) is given midnight of the chosen day, so every line of that calendar day matches; the
    // search goes through like_pattern with '!' as the escape.
    return logs.query(QStringLiteral("SELECT  z.dt,  (z.front_descr) as descrp FROM z_logs as z "
                                     "WHERE z.type=? and DATE(z.dt)=DATE(?) and z.front_descr LIKE ? ESCAPE '!' "
                                     "ORDER BY z.dt DESC "),
                      {type, db::sql_date(QDateTime(day, QTime(0, 0))), like_pattern(search)});
}

DumpResult dump_database(TDM_BASE &base)
{
    // Other database kinds are refused with an empty path and the text to show.
    if (base.base_kind() != db::Kind::sqlite)
        return {{}, QStringLiteral("Дамп снимается только с базы SQLite")};
    const QString source = base.db_path();
    const QString target = source + QStringLiteral("_dump");
    // An empty error text means the copy succeeded; the copy is written next to the source with
    // "_dump" appended to its path.
    const QString error = db::backup_sqlite_file(source, target, 10000);
    if (!error.isEmpty()) {
        base.log().log_line(QStringLiteral("Ошибка при снятии дампа... ") + error);
        return {{}, error};
    }
    return {target, {}};
}

QString leave_database(AppContext &context, bool account, bool sync_running)
{
    // Nothing is touched while a synchronisation runs; the returned text is shown to the user.
    if (sync_running)
        return QStringLiteral("Дождитесь окончания синхронизации...");
    TDM_BASE &base = context.base();
    TDM_HTTP &http = context.http();
    if (account) {
        // Logging out of the back office is attempted only when the connection check passes;
        // without internet the local leave still goes ahead.
        if (http.check_internet_connection())
            http.logout();
    }
    // The kind and both paths are taken before disconnecting; a workplace that is not connected is
    // treated as SQLite, so its files are still moved aside.
    const bool sqlite = !base.is_connected() || base.base_kind() == db::Kind::sqlite;
    const QString db_file = base.db_path();
    const QString logs_file = base.logs_path();
    if (base.is_connected()) {
        base.kill_workplace_session();
        base.disconnectDB();
    }
    if (sqlite) {
        move_aside(db_file, db_file + QStringLiteral(".bak"));
        // The logs file is renamed after the database file's name, e.g. "base.db" gives
        // "base.dblog.bak", not after its own name.
        move_aside(logs_file, db_file + QStringLiteral("log.bak"));
    }
    SettingsStore &settings = context.settings();
    QStringList cleared = {QStringLiteral("base_type"), QStringLiteral("sqlite_base_name")};
    if (account) {
        cleared << QStringLiteral("login") << QStringLiteral("pass") << QStringLiteral("saveLogin");
        http.clear_stored_cookies();
    }
    // The keys are written as empty strings, so the next start finds no base type, SQLite name or
    // saved login.
    for (const QString &key : cleared)
        settings.set_setting(key, QString());
    // An empty text tells the caller the leave is done and a restart may follow.
    return {};
}

} // namespace velmora::settings
