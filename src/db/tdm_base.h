#pragma once

// TDM_BASE: the database data module. Owns the main connection of the user-interface thread and the journal
// database, opens per-thread connections for the sync and print threads, recovers damaged files, keeps c_base,
// the transaction routines, the connection watchdog, the point and workplace identity, the sessions and the
// offline credentials.

#include "db/connection.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>

namespace velmora {

class Clock;
class DiagnosticLog;
class Prompts;
class SettingsStore;

// The connection values the connection screen edits; they live in the settings store.
struct ConnectFields
{
    QString base_type; // "sqlite", "mysql" or "mariaDB"; empty when never chosen
    QString base_name;
    QString user_name;
    QString user_pass;
    QString server;
    QString port;
};

// Settings that replace built-in secrets; their defaults are the values existing installations rely on.
inline const QString setting_point_pwd_salt = QStringLiteral("pwd_salt_point");
inline const QString setting_employee_pwd_salt = QStringLiteral("pwd_salt_employee");
inline const QString setting_mysql_setup_root_pass = QStringLiteral("mysql_setup_root_pass");
inline const QString default_point_pwd_salt = QStringLiteral("a7c90d2e5b1f4860");
inline const QString default_employee_pwd_salt = QStringLiteral("pq7rmx2ksw9tl3vb");
inline const QString default_mysql_setup_root_pass = QStringLiteral("1");

class TDM_BASE : public QObject
{
    Q_OBJECT
public:
    static constexpr int watchdog_interval_ms = 5000;
    static constexpr int workplace_session_ms = 60000;
    // Sessions read as busy for 2 minutes after the last mark; refreshing every minute keeps a live one busy.
    static constexpr int employee_session_ms = 60000;
    static constexpr int logs_attempts = 3;

    TDM_BASE(SettingsStore &settings, DiagnosticLog &log, Prompts &prompts, const Clock &clock,
             QObject *parent = nullptr);
    ~TDM_BASE() override;

    // Where the SQLite files live: program_dir/db_file_name and program_dir/db_file_name + "log".
    void set_location(const QString &program_dir, const QString &db_file_name);
    QString db_path() const;
    QString logs_path() const;

    // -- connections
    bool connectToDB(const QString &base_type, const QString &user_name, const QString &db_port,
                     const QString &db_server, const QString &db_name, const QString &user_pass);
    bool connectToServer(const QString &user_name, const QString &user_pass, const QString &db_port,
                         const QString &db_server);
    bool createBase(const QString &base_name, const QString &user_name, const QString &db_port,
                    const QString &db_server, const QString &user_pass);
    bool connectToWrongSqlite(const QString &error);
    bool connectToLogsDb();
    void checkConfigTable(const QString &schema, const QString &base_type);
    bool checkIntegrity(db::Connection &connection);
    void disconnectDB();
    void DisconnectSync();

    // The connection screen's attempt: connect with the fields, check c_base, open the journal database and store
    // the fields. False when the screen has to stay (or open).
    bool try_connect(const ConnectFields &fields);
    ConnectFields stored_fields() const;
    // "mysql" for both server kinds, "sqlite" otherwise.
    static QString normalized_kind(const QString &base_type);

    db::Connection *dbConnect() { return m_main.get(); }
    db::Connection *dbLogs() { return m_logs.get(); }
    bool is_connected() const { return m_main != nullptr; }
    db::Kind base_kind() const { return m_spec.kind; }
    QString base_type() const { return db::kind_name(m_spec.kind); }
    const db::ConnectionSpec &connection_spec() const { return m_spec; }

    // New connections for the calling thread (the sync and print threads); null after logging the failure.
    std::unique_ptr<db::Connection> ConnectSync();
    std::unique_ptr<db::Connection> ConnectSyncLogs();
    std::unique_ptr<db::Connection> db_connect_print();

    // Empties a table of ours, all rows or those matching where ("WHERE ..." with "?" marks for params).
    bool free_table(const QString &table, const QString &where = {}, const QVariantList &params = {},
                    db::Connection *connection = nullptr);

    // -- c_base
    QString get_option(const QString &key_name, const QString &def, db::Connection *connection = nullptr);
    bool set_option(const QString &key_name, const QString &value, db::Connection *connection = nullptr);

    // -- transactions on the main connection (or the given one); failures are journalled, logged and shown
    bool begin_transaction(db::Connection *connection = nullptr);
    bool commit_transaction(db::Connection *connection = nullptr);
    bool rollback_transaction(db::Connection *connection = nullptr);

    // -- shift and upload state
    bool can_reCreateBase();
    qint64 get_change_id();
    qint64 get_change_idlink();
    int get_change_status();

