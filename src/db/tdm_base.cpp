/*
 * Opens and keeps the program's database connections. The main connection is either an SQLite file
 * under the program directory or a MySQL server; a damaged SQLite file is moved aside and
 * recreated once, and a missing server database can be created on request. A separate SQLite
 * journal database is opened with its own recovery loop. m_spec and m_logs_spec are recorded only
 * after a successful open, and the per-thread connections for sync and print are opened from those
 * copies. The file also covers the c_base option table, transaction helpers that journal, log and
 * show failures, shift lookups, and a watchdog that pings the main connection and asks to
 * reconnect.
 */
#include "db/tdm_base.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "db/schema.h"
#include "db/schema_setup.h"
#include "platform/settings_store.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <sqlite3.h>

namespace velmora {

namespace {

const QString connect_error_prefix = QStringLiteral("Ошибка при подключении к БД: ");
const QString logs_error_prefix =
    QStringLiteral("Ошибка при подключении к логам... Пересоздание логов не удалось...\r\n");
// Question asked by the watchdog while the main connection is down; yes retries, no ends the
// program through terminate_requested.
const QString lost_question = QStringLiteral(
    "Отсутвует подключение к Базе данных!\r\nПроверьте включен ли компьютер и установлено ли сетевое подключение к "
    "компьютеру, на котором установлена база данных. \r\nНажмите \"Да\" чтобы программа попыталась сама установить "
    "подключение.\r\nНажмите \"Нет\", чтобы закрыть программу.");

// Parses the trimmed text and falls back to 3306 for anything that is not a positive integer, e.g.
// " 3307 " gives 3307, while "abc", "0" and "-1" all give 3306.
int port_of(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port > 0 ? port : 3306;
}

// Builds a server spec. connectToServer passes an empty db_name so it can reach the server before
// the database exists.
db::ConnectionSpec server_spec(const QString &user_name, const QString &user_pass, const QString &db_port,
                               const QString &db_server, const QString &db_name)
{
    db::ConnectionSpec spec;
    spec.kind = db::Kind::mysql;
    spec.host = db_server;
    spec.port = port_of(db_port);
    spec.user = user_name;
    spec.password = user_pass;
    spec.database = db_name;
    return spec;
}

} // namespace

// Only connects the timers; none is started here. The employee tick checks m_interface_open each
// time, so it keeps firing but refreshes only while an interface is open.
TDM_BASE::TDM_BASE(SettingsStore &settings, DiagnosticLog &log, Prompts &prompts, const Clock &clock, QObject *parent)
    : QObject(parent), m_settings(settings), m_log(log), m_prompts(prompts), m_clock(clock)
{
    m_watchdog.setInterval(watchdog_interval_ms);
    connect(&m_watchdog, &QTimer::timeout, this, &TDM_BASE::tmr_check_connTimer);
    m_workplace_timer.setInterval(workplace_session_ms);
    connect(&m_workplace_timer, &QTimer::timeout, this, [this] { update_workplace_session(1); });
    m_employee_timer.setInterval(employee_session_ms);
    connect(&m_employee_timer, &QTimer::timeout, this, [this] {
        if (m_interface_open)
            update_employee_session(1);
    });
}

TDM_BASE::~TDM_BASE() = default;

// db_path and logs_path are derived from these two values on every call, so later SQLite opens use
// whatever was set last.
void TDM_BASE::set_location(const QString &program_dir, const QString &db_file_name)
{
    m_program_dir = program_dir;
    m_db_file_name = db_file_name;
}

QString TDM_BASE::db_path() const
{
    return QDir(m_program_dir).filePath(m_db_file_name);
}
QString TDM_BASE::logs_path() const
{
    // The suffix is appended with no separator, e.g. "base.db" gives "base.dblog" in the same
    // directory.
    return QDir(m_program_dir).filePath(m_db_file_name + QStringLiteral("log"));
}

// Case and surrounding spaces are ignored, so " MariaDB " gives "mysql". Any other text, including
// empty or unknown, gives "sqlite".
QString TDM_BASE::normalized_kind(const QString &base_type)
{
    const QString kind = base_type.trimmed().toLower();
    return kind == u"mysql" || kind == u"mariadb" ? QStringLiteral("mysql") : QStringLiteral("sqlite");
}

bool TDM_BASE::connectToDB(const QString &base_type, const QString &user_name, const QString &db_port,
                           const QString &db_server, const QString &db_name, const QString &user_pass)
{
    // The old connection is dropped before trying, so a failed attempt leaves m_main null. The
    // watchdog loop relies on that null to keep asking.
    m_main.reset();
    const bool connected = normalized_kind(base_type) == u"mysql"
                               ? connect_mysql(user_name, db_port, db_server, db_name, user_pass, 0)
                               : connect_sqlite(0);
    after_attempt(connected);
    if (connected) {
        // Our own indexes reach databases whose tables came from elsewhere (the back office's scripts, an older
        // version); a failure only costs speed.
        QString error;
        if (!db::ensure_own_schema(*m_main, &error))
            m_log.log_line(QStringLiteral("Не удалось создать индекс: ") + error);
    }
    return connected;
}

// The "restored" message appears only when the watchdog had set m_connection_lost. The flag is
// cleared after every attempt, successful or not.
void TDM_BASE::after_attempt(bool connected)
{
    if (connected && m_connection_lost)
        m_prompts.show_message(QStringLiteral("Подключение успешно восстановленно!"));
    m_connection_lost = false;
}

// If the main rename fails, nothing is moved and false is returned. Failures of the -wal/-shm
// renames are ignored. Example: "x.db" with suffix S becomes "x.dbS", and "x.db-wal" becomes
// "x.dbS-wal".
bool TDM_BASE::move_aside(const QString &file, const QString &suffix)
{
    const QString target = file + suffix;
    if (!QFile::rename(file, target))
        return false;
    // The journal files belong to the damaged file; they travel with it so a new file starts clean.
    for (const QString &part : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFile::exists(file + part))
            QFile::rename(file + part, target + part);
    return true;
}

// depth limits recovery to one recreate. Only depth 0 offers it, so a file still corrupt on the
// retry ends in the plain error message.
bool TDM_BASE::connect_sqlite(int depth)
{
    db::ConnectionSpec spec;
    spec.kind = db::Kind::sqlite;
    spec.sqlite_file = db_path();
    // A damaged page shows only when read; the main file is checked in full at connection unless it was closed
    // cleanly and not changed since.
    spec.verify = true;
    QString error;
    int code = 0;
    auto connection = db::open_connection(spec, m_clock, &error, &code);
    spec.verify = false; // the per-thread connections need not read the whole file again
    if (connection) {
        // m_spec is stored only on success and with verify already off. ConnectSync and
        // db_connect_print copy exactly this spec.
        m_spec = spec;
        m_main = std::move(connection);
        return true;
    }
    // A file that is not SQLite at all is handed over before the corruption test, so it is never
    // moved aside.
    if (code == SQLITE_NOTADB)
        return connectToWrongSqlite(error);
    // Corruption is recognised either by the result code or by the text of the error message.
    if ((code == SQLITE_CORRUPT || error.contains(QStringLiteral("disk image")) ||
         error.contains(QStringLiteral("is corrupted"))) &&
        depth == 0) {
        const bool create = m_prompts.ask_yes_no(
            QStringLiteral("Файл базы данных поврежден, хотите создать новый? Если нажмете нет, то будет "
                           "предоставлен выбор для подключения к другому типу БД."));
        if (!create)
            return false;
        // The suffix is ".bak", the date as dd.MM.yyyy and a random number from 0 to 99999. Two
        // moves on the same day therefore rarely pick the same name, which would make the rename
        // fail.
        const QString suffix = QStringLiteral(".bak") + m_clock.now().date().toString(QStringLiteral("dd.MM.yyyy")) +
                               QString::number(QRandomGenerator::global()->bounded(100000));
        if (!move_aside(spec.sqlite_file, suffix)) {
            show_error(connect_error_prefix + QStringLiteral("не удалось переместить файл ") + spec.sqlite_file);
            return false;
        }
        m_log.log_line(QStringLiteral("Повреждённый файл базы перемещён: ") + spec.sqlite_file + suffix);
        // The retry opens the same path again at depth 1.
        return connect_sqlite(depth + 1);
    }
    show_error(connect_error_prefix + error);
    return false;
}

bool TDM_BASE::connectToWrongSqlite(const QString &error)
{
    // Files of the old enciphered format need that platform's cipher, which this build does not carry. The file
    // stays where it is, untouched, so the data can still be recovered with the old program.
    m_log.log_line(QStringLiteral("Файл базы не открывается как SQLite (старый зашифрованный формат?): ") + db_path());
    show_error(connect_error_prefix + error);
    return false;
}

// The depth guard works as in connect_sqlite. An unknown database at depth 0 may be created, and
// then the connect is retried once at depth 1.
bool TDM_BASE::connect_mysql(const QString &user_name, const QString &db_port, const QString &db_server,
                             const QString &db_name, const QString &user_pass, int depth)
{
    const db::ConnectionSpec spec = server_spec(user_name, user_pass, db_port, db_server, db_name);
    QString error;
    int code = 0;
    auto connection = db::open_connection(spec, m_clock, &error, &code);
    if (connection) {
        m_spec = spec;
        m_main = std::move(connection);
        return true;
    }
    if (code == db::mysql_unknown_database || error.contains(QStringLiteral("Unknown database"))) {
        if (depth == 0 &&
            m_prompts.ask_yes_no(QStringLiteral("База ") + db_name + QStringLiteral(" не найдена! Хотите создать?")) &&
            createBase(db_name, user_name, db_port, db_server, user_pass))
            return connect_mysql(user_name, db_port, db_server, db_name, user_pass, depth + 1);
        // Nothing is shown here. Declining was the person's choice, and createBase shows its own
        // errors.
        return false;
    }
    show_error(connect_error_prefix + error);
    return false;
}

// Replaces m_main with a connection that has no database selected, and records that spec in
// m_spec.
bool TDM_BASE::connectToServer(const QString &user_name, const QString &user_pass, const QString &db_port,
                               const QString &db_server)
{
    const db::ConnectionSpec spec = server_spec(user_name, user_pass, db_port, db_server, {});
    QString error;
    m_main = db::open_connection(spec, m_clock, &error);
    if (!m_main) {
        show_error(connect_error_prefix + error);
        return false;
    }
    m_spec = spec;
    return true;
}

bool TDM_BASE::createBase(const QString &base_name, const QString &user_name, const QString &db_port,
                          const QString &db_server, const QString &user_pass)
{
    // A database name cannot be a bound value; only a plain identifier is accepted, and it is quoted as one.
    if (!db::is_valid_database_name(base_name)) {
        show_error(QStringLiteral("Ошибка при создании БД: недопустимое имя базы \"") + base_name +
                   QStringLiteral("\" (разрешены латинские буквы, цифры и \"_\")"));
        return false;
    }
    // This drops any existing main connection and puts the server-level one in its place.
    if (!connectToServer(user_name, user_pass, db_port, db_server))
        return false;
    const auto r = m_main->query(QStringLiteral("CREATE DATABASE `") + base_name +
                                 QStringLiteral("` CHARACTER SET utf8mb4 COLLATE utf8mb4_bin"));
    // The server-level connection is dropped whatever the result, so it never stays as the main
    // connection. m_spec keeps its database-less spec until the next successful connect.
    m_main.reset();
    if (!r.ok) {
        show_error(QStringLiteral("Ошибка при создании БД: ") + r.error);
        return false;
    }
    return true;
}

// Tries up to logs_attempts times. Each attempt opens the file with verification. A failure other
// than NOTADB or CORRUPT ends the attempts at once. A damaged file, or one that fails the
// integrity check, is moved aside and the next attempt opens a fresh path.
bool TDM_BASE::connectToLogsDb()
{
    m_logs.reset();
    m_logs_spec = {};
    m_logs_spec.kind = db::Kind::sqlite;
    m_logs_spec.sqlite_file = logs_path();
    m_logs_spec.flush_every_commit = false;
    QString last_error;
    for (int attempt = 0; attempt < logs_attempts; ++attempt) {
        QString error;
        int code = 0;
        // verify is set only on the copy, so m_logs_spec stays without it for ConnectSyncLogs.
        db::ConnectionSpec checked = m_logs_spec;
        checked.verify = true;
        auto connection = db::open_connection(checked, m_clock, &error, &code);
        const bool damaged_file = !connection && (code == SQLITE_NOTADB || code == SQLITE_CORRUPT);
        if (!connection && !damaged_file) {
            show_error(logs_error_prefix + error);
            return false;
        }
        // A file trusted as cleanly closed was not read at open; the full check goes with the full read.
        if (connection && (!connection->checked_at_open() || checkIntegrity(*connection))) {
            const auto found = connection->query(
                QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' and name=? ORDER BY name"),
                {QStringLiteral("z_logs")});
            // z_logs is created only when the lookup succeeded and found nothing. If creation
            // fails, the error is shown but the connection is still kept and true is returned.
            if (found.ok && found.empty()) {
                const auto created = connection->query(schema::z_logs_ddl);
                if (!created.ok)
                    show_error(created.error);
            }
            m_logs = std::move(connection);
            return true;
        }
        // This is the reason shown after the loop if every attempt fails.
        last_error = connection ? QStringLiteral("integrity check failed") : error;
        connection.reset();
        const QString suffix = QStringLiteral(".corrupted_") +
                               m_clock.now().date().toString(QStringLiteral("dd.MM.yyyy")) +
                               QString::number(QRandomGenerator::global()->bounded(100000));
        // When the damaged file cannot be moved, another attempt would open the same file, so the
        // loop stops.
        if (!move_aside(m_logs_spec.sqlite_file, suffix))
            break;
        m_log.log_line(QStringLiteral("Повреждённый файл логов перемещён: ") + m_logs_spec.sqlite_file + suffix);
    }
    show_error(logs_error_prefix + last_error);
    return false;
}

// Returns true only when the first row's integrity_check value is "ok". Any reported problem gives
// false with no message; only a failed query is shown.
bool TDM_BASE::checkIntegrity(db::Connection &connection)
{
    const auto r = connection.query(QStringLiteral("pragma integrity_check"));
    if (!r.ok) {
        show_error(QStringLiteral("Ошибка при проверке целостности БД...\r\n") + r.error);
        return false;
    }
    return r.value(0, u"integrity_check").toString() == u"ok";
}

// Does nothing without a main connection, and nothing when the table lookup itself fails. MySQL
// looks in INFORMATION_SCHEMA restricted to the given schema; SQLite looks in sqlite_master.
void TDM_BASE::checkConfigTable(const QString &schema, const QString &base_type)
{
    if (!m_main)
        return;
    const bool mysql = normalized_kind(base_type) == u"mysql";
    const auto found =
        mysql ? m_main->query(QStringLiteral("SELECT table_name FROM INFORMATION_SCHEMA.TABLES WHERE table_name=? and "
                                             "table_schema=?"),
                              {QStringLiteral("c_base"), schema})
              : m_main->query(
                    QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' and name=? ORDER BY name"),
                    {QStringLiteral("c_base")});
    if (found.ok && found.empty()) {
        const auto created = m_main->query(mysql ? schema::c_base_mysql_ddl : schema::c_base_sqlite_ddl);
        if (!created.ok) {
            m_log.log_line(QStringLiteral("Ошибка выполнения запроса на создание таблицы конфига базы! ") +
                           created.error);
            return;
        }
        // A new configuration table means a new database: the structure download builds everything else.
        set_option(QStringLiteral("base_version"), QStringLiteral("-1"));
        return;
    }
    // Only SQLite also fills in a missing base_version row of an existing c_base. MySQL skips this
    // step.
    if (found.ok && !mysql) {
        const auto version = m_main->query(QStringLiteral("SELECT key_value FROM c_base WHERE key_name=?"),
                                           {QStringLiteral("base_version")});
        if (version.ok && version.empty())
            set_option(QStringLiteral("base_version"), QStringLiteral("-1"));
    }
}

// The watchdog is stopped first. With m_main null, its next tick would treat the deliberate
// disconnect as a lost connection and ask to reconnect.
void TDM_BASE::disconnectDB()
{
    stop_watchdog();
    m_main.reset();
    m_logs.reset();
}

void TDM_BASE::DisconnectSync()
{
    // The sync thread owns its connections and closes them when it ends; nothing is shared to close here.
}

// base_type has no default, so an empty value means it was never chosen. try_connect then refuses
// and the connection screen stays.
ConnectFields TDM_BASE::stored_fields() const
{
    ConnectFields f;
    f.base_type = m_settings.get_setting(QStringLiteral("base_type"));
    f.base_name = m_settings.get_setting(QStringLiteral("base_name"), QStringLiteral("velmora"));
    f.user_name = m_settings.get_setting(QStringLiteral("base_user_name"), QStringLiteral("root"));
    f.user_pass = m_settings.get_setting(QStringLiteral("base_user_pass"));
    f.server = m_settings.get_setting(QStringLiteral("server"), QStringLiteral("127.0.0.1"));
    f.port = m_settings.get_setting(QStringLiteral("server_port"), QStringLiteral("3306"));
    return f;
}

// The order is connect, c_base, journal database, then store. Fields are stored only when all
// steps succeed, so a failed attempt never overwrites saved values. SQLite stores only base_type,
// and "mariaDB" is stored as "mysql".
bool TDM_BASE::try_connect(const ConnectFields &fields)
{
    if (fields.base_type.trimmed().isEmpty())
        return false;
    if (normalized_kind(fields.base_type) == u"mysql") {
        if (!connectToDB(QStringLiteral("mysql"), fields.user_name, fields.port, fields.server, fields.base_name,
                         fields.user_pass))
            return false;
        checkConfigTable(fields.base_name, QStringLiteral("mysql"));
        if (!connectToLogsDb())
            return false;
        m_settings.set_setting(QStringLiteral("base_name"), fields.base_name);
        m_settings.set_setting(QStringLiteral("base_user_name"), fields.user_name);
        m_settings.set_setting(QStringLiteral("base_user_pass"), fields.user_pass);
        m_settings.set_setting(QStringLiteral("server"), fields.server);
        m_settings.set_setting(QStringLiteral("server_port"), fields.port);
        m_settings.set_setting(QStringLiteral("base_type"), QStringLiteral("mysql"));
        return true;
    }
    if (!connectToDB(QStringLiteral("sqlite"), {}, {}, {}, {}, {}))
        return false;
    checkConfigTable({}, QStringLiteral("sqlite"));
    if (!connectToLogsDb())
        return false;
    m_settings.set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
    return true;
}

// Each call opens a new connection that the caller owns. Nothing is shared with m_main.
std::unique_ptr<db::Connection> TDM_BASE::open_for_thread(const db::ConnectionSpec &spec, const QString &failure)
{
    QString error;
    auto connection = db::open_connection(spec, m_clock, &error);
    if (!connection)
        m_log.log_line(failure + error);
    return connection;
}

std::unique_ptr<db::Connection> TDM_BASE::ConnectSync()
{
    return open_for_thread(m_spec, QStringLiteral("Ошибка при подключении к базе для синхронизции ThConnection "));
}

std::unique_ptr<db::Connection> TDM_BASE::ConnectSyncLogs()
{
    return open_for_thread(m_logs_spec,
                           QStringLiteral("Ошибка при подключении к логам для синхронизции ConnectSyncLogs "));
}

std::unique_ptr<db::Connection> TDM_BASE::db_connect_print()
{
    return open_for_thread(m_spec, QStringLiteral("Ошибка при подключении к базе для печати "));
}

// Returns def when there is no connection, the query fails or the key is absent. The null check
// keeps conn from dereferencing an empty m_main.
QString TDM_BASE::get_option(const QString &key_name, const QString &def, db::Connection *connection)
{
    if (!connection && !m_main)
        return def;
    const auto r = conn(connection).query(QStringLiteral("SELECT key_value FROM c_base WHERE key_name=?"), {key_name});
    if (!r.ok || r.empty())
        return def;
    return r.first_text();
}

// Works as lookup-then-insert-or-update. If the lookup fails, r keeps that failure, so it is
// logged and false is returned. The UPDATE changes every row with that key_name.
bool TDM_BASE::set_option(const QString &key_name, const QString &value, db::Connection *connection)
{
    if (!connection && !m_main)
        return false;
    db::Connection &c = conn(connection);
    const auto found = c.query(QStringLiteral("SELECT id FROM c_base WHERE key_name=?"), {key_name});
    db::Result r = found;
    if (found.ok) {
        r = found.empty()
                ? c.query(QStringLiteral("INSERT INTO c_base (key_name,key_value) VALUES (?,?)"), {key_name, value})
                : c.query(QStringLiteral("UPDATE c_base SET key_value=? WHERE key_name=?"), {value, key_name});
    }
    if (!r.ok)
        m_log.log_line(QStringLiteral("Ошибка при сохранении значения ") + key_name + QStringLiteral(" в c_base: ") +
                       r.error);
    return r.ok;
}

// Success returns true with no side effects. A failure is journalled with type 0 and logged, and
// shown in a box only on the object's own thread.
bool TDM_BASE::report_transaction_error(const db::Result &result, const QString &journal_prefix, const QString &what)
{
    if (result.ok)
        return true;
    journal(journal_prefix + result.error, 0);
    const QString text = QStringLiteral("Ошибка выполнения запроса при ") + what + QStringLiteral("! ") + result.error;
    m_log.log_line(text);
    if (QThread::currentThread() == thread())
        m_prompts.show_message(text, {}, false, sound_error);
    return false;
}

// Without any connection this returns false silently, with nothing journalled; the same holds for
// commit and rollback.
bool TDM_BASE::begin_transaction(db::Connection *connection)
{
    if (!connection && !m_main)
        return false;
    return report_transaction_error(conn(connection).begin(), QStringLiteral("ОШИБКА START ТРАНЗАКЦИИ "),
                                    QStringLiteral("START TRANSACTION"));
}

bool TDM_BASE::commit_transaction(db::Connection *connection)
{
    if (!connection && !m_main)
        return false;
    return report_transaction_error(conn(connection).commit(), QStringLiteral("ОШИБКА COMMIT ТРАНЗАКЦИИ "),
                                    QStringLiteral("Commit"));
}

bool TDM_BASE::rollback_transaction(db::Connection *connection)
{
    if (!connection && !m_main)
        return false;
    return report_transaction_error(conn(connection).rollback(), QStringLiteral("ОШИБКА ROLLBACK ТРАНЗАКЦИИ "),
                                    QStringLiteral("Rollback"));
}

// True only when both queries succeed and find no open shift (closed=0) and no order with a NULL
// idlink. A failed query counts as not allowed.
bool TDM_BASE::can_reCreateBase()
{
    if (!m_main)
        return false;
    const auto open = m_main->query(QStringLiteral("SELECT id FROM d_changes WHERE closed=0"));
    const auto unsent = m_main->query(QStringLiteral("SELECT id FROM d_order WHERE idlink IS NULL"));
    return open.ok && unsent.ok && open.empty() && unsent.empty();
}

// Returns the newest d_changes id for the current point, or 0 when there is no connection, no row
// or a failed query.
qint64 TDM_BASE::get_change_id()
{
    if (!m_main)
        return 0;
    const auto r = m_main->query(
        QStringLiteral("select id from d_changes where idautomated_point=? order by id desc limit 1"), {m_idap.load()});
    return r.ok && !r.empty() ? r.value(0, u"id").toLongLong() : 0;
}

qint64 TDM_BASE::get_change_idlink()
{
    if (!m_main)
        return 0;
    const auto r =
        m_main->query(QStringLiteral("select idlink from d_changes where idautomated_point=? order by id desc limit 1"),
                      {m_idap.load()});
    if (!r.ok || r.empty())
        return 0;
    bool ok = false;
    // idlink is read through text, so NULL or a non-numeric value gives 0 instead of an error.
    const qint64 v = r.value(0, u"idlink").toString().toLongLong(&ok);
    return ok ? v : 0;
}

// Returns 1 when there is no connection or the read fails or finds no row. Otherwise it returns
// the closed column of the newest shift found by get_change_id.
int TDM_BASE::get_change_status()
{
    if (!m_main)
        return 1;
    const auto r = m_main->query(QStringLiteral("select closed from d_changes where id=?"), {get_change_id()});
    if (!r.ok || r.empty())
        return 1;
    return r.value(0, u"closed").toInt();
}

// Compares the calling thread with the thread this object lives in. Background threads only log.
void TDM_BASE::show_error(const QString &text)
{
    if (QThread::currentThread() == thread())
        m_prompts.show_message(text, {}, false, sound_error);
    else
        m_log.log_line(text);
}

// where is appended after a space as given, and params are bound to its marks. With the default
// empty where, every row goes, e.g. free_table("x") runs "DELETE FROM x ".
bool TDM_BASE::free_table(const QString &table, const QString &where, const QVariantList &params,
                          db::Connection *connection)
{
    if (!connection && !m_main)
        return false;
    // The table name is part of the statement text, so only a table of ours is accepted.
    if (!schema::find_table(table)) {
        m_log.log_line(QStringLiteral("Очистка неизвестной таблицы отклонена: ") + table);
        return false;
    }
    const auto r = conn(connection).query(QStringLiteral("DELETE FROM ") + table + u' ' + where, params);
    if (!r.ok)
        m_log.log_line(QStringLiteral("Ошибка при очистке таблицы ") + table + QStringLiteral(": ") + r.error);
    return r.ok;
}

void TDM_BASE::start_watchdog()
{
    m_watchdog.start();
}
void TDM_BASE::stop_watchdog()
{
    m_watchdog.stop();
}

// The timer is stopped before the blocking question so no further tick can start a second round.
// It restarts only once the ping succeeds, and stays stopped if the person chooses to close.
// Settings are read once, before the loop.
void TDM_BASE::tmr_check_connTimer()
{
    m_watchdog.stop();
    const ConnectFields f = stored_fields();
    // Asked again until the connection is back or the person closes the program.
    while (!(m_main && m_main->ping())) {
        m_connection_lost = true;
        if (!m_prompts.ask_yes_no(lost_question)) {
            emit terminate_requested();
            return;
        }
        const bool mysql = normalized_kind(f.base_type) == u"mysql";
        connectToDB(mysql ? QStringLiteral("mysql") : QStringLiteral("sqlite"), f.user_name, f.port, f.server,
                    f.base_name, f.user_pass);
        // A failed attempt has just cleared the flag in after_attempt. Setting it again makes the
        // next success show the restored message.
        if (!m_main)
            m_connection_lost = true;
    }
    m_watchdog.start();
}

} // namespace velmora
