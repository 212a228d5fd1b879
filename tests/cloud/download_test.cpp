// Writing the back office's reference rows into the local database, on both database kinds.

#include "base/start_values.h"
#include "cloud/tdm_http.h"
#include "cloud/tdm_sync.h"
#include "db/base_fixture.h"
#include "db/schema.h"
#include "fakes/fake_services.h"
#include "support/test_http_server.h"

#include <QFileInfo>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <mutex>

using namespace velmora;
using velmora::testing::FakeServices;
using velmora::testing::TestHttpServer;

// Fixture for the download tests: a local test server plays the back office, answering each
// endpoint TDM_SYNC calls, and records what the delete and structure requests carried so a test
// can check the request as well as the database. The answers sit in members, so a test can change
// them between calls.
class Download : public velmora::test::BaseTest
{
protected:
    void SetUp() override
    {
        BaseTest::SetUp();
        // When the base fixture skipped or failed there is no database to work on, so nothing else
        // is set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The database must be open before TDM_HTTP and TDM_SYNC are built on *m_base below.
        connect_base();
        auto &s = m_server.server();
        s.Get("/front/php_local/inet_status.php",
              [](const httplib::Request &, httplib::Response &res) { res.set_content("ok", "text/plain"); });
        // The handlers run on the server's thread while the test reads these members, hence the
        // lock. The request is recorded as "table:index_array", for example "s_menu:1,2,3", and
        // the answer is whatever m_delete_answer holds at that moment.
        s.Post("/front/php_local/delete_.php", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(m_mutex);
            m_delete_request =
                QString::fromStdString(req.get_param_value("table") + ":" + req.get_param_value("index_array"));
            res.set_content(m_delete_answer, "text/plain");
        });
        // Also under a host's name, as a proxy is asked (the unsecured remote back office below).
        s.Post(R"((http://[^/]+)?/front/php_local/actualBaseStruct\.php)",
               [this](const httplib::Request &req, httplib::Response &res) {
                   std::lock_guard lock(m_mutex);
                   // Recorded as "version/base_type"; with no script run yet the structure tests
                   // expect "-1/sqlite" or "-1/mysql".
                   m_struct_version =
                       QString::fromStdString(req.get_param_value("version") + "/" + req.get_param_value("base_type"));
                   res.set_content(m_struct_answer, "text/plain");
               });
        // No test here changes this answer; it is always "empty".
        s.Post("/front/php_local/base_changes.php",
               [](const httplib::Request &, httplib::Response &res) { res.set_content("empty", "text/plain"); });
        // Every route is registered before the server starts, and the port is known only after it
        // starts, so the base address below can only be set here.
        m_server.start();
        m_start.base_url_prefix = QStringLiteral("http://127.0.0.1:");
        m_start.base_url_suffix = QString::number(m_server.port());
        m_http = std::make_unique<TDM_HTTP>(m_start, *m_settings, m_log, *m_base, m_services, m_clock);
        m_sync = std::make_unique<TDM_SYNC>(*m_base, *m_http, m_log, m_clock);
    }
    // Teardown runs in reverse order of creation: m_sync was built on *m_http, and both on the
    // database that the base fixture closes last.
    void TearDown() override
    {
        m_sync.reset();
        m_http.reset();
        m_server.stop();
        BaseTest::TearDown();
    }
    db::Connection &db() { return *m_base->dbConnect(); }
    QString text_of(const QString &sql) { return db().query(sql).first_text(QStringLiteral("<none>")); }

    TestHttpServer m_server;
    std::mutex m_mutex;
    // By default a delete answer is "error" and a structure answer is "empty", until a test sets
    // another.
    std::string m_delete_answer = "error";
    std::string m_struct_answer = "empty";
    QString m_delete_request;
    QString m_struct_version;
    StartValues m_start;
    FakeServices m_services;
    std::unique_ptr<TDM_HTTP> m_http;
    std::unique_ptr<TDM_SYNC> m_sync;
};

