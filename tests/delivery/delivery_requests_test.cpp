// Delivery requests against the back-office emulator over loopback, on both database kinds: what the back office
// receives for a new and a changed request, the statuses an order moves its request through (journal, local copy),
// the requests seen from the point they were sent to, and the answers that must change nothing.

#include "backoffice/backoffice_store.h"
#include "base/start_values.h"
#include "cloud/tdm_http.h"
#include "delivery/delivery_requests.h"
#include "emulator/emulator_fixture.h"
#include "fakes/fake_services.h"
#include "orders/order_fixture.h"
#include "support/qstring_print.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace velmora;
using namespace velmora::delivery;
using velmora::testing::EmulatorFixture;
using velmora::testing::FakeServices;

namespace {

// The emulator's address for delivery requests: sent() reads what arrived there, and faults are
// aimed at it.
const QString path = QStringLiteral("/front/php_local/request.php");
constexpr int kitchen_point = 2; // the point the requests are sent to
// The kitchen workplace's login, registered on the emulator in SetUp so the tests can sign in as
// the receiving point.
const std::string kitchen_login = "kuhnya.test";
// Creation time given to stored orders; after payment the back office must hold it as the
// request's idlink.
const QString created = QStringLiteral("2026-03-14 09:26:53");

// Adds a back-office emulator on loopback with a kitchen workplace at kitchen_point, an HTTP
// client signed in as kassa1.demo, the DeliveryRequests under test, and client 11 present both
// locally and on the emulator.
class DeliveryRequestsTest : public velmora::test::OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        // Nothing is built when the base fixture skipped or failed, so TearDown meets empty
        // pointers.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_emulator = std::make_unique<EmulatorFixture>();
        backoffice::Workplace kitchen;
        kitchen.id = 5;
        kitchen.login = QString::fromStdString(kitchen_login);
        kitchen.name = QStringLiteral("Кухня доставки");
        kitchen.point_id = kitchen_point;
        m_emulator->store().add_workplace(kitchen, QStringLiteral("demo2026"));
        m_emulator->store().put_row(
            QStringLiteral("s_automated_point"),
            {{QStringLiteral("id"), qint64(kitchen_point)}, {QStringLiteral("name"), QStringLiteral("Доставка")}});
        m_start.base_url_prefix = QStringLiteral("http://127.0.0.1:");
        m_start.base_url_suffix = QString::number(m_emulator->port());
        // Built only after the start values point at the emulator's port, since it is given
        // m_start.
        m_http = std::make_unique<TDM_HTTP>(m_start, *m_settings, m_log, *m_base, m_services, m_clock);
        // Signed in before DeliveryRequests exists, so the requests below go out from the point of
        // kassa1.demo.
        sign_in("kassa1.demo");
        m_requests = std::make_unique<DeliveryRequests>(*m_base, *m_http, m_prompts, m_clock);
        run(QStringLiteral("INSERT INTO s_clients (id, name) VALUES (11, 'Кузнецов Игорь Петрович')"));
        m_emulator->store().put_row(
            QStringLiteral("s_clients"),
            {{QStringLiteral("id"), qint64(11)}, {QStringLiteral("name"), QStringLiteral("Кузнецов Игорь Петрович")}});
        // Prompts raised during setup are cleared, so each test sees only its own.
        m_prompts.messages.clear();
    }
    // Released in reverse order of creation, before the base fixture takes down the database they
    // were built on.
    void TearDown() override
    {
        m_requests.reset();
        m_http.reset();
        m_emulator.reset();
        OrderTest::TearDown();
    }

    // The workstation signs in as another workplace of the account (another point).
    void sign_in(const std::string &login)
    {
        QString response;
        // An ASSERT in a helper ends only the helper; the calling test carries on.
        ASSERT_TRUE(m_http->tryLogin(*m_base->dbConnect(), QString::fromStdString(login), &response, true,
                                     QStringLiteral("demo2026")))
            << response.toStdString();
    }

    // A header that passes check_new: its texts carry quotes, a tab, CRLF and a newline for the
    // cleanup checks, and its time lies an hour ahead of m_clock so it is not in the past.
    request_header_type new_header() const
    {
        request_header_type header;
        header.client_id = 11;
        header.client_name = QStringLiteral("Кузнецов Игорь Петрович");
        header.tel = QStringLiteral("+7 \"701\"\t555-12-34");
        header.adress = QStringLiteral("ул. Абая, 5\r\nкв. 3");
        header.note = QStringLiteral("Домофон 3\nне звонить, 'спит ребенок'");
        header.ap_id = kitchen_point;
        header.ap_name = QStringLiteral("Доставка");
        header.status_id = 1;
        header.dt = m_clock.now().addSecs(3600);
        return header;
    }
    // Two lines; the second carries a note with a line break, which read must return unchanged.
    std::vector<RequestLine> two_lines() const
    {
        return {{1, 5, QStringLiteral("Борщ"), 2, 450, 900, QString(), 0},
                {2, 9, QStringLiteral("Морс"), 1.5, 300, 450, QStringLiteral("без\nльда"), 0}};
    }
    // Returns the new id even when add failed, with the failure already recorded.
    int add_request()
    {
        const SaveAnswer answer = m_requests->add(new_header(), two_lines());
        EXPECT_TRUE(answer.ok) << answer.error.toStdString();
        return answer.id;
    }
    // The fields object of every request the emulator received on path, in arrival order.
    std::vector<QJsonObject> sent()
    {
        std::vector<QJsonObject> out;
        for (const QJsonValue &request : m_emulator->requests(path))
            out.push_back(request.toObject().value(QStringLiteral("fields")).toObject());
        return out;
    }
    // The action journal's records of requests.
    QStringList journal()
    {
        const db::Result r =
            m_base->dbLogs()->query(QStringLiteral("SELECT front_descr FROM z_logs WHERE type=1 ORDER BY id"));
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        QStringList out;
        for (const QVariantList &row : r.rows)
            if (row.value(0).toString().contains(QStringLiteral("заявки")))
                out.append(row.value(0).toString());
        return out;
    }
    // Stores a one-line order through the fixture, then links it to request_id and sets its
    // creation time to created; 0 leaves the order without a request.
    int stored_order(int request_id)
    {
        order_header_struct header = m_work->new_order_header();
        order_table_type lines{menu_line(1, 1, 150)};
        const int id = store(header, lines);
        run(QStringLiteral("UPDATE d_order SET request_id=?, creationdt=? WHERE id=?"), {request_id, created, id});
        return id;
    }

    StartValues m_start;
    FakeServices m_services;
    std::unique_ptr<EmulatorFixture> m_emulator;
    std::unique_ptr<TDM_HTTP> m_http;
    std::unique_ptr<DeliveryRequests> m_requests;
};

