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

class Scales
{
public:
    virtual ~Scales() = default;
    virtual QString scales_name() const = 0;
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
};

} // namespace velmora
