#pragma once

// Shtrih-M through its driver "AddIn.DrvFR" (which_fr_use 0), the configuration's fiscal_driver.

#include "fiscal/driver_register.h"

namespace velmora {

class DrvFR;

class ShtrihRegister final : public DriverRegister
{
public:
    ShtrihRegister(TDM_BASE &base, PointConfig &config, DriverFactory &drivers);

    QString register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt) override;
    QString status() override;
    bool cash_operation(const QString &type_, qint64 value) override;
    QString x_report() override;
    QString z_report() override;
    FiscalDocumentLookup *document_lookup() override;

private:
    QString driver_name() const override;
    bool show_properties(FiscalDriver &driver) override;
    void print_line(const QString &text) override;

    struct Status
    {
        QString text;
        bool shift_expired = false; // ECRMode 3: receipts are refused, the Z report still runs
    };
    Status read_status();
    DrvFR *driver() const;

    // The driver print_line prints on while an operation runs.
    DrvFR *m_line = nullptr;
};

} // namespace velmora
