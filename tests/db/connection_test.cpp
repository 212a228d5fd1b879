// The connection layer on both kinds: values travel bound and come back exactly, ids of inserted rows, the
// MySQL-style functions that the shared statements rely on, transactions and the ISNULL rewrite.

#include "db/db_fixture.h"

#include <QFileInfo>

using namespace velmora;
using velmora::test::DbTest;

namespace {

// Checks the db::Connection layer against a real database of each kind through DbTest. Bound
// values such as quotes and statement fragments must come back unchanged. NULLs, blobs, doubles,
// dates and 64-bit integers must survive reads with and without bound values. The tests also cover
// last_insert_id, errors returned in Result, one statement per call, the owning-thread rule and
// transactions. Further tests cover the MySQL-style functions, NOW on the test clock and the
// limits run_script puts on scripts. Standalone tests cover rewrite_isnull, is_valid_database_name
// and how prepare_spec treats a MariaDB server that is required but absent.
class Connection : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skipped MariaDB half or a failed base SetUp leaves no connection, so creating the
        // table here would dereference an empty m_conn.
        if (IsSkipped() || HasFatalFailure())
            return;
        // SQLite spells the key option AUTOINCREMENT and MariaDB AUTO_INCREMENT; the rest of the
        // statement is shared.
        run(QStringLiteral("CREATE TABLE kv (id integer PRIMARY KEY %1, k varchar(255), v varchar(255), n double, "
                           "b blob)")
                .arg(is_sqlite() ? QStringLiteral("AUTOINCREMENT") : QStringLiteral("AUTO_INCREMENT")));
    }
};

TEST_P(Connection, ValuesComeBackExactlyAndNeverReachTheStatementText)
{
    // Each string is used as both key and value: quote characters, a backslash, text shaped like
    // statements, Cyrillic, surrounding spaces, and the first two equal to column names.
    const QStringList tricky = {QStringLiteral("k"),
                                QStringLiteral("v"),
                                QStringLiteral("\""),
                                QStringLiteral("'"),
                                QStringLiteral("\\"),
                                QStringLiteral("a\" OR \"1\"=\"1"),
                                QStringLiteral("x'); DROP TABLE kv; --"),
                                QStringLiteral("Тест ёЁ «»"),
                                QStringLiteral("\\\"'\\'"),
                                QStringLiteral("  spaced  ")};
    for (const auto &text : tricky)
        run(QStringLiteral("INSERT INTO kv (k,v) VALUES (?,?)"), {text, text});
    for (const auto &text : tricky) {
        const auto r = run(QStringLiteral("SELECT v FROM kv WHERE k=?"), {text});
        // Each key must match exactly one row, so no two strings were stored as the same text.
        ASSERT_EQ(r.rows.size(), 1u) << text.toStdString();
        EXPECT_EQ(r.first_text(), text);
    }
    // A value equal to a column name is a value, not the column.
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM kv WHERE k=?"), {QStringLiteral("v")}).first_text(),
              QStringLiteral("1"));
    // The table still exists and holds one row per string, ten in all.
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM kv")).first_text(), QString::number(tricky.size()));
}

