#pragma once

// Where the database tests find the MariaDB server that the test command starts, and how they name their own
// databases so that parallel test programs never share one.

#include "support/qstring_print.h"

#include <QString>
#include <optional>

namespace velmora::test {

struct MysqlServer
{
    QString host;
    int port = 3306;
    QString user;
    QString password;
};

// Nothing when the environment names no server.
std::optional<MysqlServer> mysql_server_from_environment();

// True when the test command promised a server: a missing one is then a failure, never a skip.
bool mysql_required();

// A database name of our own: "vt_", the prefix, the process id and a counter, valid as an identifier. The test
// server's user holds rights on the "vt_..." databases only.
QString fresh_database_name(const QString &prefix = QStringLiteral("db"));

} // namespace velmora::test
