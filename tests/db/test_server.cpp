/*
 * Reads the MariaDB test server from the environment and makes fresh database names. No host
 * variable means no server; otherwise port, user and password are filled, with defaults of 3306
 * and root.
 */
#include "db/test_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <atomic>

namespace velmora::test {

std::optional<MysqlServer> mysql_server_from_environment()
{
    const QString host = qEnvironmentVariable("VELMORA_TEST_MYSQL_HOST");
    if (host.isEmpty())
        return std::nullopt;
    MysqlServer server;
    server.host = host;
    // The value is 0 when unset or not a number, hence the fallback.
    server.port = qEnvironmentVariableIntValue("VELMORA_TEST_MYSQL_PORT");
    if (server.port <= 0)
        server.port = 3306;
    server.user = qEnvironmentVariable("VELMORA_TEST_MYSQL_USER", QStringLiteral("root"));
    server.password = qEnvironmentVariable("VELMORA_TEST_MYSQL_PASSWORD");
    return server;
}

bool mysql_required()
{
    return qEnvironmentVariable("VELMORA_REQUIRE_MYSQL") == QStringLiteral("1");
}

QString fresh_database_name(const QString &prefix)
{
    // Atomic so concurrent calls in one process never share a number.
    static std::atomic<int> counter{0};
    // The time part keeps names apart between runs on a server that is not thrown away.
    return QStringLiteral("vt_") + prefix +
           QStringLiteral("_%1_%2_%3")
               .arg(QCoreApplication::applicationPid())
               .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
               .arg(counter.fetch_add(1));
}

} // namespace velmora::test
