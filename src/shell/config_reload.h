#pragma once

// ConfigReload: reads the point's configuration again after each synchronisation, so a change made in the back
// office (or in the settings) takes effect without a restart. The run may end under any screen; inside a payment the
// values the payment works with stay as they are, and the read follows when the payment ends.

#include <QObject>

namespace velmora {

class DiagnosticLog;
class DriverFactory;
class TDM_BASE;
struct PointConfig;

class ConfigReload : public QObject
{
    Q_OBJECT
public:
    ConfigReload(TDM_BASE &base, DriverFactory &drivers, PointConfig &config, QObject *parent = nullptr);

    // A synchronisation ended: read the configuration now, or when the payment running now ends.
    void sync_ended();
    // A read waits for the payment's end.
    bool pending() const { return m_pending; }

signals:
    // The configuration was read; changed: a value differs from before (and the configuration holds the new ones).
    void reloaded(bool changed);

private:
    void reload();

    TDM_BASE &m_base;
    DriverFactory &m_drivers;
    PointConfig &m_config;
    bool m_pending = false;
};

} // namespace velmora
