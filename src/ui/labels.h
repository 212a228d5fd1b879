#pragma once

// Labels the screens share: centred captions in the sizes a touch screen reads from a step away.

#include <QString>

class QLabel;
class QWidget;

namespace velmora::ui {

QLabel *make_caption(const QString &text, const QString &object_name, int point_size, bool bold, QWidget *parent);

} // namespace velmora::ui
