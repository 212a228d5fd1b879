/*
 * Builds and removes the per-test database for DbTest. prepare_spec fills a ConnectionSpec with a
 * SQLite file in the temporary folder, or creates a freshly named database on the MariaDB test
 * server. SetUp opens the main connection from that spec, and TearDown closes it before drop_spec
 * drops the server database. run and open_another wrap Connection calls with test expectations.
 */
#include "db/db_fixture.h"

#include "db/schema_setup.h"

namespace velmora::test {

Prepared prepare_spec(db::Kind kind, const QTemporaryDir &dir, db::ConnectionSpec &spec, const Clock &clock)
{
    // spec is reset first so nothing from an earlier call carries over; a default Prepared means
    // ready.
    spec = {};
    spec.kind = kind;
    if (kind == db::Kind::sqlite) {
        spec.sqlite_file = dir.filePath(QStringLiteral("test.db"));
        return {};
    }
    const auto server = mysql_server_from_environment();
    if (!server) {
        // With no server configured, the result is a failure when the run requires MariaDB and a
        // skip otherwise.
        if (mysql_required())
            return {Prepared::failed, "VELMORA_REQUIRE_MYSQL=1 but VELMORA_TEST_MYSQL_HOST is not set"};
        return {Prepared::skip, "no MariaDB test server: set VELMORA_TEST_MYSQL_* or run scripts/test.sh"};
    }
    spec.host = server->host;
    spec.port = server->port;
    spec.user = server->user;
    spec.password = server->password;
    QString error;
    // The first connection has no database selected; it exists only to create the test's own
    // database.
    auto bare = db::open_connection(spec, clock, &error);
    if (!bare) {
        const std::string why = "MariaDB test server unreachable: " + error.toStdString();
        return {mysql_required() ? Prepared::failed : Prepared::skip, why};
    }
    spec.database = fresh_database_name();
    // Binary collation utf8mb4_bin makes text comparisons exact on the server.
    const auto created = bare->query(QStringLiteral("CREATE DATABASE `") + spec.database +
                                     QStringLiteral("` CHARACTER SET utf8mb4 COLLATE utf8mb4_bin"));
    if (!created.ok) {
        return {Prepared::failed, "cannot create the test database: " + created.error.toStdString()};
    }
    return {};
}

void drop_spec(const db::ConnectionSpec &spec, const Clock &clock)
{
    if (spec.kind != db::Kind::mysql || spec.database.isEmpty())
        return;
    db::ConnectionSpec bare = spec;
    // The drop runs over a connection without a selected database; a failed connect or drop is
    // ignored.
    bare.database.clear();
    if (auto c = db::open_connection(bare, clock))
        c->query(QStringLiteral("DROP DATABASE IF EXISTS `") + spec.database + u'`');
}

void DbTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    const Prepared prepared = prepare_spec(kind(), m_dir, m_spec, m_clock);
    if (prepared.state == Prepared::skip)
        GTEST_SKIP() << prepared.why;
    ASSERT_EQ(prepared.state, Prepared::ready) << prepared.why;
    QString error;
    m_conn = db::open_connection(m_spec, m_clock, &error);
    ASSERT_TRUE(m_conn) << error.toStdString();
}

void DbTest::TearDown()
{
    // The main connection is closed before its database is dropped.
    m_conn.reset();
    drop_spec(m_spec, m_clock);
}

std::unique_ptr<db::Connection> DbTest::open_another()
{
    QString error;
    auto c = db::open_connection(m_spec, m_clock, &error);
    EXPECT_TRUE(c) << error.toStdString();
    return c;
}

void DbTest::create_all_tables(db::Connection &connection)
{
    QString error;
    ASSERT_TRUE(db::create_schema(connection, false, &error)) << error.toStdString();
}

db::Result DbTest::run(const QString &sql, const QVariantList &params)
{
    auto r = m_conn->query(sql, params);
    // A failed statement records a non-fatal failure but still returns the Result, so the test
    // goes on.
    EXPECT_TRUE(r.ok) << sql.toStdString() << ": " << r.error.toStdString();
    return r;
}

std::string kind_label(const ::testing::TestParamInfo<db::Kind> &info)
{
    return info.param == db::Kind::sqlite ? "SQLite" : "MariaDB";
}

} // namespace velmora::test