TEST_P(Connection, TypesOfBoundAndReadValues)
{
    // Five bytes including a zero, 0xff and both quote characters; the explicit length keeps the
    // leading zero byte from ending the array.
    const QByteArray bytes("\x00\x01\xff\"'", 5);
    run(QStringLiteral("INSERT INTO kv (k,n,b) VALUES (?,?,?)"), {QStringLiteral("typed"), 1234.5, bytes});
    const auto r = run(QStringLiteral("SELECT id, k, v, n, b FROM kv WHERE k=?"), {QStringLiteral("typed")});
    ASSERT_EQ(r.rows.size(), 1u);
    // Integer keys read as 64-bit on both kinds, and column lookup ignores case.
    EXPECT_EQ(r.value(0, u"id").typeId(), QMetaType::LongLong);
    EXPECT_EQ(r.value(0, u"ID"), r.value(0, u"id"));
    // v was not inserted, so it reads as an invalid QVariant; an unknown column name reads the
    // same way.
    EXPECT_FALSE(r.value(0, u"v").isValid()); // NULL
    EXPECT_EQ(r.value(0, u"n").toDouble(), 1234.5);
    EXPECT_EQ(r.value(0, u"b").toByteArray(), bytes);
    EXPECT_FALSE(r.value(0, u"missing").isValid());
    // NULL bound as a value
    run(QStringLiteral("INSERT INTO kv (k,v) VALUES (?,?)"), {QStringLiteral("null"), QVariant()});
    // Two NULLs now: the typed row's unset v and this bound one.
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM kv WHERE v IS NULL")).first_text(), QStringLiteral("2"));
}

TEST_P(Connection, NumbersAndDatesSurviveTheRoundTripExactly)
{
    run(QStringLiteral("CREATE TABLE nums (id integer, r double, d datetime, big bigint)"));
    // Values chosen to expose rounding, such as 0.1 + 0.2, a 17-digit value, 1e-300 and 2/3; each
    // must compare equal, not just close.
    const std::vector<double> reals = {0.1 + 0.2, 1234.5678901234567, -0.005, 1e-300, 123456789012.25, 2.0 / 3.0};
    for (size_t i = 0; i < reals.size(); ++i)
        run(QStringLiteral("INSERT INTO nums (id, r, d, big) VALUES (?, ?, ?, ?)"),
            {qlonglong(i), reals[i], QStringLiteral("2026-03-14 09:26:53"), Q_INT64_C(9007199254740993)});
    // Read through both paths: with a value bound (prepared) and without (plain text).
    for (const bool bound : {true, false}) {
        // The id >= 0 filter matches every row, so both branches return the same six rows in id
        // order.
        const auto r = bound ? run(QStringLiteral("SELECT id, r, d, big FROM nums WHERE id >= ? ORDER BY id"), {0})
                             : run(QStringLiteral("SELECT id, r, d, big FROM nums ORDER BY id"));
        ASSERT_EQ(r.rows.size(), reals.size());
        for (size_t i = 0; i < reals.size(); ++i) {
            // Exact equality on doubles, on both the prepared and the plain-text read path.
            EXPECT_EQ(r.value(qsizetype(i), u"r").toDouble(), reals[i]) << i << (bound ? " bound" : " plain");
            // The datetime must read back as the identical text it was written as.
            EXPECT_EQ(r.value(qsizetype(i), u"d").toString(), QStringLiteral("2026-03-14 09:26:53"));
            EXPECT_EQ(r.value(qsizetype(i), u"big").toLongLong(), Q_INT64_C(9007199254740993));
        }
    }
}

TEST_P(Connection, LastInsertIdFollowsEachInsert)
{
    run(QStringLiteral("INSERT INTO kv (k) VALUES (?)"), {QStringLiteral("a")});
    // Read right after each insert, since the value follows the latest insert on this connection.
    const qint64 first = conn().last_insert_id();
    run(QStringLiteral("INSERT INTO kv (k) VALUES (?)"), {QStringLiteral("b")});
    const qint64 second = conn().last_insert_id();
    EXPECT_GT(first, 0);
    // A fresh table gives consecutive ids; the SELECT confirms that the second id names the row
    // with b.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(run(QStringLiteral("SELECT k FROM kv WHERE id=?"), {second}).first_text(), QStringLiteral("b"));
}

