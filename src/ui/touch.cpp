/*
 * Shared touch-screen sizing: one helper that resizes and bolds a font, and one factory for tall
 * buttons built with it.
 */
#include "ui/touch.h"

#include <QPushButton>

namespace velmora::ui {

QFont sized(QFont font, int points, bool bold)
{
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

QPushButton *big_button(const QString &text, QWidget *parent, int points, int height)
{
    auto *button = new QPushButton(text, parent);
    button->setMinimumHeight(height);
    // Bold 12 points first; a positive points argument then replaces that size.
    button->setFont(sized(button->font(), 12, true));
    if (points > 0) {
        button->setFont(sized(button->font(), points, true));
        button->setFocusPolicy(Qt::NoFocus);
    }
    return button;
}

} // namespace velmora::ui
