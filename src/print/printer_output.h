#pragma once

// Where a prepared report goes, by the printer name:
//   "spool:<folder>"      one PDF and one text file per job in the folder (demo, tests, technicians);
//   "tcp://host:port"     a network thermal printer, ESC/POS raster over raw TCP;
//   "pdf:<file>", "png:<file>", "text:<file>"   one file;
//   anything else         the system printer of that name (CUPS through Qt's print support).

#include "print/prepared_report.h"

#include <QString>
#include <QStringList>

namespace velmora::print {

struct PreparedReport;

// The printers of the system and the way to them. The Qt implementation asks CUPS; tests give their own.
class PrinterSystem
{
public:
    virtual ~PrinterSystem() = default;
    virtual QStringList printers() const = 0;
    virtual QString default_printer() const = 0;
    // Empty on success, the reason otherwise.
    virtual QString print(const PreparedReport &report, const QString &printer_name) = 0;
};

class QtPrinterSystem final : public PrinterSystem
{
public:
    QStringList printers() const override;
    QString default_printer() const override;
    QString print(const PreparedReport &report, const QString &printer_name) override;
};

// A network job gives up after this long, so a printer that does not answer never holds the screen longer.
inline constexpr int network_printer_timeout_ms = 5000;

// Names our own outputs take; they need no installed printer.
bool is_direct_printer(const QString &name);

// Prints (or writes) the report. Empty on success, the reason otherwise.
QString output_report(const PreparedReport &report, const QString &printer_name,
                      int timeout_ms = network_printer_timeout_ms);

} // namespace velmora::print
