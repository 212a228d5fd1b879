#include "ui/key_preview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace velmora::ui {

KeyPreview::KeyPreview(QWidget *form, Handler handler) : QObject(form), m_form(form), m_handler(std::move(handler))
{
    qApp->installEventFilter(this);
}

bool KeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // A key travels from the focused control up to its window and passes here at each step: it is looked at once,
    // where it starts.
    QWidget *focus = QApplication::focusWidget();
    auto *widget = static_cast<QWidget *>(watched);
    const QWidget *first = focus && focus->window() == m_form ? focus : m_form;
    if (widget != first)
        return false;
    return m_handler(static_cast<QKeyEvent *>(event));
}

} // namespace velmora::ui
