#pragma once

// The system's printers (CUPS through Qt's print support), for the program; the logic sees them as a PrinterSystem.
// Our own outputs (spool folders, network thermal printers, files) go the way they always go.

#include "print/printer_output.h"

namespace velmora::print {

class QtPrinterSystem final : public PrinterSystem
{
public:
    QStringList printers() const override;
    QString default_printer() const override;
    QString print(const PreparedReport &report, const QString &printer_name) override;
};

} // namespace velmora::print