TEST_P(Download, RowsAreStoredExactlyAsSent)
{
    // The answer has a header of column names, each ending in ';', then rows with one more field
    // than the header. That extra field (100, 101) is the row's stamp and is stored as the table's
    // option, not as a column. As the checks below show, "<enter>" becomes CR LF, "<.,>" becomes
    // ';', an empty field becomes NULL, and quotes, backslashes and SQL-like text are stored as
    // plain text.
    const QString answer = QStringLiteral("id;name;price;articul;description;\r\n"
                                          "1;пицца \"маргарита\";450.5;a'b\\c;строка<enter>вторая;100\r\n"
                                          "2;Суп<.,> дня;;name;DROP TABLE s_items;101\r\n");
    ASSERT_TRUE(m_sync->insertToBase(db(), answer, QStringLiteral("s_items")));

    EXPECT_EQ(text_of(QStringLiteral("SELECT name FROM s_items WHERE id=1")), QStringLiteral("пицца \"маргарита\""));
    // search_item_name is not sent; it is filled with the name in capitals.
    EXPECT_EQ(text_of(QStringLiteral("SELECT search_item_name FROM s_items WHERE id=1")),
              QStringLiteral("ПИЦЦА \"МАРГАРИТА\""));
    EXPECT_EQ(text_of(QStringLiteral("SELECT articul FROM s_items WHERE id=1")), QStringLiteral("a'b\\c"));
    EXPECT_EQ(text_of(QStringLiteral("SELECT description FROM s_items WHERE id=1")),
              QStringLiteral("строка\r\nвторая"));
    EXPECT_EQ(text_of(QStringLiteral("SELECT name FROM s_items WHERE id=2")), QStringLiteral("Суп; дня"));
    EXPECT_EQ(text_of(QStringLiteral("SELECT articul FROM s_items WHERE id=2")), QStringLiteral("name"));
    // The empty price field gives NULL, not an empty string or zero.
    EXPECT_TRUE(db().query(QStringLiteral("SELECT price FROM s_items WHERE id=2")).rows.front().value(0).isNull());
    EXPECT_EQ(text_of(QStringLiteral("SELECT description FROM s_items WHERE id=2")),
              QStringLiteral("DROP TABLE s_items"));
    // The table's stamp is that of its last row, 101.
    EXPECT_EQ(m_base->get_option(QStringLiteral("s_items"), QStringLiteral("0")), QStringLiteral("101"));

    // a later answer updates the same rows by id
    ASSERT_TRUE(
        m_sync->insertToBase(db(), QStringLiteral("id;name;\n1;Пицца Маргарита;102\n"), QStringLiteral("s_items")));
    // The count stays 2 because row 1 is replaced by its id, not added. This answer ends its lines
    // with "\n" alone, so both line endings are read.
    EXPECT_EQ(text_of(QStringLiteral("SELECT count(*) FROM s_items")), QStringLiteral("2"));
    EXPECT_EQ(text_of(QStringLiteral("SELECT search_item_name FROM s_items WHERE id=1")),
              QStringLiteral("ПИЦЦА МАРГАРИТА"));
}

TEST_P(Download, ABadRowStopsItsTableAndKeepsTheStampOfTheLastGoodOne)
{
    // Rows 1 and 2 are written, then the id "три" is not an integer. That row stops the table, so
    // rows 4 and 5 are never written even though they are well formed, and the stamp stays s2.
    const QString answer = QStringLiteral("id;name;\n1;один;s1\n2;два;s2\nтри;три;s3\n4;четыре;s4\n5;пять;s5\n");
    EXPECT_FALSE(m_sync->insertToBase(db(), answer, QStringLiteral("s_menu")));
    EXPECT_EQ(text_of(QStringLiteral("SELECT count(*) FROM s_menu")), QStringLiteral("2"));
    EXPECT_EQ(m_base->get_option(QStringLiteral("s_menu"), QStringLiteral("0")), QStringLiteral("s2"));

    // rows with too many or too few fields are bad rows too
    EXPECT_FALSE(m_sync->insertToBase(db(), QStringLiteral("id;name;\n6;шесть;x;s6\n"), QStringLiteral("s_menu")));
    // With a header of two names a row needs three fields; "7;s7" has two, and the line above has
    // four.
    EXPECT_FALSE(m_sync->insertToBase(db(), QStringLiteral("id;name;\n7;s7\n"), QStringLiteral("s_menu")));
    EXPECT_EQ(text_of(QStringLiteral("SELECT count(*) FROM s_menu")), QStringLiteral("2"));
}

