/*
 * A modal, frameless, always-on-top login dialog and the start-up logic around it. cloud_login
 * tries the stored cookies, then the stored login and password. Only when both fail and asking is
 * allowed does it open TFM_LOGIN, pre-filled from the settings. The dialog makes no network calls
 * of its own: Enter runs the LoginActions it was given, which login_actions binds to TDM_HTTP and
 * a database connection. It accepts only when one of those actions succeeds.
 */
#include "cloud/ui/login_screen.h"

#include "base/prompts.h"
#include "base/start_values.h"
#include "cloud/back_office_url.h"
#include "cloud/tdm_http.h"
#include "db/connection.h"
#include "platform/settings_store.h"
#include "ui/accessible_names.h"
#include "ui/labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

TFM_LOGIN::TFM_LOGIN(SettingsStore &settings, StartValues &start, Prompts &prompts, LoginActions actions,
                     QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_settings(settings),
      m_start(start), m_prompts(prompts), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("TFM_LOGIN"));
    setWindowTitle(QStringLiteral("Авторизация"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ui::make_caption(QStringLiteral("Авторизация"), QStringLiteral("lbl_caption"), 18, true, this));

    auto *form = new QFormLayout;
    QFont field_font = font();
    field_font.setPointSize(14);
    // Read at arm's length on a touch screen: the labels as large as what they name.
    QFont label_font = font();
    label_font.setPointSize(13);

    m_login = new QLineEdit(this);
    m_login->setObjectName(QStringLiteral("edt_login"));
    m_login->setPlaceholderText(QStringLiteral("Пример: kassa.myaccount"));
    m_login->setFont(field_font);
    auto *login_label = new QLabel(QStringLiteral("Логин \"Рабочего места\":"), this);
    login_label->setBuddy(m_login);
    login_label->setFont(label_font);
    form->addRow(login_label, m_login);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edt_password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setFont(field_font);
    auto *password_label = new QLabel(QStringLiteral("Пароль:"), this);
    password_label->setBuddy(m_password);
    password_label->setFont(label_font);
    form->addRow(password_label, m_password);

    m_remember = new QCheckBox(QStringLiteral("Запомнить"), this);
    m_remember->setObjectName(QStringLiteral("chk_remember"));
    m_remember->setChecked(true);
    m_remember->setFont(label_font);
    form->addRow(QString(), m_remember);

    m_region = new QComboBox(this);
    m_region->setObjectName(QStringLiteral("cmb_region"));
    m_region->addItems({QStringLiteral("Казахстан"), QStringLiteral("Россия")});
    m_region_label = new QLabel(QStringLiteral("Регион:"), this);
    m_region_label->setBuddy(m_region);
    form->addRow(m_region_label, m_region);
    // The region is chosen by the technician through the settings; the list stays for that purpose only.
    m_region->setVisible(false);
    m_region_label->setVisible(false);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    m_enter = new QPushButton(QStringLiteral("Вход"), this);
    m_enter->setObjectName(QStringLiteral("btn_enter"));
    m_exit = new QPushButton(QStringLiteral("Выход"), this);
    m_exit->setObjectName(QStringLiteral("btn_exit"));
    for (QPushButton *button : {m_enter, m_exit}) {
        button->setMinimumSize(160, 60);
        button->setFont(field_font);
        buttons->addWidget(button);
    }
    m_enter->setDefault(true);
    layout->addLayout(buttons);

    // Any stored cluster other than "kz", including none, selects index 1. The change signal is
    // connected only after this, so setting the initial index does not call choose_region.
    m_region->setCurrentIndex(m_settings.get_setting(QStringLiteral("cluster")) == u"kz" ? 0 : 1);
    connect(m_region, &QComboBox::currentIndexChanged, this, &TFM_LOGIN::regionChanged);
    connect(m_enter, &QPushButton::clicked, this, &TFM_LOGIN::btn_enterClick);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);

    setStyleSheet(QStringLiteral("#TFM_LOGIN { border: 2px solid #1f3b4d; }"));
    resize(560, 320);
    ui::name_controls_by_text(this);
}

