/*
 * Applies the settings store's window mode to forms and shows a dialog until it produces a result.
 * show_and_wait either uses exec() or runs a local event loop. That loop ends when the dialog
 * emits finished, or when HideWatcher sees a Hide event. HideWatcher holds only a reference to the
 * caller's loop. The filter and the connection are set up before the form is shown and removed
 * afterwards if the form still exists.
 */
#include "ui/window_mode.h"

#include "platform/settings_store.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>

namespace velmora {

namespace {

// Ends the wait when the form is hidden without a result.
class HideWatcher : public QObject
{
public:
    HideWatcher(QEventLoop &loop) : m_loop(loop) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Any Hide event of the watched form ends the wait. The event is passed on, so the form
        // still handles it.
        if (event->type() == QEvent::Hide)
            m_loop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop &m_loop;
};

} // namespace

void apply_window_mode(QWidget *form, const SettingsStore &settings)
{
    // Only the exact value "1" means windowed; an empty or any other value gives the borderless
    // mode.
    const bool windowed = settings.get_setting(QStringLiteral("windowed")) == u"1";
    // All four hints are cleared first, so switching modes never leaves the other mode's hints
    // set.
    Qt::WindowFlags flags = form->windowFlags() & ~(Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint |
                                                    Qt::WindowSystemMenuHint | Qt::WindowTitleHint);
    if (windowed)
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint;
    else
        flags |= Qt::FramelessWindowHint;
    // Changing the window flags hides a visible widget, so its visibility is remembered and
    // restored at the end.
    const bool was_visible = form->isVisible();
    form->setWindowFlags(flags);
    // A terminal often runs without a window manager to honour "maximised": take the screen's area as well.
    if (QScreen *screen = form->screen())
        form->setGeometry(screen->availableGeometry());
    // Maximised is added to the existing state rather than replacing it.
    form->setWindowState(form->windowState() | Qt::WindowMaximized);
    if (was_visible)
        form->show();
}

int show_and_wait(QDialog *form, bool apply_mode, bool show_modal, const SettingsStore &settings)
{
    // Clears any result left from an earlier showing.
    form->setResult(0);
    // The modal path returns exec()'s result and ignores apply_mode.
    if (show_modal)
        return form->exec();

    if (apply_mode)
        apply_window_mode(form, settings);
    QEventLoop loop;
    HideWatcher watcher(loop);
    // guard becomes null if the form is destroyed while the loop runs, so the cleanup below
    // touches only a live form.
    QPointer<QDialog> guard(form);
    bool finished = false;
    // Stays modal_result_close unless finished arrives.
    int result = modal_result_close;
    // The lambda captures locals by reference; that holds because the loop ends within this
    // function.
    const auto connection = QObject::connect(form, &QDialog::finished, &loop, [&](int r) {
        finished = true;
        result = r;
        loop.quit();
    });
    form->installEventFilter(&watcher);
    form->show();
    form->raise();
    form->activateWindow();
    form->repaint();
    // A form that is not visible after show() skips the wait altogether.
    if (form->isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (guard) {
        form->removeEventFilter(&watcher);
        QObject::disconnect(connection);
    }
    // Example: accept() emits finished(1), and 1 is returned; a plain hide() ends the loop without
    // finished, and -1 is returned.
    return finished ? result : modal_result_close;
}

} // namespace velmora
