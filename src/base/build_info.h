#pragma once

// Texts about this build: the file version and the build date that the main screen and the back office see.

#include <QDateTime>
#include <QString>

namespace velmora::build_info {

QString file_version();          // "1.0.0.93"
QString launcher_version_text(); // "1,93", what the launcher reads as local_version
QDateTime build_time();
QString build_date_text(); // "dd.MM.yyyy hh:mm:ss"
QString version_text();    // "Версия от " + build date text

} // namespace velmora::build_info
