/*
 * Builds two top-level notice windows that free themselves when closed: a titled, always-on-top
 * wait box with large bold centred text, and a frameless tooltip-style toast that appears without
 * taking focus and closes itself after Toast::shown_ms. Neither blocks input; the caller only
 * constructs and shows them.
 */
#include "shell/ui/notices.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

WaitNotice::WaitNotice(const QString &text, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TFM_WAIT"));
    // Once closed, the box deletes itself, so any pointer the caller keeps is dangling after
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ВНИМАНИЕ!"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("lbl_text"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(16);
    font.setBold(true);
    label->setFont(font);
    layout->addWidget(label);
    resize(480, 180);
}

Toast::Toast(const QString &text, int font_size, unsigned int colour, QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(1.0);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("lbl_text"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font(QStringLiteral("Times New Roman"));
    // A size of zero or below falls back to 14 points.
    font.setPointSize(font_size > 0 ? font_size : 14);
    label->setFont(font);
    // Only the low 24 bits of colour are used, padded to six hex digits: 0x1FF0000 gives
    // "#ff0000".
    label->setStyleSheet(QStringLiteral("color: #%1;").arg(colour & 0xFFFFFFu, 6, 16, QLatin1Char('0')));
    layout->addWidget(label);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#toast { background: #fffbe6; border: 1px solid #999; }"));
    adjustSize();
    // The timer is tied to the toast, so it goes with it if the toast is closed earlier; on expiry
    // close() also deletes it through WA_DeleteOnClose.
    QTimer::singleShot(shown_ms, this, &QWidget::close);
}

} // namespace velmora
