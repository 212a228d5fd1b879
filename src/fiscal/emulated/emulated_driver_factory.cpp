/*
 * Creates drivers for each register kind. Models are made on first request and cached under a name
 * per kind, so every driver of one kind acts on the same model. The Shtrih-M kind gets
 * EmulatedDrvFR and both ATOL kinds get EmulatedFprnM45, while the serial kind gets the real
 * serial library. Any other kind fails with a reason. Scales are built over a "scales" folder
 * beside the register folder.
 */
#include "fiscal/emulated/emulated_driver_factory.h"

#include "fiscal/emulated/emulated_drvfr.h"
#include "fiscal/emulated/emulated_fprnm45.h"
#include "platform/scales.h"
#include "platform/serial_port_library.h"

#include <QDir>

namespace velmora::emulated {

EmulatedDriverFactory::EmulatedDriverFactory(QString folder, const Clock &clock)
    : m_folder(std::move(folder)), m_clock(clock)
{
}

QString EmulatedDriverFactory::folder_in(const QString &program_dir)
{
    return QDir(program_dir).filePath(QStringLiteral("fiscal"));
}

std::shared_ptr<RegisterModel> EmulatedDriverFactory::model_of(int kind)
{
    QString name;
    QString title;
    switch (kind) {
    case fiscal_shtrih:
        name = QStringLiteral("shtrih");
        title = QStringLiteral("ШТРИХ-М ЭМУЛЯТОР");
        break;
    case fiscal_atol:
        name = QStringLiteral("atol");
        title = QStringLiteral("АТОЛ ЭМУЛЯТОР");
        break;
    case fiscal_atol_alt:
        name = QStringLiteral("elvis");
        title = QStringLiteral("ЭЛВИС-МИКРО-Ф ЭМУЛЯТОР");
        break;
    default:
        return nullptr;
    }
    // operator[] inserts an empty pointer for a new name, so the model is made once per name and
    // shared after that.
    auto &model = m_models[name];
    if (!model)
        model = std::make_shared<RegisterModel>(m_folder, name, title, m_clock);
    return model;
}

std::unique_ptr<FiscalDriver> EmulatedDriverFactory::create_fiscal_driver(int kind, QString *error)
{
    // The serial register is reached over a real serial line: the emulated one answers on a pseudo-terminal
    // (velmora_serial_register), so the library is the real one.
    if (kind == fiscal_serial_library)
        return std::make_unique<SerialPortLibrary>(QDir::cleanPath(m_folder + QStringLiteral("/..")));
    const auto model = model_of(kind);
    if (!model) {
        *error = QStringLiteral(" (драйвер этого типа ФР недоступен в этой сборке)");
        return nullptr;
    }
    if (kind == fiscal_shtrih) {
        auto driver = std::make_unique<EmulatedDrvFR>(model);
        // The dialog is copied when the driver is made.
        driver->set_properties_dialog(m_dialog);
        return driver;
    }
    // Both ATOL kinds land here and differ only in their model ("atol" or "elvis").
    auto driver = std::make_unique<EmulatedFprnM45>(model);
    driver->set_properties_dialog(m_dialog);
    return driver;
}

QString EmulatedDriverFactory::scales_folder() const
{
    return QDir::cleanPath(m_folder + QStringLiteral("/../scales"));
}

// The error argument is never set: emulated scales are always created.
std::unique_ptr<Scales> EmulatedDriverFactory::create_massa_k_scales(QString *)
{
    return std::make_unique<EmulatedScales>(scales_folder(), EmulatedScales::Kind::massa_k);
}

std::unique_ptr<Scales> EmulatedDriverFactory::create_shtrih_scales(QString *)
{
    return std::make_unique<EmulatedScales>(scales_folder(), EmulatedScales::Kind::shtrih);
}

} // namespace velmora::emulated
