/*
 * Stands in when no register is chosen: receipts and cash operations are refused with a message
 * shown to the operator, and status returns that same text.
 */
#include "fiscal/no_register.h"

namespace velmora {

namespace {

const QString no_register = QStringLiteral("Не выбран Фискальный принтер для работы!");

} // namespace

NoRegister::NoRegister(TDM_BASE &base) : RegisterKind(base) {}

QString NoRegister::register_receipt(qint64, const QString &, RegisteredReceipt &)
{
    show(no_register);
    return QStringLiteral("err");
}

QString NoRegister::status()
{
    return no_register;
}

bool NoRegister::cash_operation(const QString &, qint64)
{
    show(no_register);
    return false;
}

} // namespace velmora