TEST_P(Download, HeadersNamingForeignTablesOrNoLocalColumnWriteNothing)
{
    // c_base is refused whatever its rows hold.
    EXPECT_FALSE(m_sync->insertToBase(db(), QStringLiteral("id;key_name;\n1;a;s1\n"), QStringLiteral("c_base")));
    // An HTML error page has no header of columns.
    EXPECT_FALSE(
        m_sync->insertToBase(db(), QStringLiteral("<html><body>Bad gateway</body></html>"), QStringLiteral("s_menu")));
    // No name in this header is a column of s_menu.
    EXPECT_FALSE(m_sync->insertToBase(db(), QStringLiteral("secret;other;\n1;a;s1\n"), QStringLiteral("s_menu")));
    EXPECT_EQ(text_of(QStringLiteral("SELECT count(*) FROM s_menu")), QStringLiteral("0"));
    // The stamp is still its default "0", so none of the three answers wrote anything.
    EXPECT_EQ(m_base->get_option(QStringLiteral("s_menu"), QStringLiteral("0")), QStringLiteral("0"));
}

TEST_P(Download, AColumnTheLocalTableLacksIsSkippedWithALogLine)
{
    // The hostile name and the unknown one are neither written nor refuse the table; the rest of the row lands.
    const QString answer = QStringLiteral("id;secret;name;name`) VALUES (1) --;\n1;x;Основное;y;s1\n2;;Банкет;;s2\n");
    // "secret" and the backtick name are not columns of s_menu. They are dropped from every row,
    // while id and name are written.
    ASSERT_TRUE(m_sync->insertToBase(db(), answer, QStringLiteral("s_menu")));
    EXPECT_EQ(text_of(QStringLiteral("SELECT name FROM s_menu WHERE id=1")), QStringLiteral("Основное"));
    EXPECT_EQ(text_of(QStringLiteral("SELECT name FROM s_menu WHERE id=2")), QStringLiteral("Банкет"));
    EXPECT_EQ(text_of(QStringLiteral("SELECT count(*) FROM s_menu")), QStringLiteral("2"));
    EXPECT_EQ(m_base->get_option(QStringLiteral("s_menu"), QStringLiteral("0")), QStringLiteral("s2"));
    const QStringList skipped = m_log.lines().filter(QStringLiteral("пропущены"));
    // Exactly one skip line is written for the whole answer, not one per row.
    ASSERT_EQ(skipped.size(), 1) << m_log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(skipped.front().contains(QStringLiteral("s_menu"))) << skipped.front().toStdString();
    // The skipped names are listed comma-separated in header order.
    EXPECT_TRUE(skipped.front().contains(QStringLiteral("secret,name`) VALUES (1) --")))
        << skipped.front().toStdString();
}

// The header sends "COLOR" for a column added after the fixture built the table, so columns are
// matched against the table as the database now reports it, without regard to case.
TEST_P(Download, ColumnsAreThoseOfTheTableAsTheDatabaseHasIt)
{
    // given: a change script gave the table a column this program does not name
    ASSERT_TRUE(db().query(QStringLiteral("ALTER TABLE s_menu ADD COLUMN color varchar(20)")).ok);
    // when: the back office sends it
    ASSERT_TRUE(
        m_sync->insertToBase(db(), QStringLiteral("id;name;COLOR;\n4;Летнее;#ffcc00;s4\n"), QStringLiteral("s_menu")));
    // then: it is written like any other
    EXPECT_EQ(text_of(QStringLiteral("SELECT color FROM s_menu WHERE id=4")), QStringLiteral("#ffcc00"));
    EXPECT_TRUE(m_log.lines().filter(QStringLiteral("пропущены")).isEmpty());
}

