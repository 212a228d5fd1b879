/*
 * Bookkeeping shared by the emulated drivers. Each command calls before, which either throws the
 * exception the control file orders or returns a code it injects; finish then stalls if told to,
 * stores the code and its description, and adds the call to the record. Fiscal memory is read
 * straight from the model.
 */
#include "fiscal/emulated/emulated_driver.h"

#include "base/number_text.h"
#include "platform/fiscal_drivers.h"

#include <QThread>
#include <algorithm>

namespace velmora::emulated {

// Int and LongLong are both recorded as int64; any other type falls back to the variant's own
// text.
QString DriverCore::variant_text(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QStringLiteral("int64 ") + QString::number(value.toLongLong());
    case QMetaType::Double:
        return QStringLiteral("double ") + number_text(value.toDouble());
    case QMetaType::QString:
        return QStringLiteral("text \"") + value.toString() + u'"';
    default:
        return value.toString();
    }
}

// The general exception setting overrides the per-method one. The raise is recorded before it is
// thrown. No injected code means nullopt.
std::optional<int> DriverCore::before(const QString &method)
{
    QString exception = m_model->control_value(control::exception);
    if (exception.isEmpty())
        exception = m_model->control_value(control::raise_prefix + method);
    if (!exception.isEmpty()) {
        m_calls << method + QStringLiteral("() raised ") + exception;
        throw DriverError(exception);
    }
    return m_model->injected_code(method);
}

int DriverCore::finish(const QString &method, int code, const QString &description)
{
    // A register that takes its time to answer after the work is done (a slow port, a cutter): long enough for a
    // person to stop the program in between.
    if (const int ms = m_model->control_value(control::stall_prefix + method).toInt(); ms > 0)
        QThread::msleep(static_cast<unsigned long>(std::min(ms, 60000)));
    // Code and description stay until the next finish; ResultCode and ResultCodeDescription read
    // them.
    m_result = code;
    m_description = description;
    m_calls << method + QStringLiteral("() = ") + QString::number(code);
    return code;
}

void DriverCore::show_dialog()
{
    if (m_dialog)
        m_dialog(*m_model);
}

// -1 while the register has no link.
qint64 DriverCore::last_document_number()
{
    if (m_model->link() != RegisterError::none)
        return -1;
    return m_model->document_number();
}

std::optional<FiscalDocumentLookup::Document> DriverCore::find_document(qint64 number)
{
    if (m_model->link() != RegisterError::none)
        return std::nullopt;
    const std::optional<FiscalDocumentRecord> d = m_model->find_document(static_cast<int>(number));
    if (!d)
        return std::nullopt;
    return Document{d->number, d->type, d->operation, d->total};
}

} // namespace velmora::emulated
