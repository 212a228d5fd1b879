#pragma once

// TFM_LOGIN: the workplace login, shown when the workstation cannot log in to its cloud account by itself.

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class Prompts;
class SettingsStore;
class TDM_HTTP;
struct StartValues;

namespace db {
class Connection;
}

// What the screen asks of the cloud link; the start-up wires these to TDM_HTTP, tests to fakes.
struct LoginActions
{
    // Stored cookies with a full connection check.
    std::function<bool()> try_cookies;
    // Login and password; response receives the back office's answer on failure (may stay empty).
    std::function<bool(const QString &login, const QString &password, bool remember, QString *response)> try_login;
};

class TFM_LOGIN : public QDialog
{
    Q_OBJECT
public:
    TFM_LOGIN(SettingsStore &settings, StartValues &start, Prompts &prompts, LoginActions actions,
              QWidget *parent = nullptr);

    // Fills the fields as the start-up login does: the stored login and password when saveLogin is "1".
    void fill_from_settings();

    QLineEdit *edt_login() const { return m_login; }
    QLineEdit *edt_password() const { return m_password; }
    QCheckBox *chk_remember() const { return m_remember; }
    QComboBox *cmb_region() const { return m_region; }
    QPushButton *btn_enter() const { return m_enter; }
    QPushButton *btn_exit() const { return m_exit; }

private:
    void btn_enterClick();
    void regionChanged(int index);

    SettingsStore &m_settings;
    StartValues &m_start;
    Prompts &m_prompts;
    LoginActions m_actions;
    QLineEdit *m_login = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_remember = nullptr;
    QLabel *m_region_label = nullptr;
    QComboBox *m_region = nullptr;
    QPushButton *m_enter = nullptr;
    QPushButton *m_exit = nullptr;
};

// The start-up login: stored cookies, then the stored login and password; otherwise (when may_ask) the login
// screen. before_asking runs before the screen opens (the start sequence hides its splash there).
bool cloud_login(TDM_HTTP &http, db::Connection &connection, SettingsStore &settings, StartValues &start,
                 Prompts &prompts, bool may_ask, const std::function<void()> &before_asking = {});

// The login screen's actions on the cloud link.
LoginActions login_actions(TDM_HTTP &http, db::Connection &connection);

} // namespace velmora
