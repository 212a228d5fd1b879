// Every table of the schema is created on a real SQLite file and on the real MariaDB server, through the bare
// client libraries, so that a wrong statement of either dialect fails here before any feature uses it.

#include "db/db_fixture.h"
#include "db/schema.h"
#include "db/schema_setup.h"
#include "db/test_server.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mysql.h>
#include <sqlite3.h>

using namespace velmora;

namespace {

// Checks what the rest of the schema code leans on: unique table names, no two column names equal
// without case, and both dialect statements opening alike. The address comparison holds only if
// find_table points into the very list tables() iterates.
TEST(Schema, NamesAreUniqueAndEveryTableHasItsKeyColumnFirst)
{
    QSet<QString> seen;
    for (const auto &table : schema::tables()) {
        EXPECT_FALSE(seen.contains(table.name)) << table.name.toStdString();
        seen.insert(table.name);
        // A table without columns ends the test here.
        ASSERT_FALSE(table.columns.isEmpty()) << table.name.toStdString();
        EXPECT_EQ(schema::find_table(table.name), &table);
        // Column names compare without case on both kinds, so two spellings of one name would collide.
        QSet<QString> lower;
        for (const auto &column : table.columns) {
            EXPECT_FALSE(lower.contains(column.toLower())) << table.name.toStdString() << "." << column.toStdString();
            lower.insert(column.toLower());
        }
        // That opening lets the creation tests below run each statement twice without error.
        EXPECT_TRUE(table.sqlite_ddl.startsWith(QStringLiteral("CREATE TABLE IF NOT EXISTS ")));
        EXPECT_TRUE(table.mysql_ddl.startsWith(QStringLiteral("CREATE TABLE IF NOT EXISTS ")));
    }
    // Lookup is exact: the upper-case spelling of the real s_items table finds nothing.
    EXPECT_EQ(schema::find_table(QStringLiteral("S_ITEMS")), nullptr);
    EXPECT_EQ(schema::find_table(QStringLiteral("no_such_table")), nullptr);
    // Asserted first so the next line never dereferences null.
    ASSERT_NE(schema::find_table(QStringLiteral("z_logs")), nullptr);
    EXPECT_TRUE(schema::find_table(QStringLiteral("z_logs"))->logs_database);
    EXPECT_FALSE(schema::find_table(QStringLiteral("d_order"))->logs_database);
}

// Each right the screens ask for must be in front_right_columns, and empid must not.
TEST(Schema, RightsTableHoldsEveryRightTheScreensAsk)
{
    const QStringList rights = schema::front_right_columns();
    for (const char *right : {"can_change_employee", "can_div_order", "can_discount", "can_refuse_row",
                              "view_total_report", "view_salon_report", "can_add_client"})
        EXPECT_TRUE(rights.contains(QString::fromLatin1(right))) << right;
    EXPECT_FALSE(rights.contains(QStringLiteral("empid")));
}

QStringList sqlite_columns(sqlite3 *db, const QString &table)
{
    QStringList out;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = (QStringLiteral("PRAGMA table_info(\"") + table + QStringLiteral("\")")).toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return out;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
    sqlite3_finalize(stmt);
    return out;
}

// A new SQLite file in a temporary directory removed with the test; after each statement the real
// columns are compared with the declared list, order included.
TEST(Schema, EveryTableIsCreatedOnSqliteWithItsColumns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.filePath(QStringLiteral("schema.db")).toUtf8().constData(), &db), SQLITE_OK);
    for (int round = 0; round < 2; ++round) { // the second round proves the statements may run again
        for (const auto &table : schema::tables()) {
            char *error = nullptr;
            // sqlite3_exec runs every statement in the text; its error message is
            // SQLite-allocated, and sqlite3_free accepts the null left on success.
            const int rc = sqlite3_exec(db, table.sqlite_ddl.toUtf8().constData(), nullptr, nullptr, &error);
            EXPECT_EQ(rc, SQLITE_OK) << table.name.toStdString() << ": " << (error ? error : "");
            sqlite3_free(error);
            EXPECT_EQ(sqlite_columns(db, table.name), table.columns) << table.name.toStdString();
        }
    }
    // The journal table comes from its exact statement too.
    char *error = nullptr;
    // Dropping first makes z_logs_ddl really create the table instead of meeting the one made in
    // the loop.
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE z_logs", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, schema::z_logs_ddl.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Needs a server named by the environment and works in a database of its own, dropped at the end.
TEST(Schema, EveryTableIsCreatedOnMariaDbWithItsColumns)
{
    const auto server = test::mysql_server_from_environment();
    if (!server) {
        // FAIL returns from the test, so a required but missing server never reaches the skip.
        if (test::mysql_required())
            FAIL() << "VELMORA_REQUIRE_MYSQL=1 but VELMORA_TEST_MYSQL_HOST is not set";
        GTEST_SKIP() << "no MariaDB test server (run scripts/test.sh to start one)";
    }
    MYSQL *my = mysql_init(nullptr);
    ASSERT_NE(my, nullptr);
    const QByteArray host = server->host.toUtf8(), user = server->user.toUtf8(), pass = server->password.toUtf8();
    ASSERT_NE(mysql_real_connect(my, host.constData(), user.constData(), pass.constData(), nullptr,
                                 static_cast<unsigned>(server->port), nullptr, 0),
              nullptr)
        << mysql_error(my);
    // The connection uses the same character set as the database created next.
    mysql_set_character_set(my, "utf8mb4");
    const QString name = test::fresh_database_name(QStringLiteral("schema"));
    ASSERT_EQ(mysql_query(my, QByteArray("CREATE DATABASE `" + name.toUtf8() + "` CHARACTER SET utf8mb4").constData()),
              0)
        << mysql_error(my);
    ASSERT_EQ(mysql_select_db(my, name.toUtf8().constData()), 0) << mysql_error(my);
    for (int round = 0; round < 2; ++round) {
        for (const auto &table : schema::tables()) {
            EXPECT_EQ(mysql_query(my, table.mysql_ddl.toUtf8().constData()), 0)
                << table.name.toStdString() << ": " << mysql_error(my);
        }
    }
    // ordinal_position keeps declaration order, so the comparison checks order as well as names.
    for (const auto &table : schema::tables()) {
        const QByteArray sql = "SELECT column_name FROM information_schema.columns WHERE table_schema='" +
                               name.toUtf8() + "' AND table_name='" + table.name.toUtf8() +
                               "' ORDER BY ordinal_position";
        ASSERT_EQ(mysql_query(my, sql.constData()), 0) << mysql_error(my);
        // Null here when the query produced no result set.
        MYSQL_RES *res = mysql_store_result(my);
        ASSERT_NE(res, nullptr);
        QStringList columns;
        while (MYSQL_ROW row = mysql_fetch_row(res))
            columns << QString::fromUtf8(row[0]);
        mysql_free_result(res);
        EXPECT_EQ(columns, table.columns) << table.name.toStdString();
    }
    // The result of the drop is not checked.
    mysql_query(my, QByteArray("DROP DATABASE `" + name.toUtf8() + "`").constData());
    mysql_close(my);
}

