// The workstation's start against the back-office emulator: first start builds and fills the database, the next
// start uses the stored cookies, and with the back office gone it starts on the stored credentials.

#include "emulator/emulator_fixture.h"
#include "fakes/fake_services.h"
#include "fakes/scripted_prompts.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"
#include "shell/ui/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::EmulatorFixture;
using velmora::testing::FakeServices;
using velmora::testing::ScriptedPrompts;

class StartWithBackOffice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_emulator = std::make_unique<EmulatorFixture>();
        SettingsStore settings(settings_dir());
        settings.set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
        settings.set_setting(QStringLiteral("proxy_url"),
                             QStringLiteral("http://127.0.0.1:") + QString::number(m_emulator->port()));
        settings.set_setting(QStringLiteral("saveLogin"), QStringLiteral("1"));
        settings.set_setting(QStringLiteral("login"), QStringLiteral("kassa1.demo"));
        settings.set_setting(QStringLiteral("pass"), QStringLiteral("demo2026"));
    }

    QString settings_dir() const { return m_dir.filePath(QStringLiteral("settings")); }

    std::unique_ptr<AppContext> make_context()
    {
        ContextParts parts;
        parts.settings = std::make_unique<SettingsStore>(settings_dir());
        parts.prompts = std::make_unique<ScriptedPrompts>();
        parts.make_services = [](Prompts &) -> std::unique_ptr<SystemServices> {
            return std::make_unique<FakeServices>();
        };
        parts.program_dir = m_dir.path();
        return std::make_unique<AppContext>(std::move(parts));
    }

    int logins() { return static_cast<int>(m_emulator->requests(QStringLiteral("/login_ajax.php")).size()); }

    QTemporaryDir m_dir;
    std::unique_ptr<EmulatorFixture> m_emulator;
};

TEST_F(StartWithBackOffice, FirstStartDownloadsTheVenueLaterStartsUseCookiesThenTheLocalCopy)
{
    {
        // given a fresh program folder; when the workstation starts
        auto context = make_context();
        TFM_MAIN screen(*context);
        screen.prepare();
        ASSERT_TRUE(screen.run_start_sequence())
            << static_cast<ScriptedPrompts &>(context->prompts()).message_texts().join(u'\n').toStdString();
        // then it logged in by itself and synchronises almost at once, since the point is not known yet
        EXPECT_EQ(logins(), 1);
        EXPECT_EQ(screen.tmr_sync().interval(), TFM_MAIN::sync_soon_ms);
        QSignalSpy finished(&screen, &TFM_MAIN::sync_finished);
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_TRUE(finished.at(0).at(0).toBool());
        EXPECT_GE(
            context->base().dbConnect()->query(QStringLiteral("SELECT count(*) FROM s_items")).first_text().toInt(),
            122);
        EXPECT_GT(context->point_config().menu_id, 0);
        // the demo point counts stock: its warehouse is read by the next run, which follows at once
        EXPECT_EQ(screen.tmr_sync().interval(), TFM_MAIN::sync_soon_ms);
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_GT(context->base()
                      .dbConnect()
                      ->query(QStringLiteral("SELECT count(*) FROM temp_remains"))
                      .first_text()
                      .toInt(),
                  0);
        EXPECT_EQ(context->point_config().is_remains_actual, 1) << "the sales screens stop warning";
        EXPECT_EQ(screen.tmr_sync().interval(), TFM_MAIN::sync_interval_ms);
        QCoreApplication::processEvents();
        EXPECT_FALSE(screen.lbl_point()->text().isEmpty());
        EXPECT_NE(screen.lbl_point()->text(), QStringLiteral("ОШИБКА АВТОРИЗАЦИИ!"));
        EXPECT_TRUE(screen.pnl_no_internet()->isHidden());
        // the last-sync label: received now, nothing to send yet
        const QString last = screen.lbl_last_sync()->text();
        EXPECT_TRUE(last.startsWith(QStringLiteral("  Данные получены:    20"))) << last.toStdString();
        EXPECT_TRUE(last.endsWith(QStringLiteral("\r\n  Данные отправлены: НЕТ ДАННЫХ\r\n"))) << last.toStdString();
        screen.tmr_sync().stop();
        context->base().kill_workplace_session();
    }
    {
        // the next start logs in with the stored cookies
        auto context = make_context();
        TFM_MAIN screen(*context);
        screen.prepare();
        ASSERT_TRUE(screen.run_start_sequence());
        EXPECT_EQ(logins(), 1);
        EXPECT_EQ(screen.tmr_sync().interval(), TFM_MAIN::sync_interval_ms);
        screen.tmr_sync().stop();
    }
    {
        // with the back office gone the workstation starts on the credentials it stored
        m_emulator.reset();
        auto context = make_context();
        TFM_MAIN screen(*context);
        screen.prepare();
        ASSERT_TRUE(screen.run_start_sequence())
            << static_cast<ScriptedPrompts &>(context->prompts()).message_texts().join(u'\n').toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(screen.lbl_point()->text(), QStringLiteral("ОШИБКА АВТОРИЗАЦИИ!"));
        EXPECT_EQ(screen.lbl_workplace()->text(), QStringLiteral("ПРОВЕРЬТЕ ИНТЕРНЕТ!"));
        EXPECT_GE(
            context->base().dbConnect()->query(QStringLiteral("SELECT count(*) FROM s_items")).first_text().toInt(),
            122);
        screen.tmr_sync().stop();
    }
}

