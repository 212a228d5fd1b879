#pragma once

// TDM_WORK_BASE: the access questions the screens ask (employee codes, point passwords, rights) and the
// manager messages.

#include <QString>

namespace velmora {

class Prompts;
class SettingsStore;
class TDM_BASE;

class TDM_WORK_BASE
{
public:
    TDM_WORK_BASE(TDM_BASE &base, Prompts &prompts, SettingsStore &settings);

    // The id of the employee whose stored code key matches the typed code, as text; "0" when none. Deleted
    // employees and those who may not sign in are never found.
    QString get_pwd_emp_result(const QString &code);

    // The point password of pwd_type (a pwd… column of s_automated_point): asked and checked when set; when not
    // set, refused with a message for the operations that must have one, granted for the others.
    bool get_pwd_result(const QString &pwd_type, const QString &title);

    void addNewManageMsg(const QString &text);

    QString point_salt() const;
    QString employee_salt() const;

private:
    TDM_BASE &m_base;
    Prompts &m_prompts;
    SettingsStore &m_settings;
};

// May the signed-in employee do this? A rights row decides by the right's value; without a row the point
// password decides when a password type or title is given, otherwise the answer is yes.
bool check_right(TDM_BASE &base, TDM_WORK_BASE &work, const QString &right, const QString &pwd_type = {},
                 const QString &title = {});

// The help text shown with the "set a password" messages.
extern const QString password_help_text;

} // namespace velmora