TEST_P(DeliveryRequestsTest, NewRequestReachesTheBackOfficeCleanedAndReadsBack)
{
    const int id = add_request();
    ASSERT_GT(id, 0);

    const std::vector<QJsonObject> requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    // head_data is JSON text inside a string field, hence the second parse.
    const QJsonObject head =
        QJsonDocument::fromJson(requests[0].value(QStringLiteral("head_data")).toString().toUtf8()).object();
    // Worked cleanup: the quotes around 701 are dropped and the tab becomes a space; CRLF in the
    // address becomes one space; in the note the newline becomes <br> and the single quotes
    // vanish.
    EXPECT_EQ(head.value(QStringLiteral("tel")).toString(), QStringLiteral("+7 701 555-12-34"));
    EXPECT_EQ(head.value(QStringLiteral("adress")).toString(), QStringLiteral("ул. Абая, 5 кв. 3"));
    EXPECT_EQ(head.value(QStringLiteral("note")).toString(), QStringLiteral("Домофон 3<br>не звонить, спит ребенок"));
    // create_ap_id is the sender's point and emp_id the signed-in employee.
    EXPECT_EQ(head.value(QStringLiteral("create_ap_id")).toString(), QString::number(m_base->idap()));
    EXPECT_EQ(head.value(QStringLiteral("emp_id")).toString(), QString::number(employee_id));
    EXPECT_EQ(requests[0].value(QStringLiteral("item_count")).toString(), QStringLiteral("2"));
    EXPECT_EQ(m_emulator->store().delivery_items(id).size(), 2u);
    EXPECT_EQ(journal(), QStringList{QStringLiteral("Создание заявки №") + QString::number(id) +
                                     QStringLiteral("; Клиент: Кузнецов Игорь Петрович; Торговая точка: Доставка; "
                                                    "Статус:Необработанные")});

    const ReadAnswer read = m_requests->read(id);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    // On read, <br> turns back into a newline while the removed quotes stay removed; the second
    // line comes back with old set to 1.
    EXPECT_EQ(read.header.note, QStringLiteral("Домофон 3\nне звонить, спит ребенок"));
    EXPECT_EQ(read.header.ap_id, kitchen_point);
    EXPECT_EQ(read.header.status, int(status_new));
    ASSERT_EQ(read.lines.size(), 2u);
    EXPECT_EQ(read.lines[1].note, QStringLiteral("без\nльда"));
    EXPECT_EQ(read.lines[1].old, 1);
    EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'\n').toStdString();
}

