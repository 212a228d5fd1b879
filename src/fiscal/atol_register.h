#pragma once

// ATOL through its driver "AddIn.FprnM45" (which_fr_use 2), also the ELVIS-MICRO-F register on the same driver (3);
// the configuration's atol_driver.

#include "fiscal/driver_register.h"

#include <functional>
#include <mutex>

namespace velmora {

class FprnM45;

class AtolRegister final : public DriverRegister
{
public:
    // kind: fiscal_atol or fiscal_atol_alt.
    AtolRegister(TDM_BASE &base, PointConfig &config, DriverFactory &drivers, int kind);

    QString register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt) override;
    QString status() override;
    bool cash_operation(const QString &type_, qint64 value) override;
    QString x_report() override;
    QString z_report() override;
    FiscalDocumentLookup *document_lookup() override;

    // The same operations on a driver the caller names: the ATOL driver that prints documents as a plain printer
    // is checked with status_of too.
    QString status_of(FprnM45 *fr_ole);
    QString register_receipt_on(FprnM45 *fr_ole, qint64 order_id, const QString &type_, RegisteredReceipt &receipt);
    bool cash_operation_on(FprnM45 *fr_ole, const QString &type_, qint64 value);
    // The register as a plain printer: when its status is "checkFR_OK", DeviceEnabled, the lines body prints
    // (Caption, then PrintString; false for a line the register refused), FullCut. "ok", or the status or driver
    // error and nothing printed.
    using LinePrinter = std::function<bool(const QString &line)>;
    QString print_text(FprnM45 *fr_ole, const std::function<void(const LinePrinter &)> &body);

private:
    QString driver_name() const override;
    bool show_properties(FiscalDriver &driver) override;
    void print_line(const QString &text) override;

    // The steps of a receipt: a fiscal one for an order paid in cash or by card, a plain one for another type.
    QString fiscal_receipt(FprnM45 &fr, qint64 order_id, const QString &type_, const ReceiptHeader &header);
    QString plain_receipt(FprnM45 &fr, qint64 order_id, const ReceiptHeader &header);
    QString report(bool z);
    FprnM45 *driver() const;
    QString password_13() const;
    QString password_2() const;

    // The driver print_line prints on while an operation runs.
    FprnM45 *m_line = nullptr;
    // One operation at a time on the register: the print server's text documents run on their own thread, and a
    // status check among a receipt's steps would cancel the receipt.
    std::recursive_mutex m_operation;
};

} // namespace velmora