TEST_P(Download, RowIdsAreKeptWhereTheLocalTableHasThem)
{
    // The back office sends its own id with each row of t_discount_clients. How the row lands depends on how this
    // database keeps the table: as this program builds it (no id, keyed on the pair), as the back office's
    // structure builds it (an id of its own), or with an id that is not a key.
    const std::optional<schema::Table> with_id = schema::with_row_id(QStringLiteral("t_discount_clients"));
    // The back office's shape of the table, with an id column; the second case builds it in the
    // SQL dialect of the kind under test.
    ASSERT_TRUE(with_id.has_value());
    const struct Case
    {
        const char *name;
        QString create; // empty: the table as created by the fixture
        QString ids;    // the ids kept after both answers, in id order ("-" when the table has none)
        QString pairs;  // discountid:clientid of every row, ordered
    } cases[] = {
        {"kept without an id", {}, QStringLiteral("-"), QStringLiteral("1:10,1:11,2:10")},
        {"an id of its own", schema::ddl(*with_id, db::dialect_of(kind())), QStringLiteral("7,8"),
         QStringLiteral("1:11,2:10")},
        {"an id that is no key",
         QStringLiteral("CREATE TABLE t_discount_clients (id integer, discountid integer, clientid integer)"),
         QStringLiteral("7,8"), QStringLiteral("1:11,2:10")},
    };
    // Traced: in the first case the table has no id and is keyed on the pair. The first answer
    // gives 1:10 and 2:10, and row 7's move to 1:11 arrives as a new pair, giving three rows and
    // one skipped-id line per answer, two in all. Where an id exists, row 7 is updated in place to
    // 1:11, leaving ids 7 and 8.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.create.isEmpty()) {
            // The table is dropped and recreated so that this case's shape, not the fixture's,
            // receives the rows.
            ASSERT_TRUE(db().query(QStringLiteral("DROP TABLE t_discount_clients")).ok);
            ASSERT_TRUE(db().query(c.create).ok);
        }
        // Cleared so that the skip lines are counted for this case alone.
        m_log.clear();
        ASSERT_TRUE(m_sync->insertToBase(db(), QStringLiteral("id;discountid;clientid;\n7;1;10;s1\n8;2;10;s2\n"),
                                         QStringLiteral("t_discount_clients")));
        // the back office moves row 7 to another client
        ASSERT_TRUE(m_sync->insertToBase(db(), QStringLiteral("id;discountid;clientid;\n7;1;11;s3\n"),
                                         QStringLiteral("t_discount_clients")));
        // In every case the stamp is s3, from the last answer.
        EXPECT_EQ(m_base->get_option(QStringLiteral("t_discount_clients"), QStringLiteral("0")), QStringLiteral("s3"));
        const db::Result pairs = db().query(
            QStringLiteral("SELECT discountid, clientid FROM t_discount_clients ORDER BY discountid, clientid"));
        QStringList texts;
        for (const QVariantList &row : pairs.rows)
            texts << row.value(0).toString() + u':' + row.value(1).toString();
        EXPECT_EQ(texts.join(u','), c.pairs);
        const db::Result ids = db().query(QStringLiteral("SELECT id FROM t_discount_clients ORDER BY id"));
        QStringList id_texts;
        for (const QVariantList &row : ids.rows)
            id_texts << row.value(0).toString();
        // In the first case selecting id fails (ok is false), and that is compared as "-".
        EXPECT_EQ(ids.ok ? id_texts.join(u',') : QStringLiteral("-"), c.ids);
        // only the table without an id says it skipped one
        EXPECT_EQ(m_log.lines().filter(QStringLiteral("пропущены: id")).size(), c.create.isEmpty() ? 2 : 0);
        // the change detection sums the ids it has
        EXPECT_EQ(m_sync->get_hash_sum(db(), QStringLiteral("t_discount_clients")),
                  c.create.isEmpty() ? QString() : QStringLiteral("15"));
        // Emptied so that the next case starts with no rows.
        ASSERT_TRUE(db().query(QStringLiteral("DELETE FROM t_discount_clients")).ok);
    }
}

TEST_P(Download, TablesWithoutAnIdReplaceRowsByTheirKey)
{
    // r_prices_types has no id and is keyed on itemid and pricetypeid. The second answer replaces
    // 5/1's price of 100 with 120, and 5/2 is left alone, so the count stays 2.
    ASSERT_TRUE(m_sync->insertToBase(db(), QStringLiteral("itemid;pricetypeid;price;\n5;1;100;a\n5;2;90;b\n"),
                                     QStringLiteral("r_prices_types")));
    ASSERT_TRUE(m_sync->insertToBase(db(), QStringLiteral("itemid;pricetypeid;price;\n5;1;120;c\n"),
                                     QStringLiteral("r_prices_types")));
    EXPECT_EQ(text_of(QStringLiteral("SELECT count(*) FROM r_prices_types")), QStringLiteral("2"));
    EXPECT_EQ(text_of(QStringLiteral("SELECT price FROM r_prices_types WHERE itemid=5 AND pricetypeid=1")),
              QStringLiteral("120"));
}