    // -- journals (action journal in the logs database, audit of unlocked orders)
    // The sync thread passes its own journal connection (ConnectSyncLogs); others use the main one.
    void journal(const QString &text, int type, db::Connection *logs = nullptr);
    // False when the record could not be written (the error was shown).
    bool audit(int action, qint64 order_id, qint64 item_id, const QString &order_value);

    // -- identity
    // Reads the point id from c_base on the given connection (the calling thread's own; none: the main one) and the
    // workplace id from the settings. Each is taken only from a read that went through: a failed or refused read
    // leaves it as it was.
    void get_IDAP_WPID(db::Connection *connection = nullptr);
    bool write_IDAP_WPID(db::Connection *connection, qint64 idap, qint64 wpid);
    qint64 idap() const { return m_idap; }
    qint64 wpid() const { return m_wpid; }
    void set_idap(qint64 idap) { m_idap = idap; }
    void set_wpid(qint64 wpid) { m_wpid = wpid; }
    // The employee working now; 0 when nobody.
    qint64 employee() const { return m_employee; }
    void set_employee(qint64 employee) { m_employee = employee; }

    // -- offline credentials and sessions
    void save_offline_pass(db::Connection *connection, const QString &login, const QString &type_inout,
                           const QString &bank_id, const QString &cash_id, const QString &password);
    // "ok" or the message to show; on the given connection (the calling thread's own; none: the main one).
    QString offline_auth(const QString &login, const QString &password, db::Connection *connection = nullptr);
    void create_workplace_session();
    void kill_workplace_session();
    void update_workplace_session(int flag);
    void create_employee_session();
    void kill_employee_session();
    void update_employee_session(int flag);
    // 1 busy, 0 free, -1 not determined.
    int check_status_employee_session(qint64 employee);
    // The employee refresh runs while an interface is open.
    void set_interface_open(bool open);

    // A payment runs on the user-interface thread from the stored order to the commit; timers that would start a
    // synchronisation or refresh a screen wait until it is over.
    void set_payment_running(bool running)
    {
        const bool ended = m_payment_running && !running;
        m_payment_running = running;
        if (ended)
            emit payment_ended();
    }
    bool payment_running() const { return m_payment_running; }

    // -- watchdog
    void start_watchdog();
    void stop_watchdog();
    // One round of the watchdog (the timer's handler).
    void tmr_check_connTimer();

    SettingsStore &settings() { return m_settings; }
    DiagnosticLog &log() { return m_log; }
    Prompts &prompts() { return m_prompts; }
    const Clock &clock() const { return m_clock; }
    QString program_dir() const { return m_program_dir; }

    QTimer &tmr_update_w_session() { return m_workplace_timer; }
    QTimer &tmr_upd_emp() { return m_employee_timer; }
    QTimer &watchdog_timer() { return m_watchdog; }

signals:
    // The person chose to close the program when the database was lost.
    void terminate_requested();
    // Offline login succeeded: the main screen hides its captions and shows the two warning labels.
    void offline_login_used();
    // A payment is over; what waited for it (a configuration read after a synchronisation) may go on.
    void payment_ended();

private:
    db::Connection &conn(db::Connection *connection) { return connection ? *connection : *m_main; }
    // Shown on the user-interface thread; a background thread (sync, print) only logs, it never opens a box.
    void show_error(const QString &text);
    bool connect_sqlite(int depth);
    bool connect_mysql(const QString &user_name, const QString &db_port, const QString &db_server,
                       const QString &db_name, const QString &user_pass, int depth);
    // A connection of the calling thread; null after logging the failure.
    std::unique_ptr<db::Connection> open_for_thread(const db::ConnectionSpec &spec, const QString &failure);
    // Moves a damaged file (and its journal files) aside; never deletes it.
    bool move_aside(const QString &file, const QString &suffix);
    void after_attempt(bool connected);
    bool report_transaction_error(const db::Result &result, const QString &journal_prefix, const QString &what);

    SettingsStore &m_settings;
    DiagnosticLog &m_log;
    Prompts &m_prompts;
    const Clock &m_clock;
    QString m_program_dir;
    QString m_db_file_name;

    db::ConnectionSpec m_spec;
    db::ConnectionSpec m_logs_spec;
    std::unique_ptr<db::Connection> m_main;
    std::unique_ptr<db::Connection> m_logs;
    bool m_connection_lost = false;

    // Written by the connection check, which may run on the sync thread.
    std::atomic<qint64> m_idap{0};
    std::atomic<qint64> m_wpid{0};
    qint64 m_employee = 0;
    bool m_interface_open = false;
    bool m_payment_running = false;

    QTimer m_watchdog;
    QTimer m_workplace_timer;
    QTimer m_employee_timer;
};

} // namespace velmora
