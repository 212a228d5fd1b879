/*
 * Runs the program's start and its exit as fixed sequences of steps over the shared AppContext,
 * with every step that needs a screen passed in as a callback in Steps. StartSequence::run stops
 * at the first step that fails and returns a Result whose ok is still false. account_matches and
 * start_launcher handle a shared MySQL database that belongs to another account. ExitSequence::run
 * refuses while a synchronisation runs or when the exit password fails, then signs out, closes the
 * session and the database, and resolves the database file name again.
 */
#include "shell/start_sequence.h"

#include "base/build_info.h"
#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "base/url_text.h"
#include "cloud/tdm_http.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "orders/payment_journal.h"
#include "orders/tdm_work_base.h"
#include "platform/settings_store.h"
#include "platform/system_services.h"
#include "print/tdm_print.h"
#include "shell/app_context.h"
#include "shell/sign_in.h"
#include "shell/start_values.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <exception>

namespace velmora {

StartSequence::Result StartSequence::run(const Steps &steps)
{
    // Result starts with ok false, so every early return below reports a failed start.
    Result result;
    const StartValues &start = m_context.start();
    TDM_BASE &base = m_context.base();
    // A missing splash_text callback only drops the text, while a missing connect or cloud_login
    // callback fails the start.
    const auto splash = [&steps](const QString &text) {
        if (steps.splash_text)
            steps.splash_text(text);
    };

    // check_files is optional: without a callback the file check is skipped.
    if (steps.check_files && !steps.check_files()) {
        m_context.prompts().show_message(QStringLiteral(
            "Нехватает файлов для стабильной работы программы. Организуйте программе доступ в интернет..."));
        return result;
    }

    splash(QStringLiteral("Подключение к базе..."));
    // The location has to be set before connect runs; db_file_name is the name
    // resolve_db_file_name chose.
    base.set_location(start.program_dir, start.db_file_name);
    if (!steps.connect || !steps.connect())
        return result;

    splash(QStringLiteral("Авторизация в облаке..."));
    if (!steps.cloud_login || !steps.cloud_login())
        return result;
    if (!account_matches(steps))
        return result;

    // A missing option comes back as an empty string and check_clock falls back from it. A false
    // result ends the start with the splash still up, since hide_splash runs only after this
    // check.
    if (!check_clock(base.get_option(QStringLiteral("program_date"), {}),
                     base.get_option(QStringLiteral("last_order_save_date"), {}), m_context.clock().now(),
                     m_context.prompts()))
        return result;
    if (steps.hide_splash)
        steps.hide_splash();

    base.get_IDAP_WPID();
    base.create_workplace_session();
    // An empty string means the configuration loaded; any text is the error and becomes
    // config_missing below.
    const QString config_error = load_point_config(base, m_context.drivers(), m_context.point_config());
    // Payments the program stopped in the middle of are closed or put back from the register's memory.
    reconcile_interrupted_payments(base, m_context.work_base(), m_context.fiscal(), m_context.prompts(),
                                   &m_context.point_config());
    result.config_missing = !config_error.isEmpty();
    // A database without hot keys gets the defaults; an error is only logged.
    fill_default_key_bindings(*base.dbConnect(), base);
    if (!result.config_missing) {
        // A good load runs the connection watchdog one round now and starts the print server.
        base.tmr_check_connTimer();
        m_context.print().set_workplace_name(m_context.http().identity().workplace_name);
        m_context.start_print_server([this](const QString &text) { m_context.prompts().show_message(text); });
    }
    // Example: with off_sync 0, a SQLite base always shows the button and a MySQL base shows it
    // only when is_sync_workplace is set; any non-zero off_sync hides it.
    result.sync_button =
        start.off_sync == 0 && (base.base_kind() == db::Kind::sqlite || m_context.point_config().is_sync_workplace);
    // The cloud URL passes through without_user_info before it reaches the main screen.
    result.info = u' ' + build_info::version_text() + QStringLiteral("\r\n Тип базы:") + base.base_type() +
                  QStringLiteral("\r\n\r\n") + QStringLiteral(" Облако: ") + without_user_info(start.base_url()) +
                  QStringLiteral("\r\n Файл базы: ") + start.db_file_name +
                  QStringLiteral("\r\n\r\n Техническая поддержка: support@velmora.kz");
    result.ok = true;
    return result;
}

bool StartSequence::account_matches(const Steps &steps)
{
    TDM_BASE &base = m_context.base();
    // Only a MySQL base is compared; every other kind passes.
    if (base.base_kind() != db::Kind::mysql)
        return true;
    // A missing or non-numeric account_id reads as 0, which counts as unknown.
    const qint64 stored = base.get_option(QStringLiteral("account_id"), QStringLiteral("0")).toLongLong();
    const qint64 announced = m_context.http().identity().account_id;
    // An unknown value on either side, or two equal values, counts as a match without asking.
    if (stored == 0 || announced == 0 || stored == announced)
        return true;
    // Answering yes keeps the current database as it is.
    if (m_context.prompts().ask_yes_no(QStringLiteral(
            "Обнаружено не соответсвие данных текущего \"Аккаунта\" с данными в \"Локальной Базе\". Продолжить?")))
        return true;
    // The shared database belongs to another account: this workplace gets a database of its own account's name.
    m_context.settings().set_setting(QStringLiteral("base_name"),
                                     QStringLiteral("velmora_") + QString::number(announced));
    // With announced account 42 the setting above reads velmora_42. The launcher is started and
    // this connection closed, and the result is whatever reconnect_own_database returns, or false
    // when it is missing.
    start_launcher();
    base.disconnectDB();
    return steps.reconnect_own_database && steps.reconnect_own_database();
}

void StartSequence::start_launcher()
{
    // The launcher sits beside the program; a 32-bit layout keeps the program one folder deeper, in "bin32".
    QString folder = m_context.start().program_dir;
    // When the folder contains "bin32", those five characters are cut at their first occurrence,
    // so "D:/pos/bin32" becomes "D:/pos/". Otherwise the length is zero and nothing is removed.
    folder.replace(folder.indexOf(QStringLiteral("bin32")), folder.contains(QStringLiteral("bin32")) ? 5 : 0,
                   QString());
    // The launcher_name setting can override the launcher's file name.
    const QString name =
        m_context.settings().get_setting(QStringLiteral("launcher_name"), QStringLiteral("velmora_start"));
    const QString path = QDir(folder).absoluteFilePath(name);
    // A file that is missing or not executable gets the same message as a failed start, and the
    // sequence goes on either way.
    if (!QFileInfo(path).isExecutable() || !QProcess::startDetached(path, {}))
        m_context.prompts().show_message(QStringLiteral("Не удалось запустить ") + path);
}

ExitSequence::Outcome ExitSequence::run(bool sync_running)
{
    // While a synchronisation runs nothing is closed, and the caller keeps the program open.
    if (sync_running) {
        m_context.prompts().show_message(QStringLiteral("Дождитесь окончания синхронизации..."));
        return Outcome::wait_for_sync;
    }
    TDM_BASE &base = m_context.base();
    // The exit password is asked only when the database is connected; without a connection the
    // exit goes straight on.
    if (base.is_connected() &&
        !m_context.work_base().get_pwd_result(QStringLiteral("pwdexit"), QStringLiteral("\"Выход\"")))
        return Outcome::refused;
    try {
        TDM_HTTP &http = m_context.http();
        // The back office is signed out only when it can be reached, but the stored cookies are
        // cleared in every case.
        if (http.check_internet_connection())
            http.logout();
        http.clear_stored_cookies();
        if (base.is_connected()) {
            base.kill_workplace_session();
            base.disconnectDB();
        }
        StartValues &start = m_context.start();
        // The name is resolved again once the database is closed, so a changed sqlite_base_name
        // moves the files to that account's name.
        start.db_file_name = resolve_db_file_name(
            start.program_dir, m_context.settings().get_setting(QStringLiteral("sqlite_base_name")), &m_context.log());
        // A refused power-off comes back as non-empty text, which is only shown.
        if (m_context.point_config().switch_off_after_close) {
            const QString refused = m_context.services().power_off();
            if (!refused.isEmpty())
                m_context.prompts().show_message(QStringLiteral("Не удалось выключить компьютер: ") + refused);
        }
    } catch (const std::exception &error) {
        // Whatever went wrong on the way out, the program still ends.
        m_context.log().log_line(QStringLiteral("Ошибка при выходе из программы... ") +
                                 QString::fromUtf8(error.what()));
    }
    // Every path past the password, including a caught exception, ends as done.
    return Outcome::done;
}

} // namespace velmora
