/*
 * Tests for the shell screens and the start and exit logic behind them, mostly through scripted
 * prompts and fake system services rather than real dialogs. The MessageBox tests open each box
 * window-modally and answer it with a key, so no nested event loop is needed. The MainScreen
 * fixture builds an AppContext in a temporary folder whose services report a chosen amount of free
 * disk space. That context is then driven through start, sign-in, synchronisation, feature buttons
 * and exit. StartSequence and ExitSequence are also run without any screen, using step callbacks
 * in place of the real connection and cloud login.
 */
#include "base/diagnostic_log.h"
#include "db/passwords.h"
#include "db/schema_setup.h"
#include "fakes/fake_services.h"
#include "fakes/scripted_prompts.h"
#include "orders/tdm_work_base.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"
#include "shell/start_sequence.h"
#include "shell/ui/main_window.h"
#include "shell/ui/message_box.h"
#include "shell/ui/splash.h"
#include "support/accessibility.h"
#include "ui/window_mode.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::FakeServices;
using velmora::testing::ScriptedPrompts;
using velmora::testing::unnamed_controls;

namespace {

// open() shows the box window-modally and returns at once, unlike exec(). That lets the key click
// be delivered and result() read straight afterwards, without a nested event loop that would block
// the test.
int answer_with_key(MessageBox &box, Qt::Key key)
{
    box.open();
    QTest::keyClick(&box, key);
    return box.result();
}

} // namespace

// A question box, built with message_kind_dialog, maps Return to Accepted and Escape to Rejected.
// It also carries the warning title.
TEST(MessageBox, QuestionAnswersYesOnEnterAndNoOnEscape)
{
    // is_question() comes from the kind argument: message_kind_dialog produces a question box with
    // Yes/No buttons.
    MessageBox yes(QStringLiteral("Закрыть смену?"), message_kind_dialog, false, 0);
    EXPECT_TRUE(yes.is_question());
    EXPECT_EQ(answer_with_key(yes, Qt::Key_Return), QDialog::Accepted);

    MessageBox no(QStringLiteral("Закрыть смену?"), message_kind_dialog, false, 0);
    EXPECT_EQ(answer_with_key(no, Qt::Key_Escape), QDialog::Rejected);
    EXPECT_EQ(no.windowTitle(), QStringLiteral("ВНИМАНИЕ!"));
}

// A box with an empty kind has no Yes/No buttons, only the read button. Enter closes it with
// Rejected rather than Accepted, and hides it.
TEST(MessageBox, PlainBoxReadsOnEnterAndShowsOnlyProchitano)
{
    MessageBox box(QStringLiteral("Готово"), QString(), false, 0);
    EXPECT_EQ(box.yes_button(), nullptr);
    EXPECT_EQ(box.no_button(), nullptr);
    ASSERT_NE(box.read_button(), nullptr);
    EXPECT_EQ(box.read_button()->text(), QStringLiteral("Прочитано"));
    EXPECT_EQ(answer_with_key(box, Qt::Key_Enter), QDialog::Rejected);
    EXPECT_FALSE(box.isVisible());
}

// A kind starting with "HELP" makes a 530-pixel-high box with a read-only memo under the message.
TEST(MessageBox, HelpKindIsTallWithTheKindTextInAMemo)
{
    const QString kind = QStringLiteral("HELP: проверьте кабель принтера");
    MessageBox box(QStringLiteral("Принтер не отвечает"), kind, false, 0);
    ASSERT_TRUE(box.is_help());
    EXPECT_EQ(box.height(), 530);
    ASSERT_NE(box.help_memo(), nullptr);
    EXPECT_TRUE(box.help_memo()->isReadOnly());
    // The memo holds the kind text, an empty line, the site line and the support line. For this
    // kind that is "HELP: проверьте кабель принтера\n\n" + help_site_line + "\n" +
    // help_support_line.
    EXPECT_EQ(box.help_memo()->toPlainText(),
              kind + QStringLiteral("\n\n") + help_site_line + u'\n' + help_support_line);
    // A help box has no Yes button even though it has a memo; the read button is what closes it.
    EXPECT_EQ(box.yes_button(), nullptr);
    EXPECT_NE(box.read_button(), nullptr);
}