TEST_P(Connection, ErrorsAreReportedNotThrown)
{
    // A bad column comes back as a Result with ok false, a message and a non-zero code rather than
    // as an exception.
    const auto bad = conn().query(QStringLiteral("SELECT nope FROM kv"));
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.isEmpty());
    EXPECT_NE(bad.error_code, 0);
    // The number of values must equal the number of placeholders: none for one, or two for one,
    // both fail.
    const auto count = conn().query(QStringLiteral("SELECT count(*) FROM kv WHERE k=?"), {});
    EXPECT_FALSE(count.ok) << "a missing value must not run as NULL";
    EXPECT_FALSE(conn().query(QStringLiteral("SELECT ?"), {1, 2}).ok);
    // One statement per call, on both kinds: a second one is refused and nothing of it runs.
    EXPECT_FALSE(conn().query(QStringLiteral("SELECT 1; DROP TABLE kv")).ok);
    EXPECT_FALSE(conn().query(QStringLiteral("SELECT ?; DROP TABLE kv"), {1}).ok);
    // The table survived, and the connection still answers after all the failed calls.
    EXPECT_TRUE(conn().query(QStringLiteral("SELECT count(*) FROM kv")).ok);
    EXPECT_TRUE(conn().ping());
}

TEST_P(Connection, RefusesAThreadThatDidNotOpenIt)
{
    db::Result seen;
    // The lambda queries from a new thread; that call must fail, while the opening thread can
    // still use the connection afterwards.
    std::unique_ptr<QThread> thread(QThread::create([&] { seen = conn().query(QStringLiteral("SELECT 1")); }));
    thread->start();
    // wait returns only after the lambda has finished, so seen is set before it is read.
    thread->wait();
    EXPECT_FALSE(seen.ok);
    EXPECT_TRUE(conn().query(QStringLiteral("SELECT 1")).ok);
}

