// The payment's calls to the back office against the emulator over loopback, on both database kinds: deposit
// balance and debits (single and split payments), certificate sale and use, a back office out of reach, and what
// the operator, the manager and the journal are told when a payment is rolled back after the cloud took part.

#include "backoffice/demo_venue.h"
#include "base/number_text.h"
#include "base/start_values.h"
#include "cloud/tdm_http.h"
#include "emulator/emulator_fixture.h"
#include "fakes/fake_services.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/fiscal_registers.h"
#include "orders/doc_request.h"
#include "orders/loyalty_calls.h"
#include "orders/order_fixture.h"
#include "orders/sales_model.h"
#include "support/qstring_print.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

using namespace velmora;
using velmora::backoffice::CertificateRecord;
using velmora::testing::EmulatorFixture;
using velmora::testing::FakeServices;

namespace {

constexpr int deposit_pay_type = 3; // the demo point's cumulativeTypePay
constexpr int cash_pay_type = 1;
constexpr int card_pay_type = 2;
constexpr int deposit_discount = 4;   // deposits in the café and in fast sales
constexpr int cafe_only_discount = 6; // deposits in the café only
constexpr int guest_discount = 1;     // no deposits
const QString created = QStringLiteral("2026-03-14 09:26:53");
const QString set_deposit_path = QStringLiteral("/front/php_local/set_deposit.php");
const QString certificates_path = QStringLiteral("/front/php_local/update_t_certificates.php");

// Fixture built on OrderTest: each test gets an emulated back office on a loopback port, a
// TDM_HTTP client logged in to it, and the LoyaltyCalls under test wired to the fixture's base,
// work object and prompts.
class LoyaltyCallsTest : public velmora::test::OrderTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first because everything below needs m_base, m_settings and the
        // prompts; when it skips or fails fatally, no emulator is started.
        OrderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_emulator = std::make_unique<EmulatorFixture>();
        // The client reaches the back office at prefix plus port, so it talks to the emulator's
        // ephemeral port on 127.0.0.1.
        m_start.base_url_prefix = QStringLiteral("http://127.0.0.1:");
        m_start.base_url_suffix = QString::number(m_emulator->port());
        m_http = std::make_unique<TDM_HTTP>(m_start, *m_settings, m_log, *m_base, m_services, m_clock);
        QString response;
        // Every test depends on this login; on failure the back office's answer is printed.
        ASSERT_TRUE(m_http->tryLogin(db(), QStringLiteral("kassa1.demo"), &response, true, QStringLiteral("demo2026")))
            << response.toStdString();
        // The login made this the demo point; its deposit pay type and the clients' discounts as downloaded.
        run(QStringLiteral("INSERT INTO s_automated_point (id, name, cumulativeTypePay) VALUES (?, 'Кафе', ?)"),
            {m_base->idap(), deposit_pay_type});
        // The two flags decide discount_allows_deposit: guest 0/0 never, deposit 1/1 in every
        // interface, café-only 1/0 in the waiter interface only.
        run(QStringLiteral(
                "INSERT INTO s_discount (id, name, useCumulativeSystemInCafe, useCumulativeSystemInFastFood) "
                "VALUES (?, 'Карта гостя 10%', 0, 0), (?, 'Накопительная карта', 1, 1), "
                "(?, 'Депозит в зале', 1, 0)"),
            {guest_discount, deposit_discount, cafe_only_discount});
        // These names appear in the completed entries. The balances themselves live in the
        // emulator's store; the tests expect 5000 for 11, nothing for 12 and 300 for 17.
        run(QStringLiteral("INSERT INTO s_clients (id, name) VALUES (11, 'Кузнецов Игорь Петрович'), "
                           "(12, 'Ахметова Динара Серіковна'), (17, 'Морозов Дмитрий Олегович')"));
        // Created only after the login and the rows, so it sees the deposit pay type and the
        // discounts.
        m_calls = std::make_unique<LoyaltyCalls>(*m_base, *m_http, *m_work, m_prompts);
        // Drops whatever the login showed, so each test counts only its own prompts.
        m_prompts.messages.clear();
    }
    void TearDown() override
    {
        // Teardown runs in reverse order of construction: LoyaltyCalls was built from *m_http and
        // goes first, and the emulator goes before the base that OrderTest tears down.
        m_calls.reset();
        m_http.reset();
        m_emulator.reset();
        OrderTest::TearDown();
    }
    db::Connection &db() { return *m_base->dbConnect(); }

    // A fast-sales order stored as the payment leaves it before the cloud calls: paid with the pay type, closed.
    order_header_struct paid_order(int payment_id, int client_id, int discount_id, double total, int printed = 0)
    {
        // The order is stored unpaid first, so that it gets a real id.
        order_header_struct header = m_work->new_order_header();
        order_table_type lines = {menu_line(1, 1, 150)};
        header.client_id = client_id;
        header.discount_id = discount_id;
        header.id = store(header, lines);
        EXPECT_GT(header.id, 0);
        // The in-memory header and the d_order row are given the same payment, printed flag and
        // closed state. total_sum is set only in memory, because update_d_balance takes the
        // single-pay amount from the header.
        header.payment_id = payment_id;
        header.printed = printed;
        header.closed = 1;
        header.total_sum = total;
        // creationdt is fixed to `created` so that key() matches what LoyaltyCalls builds from the
        // stored row.
        run(QStringLiteral("UPDATE d_order SET paymentid=?, closed=1, printed=?, creationdt=? WHERE id=?"),
            {payment_id, printed, created, header.id});
        return header;
    }
    // The order key the back office receives is the id followed by the creation text. For order 7
    // it is "7" immediately followed by `created`. It is sent as idlink and order_id and ends
    // every completed entry.
    QString key(const order_header_struct &header) const { return QString::number(header.id) + created; }
    void add_part(int order_id, int pay_type, double sum, double sum_client)
    {
        // Writes one part of a split payment (isgroup -1). A negative sum_client is change given
        // back on that part. Deposit 5000 with -4800 debits 200.
        run(QStringLiteral("INSERT INTO t_order_price_type (isgroup, orderid, pricetypeid, sum, sum_client) "
                           "VALUES (-1, ?, ?, ?, ?)"),
            {order_id, pay_type, sum, sum_client});
    }
    // Reads the emulator's store directly rather than over HTTP, so a balance check adds no
    // request to the logs the tests inspect.
    double balance(qint64 client) { return m_emulator->store().deposit_balance(client); }
    // The fields of each request to the path since the test began.
    std::vector<QJsonObject> sent(const QString &path)
    {
        std::vector<QJsonObject> fields;
        // The emulator logs each request as an object whose "fields" member holds the posted form
        // fields.
        for (const QJsonValue &request : m_emulator->requests(path))
            fields.push_back(request.toObject().value(QStringLiteral("fields")).toObject());
        return fields;
    }
    QStringList sent_values(const QString &path, const QString &field)
    {
        QStringList values;
        // One value per logged request, in the order sent. A request without the field contributes
        // an empty string.
        for (const QJsonObject &fields : sent(path))
            values.append(fields.value(field).toString());
        return values;
    }
    void reset_certificates()
    {
        // Puts the demo certificates back in the store. A non-empty sold_order or used_order marks
        // a certificate as sold or used. The tests expect 101 and 102 unsold, 103 sold and 104
        // used.
        for (const auto &demo : velmora::backoffice::demo_venue_info().certificates) {
            CertificateRecord record;
            record.id = demo.id;
            record.kind = demo.kind;
            record.bar_code = demo.bar_code;
            record.sold_order = demo.sold ? QStringLiteral("demo") : QString();
            record.used_order = demo.used ? QStringLiteral("demo") : QString();
            m_emulator->store().add_certificate(record);
        }
    }
    void start_afresh()
    {
        // Clears the prompts, LoyaltyCalls' completed list and the emulator's request log, so
        // counts start at zero per case. Balances, certificates and installed faults are left as
        // they were.
        m_prompts.messages.clear();
        m_calls->clear_completed();
        ASSERT_EQ(m_emulator->post("/__emulator/requests/clear", {}).status, 200);
    }

    // Held by pointer so a test can destroy it and leave the port with no listener.
    std::unique_ptr<EmulatorFixture> m_emulator;
    StartValues m_start;
    FakeServices m_services;
    std::unique_ptr<TDM_HTTP> m_http;
    std::unique_ptr<LoyaltyCalls> m_calls;
};