TEST_P(DeliveryRequestsTest, ChangeSendsOnlyTheNewLines)
{
    const int id = add_request();
    ReadAnswer read = m_requests->read(id);
    ASSERT_TRUE(read.ok);
    read.lines.push_back({3, 12, QStringLiteral("Салат"), 1, 700, 700, QString(), 0});
    read.header.client_name = QStringLiteral("Кузнецов Игорь Петрович");

    // Only the appended line goes out, so item_count is 1, yet the store ends with all three
    // lines.
    const SaveAnswer saved = m_requests->update(read.header, read.lines);
    ASSERT_TRUE(saved.ok) << saved.error.toStdString();
    EXPECT_EQ(saved.id, id);
    const std::vector<QJsonObject> requests = sent();
    const QJsonObject update = requests.back();
    // The key is spelt opearation in what is sent.
    EXPECT_EQ(update.value(QStringLiteral("opearation")).toString(), QStringLiteral("update"));
    EXPECT_EQ(update.value(QStringLiteral("item_count")).toString(), QStringLiteral("1"));
    EXPECT_FALSE(update.contains(QStringLiteral("item1")));
    const auto items = m_emulator->store().delivery_items(id);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].item_id, 12);
    EXPECT_EQ(journal().last(), QStringLiteral("Изменение заявки № ") + QString::number(id) +
                                    QStringLiteral("; Клиент: Кузнецов Игорь Петрович; Торговая точка: Доставка; "
                                                   "Статус:Необработанные"));
}

// One request through its whole life: the sender lists it as given away, the kitchen point finds
// it new, attaches an order, prints and pays it; each step reaches the back office, the local copy
// and the journal.
TEST_P(DeliveryRequestsTest, TheRequestIsSeenAtItsPointAndItsStatusesByTheSender)
{
    const qint64 sender = m_base->idap();
    const int id = add_request();
    const QDate today = m_clock.now().date();

    // the sender sees it among the requests it gave others, not among its own
    ListAnswer given = m_requests->get_list(ListFilter::assigned, 0, today);
    ASSERT_TRUE(given.ok) << given.error.toStdString();
    ASSERT_EQ(given.rows.size(), 1u);
    EXPECT_EQ(given.rows[0].id, id);
    ListAnswer own = m_requests->get_list(ListFilter::unprocessed, 0, today);
    ASSERT_TRUE(own.ok) << own.error.toStdString();
    EXPECT_TRUE(own.rows.empty());

    // the kitchen's station finds it new, creates the order from it and the order is printed and paid
    sign_in(kitchen_login);
    // Signing in as the kitchen moves the workstation's point to kitchen_point.
    ASSERT_EQ(m_base->idap(), kitchen_point);
    ListAnswer fresh = m_requests->get_list(ListFilter::unprocessed, 0, today);
    ASSERT_TRUE(fresh.ok) << fresh.error.toStdString();
    ASSERT_EQ(fresh.rows.size(), 1u);
    EXPECT_EQ(fresh.rows[0].ap_name, QStringLiteral("Доставка"));
    EXPECT_EQ(fresh.rows[0].system_status, QStringLiteral("Необработано"));
    // A local copy of the request, open with closed 0, which new_request_count counts.
    run(QStringLiteral("INSERT INTO df_request (id, ap_id, closed) VALUES (?, ?, 0)"), {id, kitchen_point});
    EXPECT_EQ(m_requests->new_request_count(), 1);

    const int order = stored_order(0);
    // Attaching marks the request processed, the first of the three status records checked below.
    EXPECT_EQ(m_requests->attach_order(order, id), QStringLiteral("ok"));
    EXPECT_EQ(run(QStringLiteral("SELECT request_id FROM d_order WHERE id=?"), {order}).first_text(),
              QString::number(id));
    EXPECT_TRUE(m_requests->set_request_status_order(order, status_printed));
    EXPECT_EQ(m_emulator->store().delivery_request(id)->closed, int(status_printed));
    EXPECT_TRUE(m_requests->set_request_status_order(order, status_paid));

    // After payment the back office holds the order's id and, as idlink, its creation time.
    const auto stored = m_emulator->store().delivery_request(id);
    EXPECT_EQ(stored->closed, int(status_paid));
    EXPECT_EQ(stored->order_id, order);
    EXPECT_EQ(stored->idlink, created);
    // The local copy follows: closed becomes 3 after payment, so the count of new requests drops
    // to 0.
    EXPECT_EQ(run(QStringLiteral("SELECT closed FROM df_request WHERE id=?"), {id}).first_text(), QStringLiteral("3"));
    EXPECT_EQ(m_requests->new_request_count(), 0);
    const QString prefix = QStringLiteral("Изменение статуса заявки №") + QString::number(id) + QStringLiteral("; ");
    // mid(1) passes over the creation record written at the sender.
    EXPECT_EQ(journal().mid(1), (QStringList{prefix + QStringLiteral("Статус: Обработанные"),
                                             prefix + QStringLiteral("Статус: Распечатанные"),
                                             prefix + QStringLiteral("Статус: Оплаченные")}));
    EXPECT_EQ(m_requests->get_list(ListFilter::paid, 0, today).rows.size(), 1u);

    // back at the sender, the paid request is still among those it gave
    sign_in("kassa1.demo");
    EXPECT_EQ(m_base->idap(), sender);
    given = m_requests->get_list(ListFilter::assigned, 0, today);
    ASSERT_EQ(given.rows.size(), 1u);
    EXPECT_EQ(given.rows[0].status, int(status_paid));
    EXPECT_EQ(given.rows[0].order_id, order);
}

