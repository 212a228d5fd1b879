#pragma once

// Emulated counter scales for the demo, the tests and a technician without scales at hand. They keep nothing but a
// control file a person or a test writes, "scales_control.txt" in their folder, one "key=value" per line:
//   weight=1.234     the weight on the pan, in kilograms
//   stable=1         0: the reading is not stable yet
//   fail=...         connect (the port does not open), busy (the scales answer "no weight"), error (every call
//                    fails with the driver's error), silent (a reading never comes back)
// and write every call to "scales_log.txt" beside it. The Massa-K kind gives the weight in grams, the Shtrih kind
// in kilograms, as the makers' drivers do.

#include "platform/drivers.h"

#include <QString>
#include <atomic>

namespace velmora {

class EmulatedScales final : public Scales
{
public:
    enum class Kind { shtrih, massa_k };
    EmulatedScales(QString folder, Kind kind);

    QString scales_name() const override;
    void set_Connection(const QString &port) override;
    int OpenConnection() override;
    void CloseConnection() override;
    void set_DeviceEnabled(bool enabled) override;
    int ReadWeight() override;
    int Stable() const override { return m_stable ? 1 : 0; }
    double Weight() const override { return m_weight; }
    void cancel() override { m_cancelled = true; }

    QString control_file() const;
    QString log_file() const;

private:
    QString control(const QString &key) const;
    void log(const QString &line) const;
    // Throws the driver's error when the control file says every call fails.
    void check_error(const QString &call) const;

    QString m_folder;
    Kind m_kind;
    QString m_port;
    bool m_open = false;
    bool m_enabled = false;
    bool m_stable = false;
    double m_weight = 0;
    std::atomic<bool> m_cancelled{false};
};

} // namespace velmora