TEST_P(Download, ClientsGetUpperCaseSearchColumns)
{
    // Name and address are stored in capitals in the search columns; the phone has no letters, so
    // it is stored as sent.
    ASSERT_TRUE(
        m_sync->insertToBase(db(), QStringLiteral("id;name;phone;address;\n3;иванова анна;+7 701 555;ул. абая 1;c1\n"),
                             QStringLiteral("s_clients")));
    const db::Result row = db().query(QStringLiteral(
        "SELECT search_client_name,search_client_phone,search_client_address FROM s_clients WHERE id=3"));
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.rows.front().value(0).toString(), QStringLiteral("ИВАНОВА АННА"));
    EXPECT_EQ(row.rows.front().value(1).toString(), QStringLiteral("+7 701 555"));
    EXPECT_EQ(row.rows.front().value(2).toString(), QStringLiteral("УЛ. АБАЯ 1"));
}

TEST_P(Download, DeletionTakesOnlyIntegerIdsAndNothingOnError)
{
    ASSERT_TRUE(
        m_sync->insertToBase(db(), QStringLiteral("id;name;\n1;a;s\n2;b;s\n3;c;s\n"), QStringLiteral("s_menu")));
    m_delete_answer = "error";
    // delete_do sends every local id ("1,2,3") and deletes only the ids in the answer. The answer
    // "error" deletes nothing.
    m_sync->delete_do(db(), QStringLiteral("s_menu"));
    EXPECT_EQ(m_delete_request, QStringLiteral("s_menu:1,2,3"));
    EXPECT_EQ(text_of(QStringLiteral("SELECT count(*) FROM s_menu")), QStringLiteral("3"));

    // An answer that is not a comma list of integers deletes nothing.
    m_delete_answer = "1) OR (1=1";
    m_sync->delete_do(db(), QStringLiteral("s_menu"));
    EXPECT_EQ(text_of(QStringLiteral("SELECT count(*) FROM s_menu")), QStringLiteral("3"));

    // "1,3" removes ids 1 and 3, leaving only 2.
    m_delete_answer = "1,3";
    m_sync->delete_do(db(), QStringLiteral("s_menu"));
    EXPECT_EQ(text_of(QStringLiteral("SELECT id FROM s_menu")), QStringLiteral("2"));
}

TEST_P(Download, StructureScriptsAdvanceTheirVersion)
{
    // Each line is "version;sql", and the line with version 0 carries the script version. Traced:
    // 1 runs; 2 fails because the table exists but still counts; 3 fails, so base_version stays 2.
    // "0;12" sets base_script_version to 12.
    m_struct_answer = "1;CREATE TABLE x_one (id integer)\n"
                      "2;CREATE TABLE x_one (id integer)\n" // already exists: still counts
                      "3;THIS IS NOT SQL\n"                 // fails: the version stays
                      "0;12\n";
    m_sync->baseStructure(db());
    EXPECT_EQ(m_struct_version,
              QStringLiteral("-1/") + (is_sqlite() ? QStringLiteral("sqlite") : QStringLiteral("mysql")));
    EXPECT_EQ(m_base->get_option(QStringLiteral("base_version"), QStringLiteral("-1")), QStringLiteral("2"));
    EXPECT_EQ(m_base->get_option(QStringLiteral("base_script_version"), QStringLiteral("-1")), QStringLiteral("12"));
    EXPECT_TRUE(db().query(QStringLiteral("SELECT count(*) FROM x_one")).ok);
}

TEST_P(Download, AStructureScriptThatReachesBeyondItsDatabaseIsRefused)
{
    // A file in the test's own directory, which must still not exist after the run.
    const QString outside = m_dir.filePath(QStringLiteral("copy.db"));
    // Reaching another file on SQLite; another database on the server, where the workplace's user has no right.
    const QString reach = is_sqlite() ? QStringLiteral("VACUUM INTO '") + outside + u'\''
                                      : QStringLiteral("CREATE DATABASE other_than_ours");
    m_struct_answer = ("1;CREATE TABLE x_guarded (id integer)\n2;" + reach.toStdString() +
                       "\n3;ALTER TABLE x_guarded ADD COLUMN name varchar(20)\n0;7\n");
    m_sync->baseStructure(db());
    // Script 2 is refused, yet 3 still runs and the version reaches 3.
    EXPECT_EQ(m_base->get_option(QStringLiteral("base_version"), QStringLiteral("-1")), QStringLiteral("3"))
        << "the honest scripts around it ran";
    EXPECT_TRUE(db().query(QStringLiteral("SELECT name FROM x_guarded")).ok);
    EXPECT_FALSE(QFileInfo::exists(outside));
    const QString log = m_log.lines().join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("Ошибка при выполнении скрипта базы 2: "))) << log.toStdString();
    if (is_sqlite()) {
        // On SQLite the log names ATTACH as the forbidden statement.
        EXPECT_TRUE(log.contains(QStringLiteral("Запрещено в скрипте базы: ATTACH "))) << log.toStdString();
    }
}

