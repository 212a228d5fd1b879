#pragma once

// Sizes the touch screens share: a font at a given size, and a button a finger finds.

#include <QFont>
#include <QString>

class QPushButton;
class QWidget;

namespace velmora::ui {

// The font at points, bold when asked.
QFont sized(QFont font, int points, bool bold = false);

// A button at least height pixels high, its caption bold at the touch screens' 12 points. With points > 0 the
// caption takes that size and the button never takes the focus (a pad's buttons leave the focus in the field they
// type into).
QPushButton *big_button(const QString &text, QWidget *parent, int points = 0, int height = 56);

} // namespace velmora::ui
