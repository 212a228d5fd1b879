/*
 * Records what the code under test asks a driver factory for, and can be told to refuse fiscal
 * drivers, while scales are handed out on every request. Each fiscal driver it makes holds a
 * reference back to the factory and counts its port-status calls there, so the factory must
 * outlive its drivers. The request list and the counters are public fields that a test reads after
 * the call it checks, and `fail` is set beforehand.
 */
#pragma once

// A driver factory that records what was asked for and can be told to fail.

#include "platform/drivers.h"

#include <QList>

namespace velmora::testing {

class FakeDriverFactory final : public DriverFactory
{
public:
    struct Driver final : FiscalDriver
    {
        Driver(int kind, FakeDriverFactory &owner) : kind(kind), owner(owner) {}
        QString driver_name() const override
        {
            // Any kind other than the two named ones reports the third name, so an unknown kind is
            // not told apart from it.
            return kind == fiscal_shtrih           ? QStringLiteral("AddIn.DrvFR")
                   : kind == fiscal_serial_library ? QStringLiteral("serial")
                                                   : QStringLiteral("AddIn.FprnM45");
        }
        int port_status() override
        {
            // The count is kept on the owner, so it adds up across drivers and survives their
            // destruction.
            ++owner.port_status_asked;
            return 0;
        }
        int kind;
        FakeDriverFactory &owner;
    };
    struct FakeScales final : Scales
    {
        QString scales_name() const override { return QStringLiteral("Massa-K"); }
        void set_Connection(const QString &) override {}
        int OpenConnection() override { return 0; }
        void CloseConnection() override {}
        void set_DeviceEnabled(bool) override {}
        int ReadWeight() override { return 0; }
        int Stable() const override { return 1; }
        double Weight() const override { return 0; }
    };

    std::unique_ptr<FiscalDriver> create_fiscal_driver(int kind, QString *error) override
    {
        // The kind is recorded before the fail check, so a refused request still shows in
        // `created`.
        created.append(kind);
        // `error` is written only on refusal and must then be non-null.
        if (fail) {
            *error = QStringLiteral(" нет драйвера");
            return nullptr;
        }
        return std::make_unique<Driver>(kind, *this);
    }
    std::unique_ptr<Scales> create_massa_k_scales(QString *) override
    {
        // Only Massa-K requests are counted; `create_shtrih_scales` hands out the same fake
        // without counting.
        ++scales_created;
        return std::make_unique<FakeScales>();
    }
    std::unique_ptr<Scales> create_shtrih_scales(QString *) override { return std::make_unique<FakeScales>(); }

    QList<int> created;
    int scales_created = 0;
    int port_status_asked = 0;
    bool fail = false;
};

} // namespace velmora::testing
