// The workstation's login and reference download against the back-office emulator over loopback, on both
// database kinds, including a back office that answers badly.

#include "base/start_values.h"
#include "cloud/tdm_http.h"
#include "cloud/tdm_sync.h"
#include "db/base_fixture.h"
#include "db/point_config.h"
#include "db/schema.h"
#include "db/schema_setup.h"
#include "db/table_shape.h"
#include "emulator/emulator_fixture.h"
#include "fakes/fake_services.h"
#include "orders/sales_model.h"
#include "orders/tdm_work_base.h"
#include "platform/drivers.h"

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
    // the café and its delivery kitchen
    EXPECT_EQ(count(QStringLiteral("s_automated_point")), 2);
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

// The tables this program keeps without an id of its own, from a back office that sends its id with every row.
class EmulatorRowIds : public EmulatorSync
{
protected:
    void SetUp() override
    {
        EmulatorSync::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(m_emulator->post("/__emulator/settings", {{"row_ids", "1"}}).status, 200);
    }
    static QStringList tables()
    {
        return {QStringLiteral("t_discount_clients"), QStringLiteral("t_discount_ap"),
                QStringLiteral("t_employee_front_rights"), QStringLiteral("r_client_sum")};
    }
    // The discount a card gives on a new fast-sales order, as the sales screen finds it.
    double card_discount(const QString &card)
    {
        PointConfig point;
        EXPECT_TRUE(load_point_config(*m_base, m_drivers, point).isEmpty());
        TDM_WORK_BASE work(*m_base, m_prompts, *m_settings);
        work.set_point_config(&point);
        work.set_interface_type(InterfaceType::fast_sales);
        SalesModel sales(*m_base, work, point, m_prompts, m_clock);
        sales.init_order();
        EXPECT_TRUE(sales.get_client(card)) << m_prompts.message_texts().join(u'\n').toStdString();
        return sales.order_header.discount_percent;
    }
    qint64 skipped_id_lines() const { return m_log.lines().filter(QStringLiteral("пропущены: id")).size(); }

    UnavailableDriverFactory m_drivers;
};

TEST_P(EmulatorRowIds, ReachTablesThisProgramBuiltWithoutThem)
{
    // given: a database whose tables this program made before the back office's structure came
    QString error;
    ASSERT_TRUE(db::create_schema(db(), false, &error)) << error.toStdString();

    login_and_sync();

    // then: every row arrived; the id the local table lacks was skipped, never the table
    for (const QString &table : tables()) {
        EXPECT_GT(count(table), 0) << table.toStdString();
        EXPECT_EQ(count(table), m_emulator->store().row_count(table)) << table.toStdString();
    }
    // every table kept here without an id says so once (the four above and the other tables keyed on their pairs)
    qint64 served = 0;
    for (const QString &table : download::download_tables()) {
        const schema::Table *own = schema::find_table(table);
        if (own && own->columns.value(0) != u"id" && m_emulator->store().row_count(table) > 0) {
            ++served;
            EXPECT_EQ(count(table), m_emulator->store().row_count(table)) << table.toStdString();
        }
    }
    EXPECT_GE(served, 4);
    EXPECT_EQ(skipped_id_lines(), served)
        << m_log.lines().filter(QStringLiteral("пропущены")).join(u'\n').toStdString();
    EXPECT_TRUE(m_log.lines().filter(QStringLiteral("неизвестная колонка")).isEmpty());
    // the cashier (code 2222) may take an X report, the cook has no rights row, and the guest card gives 10 %
    EXPECT_EQ(
        db().query(QStringLiteral("SELECT view_x_report FROM t_employee_front_rights WHERE empid=2")).first_text(),
        QStringLiteral("1"));
    EXPECT_EQ(card_discount(QStringLiteral("2000000000015")), 10);

    // a second run finds nothing changed and asks for no table
    m_emulator->post("/__emulator/requests/clear", {});
    m_sync->sync(db());
    EXPECT_EQ(m_emulator->requests(QStringLiteral("/front/php_local/getDataToLocal.php")).size(), 0);
}

TEST_P(EmulatorRowIds, AreKeptWhereTheBackOfficesStructureGivesThem)
{
    login_and_sync();

    // the structure made the tables with the back office's id, and each row keeps its id
    for (const QString &table : tables()) {
        const std::optional<db::TableShape> shape = db::table_shape(db(), table);
        ASSERT_TRUE(shape.has_value()) << table.toStdString();
        EXPECT_EQ(shape->columns.value(0), QStringLiteral("id")) << table.toStdString();
        EXPECT_EQ(count(table), m_emulator->store().row_count(table)) << table.toStdString();
        EXPECT_EQ(m_sync->get_hash_sum(db(), table), m_emulator->store().key_sum(table)) << table.toStdString();
    }
    EXPECT_EQ(skipped_id_lines(), 0);
    EXPECT_EQ(card_discount(QStringLiteral("2000000000015")), 10);

    // a pair the back office removes (the staff discount's client) goes from here too, found by its id
    const qint64 before = count(QStringLiteral("t_discount_clients"));
    ASSERT_EQ(m_emulator->post("/__emulator/delete_row", {{"table", "t_discount_clients"}, {"id", "2"}}).status, 200);
    m_sync->sync(db());
    EXPECT_EQ(count(QStringLiteral("t_discount_clients")), before - 1);
    EXPECT_EQ(db().query(QStringLiteral("SELECT count(*) FROM t_discount_clients WHERE discountid=2")).first_text(),
              QStringLiteral("0"));
}

VELMORA_ON_BOTH_KINDS(EmulatorSync);
VELMORA_ON_BOTH_KINDS(EmulatorRowIds);
