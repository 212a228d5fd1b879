#pragma once

// A register kind this build does not have: the Shtrih-M serial library and the print driver library until their
// classes arrive. Every operation the kind has answers that it is not available, never "ok", so a
// payment is put back; an operation the kind itself lacks stays as it is without it.

#include "fiscal/register_kind.h"

namespace velmora {

class UnavailableRegister final : public RegisterKind
{
public:
    UnavailableRegister(TDM_BASE &base, int kind);

    // What the kind answers; empty for a kind this class does not stand for.
    static QString text(int kind);

    QString register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt) override;
    QString status() override;
    bool cash_operation(const QString &type_, qint64 value) override;
    QString x_report() override;
    QString z_report() override;
    QString test_driver() override;

private:
    QString m_text;
    bool m_has_cash_operations;
    bool m_has_reports;
    bool m_has_driver_test;
};

} // namespace velmora