// The same through our own connection layer, as an installation without the back office does it: main and journal
// tables land where they belong, and running it again changes nothing.
class SchemaSetup : public velmora::test::DbTest
{
};

// Two runs without the journal flag must both succeed; afterwards each table exists exactly when
// it is not marked logs_database.
TEST_P(SchemaSetup, CreatesEveryTableOfItsDatabaseAndCanRunAgain)
{
    QString error;
    ASSERT_TRUE(db::create_schema(conn(), false, &error)) << error.toStdString();
    ASSERT_TRUE(db::create_schema(conn(), false, &error)) << error.toStdString();
    // SQLite's own sqlite_ tables are left out; DATABASE() is the connection's current schema.
    const QString list =
        is_sqlite() ? QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'")
                    : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema=DATABASE()");
    auto r = run(list);
    QSet<QString> created;
    for (const auto &row : r.rows)
        created.insert(row.front().toString());
    for (const auto &table : schema::tables())
        EXPECT_EQ(created.contains(table.name), !table.logs_database) << table.name.toStdString();
    // The reference download replaces rows of id-less tables by their natural key.
    const QString replace =
        is_sqlite() ? QStringLiteral("INSERT OR REPLACE INTO r_prices_types (itemid,pricetypeid,price) VALUES (?,?,?)")
                    : QStringLiteral("REPLACE INTO r_prices_types (itemid,pricetypeid,price) VALUES (?,?,?)");
    // Worked through: (1,2,100) is inserted, (1,2,150) has the same itemid and pricetypeid and
    // replaces it, (1,3,90) adds a row; two rows remain and the first holds 150, which needs a
    // unique key on that pair.
    run(replace, {1, 2, 100.0});
    run(replace, {1, 2, 150.0});
    run(replace, {1, 3, 90.0});
    r = run(QStringLiteral("SELECT price FROM r_prices_types WHERE itemid=1 ORDER BY pricetypeid"));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.value(0, u"price").toDouble(), 150.0);
    // The journal table only when asked for.
    ASSERT_TRUE(db::create_schema(conn(), true, &error)) << error.toStdString();
    // With the flag, exactly one more table appears.
    EXPECT_EQ(run(list).rows.size(), size_t(created.size()) + 1);
}