// With request_id 0 there is nothing to move: the call succeeds without any request or prompt.
TEST_P(DeliveryRequestsTest, AnOrderWithoutARequestSendsNothing)
{
    const int order = stored_order(0);
    EXPECT_TRUE(m_requests->set_request_status_order(order, status_paid));
    EXPECT_TRUE(m_emulator->requests(path).isEmpty());
    EXPECT_TRUE(m_prompts.messages.empty());
}

// A row left at its default status is deleted; once deleted, the request takes no further status,
// and a processed row is refused.
TEST_P(DeliveryRequestsTest, OnlyANewRequestIsDeleted)
{
    const int id = add_request();
    const int order = stored_order(id);
    RequestListRow row;
    row.id = id;
    EXPECT_EQ(m_requests->delete_request(row), QStringLiteral("ok"));
    EXPECT_EQ(m_emulator->store().delivery_request(id)->closed, int(status_deleted));
    // Unlike the payment update, the deletion carries no idlink.
    EXPECT_FALSE(sent().back().contains(QStringLiteral("idlink")));
    EXPECT_EQ(journal().last(), QStringLiteral("Изменение статуса заявки №") + QString::number(id) +
                                    QStringLiteral("; Статус: Удаленные"));

    // a deleted request moves no further, and the workstation says so instead of journalling it
    EXPECT_FALSE(m_requests->set_request_status_order(order, status_paid));
    EXPECT_EQ(m_emulator->store().delivery_request(id)->closed, int(status_deleted));
    EXPECT_FALSE(journal().last().contains(QStringLiteral("Оплаченные")));

    row.status = status_processed;
    EXPECT_NE(m_requests->delete_request(row), QStringLiteral("ok"));
}

// Each fault hits the request path once; the workstation must report failure and neither journal
// nor copy anything, even when, as with garbage, the back office did the work.
TEST_P(DeliveryRequestsTest, RefusedOrBrokenAnswersChangeNothingHere)
{
    struct Case
    {
        std::string mode;
        std::string garbage;
        bool handled; // the back office did the work and only its answer was spoilt
    };
    const std::vector<Case> cases = {
        {"refuse", "", false}, {"blank", "", false}, {"fail", "", false}, {"garbage", "html", true}};
    const int id = add_request();
    run(QStringLiteral("INSERT INTO df_request (id, ap_id, closed) VALUES (?, ?, 0)"), {id, kitchen_point});
    const int order = stored_order(id);
    const QStringList before = journal();
    for (const Case &c : cases) {
        // times 1 lets a fault spoil only the next request, so each of the three calls gets its
        // own.
        velmora::testing::Fields fault{{"path", path.toStdString()}, {"mode", c.mode}, {"times", "1"}};
        if (!c.garbage.empty())
            fault.push_back({"garbage", c.garbage});
        const size_t requests_before = m_emulator->store().delivery_requests().size();

        m_emulator->fault(fault);
        const SaveAnswer added = m_requests->add(new_header(), two_lines());
        EXPECT_FALSE(added.ok) << c.mode;
        EXPECT_FALSE(added.error.isEmpty()) << c.mode;
        // Worked: refuse, blank and fail leave the count as it was; garbage adds one request
        // although add reports failure.
        EXPECT_EQ(m_emulator->store().delivery_requests().size(), requests_before + (c.handled ? 1 : 0)) << c.mode;

        m_emulator->fault(fault);
        EXPECT_FALSE(m_requests->set_request_status_order(order, status_printed)) << c.mode;
        // Likewise the status in the store moves to printed only in the garbage case.
        EXPECT_EQ(m_emulator->store().delivery_request(id)->closed, c.handled ? status_printed : status_new) << c.mode;
        // Back to new in the store, so the next case starts from the same state.
        m_emulator->store().set_delivery_status(id, status_new, 0, {});

        m_emulator->fault(fault);
        const ListAnswer list = m_requests->get_list(ListFilter::all, 0, m_clock.now().date());
        EXPECT_FALSE(list.ok) << c.mode;
        EXPECT_FALSE(list.error.isEmpty()) << c.mode;
    }
    // the workstation journals and copies only what the back office confirmed
    EXPECT_EQ(journal(), before);
    EXPECT_EQ(run(QStringLiteral("SELECT closed FROM df_request WHERE id=?"), {id}).first_text(), QStringLiteral("0"));
}