namespace {

void type_on_keypad(TFM_MAIN &screen, const QString &code)
{
    for (QChar digit : code)
        screen.findChild<QPushButton *>(QStringLiteral("btn_key_") + digit)->click();
    screen.findChild<QPushButton *>(QStringLiteral("btn_key_13"))->click();
}

} // namespace

TEST_F(StartWithBackOffice, StaffSignInOnTheKeypadOpenTheirInterfaceAndTheExitAsksItsPassword)
{
    // given the demo café downloaded
    auto context = make_context();
    auto &prompts = static_cast<ScriptedPrompts &>(context->prompts());
    TFM_MAIN screen(*context);
    screen.prepare();
    ASSERT_TRUE(screen.run_start_sequence());
    QSignalSpy finished(&screen, &TFM_MAIN::sync_finished);
    ASSERT_TRUE(finished.wait(60000));
    screen.tmr_sync().stop();
    db::Connection &db = *context->base().dbConnect();

    // the cashier's code opens the cashier's interface (a notice until that screen exists), even with no shift open
    type_on_keypad(screen, QStringLiteral("2222"));
    EXPECT_TRUE(screen.edt_code()->text().isEmpty());
    EXPECT_TRUE(prompts.saw(QStringLiteral("Интерфейс \"Кассир\" будет доступен")))
        << prompts.message_texts().join(u'\n').toStdString();
    EXPECT_EQ(db.query(QStringLiteral("SELECT count(*) FROM p_interface_statistic WHERE interface=2")).first_text(),
              QStringLiteral("1"));
    const QString journal =
        context->base()
                    .dbLogs()
                    ->query(QStringLiteral("SELECT front_descr FROM z_logs WHERE type IN (15,16) ORDER BY id"))
                    .rows.size() == 2
            ? QStringLiteral("2 rows")
            : QStringLiteral("wrong");
    EXPECT_EQ(journal, QStringLiteral("2 rows"));
    EXPECT_FALSE(screen.pnl_keypad()->isHidden());

    // a waiter needs an open shift
    prompts.messages.clear();
    type_on_keypad(screen, QStringLiteral("3333"));
    EXPECT_EQ(prompts.message_texts(), QStringList{QStringLiteral("Смена не открыта!")});

    // the administrator chooses among numbered interfaces; the key 2 opens the second
    prompts.messages.clear();
    type_on_keypad(screen, QStringLiteral("1111"));
    ASSERT_FALSE(screen.pnl_interfaces()->isHidden());
    ASSERT_GE(screen.interface_buttons().size(), 2);
    EXPECT_TRUE(screen.interface_buttons().at(0)->text().startsWith(QStringLiteral("1) ")));
    QTest::keyClick(&screen, Qt::Key_2);
    EXPECT_EQ(prompts.message_texts(), QStringList{QStringLiteral("Смена не открыта!")}); // the second is the waiter
    EXPECT_TRUE(screen.pnl_interfaces()->isHidden());

    // a code of nobody says nothing
    prompts.messages.clear();
    type_on_keypad(screen, QStringLiteral("987654"));
    EXPECT_TRUE(prompts.messages.empty());

    // the exit asks the point's exit password; a wrong one keeps the program, the right one ends it
    QSignalSpy exited(&screen, &TFM_MAIN::exit_requested);
    prompts.text_answers = {QStringLiteral("1"), QStringLiteral("0000")};
    screen.btn_exit()->click();
    EXPECT_EQ(exited.size(), 0);
    screen.btn_exit()->click();
    ASSERT_EQ(exited.size(), 1);
    EXPECT_EQ(context->settings().get_setting(QStringLiteral("cookie_count")), QStringLiteral("0"));
    EXPECT_FALSE(context->base().is_connected());
}
