/*
 * Checks the login dialog TFM_LOGIN against scripted actions instead of a server. The fixture
 * builds each screen from a temporary settings store, start values, scripted prompts and two
 * lambdas. One lambda counts cookie attempts and the other records each typed login. The tests
 * cover a login refused before any action, cookies tried before the typed login, the server's
 * refusal text shown, the region writing both the setting and the base URL, and fields filled from
 * settings only when remembering is on.
 */
#include "base/start_values.h"
#include "cloud/ui/login_screen.h"
#include "fakes/scripted_prompts.h"
#include "platform/settings_store.h"
#include "support/accessibility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::ScriptedPrompts;

class LoginScreen : public ::testing::Test
{
protected:
    // Each call builds a new screen wired to the same flags, so a test can change m_cookies_work
    // or m_login_works between screens. The lambdas capture this, so the fixture must outlive
    // every screen it makes.
    std::unique_ptr<TFM_LOGIN> make_screen()
    {
        LoginActions actions;
        actions.try_cookies = [this] {
            ++m_cookie_tries;
            return m_cookies_work;
        };
        // Records "login/password", with "/remember" added when the box is checked (e.g.
        // "kassa1.demo/secret/remember"). It writes m_response through the pointer, so the screen
        // has to pass a non-null one.
        actions.try_login = [this](const QString &login, const QString &password, bool remember, QString *response) {
            m_tried.append(login + u'/' + password + (remember ? QStringLiteral("/remember") : QString()));
            *response = m_response;
            return m_login_works;
        };
        return std::make_unique<TFM_LOGIN>(m_settings, m_start, m_prompts, actions);
    }

    QTemporaryDir m_dir;
    // Declared after m_dir because members start in declaration order, so the temporary directory
    // exists before the store opens it.
    SettingsStore m_settings{m_dir.path()};
    StartValues m_start;
    ScriptedPrompts m_prompts;
    int m_cookie_tries = 0;
    bool m_cookies_work = false;
    bool m_login_works = false;
    QString m_response;
    QStringList m_tried;
};

TEST_F(LoginScreen, LoginWithoutADotIsRefusedBeforeAnyRequest)
{
    auto screen = make_screen();
    screen->edt_login()->setText(QStringLiteral("kassa"));
    screen->btn_enter()->click();
    EXPECT_EQ(
        m_prompts.message_texts(),
        QStringList{QStringLiteral("Введен неверный логин. Нужно вводить \"логин рабочего места\".\"имя аккаунта\"")});
    // The check on the login text runs first, so neither action is called: the cookie count stays
    // 0 and no login is recorded.
    EXPECT_EQ(m_cookie_tries, 0);
    EXPECT_TRUE(m_tried.isEmpty());
}

TEST_F(LoginScreen, StoredCookiesAreTriedFirstThenTheTypedLogin)
{
    auto screen = make_screen();
    screen->edt_login()->setText(QStringLiteral("kassa1.demo"));
    screen->edt_password()->setText(QStringLiteral("secret"));

    // With cookies working the dialog is accepted without calling try_login at all, which is why
    // m_tried stays empty.
    m_cookies_work = true;
    screen->btn_enter()->click();
    EXPECT_EQ(screen->result(), QDialog::Accepted);
    EXPECT_TRUE(m_tried.isEmpty());

    auto second = make_screen();
    m_cookies_work = false;
    m_login_works = true;
    second->edt_login()->setText(QStringLiteral("kassa1.demo"));
    second->edt_password()->setText(QStringLiteral("secret"));
    // Unchecked, so the recorded attempt has no "/remember" suffix.
    second->chk_remember()->setChecked(false);
    second->btn_enter()->click();
    EXPECT_EQ(second->result(), QDialog::Accepted);
    EXPECT_EQ(m_tried, QStringList{QStringLiteral("kassa1.demo/secret")});
}

TEST_F(LoginScreen, RefusalShowsTheBackOfficesMessageAndStaysOpen)
{
    auto screen = make_screen();
    m_response = QStringLiteral(R"({"type":"error","message":"Неверный логин или пароль"})");
    screen->edt_login()->setText(QStringLiteral("kassa1.demo"));
    screen->btn_enter()->click();
    EXPECT_NE(screen->result(), QDialog::Accepted);
    EXPECT_EQ(m_prompts.message_texts(), QStringList{QStringLiteral("Неверный логин или пароль")});
    // After a refusal the enter button is enabled again, so the user can retry in the same dialog.
    EXPECT_TRUE(screen->btn_enter()->isEnabled());

    // a failure without an answer shows nothing
    m_prompts.messages.clear();
    // With an empty response a failed login shows no message at all.
    m_response.clear();
    screen->btn_enter()->click();
    EXPECT_TRUE(m_prompts.messages.empty());
}

TEST_F(LoginScreen, RegionFollowsTheSettingAndChoosingItMovesTheBaseUrl)
{
    // "ru" selects the second entry. Index 0 stores "kz" and the shorter base URL, and index 1
    // moves the base URL back.
    m_settings.set_setting(QStringLiteral("cluster"), QStringLiteral("ru"));
    auto screen = make_screen();
    EXPECT_EQ(screen->cmb_region()->currentText(), QStringLiteral("Россия"));
    screen->cmb_region()->setCurrentIndex(0);
    EXPECT_EQ(m_settings.get_setting(QStringLiteral("cluster")), QStringLiteral("kz"));
    EXPECT_EQ(m_start.base_url(), QStringLiteral("https://cloud.velmora.com"));
    screen->cmb_region()->setCurrentIndex(1);
    EXPECT_EQ(m_start.base_url(), QStringLiteral("https://ru.cloud.velmora.com"));
}

TEST_F(LoginScreen, FieldsComeFromTheSettingsOnlyWhenRemembered)
{
    m_settings.set_setting(QStringLiteral("login"), QStringLiteral("kassa1.demo"));
    m_settings.set_setting(QStringLiteral("pass"), QStringLiteral("secret"));
    auto forgotten = make_screen();
    forgotten->fill_from_settings();
    EXPECT_FALSE(forgotten->chk_remember()->isChecked());
    EXPECT_TRUE(forgotten->edt_login()->text().isEmpty());

    // The stored login and password reach the fields only when saveLogin is "1". The password
    // field stays masked.
    m_settings.set_setting(QStringLiteral("saveLogin"), QStringLiteral("1"));
    auto remembered = make_screen();
    remembered->fill_from_settings();
    EXPECT_TRUE(remembered->chk_remember()->isChecked());
    EXPECT_EQ(remembered->edt_login()->text(), QStringLiteral("kassa1.demo"));
    EXPECT_EQ(remembered->edt_password()->echoMode(), QLineEdit::Password);
    // Every control on the screen must carry an accessible name; on failure the message lists the
    // unnamed ones.
    EXPECT_TRUE(velmora::testing::unnamed_controls(remembered.get()).isEmpty())
        << velmora::testing::unnamed_controls(remembered.get()).join(u'\n').toStdString();
}
