#pragma once

// TDM_SYNC: brings the local database up to date from the back office. Structure scripts first, then the change
// detection, deletions and the changed rows of each table. Runs on the synchronisation thread with that thread's
// own connection; every step stops early without harm when the network is missing or slow.

#include "cloud/download_format.h"
#include "cloud/http_transport.h"
#include "cloud/sync_thread.h"
#include "db/connection.h"

#include <QMutex>
#include <QObject>
#include <QString>

namespace velmora {

// What the technician is told to set when the structure scripts are refused over an unsecured link.
inline const QString insecure_structure_help = QStringLiteral(
    "HELP: Чтобы получить структуру базы нужно:\r\n"
    "1) Включить HTTPS: настройка NoUseHTTPS = \"0\" (или удалить её);\r\n"
    "2) Если адрес облака задан настройкой proxy_url, указать его с https://, а настройку develop_url очистить;\r\n"
    "3) Для облака с собственным сертификатом указать файл сертификата в настройке ca_file.\r\n"
    "Настройки меняются командой velmora_settings set ИМЯ ЗНАЧЕНИЕ, затем программу нужно перезапустить.");

class Clock;
class DiagnosticLog;
class TDM_BASE;
class TDM_HTTP;
class TSyncThread;

class TDM_SYNC : public QObject
{
    Q_OBJECT
public:
    // Rows are committed in batches of this many: one transaction per row would cost a disk flush each, and one
    // per table would hold the write lock against the cash desk for the whole table.
    static constexpr int rows_per_commit = 500;
    static constexpr int max_offline_tables = 3;
    // Old orders are removed this many at a time: each statement binds one value an order, and this stays under
    // every server's limit of values a statement (999 in older SQLite builds).
    static constexpr int delete_orders_chunk = 500;

    TDM_SYNC(TDM_BASE &base, TDM_HTTP &http, DiagnosticLog &log, const Clock &clock, QObject *parent = nullptr);

    // The whole download on the given connection (the calling thread's own).
    void sync(db::Connection &connection);

    void baseStructure(db::Connection &connection);
    void baseScripts(db::Connection &connection);
    // Runs one statement as received and advances key to version when it counts as applied.
    bool ExecBaseScript(db::Connection &connection, const QString &statement, qint64 version, const QString &key);

    download::NeedSync need_sync(db::Connection &connection);
    QString get_hash_sum(db::Connection &connection, const QString &table);

    void delete_check(db::Connection &connection, const QStringList &tables);
    void delete_do(db::Connection &connection, const QString &table);

    // Writes one table answer; false when the answer or a row was refused (rows before it stay, with their stamp).
    bool insertToBase(db::Connection &connection, const QString &response, const QString &table);

    void remains_update(db::Connection &connection, qint64 warehouse_id);

    // Structure scripts run as received, so they are taken only over verified TLS or from this computer.
    bool scripts_allowed() const;
    // Why the back office's structure or change scripts were not run by the last run that was offered some (the
    // link is plain HTTP to another computer), in words for the technician; empty when they ran. Read from any
    // thread.
    QString structure_refusal() const;

    // How many tables in a row found the back office unreachable during the last sync.
    int failure_counter() const { return m_failures; }

    // -- upload
    // Every document without a back-office id, kinds in their fixed order; logs is the journal connection (none:
    // the journal waits). False when the back office was unreachable too often and the upload stopped early.
    bool reverseSync(db::Connection &connection, db::Connection *logs);
    // Settles the cash deposits and withdrawals whose document got no answer (cloud/cash_moves.h): after the upload,
    // so the back office knows the shift the cash report is asked for.
    void check_cash_moves(db::Connection &connection);
    // Removes uploaded orders of closed shifts other than the current one, when the point allows it.
    void delete_orders(db::Connection &connection, bool point_allows);
    // How many document turns in a row found the back office unreachable during the last upload.
    int upload_failure_counter() const { return m_upload_failures; }

    // -- runs
    // Starts a run unless one exists, synchronisation is off, or a shared database is synchronised by another
    // workplace. The remembered run is the only guard: the timer, the button and the exit ask running().
    bool start(bool off_sync, bool sync_workplace, qint64 remains_warehouse = 0, bool delete_old_orders = false);
    bool running() const { return m_run != nullptr; }
    TSyncThread *run() const { return m_run; }

signals:
    // The synchronisation indicator shown (a run starts) or hidden (it ended).
    void updateStatus(bool shown);
    // The remembered run ended (on the user-interface thread); ok: it logged in.
    void run_ended(bool ok);
    // A step of the remembered run began (delivered queued to the user-interface thread).
    void run_status(velmora::TSyncThread::Status status);

    // A table finished downloading (for the main screen's progress; delivered queued to the UI thread).
    void table_downloaded(const QString &table, int done, int total);

private:
    void ThreadTerminate(TSyncThread *thread, bool ok);
    bool upload_turn();
    bool upload_stopped() const;
    // The upload's steps, in the order reverseSync runs them; false: stop the run.
    bool send_shifts(db::Connection &connection, bool &sent);
    bool send_orders(db::Connection &connection, bool open_orders, bool &sent);
    bool send_audit(db::Connection &connection);
    bool send_journal(db::Connection *logs);
    bool send_manager_messages(db::Connection &connection);
    QString parent_text(db::Connection &connection, const QVariant &parent);
    static QString order_query(db::Kind kind, bool open_orders);
    FormFields order_fields(db::Connection &connection, const db::Result &orders, qsizetype row, bool open_order);
    QString option(db::Connection &connection, const QString &key, const QString &def);
    bool set(db::Connection &connection, const QString &key, const QString &value);
    void update_search_columns(db::Connection &connection, const QString &table, qint64 id, const QVariant &name);

    void refuse_scripts(const QString &what);
    void remains_lines(db::Connection &connection, qint64 warehouse_id);

    TDM_BASE &m_base;
    TDM_HTTP &m_http;
    DiagnosticLog &m_log;
    const Clock &m_clock;
    mutable QMutex m_refusal_mutex;
    QString m_structure_refusal;
    int m_failures = 0;
    int m_upload_failures = 0;
    TSyncThread *m_run = nullptr;
};

} // namespace velmora
