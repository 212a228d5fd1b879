#pragma once

// Where a prepared report goes, by the printer name:
//   "spool:<folder>"      one PDF and one text file per job in the folder (demo, tests, technicians);
//   "tcp://host:port"     a network thermal printer, ESC/POS raster over raw TCP;
//   "pdf:<file>", "png:<file>", "text:<file>"   one file;
//   anything else         the system printer of that name, through the PrinterSystem the program is given (CUPS
//                         through Qt's print support: QtPrinterSystem of the printing screens' library).
// Files and folders of our own outputs lie under the spool folder (the program folder's "spool"): a relative name
// is taken inside it, an absolute one only when it already points inside, and a name with ".." never. These
// outputs are named in the local settings only; a printer name from the back office is a system printer's name.

#include "print/prepared_report.h"

#include <QString>
#include <QStringList>

namespace velmora::print {

struct PreparedReport;

// The printers of the system and the way to them. QtPrinterSystem (print/ui) asks CUPS; tests give their own.
class PrinterSystem
{
public:
    virtual ~PrinterSystem() = default;
    virtual QStringList printers() const = 0;
    virtual QString default_printer() const = 0;
    // Empty on success, the reason otherwise.
    virtual QString print(const PreparedReport &report, const QString &printer_name) = 0;
};

// Our own outputs only, without the system's printers: what the logic has when the program gives it nothing else.
class DirectPrinters final : public PrinterSystem
{
public:
    explicit DirectPrinters(QString spool_folder) : m_spool_folder(std::move(spool_folder)) {}
    QStringList printers() const override { return {}; }
    QString default_printer() const override { return {}; }
    QString print(const PreparedReport &report, const QString &printer_name) override;

private:
    QString m_spool_folder;
};

// A network job gives up after this long, so a printer that does not answer never holds the screen longer.
inline constexpr int network_printer_timeout_ms = 5000;

// Names our own outputs take; they need no installed printer.
bool is_direct_printer(const QString &name);

// The spool folder of a program folder: where our own file outputs write.
QString spool_folder_in(const QString &program_dir);

// The absolute, cleaned path a file output names inside the spool folder; empty when the name is empty, holds a
// ".." or leaves the folder (also through a link inside it).
QString path_in_spool(const QString &spool_folder, const QString &name);

// Writes the report to one of our own outputs. Empty on success, the reason otherwise (a name that is not one of
// ours is a printer this function does not know: "не найден в системе"; a file outside the spool folder is refused).
QString output_report(const PreparedReport &report, const QString &printer_name, const QString &spool_folder,
                      int timeout_ms = network_printer_timeout_ms);

} // namespace velmora::print
