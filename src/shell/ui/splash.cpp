#include "shell/ui/splash.h"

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
    auto *title = new QLabel(QStringLiteral("Velmora FrontOffice"), this);
    title->setObjectName(QStringLiteral("lbl_title"));
    title->setAlignment(Qt::AlignCenter);
    QFont big = title->font();
    big.setPointSize(28);
    big.setBold(true);
    title->setFont(big);
    m_text = new QLabel(QStringLiteral("Привет =)"), this);
    m_text->setObjectName(QStringLiteral("lbl_text"));
    m_text->setAlignment(Qt::AlignCenter);
    QFont font = m_text->font();
    font.setPointSize(14);
    m_text->setFont(font);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(m_text);
    layout->addStretch();
    resize(520, 300);
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFM_LOGO::set_text(const QString &text)
{
    m_text->setText(text);
    m_text->repaint();
}

QString TFM_LOGO::text() const
{
    return m_text->text();
}

} // namespace velmora
