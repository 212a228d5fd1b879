#pragma once

// The preview of a prepared report (the shift reports are shown here first): its pages as paper, a printer list
// and "Печать". Printing goes through the same printer system as every document.

#include "print/prepared_report.h"

#include <QDialog>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace velmora {
namespace print {
class PrinterSystem;
}

class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    // printer: the one chosen at first (kept in the list even when the system does not list it).
    ReportPreview(print::PreparedReport report, print::PrinterSystem &printers, const QString &printer,
                  QWidget *parent = nullptr);

    // A panel beside the pages (the total report's chart).
    void add_side_widget(QWidget *widget);

    int page_count() const;
    QComboBox *printer_box() const { return m_printer; }
    QPushButton *print_button() const { return m_print; }
    QLabel *status() const { return m_status; }

private:
    void print_now();

    print::PreparedReport m_report;
    print::PrinterSystem &m_printers;
    QComboBox *m_printer;
    QPushButton *m_print;
    QLabel *m_status;
    QHBoxLayout *m_body = nullptr;
};

} // namespace velmora
