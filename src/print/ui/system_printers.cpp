/*
 * QtPrinterSystem lists the system's printers through QPrinterInfo and prints a prepared report in
 * one of two ways. Blank or direct printer names go to the program's own outputs; any other name
 * goes through a QPrinter. An empty returned string means the report went out; otherwise the
 * string holds the message to show.
 */
#include "print/ui/system_printers.h"

#include "print/render.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace velmora::print {

using namespace Qt::StringLiterals;

namespace {

QString system_printer(const PreparedReport &report, const QString &name)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return u"Принтер \"%1\" не найден в системе!"_s.arg(name);
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(report.name);
    printer.setFullPage(true);
    // A report with no pages returns success without painting anything. Otherwise the paper size
    // comes from the first page, converted from dots to millimetres, with no margins.
    if (report.pages.empty())
        return {};
    const auto &first = report.pages.front();
    printer.setPageSize(QPageSize(QSizeF(first.size.width() / dots_per_mm, first.size.height() / dots_per_mm),
                                  QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!printer.isValid() || !painter.begin(&printer))
        return u"Принтер \"%1\" недоступен"_s.arg(name);
    // Pages are drawn in dots; scaling by the device resolution over dots_per_inch maps them to
    // printer pixels, so a printer at twice dots_per_inch gets scale 2.
    const double scale = printer.resolution() / dots_per_inch;
    for (size_t i = 0; i < report.pages.size(); ++i) {
        if (i > 0 && !printer.newPage())
            return u"Принтер \"%1\" прервал печать"_s.arg(name);
        painter.save();
        painter.scale(scale, scale);
        paint_page(report.pages[i], painter);
        painter.restore();
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return u"Принтер \"%1\" прервал печать"_s.arg(name);
    return {};
}

} // namespace

QStringList QtPrinterSystem::printers() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString QtPrinterSystem::default_printer() const
{
    return QPrinterInfo::defaultPrinterName();
}

QString QtPrinterSystem::print(const PreparedReport &report, const QString &printer_name)
{
    const QString name = printer_name.trimmed();
    // The name is trimmed first; an empty name or one that is_direct_printer accepts goes to
    // output_report with the spool folder.
    return is_direct_printer(name) || name.isEmpty() ? output_report(report, name, m_spool_folder)
                                                     : system_printer(report, name);
}

} // namespace velmora::print