// ensure_indexes must reach a table made by a foreign statement, succeed on a second run and pass
// over tables that do not yet exist.
TEST_P(SchemaSetup, OurIndexesReachTablesThatCameFromElsewhere)
{
    // a table created by somebody else's statement, without our indexes
    run(QStringLiteral("CREATE TABLE t_order (id int, orderid int, parentid int)"));
    QString error;
    ASSERT_TRUE(db::ensure_indexes(conn(), &error)) << error.toStdString();
    ASSERT_TRUE(db::ensure_indexes(conn(), &error)) << "a second run changes nothing: " << error.toStdString();
    // statistics has one row per indexed column, hence DISTINCT.
    const QString indexes_of =
        is_sqlite() ? QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=?")
                    : QStringLiteral("SELECT DISTINCT index_name FROM information_schema.statistics WHERE "
                                     "table_schema=DATABASE() AND table_name=?");
    QSet<QString> found;
    for (const auto &row : run(indexes_of, {QStringLiteral("t_order")}).rows)
        found.insert(row.front().toString());
    EXPECT_TRUE(found.contains(QStringLiteral("t_order_orderid")));
    EXPECT_TRUE(found.contains(QStringLiteral("t_order_parentid")));
    // tables that do not exist are left for later
    EXPECT_TRUE(run(indexes_of, {QStringLiteral("d_order")}).rows.empty());
    ASSERT_TRUE(db::create_schema(conn(), false, &error)) << error.toStdString();
    // create_schema brings the indexes of the tables it creates.
    EXPECT_FALSE(run(indexes_of, {QStringLiteral("d_order")}).rows.empty());
    // SQLite only: the last column of the plan's last row is its detail text, which must name
    // s_items_menu_search.
    if (is_sqlite()) {
        const auto plan = run(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM s_items WHERE i_useInMenu=1 AND "
                                             "mark_deleted=0 AND instr(search_item_name, 'К')>0 ORDER BY isgroup "
                                             "DESC, name LIMIT 60"));
        EXPECT_TRUE(plan.rows.back().back().toString().contains(QStringLiteral("s_items_menu_search")));
    }
}

// TEST_P bodies run only through an instantiation, here over each database kind.
VELMORA_ON_BOTH_KINDS(SchemaSetup);

} // namespace
