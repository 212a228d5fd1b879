/*
 * Stands in for a register kind whose library the program cannot use. The constructor looks up the
 * kind's text and operation flags through missing(), and every override answers from those stored
 * values. Receipt registration and status return the text. A cash operation returns false and
 * shows the text only if the kind has cash operations. The reports and the driver test return the
 * text where the kind has them; otherwise they return an empty string, or without_z_report() for
 * the Z report.
 */
#include "fiscal/unavailable_register.h"

#include "platform/drivers.h"

namespace velmora {

namespace {

// The kind's text and the operations the kind has: the serial library prints reports and has a driver of its own
// to test.
struct Missing
{
    QString text;
    bool cash_operations = false;
    bool reports = false;
    bool driver_test = false;
};

// Only fiscal_print_driver gets a text, and all of its flags stay false. Any other kind gets an
// empty text and no operations.
Missing missing(int kind)
{
    switch (kind) {
    case fiscal_print_driver:
        return {.text = QStringLiteral("Драйвер печати недоступен в этой сборке программы")};
    default:
        return {};
    }
}

} // namespace

UnavailableRegister::UnavailableRegister(TDM_BASE &base, int kind) : RegisterKind(base)
{
    const Missing what = missing(kind);
    m_text = what.text;
    m_has_cash_operations = what.cash_operations;
    m_has_reports = what.reports;
    m_has_driver_test = what.driver_test;
}

QString UnavailableRegister::text(int kind)
{
    return missing(kind).text;
}

QString UnavailableRegister::register_receipt(qint64, const QString &, RegisteredReceipt &)
{
    return m_text;
}

QString UnavailableRegister::status()
{
    return m_text;
}

bool UnavailableRegister::cash_operation(const QString &, qint64)
{
    if (m_has_cash_operations)
        show(m_text);
    return false;
}

QString UnavailableRegister::x_report()
{
    return m_has_reports ? m_text : QString();
}

QString UnavailableRegister::z_report()
{
    return m_has_reports ? m_text : without_z_report();
}

QString UnavailableRegister::test_driver()
{
    if (!m_has_driver_test)
        return {};
    show(m_text);
    return m_text;
}

} // namespace velmora
