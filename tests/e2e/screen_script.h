#pragma once

// Drives the workstation's screens the way a person does. The screens are modal: each opens its own event loop and
// returns only when it closes, so a test cannot simply call one control after another. A script is a queue of
// steps; each step waits until its window is on the screen, then works its controls. The test starts the first
// action (a button on the main screen) and the script plays the rest from inside the nested event loops.
//
// A step that does not find its window in time fails the test and closes every window above the main screen, so a
// broken step ends the test instead of hanging it.

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

class QAbstractButton;
class QWidget;

namespace velmora::testing {

class ScreenScript : public QObject
{
public:
    explicit ScreenScript(QWidget *main_window, int step_timeout_ms = 60000);

    // Waits for a visible window of the class (without its namespace, e.g. "TFM_PAY_FORM"), then runs act on it.
    ScreenScript &on(const QString &window_class, std::function<void(QWidget *)> act);
    // True when every step ran.
    bool done() const { return m_steps.empty() && !m_failed; }
    // What the script was waiting for when it failed or was left unfinished.
    QString waiting_for() const;

private:
    struct Step
    {
        QString window_class;
        std::function<void(QWidget *)> act;
    };
    void poll();
    void give_up();

    QWidget *m_main;
    int m_timeout_ms;
    std::deque<Step> m_steps;
    QTimer m_timer;
    qint64 m_step_started = 0;
    bool m_starting = false;
    bool m_failed = false;
    QString m_failure;
};

// The visible window of the class, topmost first; nullptr when there is none.
QWidget *visible_window(const QString &window_class);
// The visible, enabled button under root whose text or accessible name is text. Fails the test when there is none.
QAbstractButton *button_of(QWidget *root, const QString &text);
// Clicks that button; false (and a failure) when it is not there.
bool click(QWidget *root, const QString &text);
// Types text into the widget one key event a character, as a keyboard does (Cyrillic included).
void type_text(QWidget *target, const QString &text);
// Waits (running the event loop) until the condition holds; false when the time ran out.
bool wait_until(const std::function<bool()> &condition, int timeout_ms = 30000);

} // namespace velmora::testing
