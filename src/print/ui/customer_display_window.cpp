/*
 * Shows the emulated customer display as a small tool window that stays on top, with two
 * fixed-pitch label rows fed by the display's rows_changed signal. show_rows sets both rows, logs
 * any non-empty change and shows the window on the first text; top_text and bottom_text read the
 * labels back.
 */
#include "print/ui/customer_display_window.h"

#include "base/diagnostic_log.h"
#include "print/devices.h"

#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

CustomerDisplayWindow::CustomerDisplayWindow(print::EmulatedCustomerDisplay &display, DiagnosticLog &log,
                                             QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_log(log), m_top(new QLabel(this)),
      m_bottom(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Дисплей покупателя"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(18);
    for (QLabel *row : {m_top, m_bottom}) {
        row->setFont(font);
        // Each row is at least as wide as twenty '0' glyphs of the chosen font plus 8 pixels, so a
        // full 20-character row fits without the window resizing.
        row->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QString(20, u'0')) + 8);
        row->setStyleSheet(QStringLiteral("background:#102010; color:#7CFC00; padding:2px;"));
    }
    m_top->setAccessibleName(QStringLiteral("Верхняя строка"));
    m_bottom->setAccessibleName(QStringLiteral("Нижняя строка"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_top);
    layout->addWidget(m_bottom);
    // Queued: the display may be driven from the print or payment code on another thread.
    connect(&display, &print::EmulatedCustomerDisplay::rows_changed, this, &CustomerDisplayWindow::show_rows,
            Qt::QueuedConnection);
}

QString CustomerDisplayWindow::top_text() const
{
    return m_top->text();
}
QString CustomerDisplayWindow::bottom_text() const
{
    return m_bottom->text();
}

void CustomerDisplayWindow::show_rows(const QString &top, const QString &bottom)
{
    m_top->setText(top);
    m_bottom->setText(bottom);
    // When both rows are empty the labels are still cleared, but nothing is logged and the window
    // is not shown, so a blanking write never pops it up.
    if (!top.isEmpty() || !bottom.isEmpty()) {
        m_log.log_line(QStringLiteral("Дисплей покупателя: ") + top + QStringLiteral(" | ") + bottom);
        if (!isVisible())
            show();
    }
}

} // namespace velmora
