#pragma once

// KeyPreview: a form sees its keys before the focused control does, as the hot keys of the binding table want.
// The handler gets each key pressed while the form's window is active and returns true when it used the key; an
// unused key goes on to the focused control as usual. Keys of a dialog opened over the form are not the form's.

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

namespace velmora::ui {

class KeyPreview : public QObject
{
public:
    using Handler = std::function<bool(QKeyEvent *)>;
    // Watches the application's keys for as long as the form lives.
    KeyPreview(QWidget *form, Handler handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_form;
    Handler m_handler;
};

} // namespace velmora::ui
