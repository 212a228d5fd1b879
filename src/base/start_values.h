#pragma once

// The process-wide values worked out at start and read everywhere: program folder, back-office base URL, HTTPS
// flag, database file name. Worked out by the shell (shell/start_values.h).

#include <QString>

namespace velmora {

// The two back-office host prefixes; each is a setting so a private back office can be named without a rebuild.
inline const QString setting_host_prefix = QStringLiteral("host_prefix");
inline const QString setting_host_prefix_ru = QStringLiteral("host_prefix_ru");
inline const QString default_host_prefix = QStringLiteral("http://cloud.velmora.");
inline const QString default_host_prefix_ru = QStringLiteral("http://ru.cloud.velmora.");
inline const QString default_db_file_name = QStringLiteral("velmora_DB");
inline const QString default_settings_pwd = QStringLiteral("90517");
inline constexpr qint64 low_disk_bytes = 3'000'000'000;

struct StartValues
{
    QString program_dir;
    QString base_url_prefix;
    QString base_url_suffix;
    bool use_https = true;
    int off_sync = 0;
    QString db_file_name = default_db_file_name;
    QString disk_warning; // empty when there is enough space

    QString base_url() const { return base_url_prefix + base_url_suffix; }
};

} // namespace velmora
