#pragma once

// No register selected (which_fr_use -1) while the point registers its payments: nothing is registered, and a
// receipt or a cash operation tells the operator so.

#include "fiscal/register_kind.h"

namespace velmora {

class NoRegister final : public RegisterKind
{
public:
    explicit NoRegister(TDM_BASE &base);

    QString register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt) override;
    QString status() override;
    bool cash_operation(const QString &type_, qint64 value) override;
};

} // namespace velmora
