// TFM_CONNECT: what it shows, how it connects on both kinds, and the automatic set-up's guards.

#include "db/base_fixture.h"
#include "db/ui/connect_screen.h"
#include "fakes/fake_services.h"
#include "support/accessibility.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace velmora;
using velmora::test::BaseTest;

namespace {

// Exercises the TFM_CONNECT dialog. The tests check its default field values and accessible names,
// and that a connect click accepts the dialog and stores the chosen kind so a later start connects
// without the dialog. They also check that a rejected MySQL password keeps the dialog open, and
// the refusals of the automatic set-up. ConnectScreen runs on both kinds, ServerConnectScreen only
// on MariaDB and AutoSetup only on SQLite. Each screen is built from the fixture's m_base and the
// fixture's own FakeServices, whose running_services, elevated_result and started fields steer and
// record the service and installer calls.
class ConnectScreen : public BaseTest
{
protected:
    // Handed to every TFM_CONNECT built here, so the service calls the screen makes through it can
    // be set up before and inspected after each step.
    velmora::testing::FakeServices m_services;
};

TEST_P(ConnectScreen, ShowsDefaultsAndNamesEveryControl)
{
    TFM_CONNECT screen(*m_base, m_services);
    // unnamed_controls lists the controls that lack an accessible name; it is called a second time
    // so a failure prints that list itself.
    EXPECT_TRUE(velmora::testing::unnamed_controls(&screen).isEmpty())
        << velmora::testing::unnamed_controls(&screen).join(u'\n').toStdString();
    EXPECT_EQ(screen.cmb_kind()->accessibleName(), QStringLiteral("Тип базы данных"));
    EXPECT_EQ(screen.edt_port()->accessibleName(), QStringLiteral("Порт"));
    // The screen starts on the SQLite entry, which is why the MySQL layout is checked as hidden
    // before the index changes.
    EXPECT_EQ(screen.cmb_kind()->currentIndex(), TFM_CONNECT::sqlite_index);
    EXPECT_EQ(screen.cmb_kind()->itemText(0),
              QStringLiteral("SQLite - Не рекомендуется (Для ознакомления с программой)"));
    EXPECT_EQ(screen.cmb_kind()->itemText(1), QStringLiteral("MySQL - Рекомендуется №1 (Автоматически настраивается)"));
    EXPECT_TRUE(screen.mysql_layout()->isHidden());
    EXPECT_EQ(screen.edt_base()->text(), QStringLiteral("velmora"));
    EXPECT_EQ(screen.edt_user()->text(), QStringLiteral("root"));
    EXPECT_EQ(screen.edt_pass()->text(), QString());
    EXPECT_EQ(screen.edt_server()->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(screen.edt_port()->text(), QStringLiteral("3306"));
    // Choosing the MySQL entry must both reveal the server fields and fill the help label.
    screen.cmb_kind()->setCurrentIndex(TFM_CONNECT::mysql_index);
    EXPECT_FALSE(screen.mysql_layout()->isHidden());
    EXPECT_FALSE(screen.lbl_help()->text().isEmpty());
}

TEST_P(ConnectScreen, ConnectButtonConnectsAndStoresTheChoice)
{
    TFM_CONNECT screen(*m_base, m_services);
    // fields() supplies the connection values of the fixture's current kind, so the same click is
    // tested on SQLite and on MariaDB.
    screen.fill(fields());
    screen.btn_connect()->click();
    // On failure the prompts shown so far are printed to explain why the dialog was not accepted.
    ASSERT_EQ(screen.result(), QDialog::Accepted) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_TRUE(m_base->is_connected());
    // Both values are stored as text, sqlite with 0 or mysql with 1, matching the combo entries
    // checked in the first test.
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("base_type")), is_sqlite() ? u"sqlite" : u"mysql");
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("base_type_index")), is_sqlite() ? u"0" : u"1");
    // Only the MySQL choice stores a database name and port, compared with the fixture's m_spec.
    if (!is_sqlite()) {
        EXPECT_EQ(m_settings->get_setting(QStringLiteral("base_name")), m_spec.database);
        EXPECT_EQ(m_settings->get_setting(QStringLiteral("server_port")), QString::number(m_spec.port));
    }
    // The next start connects with the stored values without showing the screen.
    restart(false);
    TFM_CONNECT next(*m_base, m_services);
    // connectForm reports success on a connection built from what the first screen stored.
    EXPECT_TRUE(next.connectForm());
    EXPECT_FALSE(next.isVisible());
}

VELMORA_ON_BOTH_KINDS(ConnectScreen);

// Same fixture as ConnectScreen, instantiated only for MariaDB because only a server can reject a
// password.
class ServerConnectScreen : public ConnectScreen
{
};

TEST_P(ServerConnectScreen, WrongServerValuesKeepTheScreen)
{
    TFM_CONNECT screen(*m_base, m_services);
    ConnectFields f = fields();
    // Only the password differs from the valid fields, so the rejection comes from the password
    // alone.
    f.user_pass = QStringLiteral("wrong password");
    screen.fill(f);
    screen.btn_connect()->click();
    EXPECT_NE(screen.result(), QDialog::Accepted);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Ошибка при подключении к БД: ")));
    // A failed connect stores nothing: base_type stays empty.
    EXPECT_TRUE(m_settings->get_setting(QStringLiteral("base_type")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(MariaDB, ServerConnectScreen, ::testing::Values(db::Kind::mysql), velmora::test::kind_label);

class AutoSetup : public BaseTest
{
protected:
    velmora::testing::FakeServices m_services;
};

// Three refusals in order: a running MySQL service stops set-up, then a missing installer is
// reported by name with nothing started, then an installer whose elevated run fails leaves the
// screen untouched.
TEST_P(AutoSetup, RefusesWhenTheServiceRunsOrTheInstallerIsMissing)
{
    TFM_CONNECT screen(*m_base, m_services);
    m_services.running_services = {QStringLiteral("MySQL")};
    screen.auto_setup(false);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Служба \"MySQL\" - уже запущена!")));

    m_services.running_services.clear();
    screen.auto_setup(true);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("mariaDB.msi")));
    EXPECT_TRUE(m_services.started.isEmpty());

    // The installer ran but failed: nothing is filled in and the script stays.
    for (const char *file : {"mysql5.5.msi", "mysql5.5Install.bat"}) {
        // Both files are created empty in the fixture's folder, where the test expects the screen
        // to find the installer and its script.
        QFile f(QDir(m_dir.path()).filePath(QString::fromLatin1(file)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Makes the elevated launch report failure.
    m_services.elevated_result = false;
    screen.auto_setup(false);
    // Exactly one launch happens, and it is the .bat script rather than the .msi itself.
    ASSERT_EQ(m_services.started.size(), 1);
    EXPECT_TRUE(m_services.started.front().endsWith(QStringLiteral("mysql5.5Install.bat")));
    EXPECT_TRUE(QFile::exists(QDir(m_dir.path()).filePath(QStringLiteral("mysql5.5Install.bat"))));
    // The user field keeps its default root and the dialog stays unaccepted after the failed
    // install.
    EXPECT_EQ(screen.edt_user()->text(), QStringLiteral("root"));
    EXPECT_NE(screen.result(), QDialog::Accepted);
}

// Instantiated once, on SQLite, because these checks need no server.
INSTANTIATE_TEST_SUITE_P(SQLite, AutoSetup, ::testing::Values(db::Kind::sqlite), velmora::test::kind_label);

} // namespace