// A question left unanswered with auto-close on and 150 ms closes itself, and run_message_box
// reports false, the same as "Нет".
TEST(MessageBox, AutoCloseEndsTheBoxWithNo)
{
    QElapsedTimer timer;
    timer.start();
    // a question left unanswered closes itself and counts as "Нет"
    EXPECT_FALSE(run_message_box(QStringLiteral("Сохранить?"), message_kind_dialog, true, sound_none, 150));
    // The elapsed check proves the box waited the full interval rather than closing immediately.
    EXPECT_GE(timer.elapsed(), 150);
}

// show_and_wait returns the dialog's own result when one was set. When the dialog is only hidden,
// with no result, it returns modal_result_close instead.
TEST(ShowAndWait, ReturnsTheResultOrCloseWhenHiddenWithoutOne)
{
    QTemporaryDir dir;
    SettingsStore settings(dir.path());

    QDialog accepted;
    // The single-shot timers fire inside show_and_wait's wait, 20 ms after it starts.
    QTimer::singleShot(20, &accepted, &QDialog::accept);
    EXPECT_EQ(show_and_wait(&accepted, false, false, settings), QDialog::Accepted);

    QDialog hidden;
    QTimer::singleShot(20, &hidden, &QWidget::hide);
    EXPECT_EQ(show_and_wait(&hidden, true, false, settings), modal_result_close);
}

// Without a "windowed" setting a form is made frameless and maximised. With "windowed" set to "1"
// it gets a normal frame with a maximise button.
TEST(WindowMode, WindowedSettingGivesAFrameOtherwiseBorderless)
{
    QTemporaryDir dir;
    SettingsStore settings(dir.path());
    QWidget form;
    apply_window_mode(&form, settings);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMaximized));

    // The same form is passed through apply_window_mode again, so the second call must also clear
    // the frameless flag set by the first.
    settings.set_setting(QStringLiteral("windowed"), QStringLiteral("1"));
    apply_window_mode(&form, settings);
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

// Each test gets a fresh temporary folder. Settings, the program directory and the database files
// created during start all live there and are removed with it.
class MainScreen : public ::testing::Test
{
protected:
    // free_bytes is captured by value into the services factory, so each FakeServices it makes
    // reports that amount of free disk space. Settings go into a "settings" subfolder, while the
    // program directory is the folder itself; that is where velmora_DB and velmora_DBlog appear
    // after a start.
    std::unique_ptr<AppContext> make_context(qint64 free_bytes, std::unique_ptr<Clock> clock = nullptr)
    {
        ContextParts parts;
        parts.clock = std::move(clock);
        parts.settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings")));
        parts.prompts = std::make_unique<ScriptedPrompts>();
        parts.make_services = [free_bytes](Prompts &) -> std::unique_ptr<SystemServices> {
            auto services = std::make_unique<FakeServices>();
            services->free_bytes = free_bytes;
            return services;
        };
        parts.program_dir = m_dir.path();
        return std::make_unique<AppContext>(std::move(parts));
    }

    QTemporaryDir m_dir;
};

// With 1,000,000 free bytes the disk warning is shown, whereas 10,000,000,000 hides it (see
// EnoughDiskHidesTheWarning). The start also writes local_version as "1,93" and sets the base URL
// and database file name.
TEST_F(MainScreen, PrepareShowsDiskAndHttpsLabelsAndWritesStartSettings)
{
    auto context = make_context(1'000'000);
    context->settings().set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
    TFM_MAIN screen(*context);
    // The cloud login step is replaced so the start never contacts the cloud.
    screen.set_cloud_login_step([] { return true; });
    screen.prepare();
    ASSERT_TRUE(screen.run_start_sequence());

    EXPECT_FALSE(screen.lbl_disk()->isHidden());
    EXPECT_TRUE(screen.lbl_disk()->text().startsWith(QStringLiteral("Места на диске /")));
    EXPECT_FALSE(screen.lbl_https()->isHidden());
    EXPECT_EQ(screen.lbl_version()->text(), QStringLiteral(" Velmora.FrontOffice.1.0.0.93"));
    EXPECT_TRUE(screen.lbl_info()->text().startsWith(QStringLiteral(" Версия от ")));
    EXPECT_EQ(context->settings().get_setting(QStringLiteral("local_version")), QStringLiteral("1,93"));
    EXPECT_EQ(context->start().base_url(), QStringLiteral("https://cloud.velmora.com"));
    EXPECT_EQ(context->start().db_file_name, QStringLiteral("velmora_DB"));

    // the disk line reached the memo through the log
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.memo_log()->toPlainText().contains(QStringLiteral("/ : 1 000 000")));
}

