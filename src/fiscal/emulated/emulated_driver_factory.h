#pragma once

// The driver factory of this build: the Shtrih-M and ATOL kinds get emulated drivers whose registers keep their
// state, tape and control files in one folder (the program folder's "fiscal" folder in the program). Drivers of
// one register share one model, so the configuration's driver and the settings screen's test driver see the same
// register. Both kinds of counter scales are emulated too, steered by the control file in the "scales" folder beside
// the registers' (platform/scales.h). The other register kinds cannot be created here, and the reason says so.

#include "fiscal/emulated/emulated_driver.h"
#include "platform/drivers.h"

#include <QMap>

namespace velmora {

class Clock;

namespace emulated {

class EmulatedDriverFactory final : public DriverFactory
{
public:
    EmulatedDriverFactory(QString folder, const Clock &clock);

    static QString folder_in(const QString &program_dir);

    std::unique_ptr<FiscalDriver> create_fiscal_driver(int kind, QString *error) override;
    std::unique_ptr<Scales> create_massa_k_scales(QString *error) override;
    std::unique_ptr<Scales> create_shtrih_scales(QString *error) override;

    // The register of a kind (nothing for kinds without an emulated register).
    std::shared_ptr<RegisterModel> model_of(int kind);
    // Installed on every driver created from now on.
    void set_properties_dialog(DriverCore::PropertiesDialog dialog) { m_dialog = std::move(dialog); }
    QString folder() const { return m_folder; }
    // Where the emulated scales keep their control file and log.
    QString scales_folder() const;

private:
    QString m_folder;
    const Clock &m_clock;
    QMap<QString, std::shared_ptr<RegisterModel>> m_models;
    DriverCore::PropertiesDialog m_dialog;
};

} // namespace emulated
} // namespace velmora
