#pragma once

// The system's printers (CUPS through Qt's print support), for the program; the logic sees them as a PrinterSystem.
// Our own outputs (spool folders, network thermal printers, files) go the way they always go.

#include "print/printer_output.h"

namespace velmora::print {

class QtPrinterSystem final : public PrinterSystem
{
public:
    // spool_folder: where our own file outputs may write (spool_folder_in of the program folder).
    explicit QtPrinterSystem(QString spool_folder) : m_spool_folder(std::move(spool_folder)) {}
    QStringList printers() const override;
    QString default_printer() const override;
    QString print(const PreparedReport &report, const QString &printer_name) override;

private:
    QString m_spool_folder;
};

} // namespace velmora::print
