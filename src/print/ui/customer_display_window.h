#pragma once

// The emulated customer display on screen: a small always-on-top window with the display's two rows of 20
// characters, shown when the payment first writes to it. Every change also goes to the diagnostic log.

#include <QWidget>

class QLabel;

namespace velmora {
class DiagnosticLog;
namespace print {
class EmulatedCustomerDisplay;
}

class CustomerDisplayWindow : public QWidget
{
    Q_OBJECT
public:
    CustomerDisplayWindow(print::EmulatedCustomerDisplay &display, DiagnosticLog &log, QWidget *parent = nullptr);

    QString top_text() const;
    QString bottom_text() const;

private:
    void show_rows(const QString &top, const QString &bottom);

    DiagnosticLog &m_log;
    QLabel *m_top;
    QLabel *m_bottom;
};

} // namespace velmora
