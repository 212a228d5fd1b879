/*
 * Plays a queue of screen steps against Qt's modal windows from a 20 ms timer. On each tick, poll
 * looks for the front step's window; once that window is visible, it pops the step and runs its
 * action from a zero-delay single shot. The timer keeps firing inside the nested event loops that
 * the action opens, so later steps play from there. A wait longer than the step timeout hands over
 * to give_up, which records the failure and closes every window above the main one. The free
 * helpers find windows and buttons, send keys, and spin the event loop until a condition holds.
 */
#include "e2e/screen_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace velmora::testing {

namespace {

// Drops everything up to the last "::" of the meta class name, so "a::b::Form" compares as "Form".
// A name without "::" is returned whole.
QString class_name(const QWidget *w)
{
    const QString name = QString::fromLatin1(w->metaObject()->className());
    const qsizetype colons = name.lastIndexOf(QStringLiteral("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

} // namespace

ScreenScript::ScreenScript(QWidget *main_window, int step_timeout_ms)
    : m_main(main_window), m_timeout_ms(step_timeout_ms)
{
    // Nested modal event loops deliver timer events too, so this polling goes on while an action's
    // window is open.
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &ScreenScript::poll);
}

ScreenScript &ScreenScript::on(const QString &window_class, std::function<void(QWidget *)> act)
{
    m_steps.push_back({window_class, std::move(act)});
    // Only a stopped timer restarts the wait clock. Steps queued while the script already runs
    // leave the current wait's start time as it is.
    if (!m_timer.isActive()) {
        m_step_started = QDateTime::currentMSecsSinceEpoch();
        m_timer.start();
    }
    return *this;
}

QString ScreenScript::waiting_for() const
{
    // A recorded failure comes first: give_up empties the queue, so the front class alone could no
    // longer tell what went missing.
    if (!m_failure.isEmpty())
        return m_failure;
    return m_steps.empty() ? QString() : m_steps.front().window_class;
}

void ScreenScript::poll()
{
    if (m_steps.empty()) {
        // Every step ran, yet the test's call has not returned: a screen stayed open that the script expected to
        // close. Fail instead of waiting for ever.
        if (!m_starting && QDateTime::currentMSecsSinceEpoch() - m_step_started > m_timeout_ms) {
            m_failure = QStringLiteral("the screens to close after the last step");
            give_up();
        }
        return;
    }
    // A step's action often opens the next window, whose event loop runs inside the action: the next step runs
    // from there. Only a step whose action has not started yet holds the next one back.
    if (m_starting)
        return;
    // visible_window answers only for the active modal window when there is one, so a step cannot
    // act on a window lying under a modal dialog.
    QWidget *window = visible_window(m_steps.front().window_class);
    if (!window) {
        if (QDateTime::currentMSecsSinceEpoch() - m_step_started > m_timeout_ms)
            give_up();
        return;
    }
    // The step is popped before its action starts, so a poll running inside the action's nested
    // loop already sees the next step at the front.
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    m_starting = true;
    // m_starting stays true until this single shot runs, which keeps poll from timing out or
    // matching again before the action has begun.
    QTimer::singleShot(0, this, [this, step = std::move(step), window] {
        m_starting = false;
        // The wait clock is reset before and after the action. The next step's timeout then counts
        // from when the previous window opened or closed, not from when the step was queued.
        m_step_started = QDateTime::currentMSecsSinceEpoch();
        step.act(window);
        m_step_started = QDateTime::currentMSecsSinceEpoch();
    });
}

void ScreenScript::give_up()
{
    // m_failed keeps done() false even though the queue is emptied below.
    m_failed = true;
    if (!m_steps.empty()) {
        m_failure = m_steps.front().window_class;
        ADD_FAILURE() << "the screen " << m_failure.toStdString() << " did not appear";
    } else {
        // With no step left to blame, the failure names every visible top-level window other than
        // the main one.
        QStringList open;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != m_main && w->isVisible())
                open << class_name(w);
        ADD_FAILURE() << "screens left open after the last step: " << open.join(u", ").toStdString();
    }
    m_steps.clear();
    m_timer.stop();
    // Close everything above the main screen so the test's own call returns.
    for (int round = 0; round < 10; ++round) {
        // Closing one window can let a nested loop return and show another. Up to ten rounds
        // repeat, with events processed between them, until a pass finds nothing visible.
        bool closed = false;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w == m_main || !w->isVisible())
                continue;
            // reject() ends a dialog's exec() with a rejected result. Windows that are not dialogs
            // are only hidden.
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
            else
                w->hide();
            closed = true;
        }
        if (!closed)
            break;
        QApplication::processEvents();
    }
}

QWidget *visible_window(const QString &window_class)
{
    // While a modal window is open only it can be worked; the windows under it wait.
    if (QWidget *modal = QApplication::activeModalWidget())
        return class_name(modal) == window_class ? modal : nullptr;
    // Without a modal window, the first visible top-level window of the class in Qt's list is
    // returned.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && class_name(w) == window_class)
            return w;
    return nullptr;
}

QAbstractButton *button_of(QWidget *root, const QString &text)
{
    if (!root) {
        ADD_FAILURE() << "no window to find \"" << text.toStdString() << "\" in";
        return nullptr;
    }
    // findChildren searches the whole subtree. Either the shown text or the accessible name
    // matches, and the first visible, enabled match wins.
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
        if (b->isVisible() && b->isEnabled() && (b->text() == text || b->accessibleName() == text))
            return b;
    ADD_FAILURE() << "no button \"" << text.toStdString() << "\" on " << class_name(root).toStdString();
    return nullptr;
}

bool click(QWidget *root, const QString &text)
{
    QAbstractButton *b = button_of(root, text);
    if (!b)
        return false;
    b->click();
    return true;
}

void type_text(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        // Key code 0 with the character as event text lets widgets that read the text accept any
        // letter, whatever its keyboard code would be.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &release);
    }
}

bool wait_until(const std::function<bool()> &condition, int timeout_ms)
{
    // The deadline is checked only after a failed test, so a condition that is already true
    // returns true even with a zero timeout.
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + timeout_ms;
    while (!condition()) {
        if (QDateTime::currentMSecsSinceEpoch() > end)
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace velmora::testing
