/*
 * Builds the borderless, always-on-top start-up splash with a fixed title and one replaceable
 * status line, centred on the primary screen; set_text and text touch only that line, which m_text
 * holds.
 */
#include "shell/ui/splash.h"

#include "ui/labels.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace velmora {

TFM_LOGO::TFM_LOGO(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TFM_LOGO"));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0x1f, 0x3b, 0x4d));
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    auto *title = ui::make_caption(QStringLiteral("Velmora FrontOffice"), QStringLiteral("lbl_title"), 28, true, this);
    m_text = ui::make_caption(QStringLiteral("Привет =)"), QStringLiteral("lbl_text"), 14, false, this);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(m_text);
    layout->addStretch();
    resize(520, 300);
    // Without a primary screen the splash stays wherever the window system places it.
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFM_LOGO::set_text(const QString &text)
{
    m_text->setText(text);
    // repaint() paints at once, so the new line shows even while start-up work keeps the event
    // loop from running.
    m_text->repaint();
}

QString TFM_LOGO::text() const
{
    return m_text->text();
}

} // namespace velmora
