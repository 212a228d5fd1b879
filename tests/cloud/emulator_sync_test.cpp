// The workstation's login and reference download against the back-office emulator over loopback, on both
// database kinds, including a back office that answers badly.

#include "base/start_values.h"
#include "cloud/tdm_http.h"
#include "cloud/tdm_sync.h"
#include "db/base_fixture.h"
#include "emulator/emulator_fixture.h"
#include "fakes/fake_services.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace velmora;
using velmora::testing::EmulatorFixture;
using velmora::testing::FakeServices;

class EmulatorSync : public velmora::test::BaseTest
{
protected:
    void SetUp() override
    {
        BaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        connect_base(false); // the structure comes from the back office
        m_emulator = std::make_unique<EmulatorFixture>();
        m_start.base_url_prefix = QStringLiteral("http://127.0.0.1:");
        m_start.base_url_suffix = QString::number(m_emulator->port());
        m_http = std::make_unique<TDM_HTTP>(m_start, *m_settings, m_log, *m_base, m_services, m_clock);
        m_sync = std::make_unique<TDM_SYNC>(*m_base, *m_http, m_log, m_clock);
    }
    void TearDown() override
    {
        m_sync.reset();
        m_http.reset();
        m_emulator.reset();
        BaseTest::TearDown();
    }
    db::Connection &db() { return *m_base->dbConnect(); }
    qint64 count(const QString &table)
    {
        return db()
            .query(QStringLiteral("SELECT count(*) FROM ") + table)
            .first_text(QStringLiteral("-1"))
            .toLongLong();
    }
    void login_and_sync()
    {
        QString response;
        ASSERT_TRUE(m_http->tryLogin(db(), QStringLiteral("kassa1.demo"), &response, true, QStringLiteral("demo2026")))
            << response.toStdString();
        m_sync->sync(db());
    }
    QString item_name(qint64 id)
    {
        return db()
            .query(QStringLiteral("SELECT name FROM s_items WHERE id=?"), {id})
            .first_text(QStringLiteral("<none>"));
    }
    // Changes an item's name in the back office, giving it a new stamp.
    void rename_item_in_back_office(qint64 id, const QString &name)
    {
        QJsonObject row;
        row.insert(QStringLiteral("id"), id);
        row.insert(QStringLiteral("name"), name);
        const auto reply = m_emulator->post(
            "/__emulator/row",
            {{"table", "s_items"}, {"row", QJsonDocument(row).toJson(QJsonDocument::Compact).toStdString()}});
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    }

    std::unique_ptr<EmulatorFixture> m_emulator;
    StartValues m_start;
    FakeServices m_services;
    std::unique_ptr<TDM_HTTP> m_http;
    std::unique_ptr<TDM_SYNC> m_sync;
};

TEST_P(EmulatorSync, FirstDownloadBuildsTheStructureAndTheDemoVenue)
{
    login_and_sync();
    EXPECT_NE(m_base->get_option(QStringLiteral("base_version"), QStringLiteral("-1")), QStringLiteral("-1"));
    for (const QString &table : download::download_tables())
        EXPECT_TRUE(db().query(QStringLiteral("SELECT count(*) FROM ") + table).ok) << table.toStdString();
    EXPECT_GE(count(QStringLiteral("s_items")), 122);
    EXPECT_GE(count(QStringLiteral("s_employee")), 10);
    EXPECT_GE(count(QStringLiteral("t_menu_items")), 100);
    EXPECT_EQ(count(QStringLiteral("s_automated_point")), 1);
    // search columns: every item's search name is its name in capitals
    const db::Result names =
        db().query(QStringLiteral("SELECT name,search_item_name FROM s_items WHERE name IS NOT NULL"));
    ASSERT_FALSE(names.empty());
    for (const QVariantList &row : names.rows)
        EXPECT_EQ(row.value(1).toString(), row.value(0).toString().toUpper());
    EXPECT_FALSE(m_base->get_option(QStringLiteral("dt_recieved"), QString()).isEmpty());

    // a second run finds nothing changed and asks for no table
    m_emulator->post("/__emulator/requests/clear", {});
    m_sync->sync(db());
    EXPECT_EQ(m_emulator->requests(QStringLiteral("/front/php_local/getDataToLocal.php")).size(), 0);
}

