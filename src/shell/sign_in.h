#pragma once

// The main screen's sign-in: a personal code becomes an employee and the interfaces (working screens) this
// employee may open at this workplace; the gate every opening passes; the use statistics; the hot-key table.

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace velmora {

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
    } kind = nothing;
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