TEST_P(LoyaltyCallsTest, PayTypeAndDiscountDecideWhetherTheDepositMayPay)
{
    // Only the point's cumulativeTypePay counts as the deposit type; 0 does not match it.
    EXPECT_TRUE(m_calls->is_deposit_pay_type(deposit_pay_type));
    EXPECT_FALSE(m_calls->is_deposit_pay_type(cash_pay_type));
    EXPECT_FALSE(m_calls->is_deposit_pay_type(0));

    struct Case
    {
        int discount;
        InterfaceType interface;
        bool allowed;
    };
    // The cashier interface is treated like fast sales, so café-only deposits are refused there.
    // Discount 0 has no row and is refused.
    const Case cases[] = {
        {deposit_discount, InterfaceType::waiter, true},
        {deposit_discount, InterfaceType::fast_sales, true},
        {deposit_discount, InterfaceType::cashier, true},
        {cafe_only_discount, InterfaceType::waiter, true},
        {cafe_only_discount, InterfaceType::fast_sales, false},
        {cafe_only_discount, InterfaceType::cashier, false},
        {guest_discount, InterfaceType::waiter, false},
        {guest_discount, InterfaceType::fast_sales, false},
        {0, InterfaceType::fast_sales, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(m_calls->discount_allows_deposit(c.discount, c.interface), c.allowed)
            << "discount " << c.discount << " interface " << interface_number(c.interface);
    }
}

TEST_P(LoyaltyCallsTest, DepositBalanceForThePayForm)
{
    struct Case
    {
        const char *name;
        int client;
        const char *fault; // mode of a fault on get_deposit.php
        const char *garbage;
        std::optional<double> balance;
        QString message; // the start of what the operator is shown
    };
    // Client 10 has no s_clients row, yet its balance is read: the amount comes from the back
    // office alone. A zero balance and any failure give no value, with the start of a message
    // given per case.
    const Case cases[] = {
        {"money", 11, nullptr, nullptr, 5000, {}},
        {"kopecks", 10, nullptr, nullptr, 7649.5, {}},
        {"no_money", 12, nullptr, nullptr, std::nullopt, QStringLiteral("У клиента нет денег на депозите! Сумма=0")},
        {"unreadable", 11, "garbage", "html", std::nullopt,
         QStringLiteral("Ошибка при получении суммы депозита клиента...<")},
        {"server_error", 11, "fail", nullptr, std::nullopt,
         QStringLiteral("Ошибка при выборе депозитного вида оплат... HTTP/1.1 500")},
        {"empty_answer", 11, "garbage", "too_few", std::nullopt,
         QStringLiteral("У клиента нет денег на депозите... \"\" не является числом")},
        {"no_session", 11, "refuse", nullptr, std::nullopt,
         QStringLiteral("Ошибка при получении суммы депозита клиента...error")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh();
        // "times" 1 limits the fault to this one request, so the next case gets a normal answer.
        if (c.fault)
            m_emulator->fault({{"path", "/front/php_local/get_deposit.php"},
                               {"mode", c.fault},
                               {"garbage", c.garbage ? c.garbage : ""},
                               {"times", "1"}});
        // get_deposit shows a wait and closes it exactly once on every path, success or failure.
        const int waits = m_prompts.closed_waits;
        EXPECT_EQ(m_calls->get_deposit(c.client), c.balance);
        EXPECT_EQ(m_prompts.closed_waits, waits + 1);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'\n').toStdString();
        } else {
            ASSERT_EQ(m_prompts.messages.size(), 1u);
            // Only the start is compared because the message carries the back office's details
            // after it.
            EXPECT_TRUE(m_prompts.messages[0].text.startsWith(c.message)) << m_prompts.messages[0].text.toStdString();
        }
        // Exactly one request per case, with no retry after a failure.
        EXPECT_EQ(sent_values(QStringLiteral("/front/php_local/get_deposit.php"), QStringLiteral("clientid")),
                  QStringList{QString::number(c.client)});
    }
}

