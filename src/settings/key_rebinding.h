#pragma once

// The hot keys of the bound forms as the settings screen shows and changes them: the forms offered, the names of
// the keys, and a rebinding that never gives one key two actions on a form.

#include "db/connection.h"

#include <QString>
#include <vector>

namespace velmora {

class Prompts;
class TDM_BASE;

namespace settings {

struct BoundForm
{
    QString caption; // as the list shows it
    QString form;    // c_key_bindings.form
};
const std::vector<BoundForm> &bound_forms();

// The label of a Windows virtual-key code of the groups a binding may use (5-36, 41-47, 112-135, 144-145); empty
// for any other code, which the page ignores.
QString key_label(int key_code);

struct KeyBindingRow
{
    qint64 id = 0;
    QString action_name; // key_name
    QString key;         // key_value
    int key_code = 0;    // key_system
};
// The bindings of a form in the order they were written; nothing on a query error (logged).
std::vector<KeyBindingRow> key_bindings(TDM_BASE &base, const QString &form);

enum class RebindOutcome { ignored, in_use, declined, rebound, failed };
struct Rebind
{
    RebindOutcome outcome = RebindOutcome::ignored;
    QString message; // shown to the technician: the refusal or the error
};
// The key pressed (its virtual-key code) for the binding row of the form: refused when the key already acts on
// the form, else asked and written.
Rebind rebind_key(TDM_BASE &base, Prompts &prompts, const QString &form, qint64 row_id, int key_code);

// "По умолчанию": asked, then the table emptied and the default keys written; false when declined or failed.
bool restore_default_keys(TDM_BASE &base, Prompts &prompts);

} // namespace settings
} // namespace velmora
