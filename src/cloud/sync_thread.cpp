#include "cloud/sync_thread.h"

#include "base/diagnostic_log.h"
#include "cloud/tdm_http.h"
#include "cloud/tdm_sync.h"
#include "db/connection.h"
#include "db/tdm_base.h"

namespace velmora {

TSyncThread::TSyncThread(TDM_BASE &base, TDM_HTTP &http, TDM_SYNC &sync, DiagnosticLog &log, QObject *parent)
    : QThread(parent), m_base(base), m_http(http), m_sync(sync), m_log(log)
{
    setObjectName(QStringLiteral("TSyncThread"));
}

TSyncThread::~TSyncThread()
{
    wait();
}

void TSyncThread::run()
{
    // Its own connection and network manager: nothing of the user-interface thread is touched from here.
    std::unique_ptr<db::Connection> connection = m_base.ConnectSync();
    if (!connection) {
        emit run_finished(false);
        return;
    }
    TDM_HTTP::ThreadTransport transport(m_http);
    if (!m_http.auth(*connection)) {
        m_log.log_line(QStringLiteral("Синхронизация: авторизация в облаке не удалась"));
        emit run_finished(false);
        return;
    }
    m_http.send_statistics(*connection);
    m_sync.sync(*connection);
    if (const qint64 warehouse = m_remains_warehouse.load(); warehouse > 0)
        m_sync.remains_update(*connection, warehouse);
    emit run_finished(true);
}

} // namespace velmora
