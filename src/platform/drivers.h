#pragma once

// The devices the point configuration creates at load: fiscal register drivers and scales. Each kind gets its
// implementation (emulated, or a bridge to the vendor's library); the loader only asks the factory for one and keeps
// it. The register drivers' own interfaces are in fiscal_drivers.h.

#include <QString>
#include <memory>

namespace velmora {

class FiscalDriver
{
public:
    virtual ~FiscalDriver() = default;
    // The driver's name as the vendor's software knows it ("AddIn.DrvFR", "AddIn.FprnM45", ...).
    virtual QString driver_name() const = 0;
    // Asked once right after creation by the serial library kind; others need not answer.
    virtual int port_status() { return 0; }
};

// Counter scales, in the calls both makers' drivers offer: the Shtrih driver ("AddIn.Scale45": DeviceEnabled,
// ReadWeight, Weight in kilograms) and the Massa-K one (its IScale: Connection, OpenConnection, ReadWeight, Stable,
// Weight in grams, CloseConnection). A call the driver cannot make throws DriverError (fiscal_drivers.h) with the
// driver's text. Calls come from one thread at a time, which may not be the one that created the object.
class Scales
{
public:
    virtual ~Scales() = default;
    virtual QString scales_name() const = 0;
    // The port the scales hang on ("COM3", a device path); Massa-K only.
    virtual void set_Connection(const QString &port) = 0;
    // 0 when connected.
    virtual int OpenConnection() = 0;
    virtual void CloseConnection() = 0;
    // Shtrih only: the driver talks to the scales while enabled.
    virtual void set_DeviceEnabled(bool enabled) = 0;
    // 0 when a weight was read; Stable() and Weight() then tell it.
    virtual int ReadWeight() = 0;
    virtual int Stable() const = 0;
    virtual double Weight() const = 0;
    // Asked from another thread when a reading waited too long: a call still waiting gives up (and throws).
    virtual void cancel() {}
};

// Fiscal register kinds, as the setting which_fr_use holds them (fiscal_atol_alt is the ELVIS-MICRO-F register on
// the ATOL driver).
enum FiscalKind : int {
    fiscal_none = -1,
    fiscal_shtrih = 0,
    fiscal_serial_library = 1,
    fiscal_atol = 2,
    fiscal_atol_alt = 3,
    fiscal_ikkm = 4,
    fiscal_web_kassa = 99,
    fiscal_print_driver = 100,
};

class DriverFactory
{
public:
    virtual ~DriverFactory() = default;
    // Null with the reason in error when the driver cannot be created on this machine.
    virtual std::unique_ptr<FiscalDriver> create_fiscal_driver(int kind, QString *error) = 0;
    virtual std::unique_ptr<Scales> create_massa_k_scales(QString *error) = 0;
    virtual std::unique_ptr<Scales> create_shtrih_scales(QString *error) = 0;
};

// A factory that makes nothing and says why: what a build or a test without device drivers has.
class UnavailableDriverFactory final : public DriverFactory
{
public:
    std::unique_ptr<FiscalDriver> create_fiscal_driver(int, QString *error) override
    {
        *error = QStringLiteral(" (драйвер недоступен в этой сборке)");
        return nullptr;
    }
    std::unique_ptr<Scales> create_massa_k_scales(QString *error) override
    {
        *error = QStringLiteral(" (весы недоступны в этой сборке)");
        return nullptr;
    }
    std::unique_ptr<Scales> create_shtrih_scales(QString *error) override { return create_massa_k_scales(error); }
};

} // namespace velmora
