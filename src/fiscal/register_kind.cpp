/*
 * Holds the defaults of the optional operations: no cash operation (false), no reports or driver
 * test (empty), no document lookup (null). It also provides the shared message and log helpers
 * that the kinds use.
 */
#include "fiscal/register_kind.h"

#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "db/tdm_base.h"

namespace velmora {

RegisterKind::RegisterKind(TDM_BASE &base) : m_base(base) {}

bool RegisterKind::cash_operation(const QString &, qint64)
{
    return false;
}

QString RegisterKind::x_report()
{
    return {};
}

QString RegisterKind::z_report()
{
    return {};
}

FiscalDocumentLookup *RegisterKind::document_lookup()
{
    return nullptr;
}

QString RegisterKind::test_driver()
{
    return {};
}

void RegisterKind::print_wrapped_line(const QString &) {}

// Shown with the error sound, yet answered fiscal_ok so that closing the shift goes on.
QString RegisterKind::without_z_report()
{
    show(QStringLiteral("У этого фискального регистратора нет Z-отчета. Смена закрывается без него."));
    return fiscal_ok;
}

// Every message from a kind is shown with the error sound.
void RegisterKind::show(const QString &text)
{
    m_base.prompts().show_message(text, {}, false, sound_error);
}

void RegisterKind::log(const QString &text)
{
    m_base.log().log_line(text);
}

} // namespace velmora