TEST_P(Download, StructureScriptsAreRefusedFromAnUnverifiedRemoteHost)
{
    // Plain HTTP to a remote host is refused, and the same host over HTTPS is allowed.
    m_start.base_url_prefix = QStringLiteral("http://backoffice.example.");
    m_start.base_url_suffix = QStringLiteral("com");
    EXPECT_FALSE(m_sync->scripts_allowed());
    m_start.base_url_prefix = QStringLiteral("https://backoffice.example.");
    EXPECT_TRUE(m_sync->scripts_allowed());

    // Over plain HTTP only a host of this computer counts; a name is never taken for one by how it starts.
    struct Case
    {
        const char *url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", true},
        {"http://127.0.0.2", true},
        {"http://localhost:80", true},
        {"http://LocalHost", true},
        {"http://[::1]:8080", true},
        {"http://127.evil.com", false},
        {"http://127.0.0.1.evil.com", false},
        {"http://localhost.evil.com", false},
        {"http://evil.com", false},
        {"http://10.0.0.1", false},
        {"http://0.0.0.0", false},
        {"http://[::ffff:10.0.0.1]", false},
    };
    for (const Case &c : cases) {
        m_start.base_url_prefix = QString::fromLatin1(c.url);
        // The suffix is cleared so that the prefix alone is the address.
        m_start.base_url_suffix.clear();
        EXPECT_EQ(m_sync->scripts_allowed(), c.allowed) << c.url;
    }
}

TEST_P(Download, AStructureRefusedOverPlainHttpSaysWhy)
{
    // given: the back office under its own name over plain HTTP, reached through a proxy on this computer
    m_struct_answer = "1;CREATE TABLE x_two (id integer)\n0;3\n";
    // All requests go through the test server as a proxy, where the route that takes a host name
    // answers the structure request for backoffice.example.com.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(m_server.port())));
    // Restores the direct connection even if an assertion leaves the test early.
    const auto no_proxy = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
    m_start.base_url_prefix = QStringLiteral("http://backoffice.example.");
    m_start.base_url_suffix = QStringLiteral("com");

    // when
    m_sync->baseStructure(db());

    // then: it was asked and answered, nothing ran, and the reason names the link
    EXPECT_EQ(m_struct_version,
              QStringLiteral("-1/") + (is_sqlite() ? QStringLiteral("sqlite") : QStringLiteral("mysql")));
    EXPECT_FALSE(db().query(QStringLiteral("SELECT count(*) FROM x_two")).ok);
    // base_version is still its default -1, so no script line ran.
    EXPECT_EQ(m_base->get_option(QStringLiteral("base_version"), QStringLiteral("-1")), QStringLiteral("-1"));
    const QString refusal = m_sync->structure_refusal();
    // The reason names the full address, prefix and suffix joined, and says it is connected over
    // HTTP.
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Структура базы данных не получена: облако "
                                                  "http://backoffice.example.com подключено по HTTP")))
        << refusal.toStdString();
    // The reason is logged exactly once.
    EXPECT_EQ(m_log.lines().filter(refusal).size(), 1);

    // when: the link is one the scripts may come over, the next run builds the structure and the reason goes
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    m_start.base_url_prefix = QStringLiteral("http://127.0.0.1:");
    m_start.base_url_suffix = QString::number(m_server.port());
    m_sync->baseStructure(db());
    EXPECT_TRUE(db().query(QStringLiteral("SELECT count(*) FROM x_two")).ok);
    // A run over an allowed link clears the earlier reason.
    EXPECT_TRUE(m_sync->structure_refusal().isEmpty());
}

// Every test above runs against both database kinds, which is why expectations branch on
// is_sqlite() and kind().
VELMORA_ON_BOTH_KINDS(Download);
