/*
 * Builds a centred, word-wrapped label with the given object name, point size and weight, owned by
 * parent; the caller places it in a layout.
 */
#include "ui/labels.h"

#include <QLabel>

namespace velmora::ui {

QLabel *make_caption(const QString &text, const QString &object_name, int point_size, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(object_name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(point_size);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace velmora::ui
