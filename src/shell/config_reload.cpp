#include "shell/config_reload.h"

#include "base/diagnostic_log.h"
#include "db/point_config.h"
#include "db/tdm_base.h"

namespace velmora {

ConfigReload::ConfigReload(TDM_BASE &base, DriverFactory &drivers, PointConfig &config, QObject *parent)
    : QObject(parent), m_base(base), m_drivers(drivers), m_config(config)
{
    // Queued: the payment's last steps (its scope ending, the screen's panels) finish before the values change.
    connect(
        &m_base, &TDM_BASE::payment_ended, this,
        [this] {
            if (m_pending)
                reload();
        },
        Qt::QueuedConnection);
}

void ConfigReload::sync_ended()
{
    if (m_base.payment_running()) {
        m_pending = true;
        return;
    }
    reload();
}

void ConfigReload::reload()
{
    // A payment may have started between the payment's end and this queued call.
    if (m_base.payment_running()) {
        m_pending = true;
        return;
    }
    m_pending = false;
    if (!m_base.is_connected())
        return;
    const PointConfigReload result = reload_point_config(m_base, m_drivers, m_config);
    if (result.changed)
        m_base.log().log_line(QStringLiteral("Конфигурация точки изменилась после синхронизации и перечитана"));
    emit reloaded(result.changed);
}

} // namespace velmora
