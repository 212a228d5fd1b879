#pragma once

// The main screen's sign-in: a personal code becomes an employee and the interfaces (working screens) this
// employee may open at this workplace; the gate every opening passes; the use statistics; the hot-key table.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace velmora {

class Clock;
class SettingsStore;
class TDM_BASE;
class TDM_WORK_BASE;

namespace db {
class Connection;
}

// The diagnostic codes are settings; these are their defaults.
inline const QString setting_memo_code = QStringLiteral("diag_code_memo");
inline const QString setting_settings_code = QStringLiteral("diag_code_settings");
inline const QString default_memo_code = QStringLiteral("6203814");
inline const QString default_settings_code = QStringLiteral("9081736");

// The journal name of an interface value; empty for values that open nothing.
QString interface_name(int value);

struct InterfaceChoice
{
    int value = 0;
    QString name; // the back office's name of the interface
};

struct SignInOutcome
{
    enum Kind {
        nothing,          // empty code, or a code of nobody (silent)
        toggle_memo,      // the diagnostic memo's code
        settings_prompt,  // the settings code
        refused,          // message (and help) say why
        open_interface,   // exactly one interface: interfaces.front()
        choose_interface, // several, in value order
        paused,           // too many wrong codes in a row: message says how long to wait
    } kind = nothing;
    // The code belongs to nobody who may be named (no employee, or a deleted one); the outcome stays silent.
    bool wrong_code = false;
    QString message;
    QString help;
    qint64 employee_id = 0;
    QString employee_name;
    std::vector<InterfaceChoice> interfaces;
};

// checkPassword's decisions, without the screen. A code that belongs to an employee signs the employee in even
// when it equals a diagnostic code. structure_refusal: why the last synchronisation could not build the database's
// structure (TDM_SYNC::structure_refusal); with the configuration missing it is what the technician is told, since
// another synchronisation would only be refused again.
SignInOutcome check_password(const QString &code, TDM_BASE &base, TDM_WORK_BASE &work, const SettingsStore &settings,
                             bool config_missing, bool sync_running, const QString &structure_refusal = {});

// Wrong personal codes in a row. Each one is journalled (without the code); after free_wrong_codes of them the
// sign-in pauses pause_seconds before it takes the next try, and so again after every further wrong code, until a
// code signs someone in. Time comes from the application clock.
class SignInGuard
{
public:
    static constexpr int free_wrong_codes = 5;
    static constexpr int pause_seconds = 5;
    // The journal kind of sign-in events (a working screen entered).
    static constexpr int journal_kind = 15;

    explicit SignInGuard(const Clock &clock) : m_clock(clock) {}

    // Seconds left of the pause; 0 when a code is taken now.
    int seconds_left() const;
    // What the screen shows while the pause lasts.
    QString pause_message() const;
    // Counts and journals a wrong code; a code that signed someone in ends the run.
    void record(const SignInOutcome &outcome, TDM_BASE &base);
    int wrong_in_row() const { return m_wrong_in_row; }

private:
    const Clock &m_clock;
    int m_wrong_in_row = 0;
    QDateTime m_paused_until;
};

// checkPassword with the guard: during a pause the code is not looked at (outcome paused); otherwise check_password,
// and the guard counts the outcome.
SignInOutcome check_password(const QString &code, SignInGuard &guard, TDM_BASE &base, TDM_WORK_BASE &work,
                             const SettingsStore &settings, bool config_missing, bool sync_running,
                             const QString &structure_refusal = {});

// open_Interface's gate: empty when the interface may open, else the message to show.
QString interface_gate(int value, qint64 employee_id, bool sign_in_blocked, TDM_BASE &base);

// Writes the statistics row of an interface's last opening.
void log_interface_use(int value, TDM_BASE &base);

// The 27 default hot keys; written only when the table is empty (returns how many rows were written).
int fill_default_key_bindings(db::Connection &connection, TDM_BASE &base);
// The action bound to a key on a form ("" when none).
QString key_binding_action(db::Connection &connection, const QString &form, int key_code);

class DiagnosticLog;

// The key binding table keeps the keys' Windows codes (13 ENTER, 27 ESC, 45 INS, 46 DEL, 112.. F1..): the code of a
// Qt key, 0 for keys the table cannot name.
int key_binding_code(int qt_key);

// The property that names the bound action a button of a form stands for ("btn_payClick" on "Оплата").
inline constexpr char key_action_property[] = "key_action";

// run_key_binding: the action bound to the key on the form, run on that form's object when one is given: a child
// button whose key_action property names it is clicked (only while shown and enabled), otherwise the slot or
// invokable method of that name is called. Returns the action name; a missing method does nothing.
QString run_key_binding(db::Connection &connection, DiagnosticLog &log, const QString &form, int key_code,
                        QObject *form_object);

} // namespace velmora
