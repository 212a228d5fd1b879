#pragma once

// The synchronisation thread: one run at a time, on its own database connection and network manager. It logs in
// to the back office, downloads the reference data and hands every screen change to the user-interface thread by
// queued signals; it never waits for the screens.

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

signals:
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
};

} // namespace velmora
