#pragma once

// The process-wide values worked out at start: program folder, back-office base URL, HTTPS flag, database file.

#include "base/start_values.h"
#include "cloud/back_office_url.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace velmora {

class DiagnosticLog;
class Prompts;
class SettingsStore;
class SystemServices;

// local_version for the launcher, and settings_pwd when it is missing.
void write_start_settings(SettingsStore &settings);

int read_off_sync(const SettingsStore &settings);

// The account part of sqlite_base_name, or nothing when it is empty or not a safe file name.
std::optional<QString> account_file_name(const QString &sqlite_base_name);

// Resolves the database file in program_dir, moving the files of an older layout to the account's name.
QString resolve_db_file_name(const QString &program_dir, const QString &sqlite_base_name, DiagnosticLog *log);

// Logs the free space and returns the warning text when it is 3 000 000 000 bytes or less, or unknown.
QString check_disk_space(SystemServices &services, const QString &program_dir, DiagnosticLog &log);

// The start-time clock check against the last back-office date (or the last order's save date). Shows its
// messages through prompts; false stops the start.
bool check_clock(const QString &program_date, const QString &last_order_save_date, const QDateTime &now,
                 Prompts &prompts);

} // namespace velmora