TEST_P(LoyaltyCallsTest, SinglePayTypeDebitsTheOrderTotal)
{
    struct Case
    {
        const char *name;
        int payment_id;
        int client;
        int discount;
        int printed;
        double total;
        bool ok;
        QString message;
        double debited; // what the client's deposit lost
    };
    // Client 17 holds 300, so a 450 debit is refused by the back office. The café-only and guest
    // discounts are refused locally. A cash payment and a zero total need no debit at all.
    const Case cases[] = {
        {"fast_sale", deposit_pay_type, 11, deposit_discount, 0, 450, true, {}, 450},
        {"waiter_order", deposit_pay_type, 11, cafe_only_discount, 1, 120.5, true, {}, 120.5},
        {"cafe_discount_in_fast_sales", deposit_pay_type, 11, cafe_only_discount, 0, 450, false,
         QStringLiteral("Клиент не участвует в депозитной системе..."), 0},
        {"discount_without_deposits", deposit_pay_type, 11, guest_discount, 0, 450, false,
         QStringLiteral("Клиент не участвует в депозитной системе..."), 0},
        {"short_balance", deposit_pay_type, 17, deposit_discount, 0, 450, false,
         QStringLiteral("Ошибка при списании баланса у клиента...\r\nНедостаточно средств на депозите клиента! "
                        "Остаток: 300"),
         0},
        {"cash", cash_pay_type, 11, deposit_discount, 0, 450, true, {}, 0},
        {"nothing_to_pay", deposit_pay_type, 11, deposit_discount, 0, 0, true, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh();
        const order_header_struct header = paid_order(c.payment_id, c.client, c.discount, c.total, c.printed);
        const double before = balance(c.client);
        EXPECT_EQ(m_calls->update_d_balance(header), c.ok);
        EXPECT_DOUBLE_EQ(balance(c.client), before - c.debited);
        EXPECT_EQ(m_prompts.message_texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        const std::vector<QJsonObject> requests = sent(set_deposit_path);
        // A request goes out only when something is debited or the back office itself refuses
        // (client 17). Local refusals, cash and zero totals send nothing.
        const bool asked = c.debited > 0 || c.client == 17;
        ASSERT_EQ(requests.size(), asked ? 1u : 0u);
        if (c.debited > 0) {
            const QStringList order = {QStringLiteral("employee_id"), QStringLiteral("client_id"),
                                       QStringLiteral("order_id"), QStringLiteral("idlink"), QStringLiteral("value")};
            // Qt keeps object keys sorted, so only the count is compared against the list: exactly
            // these five fields and no more.
            EXPECT_EQ(requests[0].keys().size(), order.size());
            EXPECT_EQ(requests[0].value(QStringLiteral("employee_id")).toString(), QString::number(employee_id));
            EXPECT_EQ(requests[0].value(QStringLiteral("client_id")).toString(), QString::number(c.client));
            // The order travels in idlink as the key, while order_id is sent as "0".
            EXPECT_EQ(requests[0].value(QStringLiteral("order_id")).toString(), QStringLiteral("0"));
            EXPECT_EQ(requests[0].value(QStringLiteral("idlink")).toString(), key(header));
            EXPECT_EQ(requests[0].value(QStringLiteral("value")).toString(), number_text(c.total));
            // Each successful debit leaves one completed entry naming the client, the amount and
            // the key, for report_after_rollback.
            EXPECT_EQ(m_calls->completed(),
                      QStringList{QStringLiteral("Списан депозит клиента \"Кузнецов Игорь Петрович\": ") +
                                  number_text(c.total) + QStringLiteral(" (счет ") + key(header) + u')'});
        } else {
            EXPECT_TRUE(m_calls->completed().isEmpty());
        }
    }
}

TEST_P(LoyaltyCallsTest, EveryDepositPartOfASplitMustGoThrough)
{
    struct Part
    {
        int pay_type;
        double sum;
        double sum_client;
    };
    struct Case
    {
        const char *name;
        int client;
        std::vector<Part> parts;
        bool ok;
        QStringList values_sent;
        int completed;
    };
    // First case: the deposit parts 300 and 200 are debited, the cash part is ignored, and the
    // zero part sends nothing. Second case: client 17's 300 covers 250, then the 100 is refused
    // with 50 left. The first debit stays taken and completed, and the result is false.
    const Case cases[] = {
        {"two_deposit_parts_a_cash_part_and_a_zero_part",
         11,
         {{deposit_pay_type, 300, 0}, {cash_pay_type, 500, -50}, {deposit_pay_type, 0, 0}, {deposit_pay_type, 200, 0}},
         true,
         {QStringLiteral("300"), QStringLiteral("200")},
         2},
        {"second_deposit_part_refused",
         17,
         {{deposit_pay_type, 250, 0}, {card_pay_type, 100, 0}, {deposit_pay_type, 100, 0}},
         false,
         {QStringLiteral("250"), QStringLiteral("100")},
         1},
        // the deposit's balance typed in full, the change on its part: the debit is what it pays
        {"change_on_the_deposit_part",
         11,
         {{cash_pay_type, 300, 0}, {deposit_pay_type, 5000, -4800}},
         true,
         {QStringLiteral("200")},
         1},
        // a refused deposit part is not made good by a cash part after it
        {"refused_part_before_cash",
         17,
         {{deposit_pay_type, 400, 0}, {cash_pay_type, 100, 0}},
         false,
         {QStringLiteral("400")},
         0},
        {"no_deposit_part", 11, {{cash_pay_type, 300, 0}, {card_pay_type, 200, 0}}, true, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh();
        // Payment id 0 and total 0: with parts present, the parts table rather than the header
        // decides the debits.
        const order_header_struct header = paid_order(0, c.client, deposit_discount, 0);
        for (const Part &part : c.parts)
            add_part(header.id, part.pay_type, part.sum, part.sum_client);
        const double before = balance(c.client);
        EXPECT_EQ(m_calls->update_d_balance(header), c.ok);
        EXPECT_EQ(sent_values(set_deposit_path, QStringLiteral("value")), c.values_sent);
        EXPECT_EQ(m_calls->completed().size(), c.completed);
        double taken = 0;
        // Every part that went through has a completed entry containing ": <value> ". The balance
        // must drop by the sum of those values only.
        for (qsizetype i = 0; i < c.completed; ++i) {
            taken += c.values_sent[i].toDouble();
            EXPECT_TRUE(m_calls->completed()[i].contains(QStringLiteral(": ") + c.values_sent[i] + u' '))
                << m_calls->completed()[i].toStdString();
        }
        EXPECT_DOUBLE_EQ(balance(c.client), before - taken);
        // A message is shown exactly when the result is false.
        EXPECT_EQ(m_prompts.messages.empty(), c.ok) << m_prompts.message_texts().join(u'\n').toStdString();
    }
}

TEST_P(LoyaltyCallsTest, StoredPayTypeThatDiffersIsReportedAndTheDebitGoesOn)
{
    order_header_struct header = paid_order(deposit_pay_type, 11, deposit_discount, 450);
    // The stored row now says cash while the header still says deposit.
    run(QStringLiteral("UPDATE d_order SET paymentid=? WHERE id=?"), {cash_pay_type, header.id});
    // The mismatch is shown and journalled (z_logs type 0), but the debit of the header's 450
    // still goes through and the call returns true.
    EXPECT_TRUE(m_calls->update_d_balance(header));
    const QString text = QStringLiteral("Ошибка проверки типа оплаты на роль депозита! Счет № ") +
                         QString::number(header.id) + QStringLiteral(", Тип оплаты входящий 3, Тип оплаты в базе 1");
    EXPECT_EQ(m_prompts.message_texts(), QStringList{text});
    const db::Result journal =
        m_base->dbLogs()->query(QStringLiteral("SELECT front_descr FROM z_logs WHERE type=0 ORDER BY id"));
    ASSERT_TRUE(journal.ok) << journal.error.toStdString();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.rows.back().value(0).toString(), text);
    // 5000 − 450 = 4550.
    EXPECT_DOUBLE_EQ(balance(11), 4550);

    // the same debit asked again (a lost answer) is not taken twice by the back office
    EXPECT_TRUE(m_calls->update_d_balance(header));
    // The repeat carries the same idlink, and the back office takes it once, so the balance stays
    // at 4550 and the call still returns true.
    EXPECT_DOUBLE_EQ(balance(11), 4550);
}

TEST_P(LoyaltyCallsTest, CertificatesSoldAreActivatedAndTheUsedOneIsUsed)
{
    struct Case
    {
        const char *name;
        std::vector<int> sold; // certificate ids on the lines
        int used;              // the header's t_certificate_id with use_certificates 1; 0: none
        bool ok;
        QString message;
        QStringList types_sent;
        QStringList completed; // with "<key>" for the order key
    };
    // All sold ids on the lines go in one "sale" request, and a used certificate in one "use"
    // request after it. A refused sale stops before "use" is sent. Refusal texts begin with the
    // back office's code.
    const Case cases[] = {
        {"sell_one",
         {101},
         0,
         true,
         {},
         {QStringLiteral("sale")},
         {QStringLiteral("Сертификат № 101 активирован (продан) (счет <key>)")}},
        {"sell_two",
         {101, 102},
         0,
         true,
         {},
         {QStringLiteral("sale")},
         {QStringLiteral("Сертификат № 101 активирован (продан) (счет <key>)"),
          QStringLiteral("Сертификат № 102 активирован (продан) (счет <key>)")}},
        {"sell_one_already_sold",
         {103},
         0,
         false,
         QStringLiteral("003\nСертификат № 103 уже продан!"),
         {QStringLiteral("sale")},
         {}},
        {"sell_unknown",
         {999},
         0,
         false,
         QStringLiteral("002\nСертификат № 999 не найден!"),
         {QStringLiteral("sale")},
         {}},
        {"use_sold",
         {},
         103,
         true,
         {},
         {QStringLiteral("use")},
         {QStringLiteral("Сертификат № 103 использован в оплату (счет <key>)")}},
        {"use_used",
         {},
         104,
         false,
         QStringLiteral("005\nСертификат № 104 уже использован!"),
         {QStringLiteral("use")},
         {}},
        {"use_unsold",
         {},
         101,
         false,
         QStringLiteral("004\nСертификат № 101 не был продан!"),
         {QStringLiteral("use")},
         {}},
        {"sell_and_use",
         {102},
         103,
         true,
         {},
         {QStringLiteral("sale"), QStringLiteral("use")},
         {QStringLiteral("Сертификат № 102 активирован (продан) (счет <key>)"),
          QStringLiteral("Сертификат № 103 использован в оплату (счет <key>)")}},
        {"refused_sale_stops_before_use",
         {999},
         103,
         false,
         QStringLiteral("002\nСертификат № 999 не найден!"),
         {QStringLiteral("sale")},
         {}},
        {"nothing", {}, 0, true, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh();
        reset_certificates();
        // Cash, no discount: certificate calls do not depend on the deposit setup.
        order_header_struct header = paid_order(cash_pay_type, 11, 0, 150);
        // A certificate is used only when use_certificates is set and t_certificate_id names it.
        header.use_certificates = c.used ? 1 : 0;
        header.t_certificate_id = c.used;
        order_table_type lines = {menu_line(1, 1, 150)};
        for (int id : c.sold) {
            order_table_struct line = menu_line(2, 1, 3000);
            line.certificate_id = id;
            lines.push_back(line);
        }
        EXPECT_EQ(m_calls->update_t_certificates(header, lines, header.id), c.ok);
        EXPECT_EQ(m_prompts.message_texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(sent_values(certificates_path, QStringLiteral("type")), c.types_sent);
        // Certificate requests carry the order key in order_id, not the bare id.
        for (const QJsonObject &fields : sent(certificates_path)) {
            EXPECT_EQ(fields.value(QStringLiteral("order_id")).toString(), key(header));
        }
        // The expected texts hold "<key>" because the key depends on the id each case's order
        // receives.
        QStringList completed = c.completed;
        completed.replaceInStrings(QStringLiteral("<key>"), key(header));
        EXPECT_EQ(m_calls->completed(), completed);
        // On success the store records the key as the order that sold or used each certificate.
        if (c.ok) {
            for (int id : c.sold) {
                EXPECT_EQ(m_emulator->store().certificate(id)->sold_order, key(header)) << id;
            }
            if (c.used) {
                EXPECT_EQ(m_emulator->store().certificate(c.used)->used_order, key(header));
            }
        } else if (c.used == 103) {
            EXPECT_TRUE(m_emulator->store().certificate(103)->used_order.isEmpty());
        }
    }
    // the list of ids as the back office gets it
    start_afresh();
    reset_certificates();
    order_header_struct header = paid_order(cash_pay_type, 11, 0, 150);
    order_table_type lines = {menu_line(2, 1, 3000), menu_line(2, 1, 3000)};
    lines[0].certificate_id = 101;
    lines[1].certificate_id = 102;
    EXPECT_TRUE(m_calls->update_t_certificates(header, lines, header.id));
    // Ids are joined with a ';' after each one: 101 and 102 become "101;102;".
    EXPECT_EQ(sent_values(certificates_path, QStringLiteral("t_certificate_id")),
              QStringList{QStringLiteral("101;102;")});
}

TEST_P(LoyaltyCallsTest, BackOfficeOutOfReachStopsThePayment)
{
    // Built before the emulator is destroyed. Writing the order touches only the local database.
    order_header_struct header = paid_order(deposit_pay_type, 11, deposit_discount, 450);
    m_emulator.reset(); // nothing listens on the port any more

    struct Case
    {
        const char *name;
        std::function<bool()> call;
        QString message;
    };
    order_table_type sold = {menu_line(2, 1, 3000)};
    sold[0].certificate_id = 101;
    order_header_struct using_certificate = header;
    using_certificate.use_certificates = 1;
    using_certificate.t_certificate_id = 103;
    // The lambdas capture by reference, so each case runs against the same order and lines. Each
    // call fails with exactly one message, and the balance case also carries the connection error
    // text.
    const Case cases[] = {
        {"deposit_debit", [&] { return m_calls->update_d_balance(header); },
         QStringLiteral("Для списания депозита у клиента нужен интернет..")},
        {"certificate_sale", [&] { return m_calls->update_t_certificates(header, sold, header.id); },
         QStringLiteral("Невозможно продать сертификат без подключения к интернету!")},
        {"certificate_use", [&] { return m_calls->update_t_certificates(using_certificate, {}, header.id); },
         QStringLiteral("Невозможно оплатить счет, который использует сертификат без подключения к интернету!")},
        {"deposit_balance", [&] { return m_calls->get_deposit(11).has_value(); },
         QStringLiteral("Отсутсвует интернет подключение... ") + http_errors::connection_refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_prompts.messages.clear();
        EXPECT_FALSE(c.call());
        EXPECT_EQ(m_prompts.message_texts(), QStringList{c.message});
    }
    // A call that could not reach the back office leaves nothing completed.
    EXPECT_TRUE(m_calls->completed().isEmpty());
}

TEST_P(LoyaltyCallsTest, AnAnswerLostOnTheWayBackMayHaveGoneThrough)
{
    // "too_few" takes the only field of a one-line answer: the back office did the work, the answer came back empty
    order_header_struct header = paid_order(deposit_pay_type, 11, deposit_discount, 450);
    // Without "times" the fault stays until cleared, so it applies to every debit request after
    // this.
    m_emulator->fault({{"path", set_deposit_path.toStdString()}, {"mode", "garbage"}, {"garbage", "too_few"}});
    EXPECT_FALSE(m_calls->update_d_balance(header));
    EXPECT_EQ(m_prompts.message_texts(), QStringList{QStringLiteral("Ошибка при списании баланса у клиента...")});
    // The debit was applied in the back office even though the call reported failure.
    EXPECT_DOUBLE_EQ(balance(11), 4550);
    // The uncertain outcome is still recorded as completed, worded as possibly done, so a later
    // rollback report names it.
    EXPECT_EQ(m_calls->completed(),
              QStringList{QStringLiteral("Списание депозита клиента \"Кузнецов Игорь Петрович\": 450 — ответ облака не "
                                         "получен, операция могла пройти (счет ") +
                          key(header) + u')'});

    struct Case
    {
        const char *name;
        const char *mode;
        bool use;
        QString completed;
    };
    // A server error leaves the outcome unknown and is recorded. An explicit refusal means nothing
    // was done, so nothing is recorded.
    const Case cases[] = {
        {"sale_server_error", "fail", false,
         QStringLiteral("Активация сертификатов № 101, 102 — ответ облака не получен, операция могла пройти (счет ")},
        {"use_server_error", "fail", true,
         QStringLiteral("Использование сертификата № 103 — ответ облака не получен, операция могла пройти (счет ")},
        {"use_refused", "refuse", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh();
        // Removes the persistent deposit fault and the previous case's certificate fault before
        // installing this case's.
        m_emulator->clear_faults();
        m_emulator->fault({{"path", certificates_path.toStdString()}, {"mode", c.mode}});
        order_header_struct order = paid_order(cash_pay_type, 11, 0, 150);
        order_table_type lines;
        if (c.use) {
            order.use_certificates = 1;
            order.t_certificate_id = 103;
        } else {
            lines = {menu_line(2, 1, 3000), menu_line(2, 1, 3000)};
            lines[0].certificate_id = 101;
            lines[1].certificate_id = 102;
        }
        EXPECT_FALSE(m_calls->update_t_certificates(order, lines, order.id));
        // Each failure shows exactly one message, whatever is recorded.
        ASSERT_EQ(m_prompts.messages.size(), 1u);
        EXPECT_EQ(m_calls->completed(),
                  c.completed.isEmpty() ? QStringList() : QStringList{c.completed + key(order) + u')'});
    }
}

TEST_P(LoyaltyCallsTest, RollbackAfterTheCloudTookPartIsReported)
{
    // given: the payment's transaction with a certificate sold and the deposit debited, then a failure after them
    ASSERT_TRUE(m_base->begin_transaction());
    order_header_struct header = m_work->new_order_header();
    order_table_type lines = {menu_line(1, 2, 150), menu_line(2, 1, 3000)};
    lines[1].certificate_id = 101;
    header.client_id = 11;
    header.discount_id = deposit_discount;
    // Sums: 2 × 150 + 3000 = 3300, which is the amount the deposit debit takes below.
    m_work->calc_order_sums(header, lines);
    header.id = m_work->save_to_base(header, lines);
    ASSERT_GT(header.id, 0);
    header.payment_id = deposit_pay_type;
    header.closed = 1;
    // inside the transaction: on its own connection
    ASSERT_TRUE(db().query(QStringLiteral("UPDATE d_order SET paymentid=?, closed=1, creationdt=? WHERE id=?"),
                           {deposit_pay_type, created, header.id})
                    .ok);
    // The certificate call runs before the debit, so completed holds the sale first and then the
    // deposit. The report lists them in that order.
    ASSERT_TRUE(m_calls->update_t_certificates(header, lines, header.id));
    ASSERT_TRUE(m_calls->update_d_balance(header));
    // Rolling back the local transaction undoes the order but not the back office's work, which
    // the completed list still holds.
    ASSERT_TRUE(m_base->rollback_transaction());
    ASSERT_EQ(m_calls->completed().size(), 2);

    // when
    m_prompts.messages.clear();
    // Tells the operator, the manager and the journal what the cloud has already done.
    m_calls->report_after_rollback(header);

    // then: the order is gone here, the cloud's part is named to the operator, the manager and the journal
    EXPECT_TRUE(run(QStringLiteral("SELECT id FROM d_order WHERE id=?"), {header.id}).empty());
    const QString deposit =
        QStringLiteral("Списан депозит клиента \"Кузнецов Игорь Петрович\": 3300 (счет ") + key(header) + u')';
    const QString certificate = QStringLiteral("Сертификат № 101 активирован (продан) (счет ") + key(header) + u')';
    ASSERT_EQ(m_prompts.messages.size(), 1u);
    EXPECT_EQ(m_prompts.messages[0].text,
              QStringLiteral("Оплата счета не прошла, но эти операции в облаке уже выполнены и не отменены:\r\n- ") +
                  certificate + QStringLiteral("\r\n- ") + deposit + QStringLiteral("\r\nСообщите управляющему!"));
    EXPECT_EQ(m_prompts.messages[0].sound, sound_error);
    const db::Result manager = run(QStringLiteral("SELECT msg FROM z_manage_msg"));
    ASSERT_EQ(manager.rows.size(), 1u);
    const QString msg = manager.first_text();
    // The manager's message starts with the order key and a ';' and also names the employee.
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Счет № ") + key(header) + u';')) << msg.toStdString();
    EXPECT_TRUE(msg.contains(certificate)) << msg.toStdString();
    EXPECT_TRUE(msg.contains(deposit)) << msg.toStdString();
    EXPECT_TRUE(msg.contains(QStringLiteral("Сотрудник:Айгерим"))) << msg.toStdString();
    const db::Result journal =
        m_base->dbLogs()->query(QStringLiteral("SELECT front_descr FROM z_logs WHERE type=0 ORDER BY id"));
    ASSERT_TRUE(journal.ok);
    ASSERT_FALSE(journal.empty());
    const QString record = journal.rows.back().value(0).toString();
    // The journal text holds the entries without double quotes, so the quotes are removed before
    // comparing.
    EXPECT_TRUE(record.contains(QString(certificate).remove(u'"'))) << record.toStdString();
    EXPECT_TRUE(record.contains(QString(deposit).remove(u'"'))) << record.toStdString();
}

TEST_P(LoyaltyCallsTest, RollbackWithNothingInTheCloudSaysNothing)
{
    const order_header_struct header = paid_order(deposit_pay_type, 17, deposit_discount, 450);
    // Client 17's 300 cannot cover 450, so nothing reaches the completed list.
    EXPECT_FALSE(m_calls->update_d_balance(header)); // short balance: nothing went through
    m_prompts.messages.clear();
    m_calls->report_after_rollback(header);
    // With nothing completed, the report shows nothing and writes no manager message.
    EXPECT_TRUE(m_prompts.messages.empty());
    EXPECT_TRUE(run(QStringLiteral("SELECT msg FROM z_manage_msg")).empty());
}

TEST_P(LoyaltyCallsTest, DocumentRequestIsTakenOnlyWhenTheAnswerStartsWithOk)
{
    order_header_struct header = m_work->new_order_header();
    order_table_type lines = {menu_line(1, 2, 150), menu_line(2, 1, 320.5)};
    lines[0].note = QStringLiteral("без \"пенки\"");
    header.client_id = 11;
    m_work->calc_order_sums(header, lines);
    // The order is sent without being stored. The 1 becomes the "warehouse" member of head_data.
    const DocRequestResult first = create_doc_request(*m_base, *m_http, m_prompts, header, lines, 1);
    ASSERT_TRUE(first.ok) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_FALSE(first.number.isEmpty());
    const auto requests = sent(QStringLiteral("/front/php_local/doc_request.php"));
    ASSERT_EQ(requests.size(), 1u);
    const QJsonObject head =
        QJsonDocument::fromJson(requests[0].value(QStringLiteral("head_data")).toString().toUtf8()).object();
    EXPECT_EQ(head.value(QStringLiteral("client_id")).toString(), QStringLiteral("11"));
    // Head total: 2 × 150 + 320.5 = 620.5. All values are sent as strings.
    EXPECT_EQ(head.value(QStringLiteral("total_sum")).toString(), QStringLiteral("620.5"));
    EXPECT_EQ(requests[0].value(QStringLiteral("item_count")).toString(), QStringLiteral("2"));
    // the members stand in the order the back office reads them
    EXPECT_EQ(requests[0].value(QStringLiteral("head_data")).toString(),
              QStringLiteral("{\"client_id\":\"11\",\"total_sum\":\"620.5\",\"emp_id\":\"%1\",\"warehouse\":\"1\"}")
                  .arg(m_base->employee()));
    // The item has exactly these four members, so the line's note with its quotes is not sent.
    EXPECT_EQ(requests[0].value(QStringLiteral("item0")).toString(),
              QStringLiteral("{\"item_id\":\"1\",\"quantity\":\"2\",\"price\":\"150\",\"sum\":\"300\"}"));
    EXPECT_EQ(QJsonDocument::fromJson(requests[0].value(QStringLiteral("item1")).toString().toUtf8())
                  .object()
                  .value(QStringLiteral("price"))
                  .toString(),
              QStringLiteral("320.5"));

    // Anything but "ok" first is not a taken request.
    m_emulator->post("/__emulator/fault", {{"path", "/front/php_local/doc_request.php"}, {"mode", "refuse"}});
    m_prompts.messages.clear();
    EXPECT_FALSE(create_doc_request(*m_base, *m_http, m_prompts, header, lines, 1).ok);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Заявка не принята")));
}

// The whole payment from the sales screen's logic: the back office refuses, so nothing is registered or kept.
TEST_P(LoyaltyCallsTest, APaymentTheBackOfficeRefusesIsRolledBackBeforeTheRegister)
{
    // The emulated register writes its tape under this directory. The tape is read below to check
    // that nothing was printed.
    emulated::EmulatedDriverFactory drivers(m_dir.filePath(QStringLiteral("fiscal")), m_clock);
    m_point.use_FR = 1;
    m_point.which_fr_use = fiscal_shtrih;
    QString error;
    m_point.fiscal_driver = drivers.create_fiscal_driver(fiscal_shtrih, &error);
    FiscalRegisters registers(*m_base, m_point, drivers);
    run(QStringLiteral("INSERT INTO s_types_of_payment (id, name) VALUES (1, 'Наличные'), (3, 'Депозит')"));
    SalesModel sales(*m_base, *m_work, m_point, m_prompts, m_clock);
    // Gives the payment the register and the LoyaltyCalls under test, so btn_payClick makes the
    // same cloud calls checked above.
    sales.set_payment_parts(&registers, m_calls.get());
    sales.init_order();
    ASSERT_TRUE(sales.menu_sql(0));
    // Морозов has 300 on his deposit; the order costs more.
    sales.order_header.client_id = 17;
    sales.order_header.discount_id = deposit_discount;
    for (std::size_t i = 0; i < sales.menu_store.size(); ++i) {
        if (sales.menu_store[i].name == u"Сырники") {
            ASSERT_TRUE(sales.menuClick(static_cast<int>(i)));
        }
    }
    // Stands in for the pay form: the whole total is paid by deposit.
    sales.show_pay_form = [](order_header_struct &header, const QString &) {
        header.payment_id = deposit_pay_type;
        header.sum_from_client = header.total_sum;
        return true;
    };
    const double before = balance(17);
    // The refused debit makes the payment return 0.
    EXPECT_EQ(sales.btn_payClick(), 0);
    // The debit was refused, so the balance is unchanged.
    EXPECT_DOUBLE_EQ(balance(17), before) << "nothing was debited";
    // The order was not kept in d_order.
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM d_order")).first_text(), QStringLiteral("0"));
    QFile tape(m_dir.filePath(QStringLiteral("fiscal/shtrih.tape.txt")));
    // Either no tape exists yet or it lacks the dish, which shows the register was not asked.
    EXPECT_FALSE(tape.open(QIODevice::ReadOnly) &&
                 QString::fromUtf8(tape.readAll()).contains(QStringLiteral("Сырники")))
        << "the register was not asked";
    // The order stays on the screen so it can be paid another way.
    EXPECT_FALSE(sales.order_table.empty()) << "the order is still on the screen";

    // Cash pays it.
    sales.show_pay_form = [](order_header_struct &header, const QString &) {
        header.payment_id = cash_pay_type;
        header.sum_from_client = header.total_sum;
        return true;
    };
    // The same order paid in cash goes through, without asking the back office for a debit.
    EXPECT_GT(sales.btn_payClick(), 0) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM d_order WHERE closed=1")).first_text(), QStringLiteral("1"));
}

// Runs every test above once for each database kind.
VELMORA_ON_BOTH_KINDS(LoyaltyCallsTest);

} // namespace