// With the emulator down, add fails with no_internet_text, the operator gets that message once and
// nothing is journalled; come_back brings the emulator up again.
TEST_P(DeliveryRequestsTest, WithoutTheBackOfficeTheOperatorIsToldAndNothingIsSent)
{
    m_emulator->go_down();
    const SaveAnswer added = m_requests->add(new_header(), two_lines());
    EXPECT_FALSE(added.ok);
    EXPECT_EQ(added.error, no_internet_text);
    EXPECT_EQ(m_prompts.message_texts(), QStringList{no_internet_text});
    EXPECT_TRUE(journal().isEmpty());
    m_emulator->come_back();
}

// check_new and check_update return the first failing check's message, or empty text when all
// pass.
TEST_P(DeliveryRequestsTest, FormChecksInTheirOrder)
{
    const request_header_type good = new_header();
    const std::vector<RequestLine> lines = two_lines();
    EXPECT_EQ(m_requests->check_new(good, lines), QString());
    // No lines fails even with a good header.
    EXPECT_EQ(m_requests->check_new(good, {}), QStringLiteral("Выберите элементы!"));

    request_header_type yesterday = good;
    yesterday.dt = m_clock.now().addDays(-1);
    yesterday.client_id = 0; // the date is checked first
    EXPECT_EQ(m_requests->check_new(yesterday, lines), QStringLiteral("Нельзя указать дату/время в прошлом!"));
    request_header_type earlier_today = good;
    // A moment earlier on the current day is not taken for the past.
    earlier_today.dt = QDateTime(m_clock.now().date(), QTime(0, 1));
    EXPECT_EQ(m_requests->check_new(earlier_today, lines), QString());

    struct Case
    {
        std::function<void(request_header_type &)> spoil;
        QString message;
    };
    // Each case spoils one field of a good header; tel made of spaces counts as empty.
    const std::vector<Case> cases = {
        {[](request_header_type &h) { h.client_id = 0; }, QStringLiteral("Выберите клиента!")},
        {[](request_header_type &h) { h.tel = QStringLiteral("  "); }, QStringLiteral("Введите  телефон!")},
        {[](request_header_type &h) { h.adress.clear(); }, QStringLiteral("Введите  адрес!")},
        {[](request_header_type &h) { h.ap_id = 0; }, QStringLiteral("Выберите торговую точку!")},
        {[](request_header_type &h) { h.note.clear(); }, QStringLiteral("Введите  примечание!")},
    };
    for (const Case &c : cases) {
        request_header_type header = good;
        c.spoil(header);
        EXPECT_EQ(m_requests->check_new(header, lines), c.message);
        header.dt = m_clock.now().addDays(-3); // a change keeps its date
        // check_update takes the past date without complaint, so only the spoilt field can give
        // the message.
        EXPECT_EQ(m_requests->check_update(header, lines), c.message);
    }
    // A zero status passes a new request but not a change.
    request_header_type no_status = good;
    no_status.status_id = 0;
    EXPECT_EQ(m_requests->check_new(no_status, lines), QString());
    EXPECT_EQ(m_requests->check_update(no_status, lines), QStringLiteral("Выберите статус!"));
}

// Runs the fixture's tests on both database kinds.
VELMORA_ON_BOTH_KINDS(DeliveryRequestsTest);

} // namespace
