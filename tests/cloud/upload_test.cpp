// The document upload against the back-office emulator over loopback, on both database kinds: the texts of every
// kind read member by member by the emulator, ids stored only when acknowledged, and a back office that answers
// badly, stalls or disappears.

#include "base/start_values.h"
#include "cloud/tdm_http.h"
#include "cloud/tdm_sync.h"
#include "cloud/upload_format.h"
#include "db/base_fixture.h"
#include "emulator/emulator_fixture.h"
#include "fakes/fake_services.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

using namespace velmora;
using velmora::testing::EmulatorFixture;
using velmora::testing::FakeServices;

namespace {

// The format on its own: escaping, line breaks and answer reading.
TEST(UploadFormat, DocumentsAreJsonObjectsInTheirOrder)
{
    struct Case
    {
        QString value;
        QString written;
    };
    const Case cases[] = {
        {QStringLiteral("Кофе"), QStringLiteral("Кофе")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a<br>b")},
        {QStringLiteral("a\nb\rc"), QStringLiteral("a<br>b<br>c")},
        {QStringLiteral("say \"hi\""), QStringLiteral("say \\\"hi\\\"")},
        {QStringLiteral("C:\\dir"), QStringLiteral("C:\\\\dir")},
        {QStringLiteral("tab\there"), QStringLiteral("tab\\there")},
    };
    for (const Case &c : cases) {
        const QString text =
            upload::document({{QStringLiteral("id"), QStringLiteral("7")}, {QStringLiteral("note"), c.value}});
        EXPECT_EQ(text, QStringLiteral("{\"id\":\"7\",\"note\":\"") + c.written + QStringLiteral("\"}"))
            << c.value.toStdString();
        const QJsonObject read = QJsonDocument::fromJson(text.toUtf8()).object();
        EXPECT_EQ(read.value(QStringLiteral("note")).toString(), upload::note_text(c.value)) << c.value.toStdString();
    }
    EXPECT_EQ(upload::journal_text(QStringLiteral("a\r\nb")), QStringLiteral("a - b"));
    EXPECT_EQ(upload::message_text(QStringLiteral("a\r\nb\nc")), QStringLiteral("abc"));
    // the message JSON keeps its line breaks escaped and its member order
    EXPECT_EQ(upload::json_object({{QStringLiteral("b"), QStringLiteral("x\ny")}, {QStringLiteral("a"), QString()}}),
              QStringLiteral("{\"b\":\"x\\ny\",\"a\":\"\"}"));
}

TEST(UploadFormat, AnswersGiveIdsOnlyWhenTheyAreNumbers)
{
    struct Case
    {
        QString answer;
        QString refusal;
        std::optional<QString> id;
    };
    const Case cases[] = {
        {QStringLiteral("123;"), {}, QStringLiteral("123")},
        {QStringLiteral(" 45 ;x\nmore"), {}, QStringLiteral("45")},
        {QStringLiteral("empty"), {}, std::nullopt},
        {QStringLiteral("err"), QStringLiteral("err"), std::nullopt},
        {QStringLiteral("error"), QStringLiteral("error"), std::nullopt},
        {QStringLiteral("12abc;"), {}, std::nullopt},
        {QStringLiteral("1 OR 1=1"), {}, std::nullopt},
        {QStringLiteral("-5"), {}, std::nullopt},
        {QStringLiteral("0"), {}, std::nullopt},
        {QStringLiteral("<html>"), {}, std::nullopt},
        {QStringLiteral("Read timed out."), {}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(upload::document_id(c.answer, c.refusal), c.id) << c.answer.toStdString();

    using Ids = std::vector<std::optional<QString>>;
    EXPECT_EQ(upload::batch_ids(QStringLiteral("1;2;3;"), 3),
              (Ids{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // a short answer marks only what it answered; a bad element only its own record
    EXPECT_EQ(upload::batch_ids(QStringLiteral("1;2;"), 4),
              (Ids{QStringLiteral("1"), QStringLiteral("2"), std::nullopt, std::nullopt}));
    EXPECT_EQ(upload::batch_ids(QStringLiteral("1;x;3"), 3),
              (Ids{QStringLiteral("1"), std::nullopt, QStringLiteral("3")}));
    EXPECT_EQ(upload::batch_ids(QStringLiteral("empty"), 2), (Ids{std::nullopt, std::nullopt}));
    EXPECT_EQ(upload::batch_ids(QStringLiteral("1;2;3;4;5"), 2), (Ids{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(upload::batch_ids(QStringLiteral("1;2;3"), 3),
              (Ids{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // a batch of four cut in the middle of the third id ("31;"): the stump is not taken for an id
    EXPECT_EQ(upload::batch_ids(QStringLiteral("11;21;3"), 4),
              (Ids{QStringLiteral("11"), QStringLiteral("21"), std::nullopt, std::nullopt}));
}

} // namespace

class Upload : public velmora::test::BaseTest
{
protected:
    void SetUp() override
    {
        BaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        connect_base(true);
        m_emulator = std::make_unique<EmulatorFixture>();
        m_start.base_url_prefix = QStringLiteral("http://127.0.0.1:");
        m_start.base_url_suffix = QString::number(m_emulator->port());
        m_http = std::make_unique<TDM_HTTP>(m_start, *m_settings, m_log, *m_base, m_services, m_clock);
        m_sync = std::make_unique<TDM_SYNC>(*m_base, *m_http, m_log, m_clock);
        QString response;
        ASSERT_TRUE(m_http->tryLogin(db(), QStringLiteral("kassa1.demo"), &response, true, QStringLiteral("demo2026")))
            << response.toStdString();
    }
    void TearDown() override
    {
        m_sync.reset();
        m_http.reset();
        m_emulator.reset();
        BaseTest::TearDown();
    }
    db::Connection &db() { return *m_base->dbConnect(); }
    void exec(const QString &sql, const QVariantList &params = {})
    {
        const db::Result result = db().query(sql, params);
        ASSERT_TRUE(result.ok) << sql.toStdString() << ": " << result.error.toStdString();
    }
    QString text(const QString &sql, const QVariantList &params = {}) { return db().query(sql, params).first_text(); }
    bool upload() { return m_sync->reverseSync(db(), m_base->dbLogs()); }
    QJsonArray documents(const char *kind)
    {
        const auto reply = m_emulator->get(std::string("/__emulator/documents?kind=") + kind);
        return QJsonDocument::fromJson(reply.body.toUtf8()).array();
    }
    // Every stored document of the kind arrived exactly once.
    void expect_each_once(const char *kind, int count)
    {
        const QJsonArray docs = documents(kind);
        EXPECT_EQ(docs.size(), count) << kind;
        for (const QJsonValue &doc : docs)
            EXPECT_EQ(doc.toObject().value(QStringLiteral("times")).toInteger(), 1) << kind;
    }
    void add_shift(qint64 id, int closed, const QString &note = QStringLiteral("смена"))
    {
        exec(QStringLiteral(
                 "INSERT INTO d_changes (id,dtopen,dtclosed,closed,employeeid,idautomated_point,idworkplace,note) "
                 "VALUES (?,?,?,?,5,1,1,?)"),
             {id, QStringLiteral("2026-03-04 08:00:00"),
              closed ? QVariant(QStringLiteral("2026-03-04 22:30:00")) : QVariant(), closed, note});
    }
    void add_order(qint64 id, qint64 shift, int paymentid, qint64 parent = 0, int closed = 1)
    {
        exec(QStringLiteral(
                 "INSERT INTO d_order (id,idout,parentid,creationdt,changeid,employeeid,emp_pay,clientid,objectid,"
                 "discountid,discountpercent,discountsum,servicepercent,servicesum,totalsum,sumfromclient,paymentid,"
                 "guestcount,printed,closed,dtclose,idautomated_point,wpid) VALUES "
                 "(?,?,?,?,?,5,5,0,0,0,0,0,10,25.5,280.5,300,?,2,1,?,?,1,1)"),
             {id, id + 1000, parent, QStringLiteral("2026-03-04 12:0%1:00").arg(id % 10), shift, paymentid, closed,
              QStringLiteral("2026-03-04 13:00:00")});
        // a combo: its head line and two components under it
        exec(QStringLiteral(
                 "INSERT INTO t_order (id,orderid,parentid,itemid,quantity,price,sum,discountsum,servicesum,salesum,"
                 "printerid,printed,complex,note,dt,measure_id,coocked) VALUES "
                 "(?,?,0,101,1,255,255,0,25.5,255,1,1,1,?,?,1,0)"),
             {id * 10, id, QStringLiteral("без \"лука\"\r\nострое"), QStringLiteral("2026-03-04 12:01:00")});
        for (int c = 1; c <= 2; ++c)
            exec(QStringLiteral(
                     "INSERT INTO t_order (id,orderid,parentid,itemid,quantity,price,sum,discountsum,servicesum,"
                     "salesum,printerid,printed,complex,note,dt,measure_id,coocked) VALUES "
                     "(?,?,?,?,0.5,0,0,0,0,0,1,1,0,NULL,?,1,0)"),
                 {id * 10 + c, id, id * 10, 200 + c, QStringLiteral("2026-03-04 12:01:00")});
        exec(QStringLiteral(
                 "INSERT INTO t_order_price_type (orderid,pricetypeid,sum,sum_client,isgroup) VALUES (?,1,200,220,0)"),
             {id});
        exec(QStringLiteral(
                 "INSERT INTO t_order_price_type (orderid,pricetypeid,sum,sum_client,isgroup) VALUES (?,2,80.5,80,0)"),
             {id});
    }
    QString order_idlink(qint64 id) { return text(QStringLiteral("SELECT idlink FROM d_order WHERE id=?"), {id}); }

    std::unique_ptr<EmulatorFixture> m_emulator;
    StartValues m_start;
    FakeServices m_services;
    std::unique_ptr<TDM_HTTP> m_http;
    std::unique_ptr<TDM_SYNC> m_sync;
};

TEST_P(Upload, EveryKindArrivesOnceAndIsReadMemberByMember)
{
    add_shift(1, 1, QStringLiteral("итог \"день\"\r\nконец"));
    add_order(1, 1, 0);
    add_order(2, 1, 3, 1);    // paid by a payment type, with a parent
    add_order(3, 1, 0, 0, 0); // still open: goes as an open order, its lines already sent stay out
    exec(QStringLiteral("UPDATE t_order SET idlink='5' WHERE id=31"));
    exec(QStringLiteral("INSERT INTO z_strange_actions (id,descr,orderid,itemid,dt,order_value,action,change_id,empid) "
                        "VALUES (1,'Удаление',1,101,'2026-03-04 12:05:00','255',2,1,5)"));
    exec(QStringLiteral("INSERT INTO z_manage_msg (id,workplace_id,change_id,title_msg,msg,dt) VALUES "
                        "(1,1,1,?,?,'2026-03-04 12:06:00')"),
         {QStringLiteral("Заголовок \"важно\""), QStringLiteral("строка1\r\nстрока2")});
    for (int type : {1, 15, 3})
        m_base->dbLogs()->query(
            QStringLiteral("INSERT INTO z_logs (dt,userid,type,front_descr) VALUES ('2026-03-04 12:07:00',5,?,?)"),
            {type, QStringLiteral("вход\r\nвыход")});

    ASSERT_TRUE(upload());

    // the shift, word for word
    const QJsonArray shifts = documents("d_changes");
    ASSERT_EQ(shifts.size(), 1);
    EXPECT_EQ(shifts.at(0).toObject().value(QStringLiteral("document")).toString(),
              QStringLiteral(
                  "{\"id\":\"1\",\"employee_id\":\"5\",\"dt_open\":\"2026-03-04 08:00:00\",\"dt_closed\":\"2026-03-04 "
                  "22:30:00\",\"closed\":\"1\",\"idautomated_point\":\"1\",\"note\":\"итог \\\"день\\\"<br>конец\","
                  "\"id_workplace\":\"1\"}"));
    const QString shift_link = text(QStringLiteral("SELECT idlink FROM d_changes WHERE id=1"));
    EXPECT_EQ(shift_link, QString::number(shifts.at(0).toObject().value(QStringLiteral("id")).toInteger()));

    // the orders: header, the combo's three lines, payment parts only for payment_id 0
    const QJsonArray orders = documents("d_order");
    ASSERT_EQ(orders.size(), 2);
    const QJsonObject first =
        QJsonDocument::fromJson(orders.at(0).toObject().value(QStringLiteral("document")).toString().toUtf8()).object();
    EXPECT_EQ(
        first.value(QStringLiteral("value")).toString(),
        QStringLiteral("{\"id\":\"1\",\"id_out\":\"1001\",\"parent_id\":\"0\",\"creation_dt\":\"2026-03-04 12:01:00\","
                       "\"change_id\":\"") +
            shift_link +
            QStringLiteral(
                "\",\"employee_id\":\"5\",\"client_id\":\"0\",\"object_id\":\"0\",\"payment_id\":\"0\","
                "\"service_percent\":\"10\",\"service_sum\":\"25.5\",\"discount_percent\":\"0\",\"discount_sum\":\"0\","
                "\"dt_close\":\"2026-03-04 13:00:00\",\"guest_count\":\"2\",\"printed\":\"1\",\"closed\":\"1\","
                "\"total_sum\":\"280.5\",\"sum_from_client\":\"300\",\"idautomated_point\":\"1\",\"wp_id\":\"1\","
                "\"emp_pay\":\"5\",\"ofd_number\":\"\",\"cash_type\":\"\",\"discount_id\":\"0\"}"));
    const QJsonArray lines = first.value(QStringLiteral("items")).toArray();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(
        lines.at(0).toString(),
        QStringLiteral(
            "{\"id\":\"10\",\"parent_id\":\"0\",\"item_id\":\"101\",\"sum\":\"255\",\"count\":\"1\",\"price\":\"255\","
            "\"dt\":\"2026-03-04 12:01:00\",\"printed\":\"1\",\"printer_id\":\"1\",\"complex\":\"1\","
            "\"note\":\"без \\\"лука\\\"<br>острое\",\"service_sum\":\"25.5\",\"discount_sum\":\"0\","
            "\"measure_id\":\"1\",\"coocked\":\"0\",\"sale_sum\":\"255\"}"));
    EXPECT_TRUE(lines.at(1).toString().contains(
        QStringLiteral("\"parent_id\":\"10\",\"item_id\":\"201\",\"sum\":\"0\",\"count\":\"0.5\"")));
    const QJsonArray parts = first.value(QStringLiteral("price_types")).toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(
        parts.at(1).toString(),
        QStringLiteral(
            "{\"orderid\":\"1\",\"isgroup\":\"0\",\"pricetypeid\":\"2\",\"sum_client\":\"80\",\"sum\":\"80.5\"}"));
    const QJsonObject second =
        QJsonDocument::fromJson(orders.at(1).toObject().value(QStringLiteral("document")).toString().toUtf8()).object();
    EXPECT_FALSE(second.contains(QStringLiteral("price_types")));
    EXPECT_TRUE(second.value(QStringLiteral("value"))
                    .toString()
                    .contains(QStringLiteral("\"parent_id\":\"12026-03-04 12:01:00\"")));
    EXPECT_FALSE(order_idlink(1).isEmpty());
    EXPECT_FALSE(order_idlink(2).isEmpty());

    // the open order: no fiscal fields, no payment parts, only its unsent lines; its id goes to idlink_online
    const QJsonArray open_orders = documents("d_order_online");
    ASSERT_EQ(open_orders.size(), 1);
    const QJsonObject open =
        QJsonDocument::fromJson(open_orders.at(0).toObject().value(QStringLiteral("document")).toString().toUtf8())
            .object();
    EXPECT_TRUE(open.value(QStringLiteral("value"))
                    .toString()
                    .endsWith(QStringLiteral("\"emp_pay\":\"5\",\"discount_id\":\"0\"}")));
    EXPECT_EQ(open.value(QStringLiteral("items")).toArray().size(), 2);
    EXPECT_FALSE(open.contains(QStringLiteral("price_types")));
    EXPECT_EQ(order_idlink(3), QString());
    EXPECT_EQ(text(QStringLiteral("SELECT idlink_online FROM d_order WHERE id=3")),
              QString::number(open_orders.at(0).toObject().value(QStringLiteral("id")).toInteger()));

    // audit, the journal without interface entries, the manager message as JSON
    expect_each_once("z_strange_actions", 1);
    const QJsonArray logs = documents("z_logs");
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs.at(0)
                    .toObject()
                    .value(QStringLiteral("document"))
                    .toString()
                    .contains(QStringLiteral("\"descr\":\"вход - выход\"")));
    const QJsonArray messages = documents("z_manage_msg");
    ASSERT_EQ(messages.size(), 1);
    const QJsonObject message =
        QJsonDocument::fromJson(messages.at(0).toObject().value(QStringLiteral("document")).toString().toUtf8())
            .object();
    EXPECT_EQ(message.value(QStringLiteral("msg")).toString(), QStringLiteral("строка1строка2"));
    EXPECT_EQ(message.value(QStringLiteral("title_msg")).toString(), QStringLiteral("Заголовок \"важно\""));
    EXPECT_FALSE(m_base->get_option(QStringLiteral("dt_send"), QString()).isEmpty());

    // a second run has nothing to send
    m_emulator->post("/__emulator/requests/clear", {});
    ASSERT_TRUE(upload());
    EXPECT_EQ(m_emulator->requests(QStringLiteral("/front/php_local/recieveDoc.php")).size(), 0);
    expect_each_once("d_order", 2);
    expect_each_once("d_order_online", 1);
}

TEST_P(Upload, NothingUnacknowledgedIsMarkedAndTheNextRunSendsIt)
{
    add_shift(1, 1);
    add_order(1, 1, 0);
    add_order(2, 1, 0);
    struct Case
    {
        std::string mode;
        std::string garbage;
    };
    const Case cases[] = {
        {"refuse", ""}, {"fail", ""}, {"redirect", ""}, {"garbage", "html"}, {"garbage", "non_numeric_ids"}};
    ASSERT_TRUE(upload()); // the shift and both orders go
    for (const Case &c : cases) {
        exec(QStringLiteral("UPDATE d_order SET idlink=NULL"));
        m_emulator->post("/__emulator/requests/clear", {});
        velmora::testing::Fields fault = {
            {"path", "/front/php_local/recieveDoc.php"}, {"mode", c.mode}, {"table", "d_order"}};
        if (!c.garbage.empty())
            fault.emplace_back("garbage", c.garbage);
        m_emulator->fault(fault);
        upload();
        EXPECT_EQ(order_idlink(1), QString()) << c.mode << c.garbage;
        EXPECT_EQ(order_idlink(2), QString()) << c.mode << c.garbage;
        m_emulator->clear_faults();
        ASSERT_TRUE(upload());
        EXPECT_FALSE(order_idlink(1).isEmpty()) << c.mode << c.garbage;
        EXPECT_FALSE(order_idlink(2).isEmpty()) << c.mode << c.garbage;
    }
    // the back office keeps one copy of each however often it was offered
    EXPECT_EQ(documents("d_order").size(), 2);
}

TEST_P(Upload, ALinkLostInTheMiddleOfTheOrdersLeavesTheRestForTheNextRun)
{
    add_shift(1, 1);
    for (int id = 1; id <= 5; ++id)
        add_order(id, 1, id % 2);
    int round = 0;
    for (const char *mode : {"fail", "redirect"}) {
        ++round;
        exec(QStringLiteral("UPDATE d_order SET idlink=NULL")); // the backlog offered again from the start
        m_emulator->fault(
            {{"path", "/front/php_local/recieveDoc.php"}, {"mode", mode}, {"table", "d_order"}, {"after", "2"}});
        upload();
        for (int id = 1; id <= 5; ++id)
            EXPECT_EQ(order_idlink(id).isEmpty(), id > 2) << mode << " order " << id;
        m_emulator->clear_faults();
        ASSERT_TRUE(upload());
        for (int id = 1; id <= 5; ++id)
            EXPECT_FALSE(order_idlink(id).isEmpty()) << mode << " order " << id;
        // each order reached the back office once per round: none missing, none sent twice
        const QJsonArray docs = documents("d_order");
        ASSERT_EQ(docs.size(), 5) << mode;
        for (const QJsonValue &doc : docs)
            EXPECT_EQ(doc.toObject().value(QStringLiteral("times")).toInteger(), round) << mode;
    }
}

TEST_P(Upload, AStallPastTheTimeOutLeavesTheOrderUnsent)
{
    add_shift(1, 1);
    add_order(1, 1, 0);
    m_emulator->fault({{"path", "/front/php_local/recieveDoc.php"},
                       {"mode", "stall"},
                       {"table", "d_order"},
                       {"delay_ms", "11000"},
                       {"times", "1"}});
    upload();
    EXPECT_EQ(order_idlink(1), QString());
    ASSERT_TRUE(upload());
    EXPECT_FALSE(order_idlink(1).isEmpty());
    EXPECT_EQ(documents("d_order").size(), 1);
}

TEST_P(Upload, JournalGoesInHundredsWithoutInterfaceEntries)
{
    add_shift(1, 1);
    auto &logs = *m_base->dbLogs();
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(
            logs.query(QStringLiteral(
                           "INSERT INTO z_logs (dt,userid,type,front_descr) VALUES ('2026-03-04 12:00:00',5,?,?)"),
                       {i % 10 == 0 ? 15 : 1, QString(QStringLiteral("запись ") + QString::number(i))})
                .ok);
    logs.query(QStringLiteral("INSERT INTO z_logs (dt,userid,type,front_descr) VALUES ('2026-03-04 12:00:00',5,1,?)"),
               {QString(300, u'x')});
    const auto unsent = [&] {
        return logs.query(QStringLiteral("SELECT count(*) FROM z_logs WHERE idlink IS NULL")).first_text().toInt();
    };
    ASSERT_TRUE(upload());
    EXPECT_EQ(unsent(), 151 - 100);
    // the connection drops in the middle of the next answer: only the ids that arrived whole are stored
    m_emulator->fault({{"path", "/front/php_local/recieveDoc.php"},
                       {"mode", "garbage"},
                       {"garbage", "truncated"},
                       {"table", "z_logs"},
                       {"times", "1"}});
    ASSERT_TRUE(upload());
    const int after_cut = unsent();
    EXPECT_GT(after_cut, 15 + 1);
    EXPECT_LT(after_cut, 51);
    ASSERT_TRUE(upload());
    EXPECT_EQ(unsent(), 15 + 1); // interface entries and the long text stay
    EXPECT_EQ(documents("z_logs").size(), 135);
    // every id stored is the back office's id of that very entry
    const QJsonArray docs = documents("z_logs");
    for (const QJsonValue &doc : docs) {
        const QJsonObject o = doc.toObject();
        EXPECT_EQ(logs.query(QStringLiteral("SELECT idlink FROM z_logs WHERE id=?"),
                             {o.value(QStringLiteral("key")).toString().toLongLong()})
                      .first_text(),
                  QString::number(o.value(QStringLiteral("id")).toInteger()));
    }
}

TEST_P(Upload, AuditWaitsForItsShiftAndAnOpenShiftIsSentAgainWhenItCloses)
{
    add_shift(1, 0);
    exec(QStringLiteral("INSERT INTO z_strange_actions (id,descr,orderid,itemid,dt,order_value,action,change_id,empid) "
                        "VALUES (1,'x',0,0,'2026-03-04 12:05:00','1',2,1,5)"));
    m_emulator->fault({{"path", "/front/php_local/recieveDoc.php"}, {"mode", "refuse"}, {"table", "d_changes"}});
    ASSERT_TRUE(upload());
    EXPECT_TRUE(documents("z_strange_actions").isEmpty()); // its shift is unknown to the back office
    m_emulator->clear_faults();
    ASSERT_TRUE(upload());
    expect_each_once("z_strange_actions", 1);
    QJsonArray shifts = documents("d_changes");
    ASSERT_EQ(shifts.size(), 1);
    EXPECT_TRUE(shifts.at(0)
                    .toObject()
                    .value(QStringLiteral("document"))
                    .toString()
                    .contains(QStringLiteral("\"closed\":\"0\"")));

    exec(QStringLiteral("UPDATE d_changes SET closed=1, dtclosed='2026-03-04 23:00:00' WHERE id=1"));
    ASSERT_TRUE(upload());
    shifts = documents("d_changes");
    ASSERT_EQ(shifts.size(), 1);
    EXPECT_TRUE(shifts.at(0)
                    .toObject()
                    .value(QStringLiteral("document"))
                    .toString()
                    .contains(QStringLiteral("\"closed\":\"1\"")));
    // once closed and sent it is not offered again
    m_emulator->post("/__emulator/requests/clear", {});
    ASSERT_TRUE(upload());
    EXPECT_EQ(m_emulator->requests(QStringLiteral("/front/php_local/recieveDoc.php")).size(), 0);
}

TEST_P(Upload, AnUnreachableBackOfficeEndsTheUploadAfterFourMisses)
{
    for (int id = 1; id <= 6; ++id)
        add_shift(id, 1);
    m_emulator.reset();
    EXPECT_FALSE(upload());
    EXPECT_EQ(m_sync->upload_failure_counter(), 4);
    EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM d_changes WHERE idlink IS NULL")), QStringLiteral("6"));
    EXPECT_EQ(m_base->get_option(QStringLiteral("dt_send"), QStringLiteral("<none>")), QStringLiteral("<none>"));
}

TEST_P(Upload, OldUploadedOrdersGoWithTheirLinesAndPaymentParts)
{
    add_shift(1, 1);
    add_shift(2, 0);
    add_order(1, 1, 0);
    add_order(2, 2, 0); // the current shift keeps its orders
    add_order(3, 1, 0, 0, 0);
    exec(QStringLiteral("UPDATE d_order SET idlink='77' WHERE id IN (1,2)"));
    exec(QStringLiteral("UPDATE s_automated_point SET delete_orders=1 WHERE id=1"));
    if (text(QStringLiteral("SELECT count(*) FROM s_automated_point")) == u"0")
        exec(QStringLiteral("INSERT INTO s_automated_point (id,delete_orders) VALUES (1,1)"));
    m_base->set_idap(1);

    m_sync->delete_orders(db(), false); // the point's configuration says no
    EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM d_order")), QStringLiteral("3"));

    m_sync->delete_orders(db(), true);
    for (const char *table : {"d_order WHERE id", "t_order WHERE orderid", "t_order_price_type WHERE orderid"}) {
        EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table) + QStringLiteral("=1")),
                  QStringLiteral("0"))
            << table;
        EXPECT_NE(text(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table) + QStringLiteral("=2")),
                  QStringLiteral("0"))
            << table;
        EXPECT_NE(text(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table) + QStringLiteral("=3")),
                  QStringLiteral("0"))
            << table;
    }
}

TEST_P(Upload, MoreOldOrdersThanAStatementTakesValuesAreAllRemoved)
{
    // More orders than any server binds values in one statement (SQLite 32766, MariaDB 65535).
    constexpr int old_orders = 70000;
    add_shift(1, 1);
    add_shift(2, 0);
    for (int first = 1; first <= old_orders; first += 1000) {
        QStringList headers, lines, parts;
        for (int id = first; id < first + 1000 && id <= old_orders; ++id) {
            headers << QStringLiteral("(%1,1,1,'%2')").arg(id).arg(id + 500000);
            lines << QStringLiteral("(%1,%1,10,1,100)").arg(id);
            parts << QStringLiteral("(%1,1,100)").arg(id);
        }
        exec(QStringLiteral("INSERT INTO d_order (id,changeid,closed,idlink) VALUES ") + headers.join(u','));
        exec(QStringLiteral("INSERT INTO t_order (id,orderid,itemid,quantity,sum) VALUES ") + lines.join(u','));
        exec(QStringLiteral("INSERT INTO t_order_price_type (orderid,pricetypeid,sum) VALUES ") + parts.join(u','));
    }
    add_order(old_orders + 1, 2, 0); // the current shift keeps its order
    exec(QStringLiteral("UPDATE d_order SET idlink='77' WHERE id=?"), {old_orders + 1});
    if (text(QStringLiteral("SELECT count(*) FROM s_automated_point")) == u"0")
        exec(QStringLiteral("INSERT INTO s_automated_point (id,delete_orders) VALUES (1,1)"));
    exec(QStringLiteral("UPDATE s_automated_point SET delete_orders=1 WHERE id=1"));
    m_base->set_idap(1);

    m_sync->delete_orders(db(), true);

    for (const char *table : {"d_order WHERE id", "t_order WHERE orderid", "t_order_price_type WHERE orderid"}) {
        EXPECT_EQ(
            text(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table) + QStringLiteral("<=?"), {old_orders}),
            QStringLiteral("0"))
            << table;
        EXPECT_NE(text(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table) + QStringLiteral("=?"),
                       {old_orders + 1}),
                  QStringLiteral("0"))
            << table;
    }
    EXPECT_FALSE(m_log.lines().join(u'\n').contains(QStringLiteral("Не был удален")));
}

TEST_P(Upload, ASecondStartDuringARunDoesNothing)
{
    int ended = 0;
    QObject::connect(m_sync.get(), &TDM_SYNC::run_ended, [&](bool) { ++ended; });
    EXPECT_FALSE(m_sync->start(true, true)); // synchronisation off
    ASSERT_TRUE(m_sync->start(false, true));
    EXPECT_TRUE(m_sync->running());
    EXPECT_FALSE(m_sync->start(false, true));
    while (m_sync->running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(m_sync->start(false, true)); // the next run may start
    while (m_sync->running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(ended, 2);
}

VELMORA_ON_BOTH_KINDS(Upload);