TEST_P(Connection, TransactionsCommitAndRollBack)
{
    ASSERT_TRUE(conn().begin().ok);
    EXPECT_TRUE(conn().in_transaction());
    run(QStringLiteral("INSERT INTO kv (k) VALUES (?)"), {QStringLiteral("kept")});
    ASSERT_TRUE(conn().commit().ok);
    EXPECT_FALSE(conn().in_transaction());

    ASSERT_TRUE(conn().begin().ok);
    run(QStringLiteral("INSERT INTO kv (k) VALUES (?)"), {QStringLiteral("dropped")});
    EXPECT_TRUE(conn().rollback().ok);
    EXPECT_TRUE(conn().rollback().ok) << "a second rollback with nothing open is harmless";

    // A separate connection sees only committed rows, so a single kept row shows the commit landed
    // and the rollback discarded its insert.
    auto other = open_another();
    ASSERT_TRUE(other);
    const auto r = other->query(QStringLiteral("SELECT k FROM kv ORDER BY id"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.first_text(), QStringLiteral("kept"));
}

// The functions the shared statements use, compared on both kinds: SQLite gets them from our layer, MariaDB has
// them itself, so a difference here is a fault of ours.
TEST_P(Connection, MysqlStyleFunctionsMeanTheSameOnBothKinds)
{
    // One case per expression: the bound values and the expected text of column r.
    struct Case
    {
        const char *expression;
        QVariantList params;
        QString expected; // "NULL" for NULL
    };
    // The cases cover CONCAT with NULL, IF treating NULL as false, HOUR and MINUTE on datetime and
    // time text, DAYOFWEEK counting Sunday as 1, and ISNULL nested or after IF with a space.
    const std::vector<Case> cases = {
        {"CONCAT('a', 'b', 'c')", {}, QStringLiteral("abc")},
        {"CONCAT('a', NULL, 'c')", {}, QStringLiteral("NULL")},
        {"CONCAT(?, ?)", {QStringLiteral("№"), 5}, QStringLiteral("№5")},
        {"CONCAT('x')", {}, QStringLiteral("x")},
        {"IF(1, 'yes', 'no')", {}, QStringLiteral("yes")},
        {"IF(0, 'yes', 'no')", {}, QStringLiteral("no")},
        {"IF(NULL, 'yes', 'no')", {}, QStringLiteral("no")},
        {"IF(2 > 1, 10, 20)", {}, QStringLiteral("10")},
        {"HOUR('2026-03-14 09:26:53')", {}, QStringLiteral("9")},
        {"HOUR('23:05:00')", {}, QStringLiteral("23")},
        {"MINUTE('2026-03-14 09:26:53')", {}, QStringLiteral("26")},
        {"MINUTE(?)", {QStringLiteral("2026-12-31 00:59:00")}, QStringLiteral("59")},
        {"DATE('2026-03-14 09:26:53')", {}, QStringLiteral("2026-03-14")},
        {"TIME('2026-03-14 09:26:53')", {}, QStringLiteral("09:26:53")},
        {"DAYOFWEEK('2026-03-15')", {}, QStringLiteral("1")},          // a Sunday
        {"DAYOFWEEK('2026-03-14 23:59:59')", {}, QStringLiteral("7")}, // a Saturday
        {"DAYOFWEEK('2026-03-16')", {}, QStringLiteral("2")},
        {"HOUR(NULL)", {}, QStringLiteral("NULL")},
        {"DAYOFWEEK(NULL)", {}, QStringLiteral("NULL")},
        {"ISNULL(NULL)", {}, QStringLiteral("1")},
        {"ISNULL(?)", {QStringLiteral("x")}, QStringLiteral("0")},
        {"IF (ISNULL(NULL),1,2)", {}, QStringLiteral("1")},
        {"ISNULL(CONCAT('a', NULL))", {}, QStringLiteral("1")},
    };
    for (const auto &c : cases) {
        // Each expression becomes SELECT expr AS r so the result is read by the column name r.
        const QString sql = QStringLiteral("SELECT ") + QString::fromUtf8(c.expression) + QStringLiteral(" AS r");
        const auto r = conn().query(sql, c.params);
        ASSERT_TRUE(r.ok) << c.expression << ": " << r.error.toStdString();
        const QVariant v = r.value(0, u"r");
        // The comparison is on text, so HOUR must give 9 rather than 09 on both kinds.
        EXPECT_EQ(v.isValid() ? v.toString() : QStringLiteral("NULL"), c.expected) << c.expression;
    }
}

TEST_P(Connection, NowOnSqliteReadsTheApplicationClock)
{
    // Both kinds give 19 characters; only on SQLite is the value compared with the fixture's
    // ManualClock.
    const auto r = run(QStringLiteral("SELECT NOW() AS t"));
    const QString text = r.first_text();
    ASSERT_EQ(text.size(), 19) << text.toStdString(); // "yyyy-MM-dd hh:mm:ss" on both kinds
    if (!is_sqlite())
        return; // the server's clock, shared by the point's workstations
    // The text equals the start of the fixture clock, so SQLite's NOW reads that clock.
    EXPECT_EQ(text, QStringLiteral("2026-03-14 09:26:53"));
    // One hour on the manual clock moves HOUR(NOW()) from 9 to 10 without real time passing.
    m_clock.advance_seconds(3600);
    EXPECT_EQ(run(QStringLiteral("SELECT HOUR(NOW())")).first_text(), QStringLiteral("10"));
}

TEST_P(Connection, ScriptsFromTheBackOfficeDoOnlyWhatAStructureScriptNeeds)
{
    // A path inside the test folder; the final checks require that no refused statement created
    // it.
    const QString outside = m_dir.filePath(QStringLiteral("outside.db"));
    struct Case
    {
        QString statement;
        bool runs;
    };
    // What a structure or change script is for runs on both kinds.
    const Case honest[] = {
        {QStringLiteral("CREATE TABLE x_script (id integer, name varchar(50))"), true},
        {QStringLiteral("ALTER TABLE x_script ADD COLUMN note varchar(100)"), true},
        {QStringLiteral("CREATE INDEX x_script_name ON x_script (name)"), true},
        {QStringLiteral("INSERT INTO x_script (id, name) VALUES (1, CONCAT('a', 'b'))"), true},
        {QStringLiteral("UPDATE x_script SET note=NOW() WHERE id=1"), true},
        {QStringLiteral("DELETE FROM x_script WHERE id=2"), true},
        {QStringLiteral("DROP INDEX x_script_name") + (is_sqlite() ? QString() : QStringLiteral(" ON x_script")), true},
    };
    for (const Case &c : honest) {
        const db::Result r = conn().run_script(c.statement);
        EXPECT_TRUE(r.ok) << c.statement.toStdString() << ": " << r.error.toStdString();
    }
    // What reaches outside the workstation's own database is refused.
    std::vector<Case> refused;
    if (is_sqlite()) {
        refused = {
            {QStringLiteral("ATTACH DATABASE '") + outside + QStringLiteral("' AS other"), false},
            {QStringLiteral("VACUUM INTO '") + outside + u'\'', false},
            {QStringLiteral("DETACH DATABASE temp"), false},
            {QStringLiteral("SELECT load_extension('/tmp/evil')"), false},
            {QStringLiteral("SELECT fts3_tokenizer('simple')"), false},
            {QStringLiteral("PRAGMA writable_schema=ON"), false},
            {QStringLiteral("PRAGMA writable_schema"), false},
            {QStringLiteral("PRAGMA trusted_schema=ON"), false},
            {QStringLiteral("PRAGMA journal_mode=OFF"), false},
            {QStringLiteral("PRAGMA synchronous=OFF"), false},
            {QStringLiteral("PRAGMA schema_version=1"), false},
            {QStringLiteral("PRAGMA temp_store_directory='/tmp'"), false},
            {QStringLiteral("PRAGMA table_info(x_script)"), true},
            {QStringLiteral("PRAGMA user_version=3"), true},
            {QStringLiteral("VACUUM"), true},
        };
    } else {
        // On MariaDB the refused statements reach other databases, files, users, grants, global
        // settings and the mysql schema.
        refused = {
            {QStringLiteral("CREATE DATABASE other_than_ours"), false},
            {QStringLiteral("SELECT 1 INTO OUTFILE '") + outside + u'\'', false},
            {QStringLiteral("CREATE USER 'intruder'@'%' IDENTIFIED BY 'x'"), false},
            {QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO CURRENT_USER()"), false},
            {QStringLiteral("SET GLOBAL general_log = 1"), false},
            {QStringLiteral("SELECT count(*) FROM mysql.user"), false},
        };
    }
    for (const Case &c : refused) {
        const db::Result r = conn().run_script(c.statement);
        EXPECT_EQ(r.ok, c.runs) << c.statement.toStdString() << ": " << r.error.toStdString();
        if (is_sqlite() && !c.runs) {
            // Only SQLite refusals are checked for the layer's fixed message prefix.
            EXPECT_TRUE(r.error.startsWith(QStringLiteral("Запрещено в скрипте базы: "))) << r.error.toStdString();
        }
    }
    if (!is_sqlite()) {
        // Without the FILE privilege the server reads no file for us.
        EXPECT_EQ(conn().run_script(QStringLiteral("SELECT LOAD_FILE('/etc/passwd')")).first_text(), QString());
    }
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_EQ(run(QStringLiteral("SELECT name FROM x_script WHERE id=1")).first_text(), QStringLiteral("ab"));
    // The guard belongs to the scripts: the program's own statements run as before.
    if (is_sqlite()) {
        // The limits apply only to run_script: query still reads journal_mode, which is wal, and
        // foreign_keys.
        EXPECT_EQ(conn().query(QStringLiteral("PRAGMA journal_mode")).first_text(), QStringLiteral("wal"));
        EXPECT_TRUE(conn().query(QStringLiteral("PRAGMA foreign_keys")).ok);
    }
}

// rewrite_isnull turns ISNULL(x) into ((x) IS NULL) by matching parentheses. Quoted text, names
// that merely contain isnull and a trailing ISNULL without a parenthesis are left unchanged. A ')'
// inside quotes does not close the call.
TEST(IsNullRewrite, LeavesQuotedTextAndOtherWordsAlone)
{
    struct Case
    {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"SELECT ISNULL(a)", "SELECT ((a) IS NULL)"},
        {"SELECT isnull ( f(a, b) ) x", "SELECT (( f(a, b) ) IS NULL) x"},
        {"SELECT 'ISNULL(a)', \"isnull(b)\"", "SELECT 'ISNULL(a)', \"isnull(b)\""},
        {"SELECT myisnull(a), isnullx(a)", "SELECT myisnull(a), isnullx(a)"},
        {"SELECT ISNULL(ISNULL(a))", "SELECT ((((a) IS NULL)) IS NULL)"},
        {"SELECT ISNULL(')')", "SELECT ((')') IS NULL)"},
        {"SELECT a ISNULL", "SELECT a ISNULL"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db::rewrite_isnull(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Accepted names use only ASCII letters, digits and underscore. Empty, spaced, backticked, dashed,
// Cyrillic and very long names are rejected.
TEST(DatabaseName, OnlyPlainIdentifiersMayBeCreated)
{
    for (const char *good : {"velmora", "Velmora_2", "a", "_x"})
        EXPECT_TRUE(db::is_valid_database_name(QString::fromUtf8(good))) << good;
    for (const char *bad : {"", "a b", "a`b", "a;DROP", "../x", "имя", "a-b",
                            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})
        EXPECT_FALSE(db::is_valid_database_name(QString::fromUtf8(bad))) << bad;
}

VELMORA_ON_BOTH_KINDS(Connection);

// A MariaDB half that was promised by the test command and cannot run is a failure, never a quiet skip.
TEST(TestServerPolicy, MissingOrUnreachableServerFailsWhenRequired)
{
    // Each case overwrites these three variables, so they are saved here and restored at the end.
    const QByteArray saved_host = qgetenv("VELMORA_TEST_MYSQL_HOST");
    const QByteArray saved_port = qgetenv("VELMORA_TEST_MYSQL_PORT");
    const QByteArray saved_require = qgetenv("VELMORA_REQUIRE_MYSQL");
    QTemporaryDir dir;
    ManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    db::ConnectionSpec spec;
    struct Case
    {
        const char *host;
        const char *port;
        const char *require;
        test::Prepared::State expected;
    };
    // A required server that is unset or unreachable must fail, and the same cases without the
    // requirement must skip. Every case must give a reason.
    const Case cases[] = {
        {"", "", "1", test::Prepared::failed},
        {"", "", "", test::Prepared::skip},
        {"127.0.0.1", "1", "1", test::Prepared::failed}, // nothing listens on port 1
        {"127.0.0.1", "1", "", test::Prepared::skip},
    };
    for (const auto &c : cases) {
        qputenv("VELMORA_TEST_MYSQL_HOST", c.host);
        qputenv("VELMORA_TEST_MYSQL_PORT", c.port);
        qputenv("VELMORA_REQUIRE_MYSQL", c.require);
        const auto prepared = test::prepare_spec(db::Kind::mysql, dir, spec, clock);
        EXPECT_EQ(prepared.state, c.expected) << c.host << ":" << c.port << " require=" << c.require;
        EXPECT_FALSE(prepared.why.empty());
    }
    // SQLite needs no server, so it is ready whatever the variables hold.
    EXPECT_EQ(test::prepare_spec(db::Kind::sqlite, dir, spec, clock).state, test::Prepared::ready);
    qputenv("VELMORA_TEST_MYSQL_HOST", saved_host);
    qputenv("VELMORA_TEST_MYSQL_PORT", saved_port);
    qputenv("VELMORA_REQUIRE_MYSQL", saved_require);
}

} // namespace