// When saveLogin is anything but "1", the box is unchecked and the fields keep whatever they held.
void TFM_LOGIN::fill_from_settings()
{
    const bool saved = m_settings.get_setting(QStringLiteral("saveLogin")) == u"1";
    m_remember->setChecked(saved);
    if (saved) {
        m_login->setText(m_settings.get_setting(QStringLiteral("login")));
        m_password->setText(m_settings.get_setting(QStringLiteral("pass")));
    }
}

void TFM_LOGIN::regionChanged(int index)
{
    choose_region(m_settings, m_start, index == 0 ? QStringLiteral("kz") : QStringLiteral("ru"));
}

void TFM_LOGIN::btn_enterClick()
{
    const QString login = m_login->text().trimmed();
    // The login is trimmed but the password is not. A login without a dot is refused before any
    // action runs: "kassa" fails, "kassa.myaccount" passes.
    if (!login.contains(u'.')) {
        m_prompts.show_message(
            QStringLiteral("Введен неверный логин. Нужно вводить \"логин рабочего места\".\"имя аккаунта\""));
        return;
    }
    // Enter stays disabled while the actions run and is enabled again whatever they return.
    m_enter->setEnabled(false);
    // Cookies come first, and an unset action counts as failure. try_login is skipped when unset,
    // which leaves success false.
    bool success = m_actions.try_cookies && m_actions.try_cookies();
    QString response;
    if (!success && m_actions.try_login)
        success = m_actions.try_login(login, m_password->text(), m_remember->isChecked(), &response);
    m_enter->setEnabled(true);
    if (success) {
        accept();
        return;
    }
    // A failure with an empty response shows no message and leaves the dialog open for another
    // try.
    if (!response.isEmpty())
        m_prompts.show_message(response_message(response, QStringLiteral("message")));
}

LoginActions login_actions(TDM_HTTP &http, db::Connection &connection)
{
    LoginActions actions;
    // Both lambdas hold http and connection by reference, so these must outlive the returned
    // actions and any dialog using them.
    actions.try_cookies = [&http, &connection] { return http.tryLoginUseCookies(connection, false); };
    actions.try_login = [&http, &connection](const QString &login, const QString &password, bool remember,
                                             QString *response) {
        // TDM_HTTP takes the arguments in another order: login, response, remember, then password.
        return http.tryLogin(connection, login, response, remember, password);
    };
    return actions;
}

bool cloud_login(TDM_HTTP &http, db::Connection &connection, SettingsStore &settings, StartValues &start,
                 Prompts &prompts, bool may_ask, const std::function<void()> &before_asking)
{
    QString response;
    const bool saved = settings.get_setting(QStringLiteral("saveLogin")) == u"1";
    const QString login = settings.get_setting(QStringLiteral("login"));
    // The stored attempt runs only when saveLogin is "1" and a login is stored. Otherwise response
    // stays empty and no message is shown below.
    if (saved && !login.isEmpty()) {
        if (http.tryLoginUseCookies(connection, false))
            return true;
        // On this path saved is true, so remember is passed as true.
        if (http.tryLogin(connection, login, &response, saved, settings.get_setting(QStringLiteral("pass"))))
            return true;
    }
    // Without may_ask, the function returns false and shows nothing.
    if (!may_ask)
        return false;
    if (before_asking)
        before_asking();
    // The refusal from the stored-password attempt is shown once, before the screen opens.
    if (!response.isEmpty())
        prompts.show_message(response_message(response, QStringLiteral("message")));

    // The screen has no parent window, and its result is the return value: a successful Enter
    // accepts it, Выход rejects it.
    TFM_LOGIN screen(settings, start, prompts, login_actions(http, connection));
    screen.fill_from_settings();
    return screen.exec() == QDialog::Accepted;
}

} // namespace velmora