// The splash text is checked from inside the cloud-login step, which proves the step runs while
// "Авторизация в облаке..." is shown. After the start both database files exist in the program
// directory.
TEST_F(MainScreen, StartConnectsTheDatabaseAndChecksTheClock)
{
    auto context = make_context(10'000'000'000);
    context->settings().set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
    TFM_MAIN screen(*context);
    TFM_LOGO splash;
    screen.set_splash(&splash);
    screen.prepare();
    bool cloud_asked = false;
    screen.set_cloud_login_step([&] {
        cloud_asked = true;
        EXPECT_EQ(splash.text(), QStringLiteral("Авторизация в облаке..."));
        return true;
    });
    ASSERT_TRUE(screen.run_start_sequence());
    EXPECT_TRUE(cloud_asked);
    EXPECT_TRUE(context->base().is_connected());
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("velmora_DB"))));
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("velmora_DBlog"))));
    EXPECT_TRUE(screen.lbl_info()->text().contains(QStringLiteral("Тип базы:sqlite")));
    // A new database has no point yet: the configuration waits for the first synchronisation, no watchdog.
    EXPECT_TRUE(context->log().lines().join(u'\n').contains(QStringLiteral("Ошибка загрузки конфигураций программы.")));
    EXPECT_FALSE(context->base().watchdog_timer().isActive());

    // A back-office date an hour ahead of this computer stops the next start.
    const QDateTime ahead = context->clock().now().addSecs(3600);
    context->base().set_option(QStringLiteral("program_date"), ahead.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    TFM_MAIN again(*context);
    again.set_cloud_login_step([] { return true; });
    again.prepare();
    EXPECT_FALSE(again.run_start_sequence());
    // The context owns the prompts object made by make_context, so the cast back to
    // ScriptedPrompts holds.
    auto &prompts = static_cast<ScriptedPrompts &>(context->prompts());
    EXPECT_TRUE(
        prompts.saw(QStringLiteral("Текущая дата и время компьютера меньше чем дата последнего сохранненого счета!")));
}