TEST_P(EmulatorSync, ABadAnswerNeverStoresHalfARow)
{
    login_and_sync();
    const qint64 id =
        db().query(QStringLiteral("SELECT min(id) FROM s_items WHERE isgroup=0")).first_text().toLongLong();
    const QString before = item_name(id);
    const qint64 items = count(QStringLiteral("s_items"));
    const QString stamp = m_base->get_option(QStringLiteral("s_items"), QStringLiteral("0"));
    rename_item_in_back_office(id, QStringLiteral("Новое имя"));

    for (const char *garbage : {"html", "truncated", "too_many", "too_few", "non_numeric_ids"}) {
        m_emulator->fault({{"path", "/front/php_local/getDataToLocal.php"}, {"mode", "garbage"}, {"garbage", garbage}});
        m_sync->sync(db());
        EXPECT_EQ(item_name(id), before) << garbage;
        EXPECT_EQ(count(QStringLiteral("s_items")), items) << garbage;
        EXPECT_EQ(m_base->get_option(QStringLiteral("s_items"), QStringLiteral("0")), stamp) << garbage;
        m_emulator->clear_faults();
    }
    for (const char *mode : {"fail", "refuse", "redirect"}) {
        m_emulator->fault({{"path", "/front/php_local/getDataToLocal.php"}, {"mode", mode}});
        m_sync->sync(db());
        EXPECT_EQ(item_name(id), before) << mode;
        EXPECT_EQ(m_base->get_option(QStringLiteral("s_items"), QStringLiteral("0")), stamp) << mode;
        m_emulator->clear_faults();
    }

    // once the back office answers properly the change arrives
    m_sync->sync(db());
    EXPECT_EQ(item_name(id), QStringLiteral("Новое имя"));
    EXPECT_NE(m_base->get_option(QStringLiteral("s_items"), QStringLiteral("0")), stamp);
}

TEST_P(EmulatorSync, DeleteAnswersThatAreNotIdsDeleteNothing)
{
    login_and_sync();
    const qint64 id =
        db().query(QStringLiteral("SELECT min(id) FROM s_items WHERE isgroup=0")).first_text().toLongLong();
    const auto deleted = m_emulator->post("/__emulator/delete_row", {{"table", "s_items"}, {"id", std::to_string(id)}});
    ASSERT_EQ(deleted.status, 200);
    const qint64 items = count(QStringLiteral("s_items"));

    m_emulator->fault({{"path", "/front/php_local/delete_.php"}, {"mode", "garbage"}, {"garbage", "non_numeric_ids"}});
    m_sync->sync(db());
    EXPECT_EQ(count(QStringLiteral("s_items")), items);
    m_emulator->clear_faults();

    m_sync->sync(db());
    EXPECT_EQ(count(QStringLiteral("s_items")), items - 1);
    EXPECT_EQ(item_name(id), QStringLiteral("<none>"));
}

TEST_P(EmulatorSync, BackOfficeDownStopsAfterFourTablesAndCommitsNothing)
{
    login_and_sync();
    const QString version = m_base->get_option(QStringLiteral("base_version"), QStringLiteral("-1"));
    const QString stamp = m_base->get_option(QStringLiteral("s_items"), QStringLiteral("0"));
    m_emulator.reset(); // the back office goes away
    m_sync->sync(db());
    EXPECT_EQ(m_base->get_option(QStringLiteral("base_version"), QStringLiteral("-1")), version);
    EXPECT_EQ(m_base->get_option(QStringLiteral("s_items"), QStringLiteral("0")), stamp);
    EXPECT_GE(count(QStringLiteral("s_items")), 122);
}

TEST_P(EmulatorSync, ABackgroundSignInAfterAnErrorPageKeepsThePointAndItsOpenShift)
{
    // given: a workstation that signed in, downloaded its point and has the shift open
    login_and_sync();
    const qint64 point = m_base->idap();
    ASSERT_GT(point, 0);
    const qint64 workplace = m_base->wpid();
    db().query(QStringLiteral("INSERT INTO d_changes (id, dtopen, closed, employeeid, idautomated_point) "
                              "VALUES (1, '2026-03-14 08:00:00', 0, 2, ?)"),
               {point});
    ASSERT_EQ(m_base->get_change_status(), 0);

    // when: the back office answers its connection check with an error page, so the sync thread's sign-in falls back
    // from the cookies to the password and on to the stored credentials
    m_emulator->fault(
        {{"path", "/front/php_local/answerToCheckConnection.php"}, {"mode", "garbage"}, {"garbage", "html"}});
    m_emulator->post("/__emulator/requests/clear", {});
    QSignalSpy ended(m_sync.get(), &TDM_SYNC::run_ended);
    ASSERT_TRUE(m_sync->start(false, true));
    ASSERT_TRUE(ended.wait(60000));

    // then: the run could not log in, and the point, the workplace and the open shift are as they were
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    EXPECT_EQ(m_emulator->requests(QStringLiteral("/login_ajax.php")).size(), 1) << "the password sign-in was tried";
    EXPECT_EQ(m_base->idap(), point);
    EXPECT_EQ(m_base->wpid(), workplace);
    EXPECT_EQ(m_base->get_change_status(), 0) << "the shift still reads as open";
    const QString log = m_log.lines().join(u'\n');
    EXPECT_FALSE(log.contains(QStringLiteral("не из своего потока"))) << log.toStdString();
}

VELMORA_ON_BOTH_KINDS(EmulatorSync);
