/*
 * Works out the values and checks used at start: the launcher settings, the off_sync flag, the
 * SQLite file name for the account with the move of an older file layout, the free disk space and
 * the computer clock. resolve_db_file_name relies on move_database, which renames a file only when
 * its target name is free. A later call therefore never overwrites files an earlier call already
 * moved.
 */
#include "shell/start_values.h"

#include "base/build_info.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/file_names.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "platform/settings_store.h"
#include "platform/system_services.h"
#include "shell/settings_password.h"

#include <QDir>
#include <QFile>

namespace velmora {

namespace {

// Moves a SQLite file together with its write-ahead log, which holds committed pages not yet in the main file, and
// the note of its clean close (a rename keeps the size and time the note holds).
void move_database(const QString &from, const QString &to)
{
    // An existing target or a failed rename leaves everything in place, companion files included.
    if (QFile::exists(to) || !QFile::rename(from, to))
        return;
    // Each companion file moves only if it exists and its target name is free, so from + "-wal"
    // becomes to + "-wal".
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-clean")})
        if (QFile::exists(from + suffix) && !QFile::exists(to + suffix))
            QFile::rename(from + suffix, to + suffix);
}

} // namespace

void write_start_settings(SettingsStore &settings)
{
    settings.set_setting(QStringLiteral("local_version"), build_info::launcher_version_text());
    keep_settings_password_hashed(settings);
}

int read_off_sync(const SettingsStore &settings)
{
    bool ok = false;
    // Blank or non-numeric text reads as 0: " 1 " gives 1 and "on" gives 0.
    const int value = settings.get_setting(QStringLiteral("off_sync")).trimmed().toInt(&ok);
    return ok ? value : 0;
}

std::optional<QString> account_file_name(const QString &sqlite_base_name)
{
    return safe_account_name(sqlite_base_name);
}

QString resolve_db_file_name(const QString &program_dir, const QString &sqlite_base_name, DiagnosticLog *log)
{
    const QDir dir(program_dir);
    QString result = default_db_file_name;
    const auto account = account_file_name(sqlite_base_name);
    // An unusable name is logged only when one was set; an empty name falls back to the default
    // without a log line.
    if (!account && !sqlite_base_name.isEmpty() && log)
        log->log_line(QStringLiteral("Имя базы \"") + sqlite_base_name +
                      QStringLiteral("\" не подходит для имени файла, используется ") + default_db_file_name);
    if (account) {
        const QString n = *account;
        // The main file and its "log" file are renamed from the default name to the account name.
        // Each move is skipped when a file with the account name already exists.
        if (QFile::exists(dir.filePath(default_db_file_name)))
            move_database(dir.filePath(default_db_file_name), dir.filePath(n));
        if (QFile::exists(dir.filePath(default_db_file_name + QStringLiteral("log"))))
            move_database(dir.filePath(default_db_file_name + QStringLiteral("log")),
                          dir.filePath(n + QStringLiteral("log")));
        // The default file is still there only when a move was skipped, and then it wins. With no
        // file under either name the default is returned, so the account name is chosen only when
        // its file exists.
        if (QFile::exists(dir.filePath(default_db_file_name)))
            result = default_db_file_name;
        else if (!QFile::exists(dir.filePath(n)))
            result = default_db_file_name;
        else
            result = n;
    }
    // A bare "log" file is renamed to the chosen name followed by "log", the same pattern as
    // above.
    if (QFile::exists(dir.filePath(QStringLiteral("log"))))
        move_database(dir.filePath(QStringLiteral("log")), dir.filePath(result + QStringLiteral("log")));
    return result;
}

QString check_disk_space(SystemServices &services, const QString &program_dir, DiagnosticLog &log)
{
    const QString disk = services.disk_name(program_dir);
    const qint64 free_bytes = services.free_disk_bytes(program_dir);
    log.log_line(disk + QStringLiteral(" : ") + grouped_integer_text(free_bytes));
    // Only strictly more than low_disk_bytes passes; exactly that many bytes still warns.
    if (free_bytes > low_disk_bytes)
        return {};
    return QStringLiteral("Места на диске ") + disk +
           QStringLiteral(" осталось меньше 3 гб. Рекомендуется скопировать программу на другой диск!");
}

bool check_clock(const QString &program_date, const QString &last_order_save_date, const QDateTime &now,
                 Prompts &prompts)
{
    std::optional<QDateTime> reference = parse_datetime(program_date);
    // The last order's save date is used only when program_date does not parse and the save date
    // is not blank. A save date that does not parse stops the start.
    if (!reference && !last_order_save_date.trimmed().isEmpty()) {
        reference = parse_datetime(last_order_save_date);
        if (!reference) {
            prompts.show_message(QStringLiteral("Произошла ошибка при проверке даты компьютера... ") +
                                 QStringLiteral("неверная дата \"") + last_order_save_date + u'"');
            return false;
        }
    }
    // With no usable reference the person is asked to check the time shown, and now itself becomes
    // the reference.
    if (!reference) {
        prompts.show_message(QStringLiteral("Получить корректную дату не удалось! Текущее время компьютера \"") +
                             screen_datetime(now) + QStringLiteral("\", проверьте правильность этой даты!"));
        reference = now;
    }
    // Six or more whole minutes between now and the reference, as whole_minutes_between counts
    // them, stop the start; five still pass.
    if (whole_minutes_between(now, *reference) >= 6) {
        prompts.show_message(QStringLiteral(
            "Текущая дата и время компьютера меньше чем дата последнего сохранненого счета! Подключите интернет!"));
        return false;
    }
    return true;
}

} // namespace velmora
