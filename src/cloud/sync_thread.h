#pragma once

// The synchronisation thread: one run at a time, on its own database connection and network manager. It logs in
// to the back office, downloads the reference data, uploads the documents, removes old orders and hands every screen
// change to the user-interface thread by queued signals; it never waits for the screens.

#include <QThread>
#include <atomic>

namespace velmora {

class DiagnosticLog;
class TDM_BASE;
class TDM_HTTP;
class TDM_SYNC;

class TSyncThread : public QThread
{
    Q_OBJECT
public:
    TSyncThread(TDM_BASE &base, TDM_HTTP &http, TDM_SYNC &sync, DiagnosticLog &log, QObject *parent = nullptr);
    ~TSyncThread() override;

    // Set before start: also load the stock remains of this warehouse (0: not asked).
    void set_remains_warehouse(qint64 warehouse_id) { m_remains_warehouse = warehouse_id; }
    // Set before start: the point's configuration allows removing old uploaded orders.
    void set_delete_orders(bool allowed) { m_delete_orders = allowed; }

    // The steps of a run, as the main screen shows them.
    enum class Status {
        started,
        login_failed,
        logged_in,
        online,
        offline,
        receiving,
        sending,
        remains,
        deleting,
        finished
    };
    Q_ENUM(Status)

signals:
    // A step began (delivered queued to the main screen).
    void status(velmora::TSyncThread::Status status);
    // A run ended; ok is false when it could not log in or open its connection.
    void run_finished(bool ok);

protected:
    void run() override;

private:
    TDM_BASE &m_base;
    TDM_HTTP &m_http;
    TDM_SYNC &m_sync;
    DiagnosticLog &m_log;
    std::atomic<qint64> m_remains_warehouse{0};
    std::atomic<bool> m_delete_orders{false};
};

} // namespace velmora
