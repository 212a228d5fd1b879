/*
 * Runs one synchronisation pass on a worker thread. It opens its own database connection, calls
 * send_statistics, logs in to the cloud and checks the connection, then runs the receive, send,
 * cash-move, remains and delete steps in that order, announcing each through status. Without a
 * database connection the run ends at once with run_finished(false), and a failed login skips all
 * the steps. run_finished reports whether the login succeeded, not whether every step did.
 */
#include "cloud/sync_thread.h"

#include "base/diagnostic_log.h"
#include "cloud/tdm_http.h"
#include "cloud/tdm_sync.h"
#include "db/connection.h"
#include "db/tdm_base.h"

#include <functional>

namespace velmora {

TSyncThread::TSyncThread(TDM_BASE &base, TDM_HTTP &http, TDM_SYNC &sync, DiagnosticLog &log, QObject *parent)
    : QThread(parent), m_base(base), m_http(http), m_sync(sync), m_log(log)
{
    setObjectName(QStringLiteral("TSyncThread"));
}

TSyncThread::~TSyncThread()
{
    // Blocks until run has returned, because run uses this object's references and atomics.
    wait();
}

void TSyncThread::run()
{
    m_log.log_line(QStringLiteral("Синхронизация началась..."));
    emit status(Status::started);
    // Its own connections and network manager: nothing of the user-interface thread is touched from here.
    std::unique_ptr<db::Connection> connection = m_base.ConnectSync();
    // Without a database connection nothing else runs, and no status after started is sent.
    if (!connection) {
        m_log.log_line(QStringLiteral("Синхронизация закончилась..."));
        emit run_finished(false);
        return;
    }
    TDM_HTTP::ThreadTransport transport(m_http);
    m_http.send_statistics(*connection);
    bool ok = false;
    if (!m_http.auth(*connection)) {
        m_log.log_line(QStringLiteral("Синхронизация: авторизация в облаке не удалась"));
        emit status(Status::login_failed);
    } else if (m_http.checkConnection(*connection, true) != ConnectionCheck::ok) {
        emit status(Status::login_failed);
    } else {
        ok = true;
        emit status(Status::logged_in);
        const bool reachable = m_http.check_internet_connection();
        emit status(reachable ? Status::online : Status::offline);
        std::unique_ptr<db::Connection> logs = m_base.ConnectSyncLogs();
        // A step that throws is logged and the next one runs.
        const auto step = [this](Status state, const std::function<void()> &work) {
            emit status(state);
            try {
                work();
            } catch (const std::exception &e) {
                m_log.log_line(QStringLiteral("Ошибка синхронизации: ") + QString::fromUtf8(e.what()));
            }
        };
        // When offline, the receiving and sending steps only announce their state and do no work.
        step(Status::receiving, [&] {
            if (reachable)
                m_sync.sync(*connection);
        });
        step(Status::sending, [&] {
            if (reachable)
                m_sync.reverseSync(*connection, logs.get());
        });
        step(Status::sending, [&] {
            if (reachable)
                m_sync.check_cash_moves(*connection);
        });
        // The warehouse is read once per pass, and a value of 0 or less skips the remains step.
        // Remains and deletion run whether or not the internet check passed.
        if (const qint64 warehouse = m_remains_warehouse.load(); warehouse > 0)
            step(Status::remains, [&] { m_sync.remains_update(*connection, warehouse); });
        step(Status::deleting, [&] { m_sync.delete_orders(*connection, m_delete_orders.load()); });
        emit status(Status::finished);
    }
    // The connection is closed before the final log line and run_finished, so listeners hear of
    // the end only after it is released.
    connection.reset();
    m_log.log_line(QStringLiteral("Синхронизация закончилась..."));
    emit run_finished(ok);
}

} // namespace velmora