// The database is prepared by hand and then disconnected, so run_start_sequence must reconnect and
// load it itself. After the start, point 3's menuid 7 reaches the configuration and workplace 12
// is marked online. The session timer and watchdog are running, and the default 27 hot keys are
// written.
TEST_F(MainScreen, StartLoadsThePointAndStartsTheSessionAndWatchdog)
{
    auto context = make_context(10'000'000'000);
    context->settings().set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
    context->settings().set_setting(QStringLiteral("workplace"), QStringLiteral("12"));
    TFM_MAIN screen(*context);
    screen.set_cloud_login_step([] { return true; });
    screen.prepare();
    // given a database with the structure, a point and this workplace's credentials
    TDM_BASE &base = context->base();
    base.set_location(m_dir.path(), context->start().db_file_name);
    // The connection uses the stored fields, the same ones the start sequence itself reads later.
    ASSERT_TRUE(base.try_connect(base.stored_fields()));
    ASSERT_TRUE(db::create_schema(*base.dbConnect()));
    base.set_option(QStringLiteral("idap"), QStringLiteral("3"));
    base.dbConnect()->query(QStringLiteral("INSERT INTO s_automated_point (id, name, menuid) VALUES (3, 'P', 7)"));
    base.dbConnect()->query(QStringLiteral("INSERT INTO t_workplace (workplaceid, login) VALUES (12, '12.cafe')"));
    base.disconnectDB();
    // when the program starts
    ASSERT_TRUE(screen.run_start_sequence());
    // then
    EXPECT_EQ(context->point_config().menu_id, 7);
    EXPECT_TRUE(context->point_config().is_sync_workplace);
    EXPECT_EQ(base.dbConnect()->query(QStringLiteral("SELECT isonline FROM t_workplace")).first_text(),
              QStringLiteral("1"));
    EXPECT_TRUE(base.tmr_update_w_session().isActive());
    EXPECT_TRUE(base.watchdog_timer().isActive());
    EXPECT_EQ(base.dbConnect()->query(QStringLiteral("SELECT count(*) FROM c_key_bindings")).first_text(),
              QStringLiteral("27"));
    // The watchdog is stopped so its timer does not outlive the context at the end of the test.
    base.stop_watchdog();
}

// The ManualClock is moved into the context, but a reference is kept so the test can move time
// forward. After SignInGuard::free_wrong_codes wrong codes, an immediate next code is refused with
// a pause message. Once pause_seconds have passed, the code is checked again.
TEST_F(MainScreen, FiveWrongCodesInARowPauseTheSignInWithAMessage)
{
    auto owned_clock = std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    ManualClock &clock = *owned_clock;
    auto context = make_context(10'000'000'000, std::move(owned_clock));
    context->settings().set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
    context->settings().set_setting(QStringLiteral("workplace"), QStringLiteral("12"));
    TFM_MAIN screen(*context);
    screen.set_cloud_login_step([] { return true; });
    screen.prepare();
    TDM_BASE &base = context->base();
    base.set_location(m_dir.path(), context->start().db_file_name);
    ASSERT_TRUE(base.try_connect(base.stored_fields()));
    ASSERT_TRUE(db::create_schema(*base.dbConnect()));
    base.set_option(QStringLiteral("idap"), QStringLiteral("3"));
    base.dbConnect()->query(QStringLiteral("INSERT INTO s_automated_point (id, name, menuid) VALUES (3, 'P', 7)"));
    base.dbConnect()->query(QStringLiteral("INSERT INTO t_workplace (workplaceid, login) VALUES (12, '12.cafe')"));
    base.disconnectDB();
    ASSERT_TRUE(screen.run_start_sequence());
    base.stop_watchdog();
    auto &prompts = static_cast<ScriptedPrompts &>(context->prompts());
    // Each digit goes through calc_click with its numeric value, and calc_click(13) follows the
    // digits of every code.
    const auto type_code = [&](const QString &code) {
        for (QChar digit : code)
            screen.calc_click(digit.digitValue());
        screen.calc_click(13);
    };

    // Messages from the start itself are taken as the baseline, so only sign-in messages are
    // compared.
    const QStringList before = prompts.message_texts();

    // when: five codes of nobody, typed on the keypad
    for (int i = 0; i < SignInGuard::free_wrong_codes; ++i)
        type_code(QStringLiteral("90%1").arg(i));
    // then: silent, as a wrong code always was
    EXPECT_EQ(prompts.message_texts(), before);

    // when: the next try comes at once
    type_code(QStringLiteral("2222"));
    // then: the staff are told to wait
    EXPECT_EQ(prompts.message_texts().mid(before.size()),
              QStringList{QStringLiteral("Неверный код введен несколько раз подряд. Повторите вход через 5 сек.")});

    // when: the pause is over
    clock.advance_seconds(SignInGuard::pause_seconds);
    type_code(QStringLiteral("2222"));
    // then: the code is looked at again (still nobody's: silent, and the next pause starts)
    EXPECT_EQ(prompts.message_texts().size(), before.size() + 1);
}

// A synchronisation is refused while a payment is running. It is allowed with a modal dialog open,
// but not while another run is in progress. The exit waits for the run, and an unreachable back
// office ends the run with an authorisation error.
TEST_F(MainScreen, SyncRunsUnderAModalScreenNeverInsideAPaymentAndOneRunAtATime)
{
    auto context = make_context(10'000'000'000);
    context->settings().set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
    // a back office nobody answers for: the run ends quickly without logging in
    context->settings().set_setting(QStringLiteral("proxy_url"), QStringLiteral("http://127.0.0.1:9"));
    TFM_MAIN screen(*context);
    screen.set_cloud_login_step([] { return true; });
    screen.prepare();
    ASSERT_TRUE(screen.run_start_sequence());
    // The periodic sync timer is stopped so that only the test's own start_sync calls begin runs.
    screen.tmr_sync().stop();

    context->base().set_payment_running(true);
    EXPECT_FALSE(screen.start_sync()) << "never inside a payment";
    context->base().set_payment_running(false);

    QSignalSpy finished(&screen, &TFM_MAIN::sync_finished);
    QSignalSpy exited(&screen, &TFM_MAIN::exit_requested);
    auto &prompts = static_cast<ScriptedPrompts &>(context->prompts());
    QDialog box;
    // open() makes the dialog window-modal without blocking the test.
    box.open(); // a working screen opened modally stays open all shift
    ASSERT_TRUE(screen.start_sync());
    box.close();
    // start_sync is called right after the first run begins and returns false, so a second run
    // never starts alongside it.
    EXPECT_FALSE(screen.start_sync()); // the run in progress is not doubled
    EXPECT_FALSE(screen.lbl_sync()->isHidden());
    // the exit waits for the run
    auto *exit = screen.findChild<QPushButton *>(QStringLiteral("btn_exit"));
    ASSERT_NE(exit, nullptr);
    exit->click();
    EXPECT_EQ(exited.size(), 0);
    EXPECT_EQ(prompts.message_texts().constLast(), QStringLiteral("Дождитесь окончания синхронизации..."));
    // The run is asynchronous. Waiting on sync_finished, up to 30 s, lets it end, and its argument
    // is false for a failed run.
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(screen.sync_running());
    EXPECT_TRUE(screen.lbl_sync()->isHidden());
    // nobody answered: the run could not log in
    EXPECT_FALSE(screen.pnl_no_internet()->isHidden());
    EXPECT_EQ(screen.lbl_point()->text(), QStringLiteral("ОШИБКА АВТОРИЗАЦИИ!"));
}

// Double-clicking the logo toggles a block on sign-in that is also stored as no_acc "1".
// Double-clicking the memo clears the diagnostic log, the sync button asks before running, and
// typing "exit" runs the exit. That exit includes a power-off whose failure is reported.
TEST_F(MainScreen, LogoBlockMemoClearSyncButtonAndTypedExit)
{
    auto context = make_context(10'000'000'000);
    context->settings().set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
    context->settings().set_setting(QStringLiteral("proxy_url"), QStringLiteral("http://127.0.0.1:9"));
    auto &prompts = static_cast<ScriptedPrompts &>(context->prompts());
    TFM_MAIN screen(*context);
    screen.set_cloud_login_step([] { return true; });
    screen.prepare();
    ASSERT_TRUE(screen.run_start_sequence());
    screen.tmr_sync().stop();
    EXPECT_FALSE(screen.btn_sync()->isHidden());

    // a double click on the logo blocks every interface, and another lifts the block
    QLabel *logo = screen.findChild<QLabel *>(QStringLiteral("lbl_title"));
    ASSERT_NE(logo, nullptr);
    QTest::mouseDClick(logo, Qt::LeftButton);
    EXPECT_TRUE(screen.sign_in_blocked());
    EXPECT_EQ(context->settings().get_setting(QStringLiteral("no_acc")), QStringLiteral("1"));
    // While blocked, opening interface 2 only shows the critical-error message.
    screen.open_Interface(2);
    EXPECT_EQ(prompts.message_texts().constLast(), QStringLiteral("Критическая ошибка в программе..."));
    QTest::mouseDClick(logo, Qt::LeftButton);
    EXPECT_FALSE(screen.sign_in_blocked());

    // a double click on the diagnostic memo empties it
    context->log().log_line(QStringLiteral("строка"));
    QTest::mouseDClick(screen.memo_log()->viewport(), Qt::LeftButton);
    EXPECT_TRUE(context->log().lines().isEmpty());

    // the sync button asks first; "Нет" starts nothing
    prompts.yes_no_answers = {false};
    screen.btn_sync()->click();
    EXPECT_FALSE(screen.sync_running());
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("Хотите выполнить синхронизацию?"));

    // "exit" typed on a keyboard runs the exit; a point without an exit password lets it through
    ASSERT_TRUE(db::create_schema(*context->base().dbConnect()));
    context->base().dbConnect()->query(QStringLiteral("INSERT INTO s_automated_point (id, name) VALUES (0, 'P')"));
    QSignalSpy exited(&screen, &TFM_MAIN::exit_requested);
    // "exi" alone is not a command and returns false; only the full word runs the exit.
    EXPECT_FALSE(screen.typed_command(QStringLiteral("exi")));
    context->point_config().switch_off_after_close = true;
    auto &services = static_cast<FakeServices &>(context->services());
    // The power-off fails with "Access denied". It is still attempted once, its error is shown,
    // and exit_requested is still emitted.
    services.power_off_error = QStringLiteral("Access denied");
    EXPECT_TRUE(screen.typed_command(QStringLiteral("exit")));
    EXPECT_EQ(exited.size(), 1);
    // the point switches the computer off after the program; a refusal is said, the program still ends
    EXPECT_EQ(services.power_offs, 1);
    EXPECT_EQ(prompts.message_texts().constLast(), QStringLiteral("Не удалось выключить компьютер: Access denied"));
}

// StartSequence and ExitSequence run here with step callbacks in place of a screen. The test
// checks the order in which a failing step stops the start: missing files first, then the cloud
// login after the database. It then checks which exit passwords and cookie settings survive a
// refused or completed exit.
TEST_F(MainScreen, StartAndExitRunWithoutTheScreen)
{
    auto context = make_context(10'000'000'000);
    context->settings().set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
    auto &prompts = static_cast<ScriptedPrompts &>(context->prompts());
    TDM_BASE &base = context->base();
    QStringList splash;
    StartSequence::Steps steps;
    steps.splash_text = [&splash](const QString &text) { splash << text; };
    // The database as the connection screen leaves it: connected, with its tables.
    steps.connect = [&base] { return base.try_connect(base.stored_fields()) && db::create_schema(*base.dbConnect()); };
    steps.cloud_login = [] { return false; };
    // Files still missing stop the start before anything else, and say why.
    steps.check_files = [] { return false; };
    EXPECT_FALSE(StartSequence(*context).run(steps).ok);
    // The files check fails before any splash text and before connecting, which leaves the
    // database unconnected.
    EXPECT_TRUE(splash.isEmpty());
    EXPECT_FALSE(base.is_connected());
    EXPECT_EQ(prompts.message_texts().constLast(),
              QStringLiteral("Нехватает файлов для стабильной работы программы. Организуйте программе доступ в "
                             "интернет..."));
    steps.check_files = [] { return true; };
    // A refused cloud login stops the start after the database.
    EXPECT_FALSE(StartSequence(*context).run(steps).ok);
    // A refused cloud login comes after the database step, so exactly the two splash texts have
    // been shown.
    EXPECT_EQ(splash,
              QStringList({QStringLiteral("Подключение к базе..."), QStringLiteral("Авторизация в облаке...")}));
    steps.cloud_login = [] { return true; };
    const StartSequence::Result started = StartSequence(*context).run(steps);
    ASSERT_TRUE(started.ok);
    // config_missing is set because the new database has no point row yet. sync_button is set
    // because this workplace has its own database.
    EXPECT_TRUE(started.config_missing) << "an empty database has no point yet";
    EXPECT_TRUE(started.sync_button) << "a workplace on its own database synchronises it";
    EXPECT_TRUE(started.info.contains(QStringLiteral("Тип базы:"))) << started.info.toStdString();
    db::Connection &c = *base.dbConnect();
    EXPECT_EQ(c.query(QStringLiteral("SELECT count(*) FROM c_key_bindings")).first_text(), QStringLiteral("27"));

    // The exit waits for a synchronisation, and asks the point's exit password where one is set.
    EXPECT_EQ(ExitSequence(*context).run(true), ExitSequence::Outcome::wait_for_sync);
    EXPECT_EQ(prompts.message_texts().constLast(), QStringLiteral("Дождитесь окончания синхронизации..."));
    // The exit password is stored as point_password_hash of "7777" with the work base's point
    // salt. Only an answer hashing to the same value lets the exit finish.
    ASSERT_TRUE(c.query(QStringLiteral("INSERT INTO s_automated_point (id, name, pwdexit) VALUES (?, 'P', ?)"),
                        {base.idap(),
                         passwords::point_password_hash(QStringLiteral("7777"), context->work_base().point_salt())})
                    .ok);
    context->settings().set_setting(QStringLiteral("cookie_count"), QStringLiteral("1"));
    context->settings().set_setting(QStringLiteral("cookie_0"), QStringLiteral("session=abc"));
    prompts.text_answers = {QStringLiteral("1111")};
    // A wrong answer refuses the exit, leaving the database connected and the stored cookie
    // intact.
    EXPECT_EQ(ExitSequence(*context).run(false), ExitSequence::Outcome::refused);
    EXPECT_EQ(prompts.asked_texts.constLast(), QStringLiteral("Введите пароль для \"Выход\""));
    EXPECT_TRUE(base.is_connected());
    EXPECT_EQ(context->settings().get_setting(QStringLiteral("cookie_0")), QStringLiteral("session=abc"));
    prompts.text_answers = {QStringLiteral("7777")};
    // The right answer completes the exit, disconnecting the database and clearing the cookies:
    // cookie_count becomes "0" and cookie_0 is removed.
    EXPECT_EQ(ExitSequence(*context).run(false), ExitSequence::Outcome::done);
    EXPECT_FALSE(base.is_connected());
    EXPECT_EQ(context->settings().get_setting(QStringLiteral("cookie_count")), QStringLiteral("0"));
    EXPECT_EQ(context->settings().get_setting(QStringLiteral("cookie_0")), QString());
}

// The settings "changes" and "use_posua" are set before the screen is prepared. After the start
// the test checks which buttons show, how each timer is configured, and how feature, help and
// settings buttons respond.
TEST_F(MainScreen, FeatureButtonsAndTimersFollowTheSettings)
{
    auto context = make_context(10'000'000'000);
    SettingsStore &settings = context->settings();
    settings.set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
    settings.set_setting(QStringLiteral("changes"), QStringLiteral("1"));
    settings.set_setting(QStringLiteral("use_posua"), QStringLiteral("1"));
    auto &prompts = static_cast<ScriptedPrompts &>(context->prompts());
    TFM_MAIN screen(*context);
    screen.set_cloud_login_step([] { return true; });
    screen.prepare();
    ASSERT_TRUE(screen.run_start_sequence());
    screen.tmr_sync().stop();

    EXPECT_FALSE(screen.btn_shift()->isHidden());
    EXPECT_TRUE(screen.btn_chat()->isHidden()); // the point has no chat
    // The lights timer runs every 15 s, while the requests timer stays stopped. The chat and pb
    // intervals are set even where those timers are not checked as running.
    EXPECT_EQ(screen.tmr_lights().interval(), 15000);
    EXPECT_TRUE(screen.tmr_lights().isActive());
    EXPECT_FALSE(screen.tmr_requests().isActive());
    EXPECT_EQ(screen.tmr_chat().interval(), 10000);
    EXPECT_EQ(screen.tmr_pb().interval(), 1000);

    // a screen of a later subsystem is not there yet: the button says so; once registered it opens
    screen.btn_shift()->click();
    EXPECT_EQ(prompts.message_texts().constLast(),
              QStringLiteral("\"Смена\" будет доступно в следующей версии программы."));
    int opened = 0;
    screen.register_feature(TFM_MAIN::feature_shift, [&] { ++opened; });
    screen.btn_shift()->click();
    EXPECT_EQ(opened, 1);

    screen.btn_support()->click();
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("Обращение в техническую поддержку"));
    // Help messages are recognised by a kind starting with "HELP:", which makes them the tall memo
    // boxes tested above.
    EXPECT_TRUE(prompts.messages.back().kind.startsWith(QStringLiteral("HELP:")));
    // The code-help picture and the no-internet panel explain themselves.
    screen.findChild<QPushButton *>(QStringLiteral("btn_code_help"))->click();
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("Код сотрудника для входа в рабочий интерфейс"));
    EXPECT_TRUE(prompts.messages.back().kind.startsWith(QStringLiteral("HELP:")));
    screen.pnl_no_internet()->click();
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("Нет соединения с личным кабинетом"));
    EXPECT_TRUE(prompts.messages.back().kind.startsWith(QStringLiteral("ВНИМАНИЕ! При отсутсвии интернета")));
    // "Настройки" asks the settings password with the keypad out of the way, and gives the keypad back after.
    QWidget *keypad = screen.findChild<QWidget *>(QStringLiteral("pnl_keypad"));
    bool keypad_hidden_while_asked = false;
    // A nullopt text answer stands for the password prompt being cancelled. on_ask_text records
    // the keypad's visibility at the moment of asking.
    prompts.text_answers = {std::nullopt};
    prompts.on_ask_text = [&] { keypad_hidden_while_asked = keypad->isHidden(); };
    screen.findChild<QPushButton *>(QStringLiteral("btn_settings"))->click();
    EXPECT_EQ(prompts.asked_texts.constLast(), QStringLiteral("Введите пароль настроек"));
    EXPECT_TRUE(keypad_hidden_while_asked);
    // After the cancelled prompt the keypad is shown again.
    EXPECT_FALSE(keypad->isHidden());

    // new chat messages show their number on the chat button
    db::Connection &c = *context->base().dbConnect();
    ASSERT_TRUE(db::create_schema(c));
    // The chat count is read once before the inserts and once after, and the two new rows then
    // appear as "Чат (2)" on the button.
    screen.read_chat_count();
    c.query(QStringLiteral("INSERT INTO chat (id, msg) VALUES (1, 'a'), (2, 'b')"));
    screen.read_chat_count();
    EXPECT_EQ(screen.btn_chat()->text(), QStringLiteral("Чат (2)"));
    EXPECT_TRUE(velmora::testing::unnamed_controls(&screen).isEmpty())
        << velmora::testing::unnamed_controls(&screen).join(u'\n').toStdString();
}

// When the connect step returns false, the start stops. The step sees "Подключение к базе..." on
// the splash, so the splash is set before connecting.
TEST_F(MainScreen, FailedConnectionStopsTheStart)
{
    auto context = make_context(10'000'000'000);
    TFM_MAIN screen(*context);
    TFM_LOGO splash;
    screen.set_splash(&splash);
    screen.set_connect_step([&] {
        EXPECT_EQ(splash.text(), QStringLiteral("Подключение к базе..."));
        return false;
    });
    screen.prepare();
    EXPECT_FALSE(screen.run_start_sequence());
}

// With 10,000,000,000 free bytes, prepare() alone leaves the disk warning hidden.
TEST_F(MainScreen, EnoughDiskHidesTheWarning)
{
    auto context = make_context(10'000'000'000);
    TFM_MAIN screen(*context);
    screen.prepare();
    EXPECT_TRUE(screen.lbl_disk()->isHidden());
}

// Both message-box kinds, the splash, and the main screen on a bare context with no database all
// have a name on every control. The splash's default text is also checked.
TEST(Accessibility, EveryControlIsNamedByItsText)
{
    MessageBox question(QStringLiteral("?"), message_kind_dialog, false, 0);
    MessageBox help(QStringLiteral("!"), QStringLiteral("HELP"), false, 0);
    TFM_LOGO splash;
    EXPECT_EQ(splash.text(), QStringLiteral("Привет =)"));
    for (QWidget *w : std::initializer_list<QWidget *>{&question, &help, &splash})
        EXPECT_TRUE(unnamed_controls(w).isEmpty()) << unnamed_controls(w).join(u'\n').toStdString();

    QTemporaryDir dir;
    ContextParts parts;
    parts.settings = std::make_unique<SettingsStore>(dir.path());
    parts.prompts = std::make_unique<ScriptedPrompts>();
    parts.make_services = [](Prompts &) -> std::unique_ptr<SystemServices> { return std::make_unique<FakeServices>(); };
    parts.program_dir = dir.path();
    AppContext context(std::move(parts));
    TFM_MAIN main_screen(context);
    EXPECT_TRUE(unnamed_controls(&main_screen).isEmpty()) << unnamed_controls(&main_screen).join(u'\n').toStdString();
}
