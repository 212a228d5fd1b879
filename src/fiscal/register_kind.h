#pragma once

// One kind of fiscal register: the operations FiscalRegisters asks of the register the point uses. Each kind is
// one class (Shtrih-M, ATOL, and one for the kinds this build lacks); make_register_kind (register_dispatch.h) picks
// it from which_fr_use. An operation answers "ok" (a status "checkFR_OK") only for what the register did; anything
// else is a text for the operator. Operations a kind does not have keep the defaults here.

#include <QString>

namespace velmora {

class FiscalDocumentLookup;
class TDM_BASE;

// Texts compared by the callers.
inline const QString fiscal_ok = QStringLiteral("ok");
inline const QString fiscal_status_ok = QStringLiteral("checkFR_OK");
inline const QString fiscal_shift_expired = QStringLiteral(
    "Смена на ФР кончилась! 24 часа с момента первой продажи истекли! Необходимо снять отчет с гашением или закрыть "
    "смену!");

// What a registration read of the order, for the record of a commit that fails after the register's "ok".
struct RegisteredReceipt
{
    QString id_out;
    double total_sum = 0;
};

class RegisterKind
{
public:
    explicit RegisterKind(TDM_BASE &base);
    virtual ~RegisterKind() = default;
    RegisterKind(const RegisterKind &) = delete;
    RegisterKind &operator=(const RegisterKind &) = delete;

    // Registers the receipt of a paid order ("sale" or "return"); the order's number and total go into receipt as
    // soon as they are read.
    virtual QString register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt) = 0;
    // "checkFR_OK" when the register is ready; a receipt a stop left open is cancelled on the way.
    virtual QString status() = 0;
    // Cash deposit ("in") or withdrawal ("out") of a whole amount; true when done. Without cash operations: false.
    virtual bool cash_operation(const QString &type_, qint64 value);
    // "ok", an error text, or empty for a kind without the report.
    virtual QString x_report();
    virtual QString z_report();
    // The register's fiscal memory, read back after a stop; null when the kind or its driver cannot read it.
    virtual FiscalDocumentLookup *document_lookup();
    // The settings screen's driver test: "ok" or the error shown; empty for a kind without a driver to test.
    virtual QString test_driver();
    // Prints text as lines of at most 32 characters on the register while one of its operations runs.
    virtual void print_wrapped_line(const QString &text);

protected:
    // The Z report of a kind that registers receipts but has none: closing the shift must not be blocked, so it is
    // "ok", and the operator is told why no report came.
    QString without_z_report();
    void show(const QString &text);
    void log(const QString &text);

    TDM_BASE &m_base;
};

} // namespace velmora
