// iKKM on both database kinds against the emulated box over loopback: the receipt text and its line rule, the
// amounts and their rounding, the payments the box cannot take, the box's codes, and receipts whose answer was
// lost.

#include "cloud/http_transport.h"
#include "fiscal/ikkm_register.h"
#include "online_fixture.h"

#include <QUrlQuery>

using namespace velmora;
using namespace velmora::fiscalservice;
using velmora::test::OnlineTest;

namespace {

// Every receipt and readiness request the tests inspect goes to this path on the emulated box.
// last_api_fields and the faults set below filter on it.
const QString api_path = QStringLiteral("/api");

// Each test gets its own emulated iKKM service on a free loopback port. The iKKM kind is selected,
// and the iKKMip and iKKMapiKey options point at that service, so every check() in the tests goes
// over HTTP to it.
class Ikkm : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        // When the base fixture skipped this database kind or failed, no service is made. TearDown
        // copes with the null m_service this leaves.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The service keeps its files, including the tape that TheReceiptTextFollowsTheLineRule
        // reads back, in an "ikkm" directory under the test's own directory.
        m_service = std::make_unique<IkkmService>(m_dir.filePath(QStringLiteral("ikkm")));
        // Port 0 lets the service pick any free port. A positive result means it is listening, and
        // the chosen port is read back through port() for the address.
        ASSERT_GT(m_service->start(QStringLiteral("127.0.0.1"), 0), 0);
        use(fiscal_ikkm);
        m_address = QStringLiteral("127.0.0.1:") + QString::number(m_service->port());
        m_base->set_option(QStringLiteral("iKKMip"), m_address);
        m_base->set_option(QStringLiteral("iKKMapiKey"), ikkm_demo_key);
        // Two seconds is enough for a normal answer.
        // AReceiptWhoseAnswerWasLostIsTheCashiersToConfirm lowers this to 200 ms so that its 1500
        // ms stall outlasts it.
        m_registers->online_hooks().time_out_ms = 2000;
    }
    void TearDown() override
    {
        // The clients' connections close first, so the service stops without waiting for them.
        m_registers.reset();
        // m_service stays null when SetUp returned early, so stop() is only called on a started
        // service.
        if (m_service)
            m_service->stop();
        OnlineTest::TearDown();
    }
    // The fields of the last "/api" request, in order.
    QList<std::pair<QString, QString>> last_api_fields()
    {
        // The service records every request it gets. Only the ones on api_path count here, and
        // only the newest of them is parsed.
        const QJsonArray sent = requests_to(*m_service, api_path);
        if (sent.isEmpty())
            return {};
        QString body = body_of(sent.last());
        // The body is a URL-encoded form. Decoding it fully gives the Cyrillic receipt text and
        // the CR LF line ends back as they were sent, and the pairs keep the order they were sent
        // in.
        return QUrlQuery(body).queryItems(QUrl::FullyDecoded);
    }
    // The first field with this name is returned. When the name is missing, or no request was
    // made, the result is an empty string.
    QString field(const QString &name)
    {
        for (const auto &[n, v] : last_api_fields())
            if (n == name)
                return v;
        return {};
    }

    std::unique_ptr<IkkmService> m_service;
    QString m_address;
};

// ikkm_line builds a line of 24 characters: the first part on the left, the second on the right,
// spaces between. For "2 x 150" (7) and "300" (3), 24 − 10 = 14 spaces go between them. Each part
// is cut to 20 characters, so the 24-character cake name keeps "Торт шоколадный с ви" plus 4
// spaces. Two 25-character parts give 20 + 20 = 40, longer than 24, and nothing more is cut. Two
// empty parts give 24 spaces.
TEST_P(Ikkm, TheLineRuleCutsAndPadsToTwentyFour)
{
    struct Case
    {
        QString first, second, line;
    } cases[] = {
        {QStringLiteral("2 x 150"), QStringLiteral("300"),
         QStringLiteral("2 x 150") + QString(14, u' ') + QStringLiteral("300")},
        {QStringLiteral("Торт шоколадный с вишней"), {}, QStringLiteral("Торт шоколадный с ви") + QString(4, u' ')},
        {QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"), {}, QStringLiteral("ABCDEFGHIJKLMNOPQRST    ")},
        {QStringLiteral("12345678901234"), QStringLiteral("1234567890"), QStringLiteral("123456789012341234567890")},
        // Two long parts reach 40 characters: no spaces, nothing cut beyond each part's 20.
        {QString(25, u'a'), QString(25, u'b'), QString(20, u'a') + QString(20, u'b')},
        {{}, {}, QString(24, u' ')},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ikkm_line(c.first, c.second), c.line) << c.first.toStdString();
}

// Each case checks the order of the form fields: the amount field, cash, print, key. Amounts are
// rounded half to even, so 100.5 gives 100 and 101.5 gives 102. A sale sends the money handed over
// as cash: 200 for a total of 101.5. A return sends the rounded total as cash: 100 even when 150
// was handed over. A negative return total of −101.5 goes as a positive 102 under "saleReturn".
TEST_P(Ikkm, TheReceiptGoesAsTheBoxTakesItWithAmountsRoundedHalvesToEven)
{
    struct Case
    {
        double total;
        double from_client;
        const char *type;
        QString amount_field;
        QString amount;
        QString cash;
    } cases[] = {
        {100.5, 100.5, "sale", QStringLiteral("sale"), QStringLiteral("100"), QStringLiteral("100")},
        {101.5, 101.5, "sale", QStringLiteral("sale"), QStringLiteral("102"), QStringLiteral("102")},
        {101.5, 200, "sale", QStringLiteral("sale"), QStringLiteral("102"), QStringLiteral("200")},
        {100.5, 150, "return", QStringLiteral("saleReturn"), QStringLiteral("100"), QStringLiteral("100")},
        {-101.5, -101.5, "return", QStringLiteral("saleReturn"), QStringLiteral("102"), QStringLiteral("102")},
    };
    // Each case stores a fresh order with the next id, so no receipt reuses an earlier order.
    qint64 id = order_id;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " " + c.type);
        ++id;
        store({c.total, c.from_client, 1, {{1, c.total, 1, c.total}}, {}}, id);
        ASSERT_EQ(check(QString::fromLatin1(c.type), id), fiscal_ok);
        const auto fields = last_api_fields();
        // Exactly four fields means nothing else goes with the receipt.
        ASSERT_EQ(fields.size(), 4);
        EXPECT_EQ(fields[0], std::make_pair(c.amount_field, c.amount));
        EXPECT_EQ(fields[1], std::make_pair(QStringLiteral("cash"), c.cash));
        EXPECT_EQ(fields[2].first, QStringLiteral("print"));
        EXPECT_EQ(fields[3], std::make_pair(QStringLiteral("key"), QStringLiteral("***")))
            << "the key, masked in the record";
    }
    // The box answered each receipt with its number; the key stays as it was set.
    EXPECT_EQ(m_service->receipts(), 5);
    // The "***" seen above exists only in the service's record of the request. The stored option
    // still holds the real key.
    EXPECT_EQ(m_base->get_option(QStringLiteral("iKKMapiKey"), {}), ikkm_demo_key);
}

TEST_P(Ikkm, TheReceiptTextFollowsTheLineRule)
{
    // given: 2 x 150 coffee and a long-named cake, 10 % service and 5 % discount
    store({502.5, 600, 1, {{1, 150, 2, 300}, {2, 150, 1, 150}}, {}, 10, 45, 5, 22.5});
    // The order has two items, a 10 % service charge of 45 and a 5 % discount of 22.5. The check
    // must pass before the print field can be read.
    ASSERT_EQ(check(), fiscal_ok);
    const QString info = QStringLiteral("Спасибо за покупку!");
    // Each expected line is cut to 20 characters or padded to 24. The receipt heading is cut at 20
    // characters, then 4 spaces are added. The point's text is padded by 24 minus its own length.
    const QStringList expected{
        QStringLiteral("VELMORA") + QString(17, u' '),
        QStringLiteral("Чек №7 2026-03-14 09:").left(20) + QString(4, u' '),
        info + QString(24 - info.size(), u' '),
        QStringLiteral("1) Кофе") + QString(17, u' '),
        QStringLiteral("2 x 150") + QString(14, u' ') + QStringLiteral("300"),
        QStringLiteral("2) Торт шоколадный с"),
        QStringLiteral("2) Торт шоколадный с").left(20) + QString(4, u' '),
    };
    // Every line ends with CR LF, so splitting on CR LF leaves one empty string after the last
    // line.
    const QStringList lines = field(QStringLiteral("print")).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines[0], expected[0]);
    EXPECT_EQ(lines[1], expected[1]);
    EXPECT_EQ(lines[2], expected[2]);
    EXPECT_EQ(lines[3], expected[3]);
    EXPECT_EQ(lines[4], expected[4]);
    EXPECT_EQ(lines[5], expected[6]);
    // The service charge and the discount are each printed as a name line and a "1 x amount" line
    // under the same rule. For example, "1 x 22.5" (8) and "22.5" (4) take 12 spaces between them.
    EXPECT_EQ(lines[6], QStringLiteral("1 x 150") + QString(14, u' ') + QStringLiteral("150"));
    EXPECT_EQ(lines[7], QStringLiteral("Обслуживание, 10%") + QString(7, u' '));
    EXPECT_EQ(lines[8], QStringLiteral("1 x 45") + QString(16, u' ') + QStringLiteral("45"));
    EXPECT_EQ(lines[9], QStringLiteral("Скидка, 5%") + QString(14, u' '));
    EXPECT_EQ(lines[10], QStringLiteral("1 x 22.5") + QString(12, u' ') + QStringLiteral("22.5"));
    EXPECT_EQ(lines.last(), QString()) << "every line ends with CR LF";
    // Every line except the empty string after the final CR LF must be exactly 24 characters long.
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 24) << lines[i].toStdString();
    // The box's tape shows the receipt as printed.
    EXPECT_TRUE(read_file(m_service->tape_file()).contains(QStringLiteral("| 2 x 150              300 |")));

    // A point's text of two lines gives two lines of 24.
    run(QStringLiteral("UPDATE s_automated_point SET infostring=? WHERE id=3"),
        {QStringLiteral("Спасибо за визит!\r\nWi-Fi: velmora_guest")});
    // With point 3's text now holding a CR LF, the next receipt prints it as two lines. "Спасибо
    // за визит!" has 17 characters and takes 7 spaces. "Wi-Fi: velmora_guest" has 20 and takes 4.
    ASSERT_EQ(check(), fiscal_ok);
    const QStringList again = field(QStringLiteral("print")).split(QStringLiteral("\r\n"));
    ASSERT_GE(again.size(), 4);
    EXPECT_EQ(again[2], QStringLiteral("Спасибо за визит!") + QString(7, u' '));
    EXPECT_EQ(again[3], QStringLiteral("Wi-Fi: velmora_guest") + QString(4, u' '));
}

// Three cases are refused, each with its own text: a card payment (type 2), a payment split over
// two types, and payment type 3. The same text goes to the operator after the "Ошибка при печати
// на ФР: " prefix.
TEST_P(Ikkm, PaymentsTheBoxCannotTakeAreRefusedBeforeAnythingIsSent)
{
    struct Case
    {
        Order order;
        QString result;
    } cases[] = {
        {{450, 450, 2, {{2, 450, 1, 450}}, {}},
         QStringLiteral("Нельзя оплатить счет типом оплаты \"Карта\" использую iKKM")},
        {{1800, 1800, 0, {{1, 900, 2, 1800}}, {{1, 1000, 0}, {2, 800, 1}}},
         QStringLiteral("Нельзя оплатить счет смешанным типом оплаты использую iKKM")},
        {{300, 300, 3, {{1, 150, 2, 300}}, {}},
         QStringLiteral("Нельзя оплатить счет другим типом оплаты  использую iKKM")},
    };
    qint64 id = order_id;
    for (const Case &c : cases) {
        store(c.order, ++id);
        // The messages are cleared for each case, so the expected list holds only this case's
        // message.
        m_prompts.messages.clear();
        EXPECT_EQ(check(QStringLiteral("sale"), id), c.result);
        EXPECT_EQ(m_prompts.message_texts(), QStringList{QStringLiteral("Ошибка при печати на ФР: ") + c.result});
    }
    // No request at all reached /api, and the box registered nothing.
    EXPECT_TRUE(requests_to(*m_service, api_path).isEmpty());
    EXPECT_EQ(m_service->receipts(), 0);
}

// getIKKMErr turns the box's answer into the operator's text. An empty answer means no connection.
// Zero and positive numbers mean "ok". −2, −6, −12 and −99 each have their own text. −100, −150
// and −199 all give the blocked text, and the codes around that range (−98, −13, −200) name
// themselves instead. A non-integer answer is echoed after "iKKM:", followed by the parse error.
TEST_P(Ikkm, TheBoxsCodesAreTheOperatorsTexts)
{
    const QString blocked = QStringLiteral("Ккм заблокирован ОФД см документацию ОФД (отнять100)");
    struct Case
    {
        QString answer;
        QString text;
    } cases[] = {
        {{},
         QStringLiteral("Нет связи с устройством iKKM! Возможно iKKM выключен или на iKKM не запущен сервис "
                        "\"Web-касса\"")},
        {QStringLiteral("0"), QStringLiteral("ok")},
        {QStringLiteral("15"), QStringLiteral("ok")},
        {QStringLiteral("-2"), QStringLiteral("Происходит регистрация повторите запрос позже!")},
        {QStringLiteral("-6"), QStringLiteral("Принтер не готов! Нужно проверить бумагу.")},
        {QStringLiteral("-12"), QStringLiteral("Значение cash меньше чем расчетная итоговая сумма может возникнуть "
                                               "если налог насчитывается поверх суммы")},
        {QStringLiteral("-99"), QStringLiteral("Ошибка iKKM смотрите журнал событий на iKKM")},
        {QStringLiteral("-100"), blocked},
        {QStringLiteral("-150"), blocked},
        {QStringLiteral("-199"), blocked},
        // Codes in no range still name themselves.
        {QStringLiteral("-13"), QStringLiteral("Неизвестная ошибка iKKM, код -13")},
        {QStringLiteral("-200"), QStringLiteral("Неизвестная ошибка iKKM, код -200")},
        {QStringLiteral("-98"), QStringLiteral("Неизвестная ошибка iKKM, код -98")},
        {QStringLiteral("abc"), QStringLiteral("iKKM:abc\r\n'abc' is not a valid integer value")},
    };
    for (const Case &c : cases) {
        QString text;
        IkkmRegister::getIKKMErr(c.answer, text);
        EXPECT_EQ(text, c.text) << c.answer.toStdString();
    }

    // The box's answers to a receipt.
    store({300, 300, 1, {{1, 150, 2, 300}}, {}});
    Fault refused;
    refused.path = api_path;
    refused.mode = FaultMode::error;
    refused.code = -150;
    refused.times = 1;
    // With the fault set, the box answers the next /api request once with −150. The check then
    // returns that code's operator text.
    m_service->set_fault(refused);
    EXPECT_EQ(check(), blocked);
    // "0" is no receipt number: the payment does not go through without a receipt.
    refused.code = 0;
    m_service->set_fault(refused);
    // An answer of 0 is not taken as a receipt number. The check fails, and the box's receipt
    // count stays at zero.
    EXPECT_EQ(check(), QStringLiteral("iKKM не зарегистрировал чек (ответ \"0\")"));
    EXPECT_EQ(m_service->receipts(), 0);
    // A wrong key is found by the readiness check, before the receipt.
    m_base->set_option(QStringLiteral("iKKMapiKey"), QStringLiteral("1"));
    // Only the start of the text is fixed; more may follow it.
    EXPECT_TRUE(check().startsWith(QStringLiteral("Неверный web-api ключ!")));
    EXPECT_TRUE(requests_to(*m_service, api_path).size() == 2);
    // No box at the address.
    m_base->set_option(QStringLiteral("iKKMapiKey"), ikkm_demo_key);
    // Once the service is stopped, nothing listens at the address. That gives the no-connection
    // text, and the cashier is not asked about the tape: a refused connection is not a lost
    // answer.
    m_service->stop();
    EXPECT_EQ(check(), QStringLiteral("Нет связи с устройством iKKM! Возможно iKKM выключен или на iKKM не запущен "
                                      "сервис \"Web-касса\""));
    EXPECT_FALSE(m_prompts.saw(QStringLiteral("чек напечатан?")));
}

TEST_P(Ikkm, AReceiptWhoseAnswerWasLostIsTheCashiersToConfirm)
{
    store({300, 300, 1, {{1, 150, 2, 300}}, {}});
    // The box took the receipt and the connection dropped: the cashier looks at the box's paper.
    fault(*m_service, api_path, FaultMode::drop);
    m_prompts.yes_no_answers = {true};
    EXPECT_EQ(check(), fiscal_ok);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Проверьте ленту iKKM: чек напечатан?")));
    EXPECT_EQ(m_service->receipts(), 1);

    // The box holds the answer past the time-out; the cashier sees no receipt, and the payment goes back.
    m_registers->online_hooks().time_out_ms = 200;
    Fault stall;
    stall.path = api_path;
    stall.mode = FaultMode::stall;
    stall.delay_ms = 1500;
    stall.times = 1;
    m_service->set_fault(stall);
    // This time the cashier answers "no", and the check returns the no-connection text rather than
    // ok.
    m_prompts.yes_no_answers = {false};
    EXPECT_EQ(check(), QStringLiteral("Нет связи с устройством iKKM! Возможно iKKM выключен или на iKKM не запущен "
                                      "сервис \"Web-касса\""));
    // A proxy's page is an answer, not a lost one: no question.
    m_registers->online_hooks().time_out_ms = 2000;
    // html502 makes the service return an HTML error page, and the page's text comes back after
    // "iKKM:". Because an answer did arrive, the cashier is asked nothing.
    fault(*m_service, api_path, FaultMode::html502);
    m_prompts.messages.clear();
    EXPECT_TRUE(check().startsWith(QStringLiteral("iKKM:<html>")));
    EXPECT_FALSE(m_prompts.saw(QStringLiteral("чек напечатан?")));
}

// test_ikkm asks for an empty address or key before it tries anything. It stores the address and
// key only after the box accepts the key. The "0" values set first show that the wrong key of 999
// left the stored address untouched.
TEST_P(Ikkm, TheDeviceTestStoresTheAddressAndKeyOnlyWhenTheBoxAnswers)
{
    // The kind is built directly on the fixture's base, configuration and online hooks, without
    // going through the registers' dispatch.
    IkkmRegister kind(*m_base, m_config, m_registers->online_hooks());
    m_base->set_option(QStringLiteral("iKKMip"), QStringLiteral("0"));
    m_base->set_option(QStringLiteral("iKKMapiKey"), QStringLiteral("0"));
    EXPECT_EQ(kind.test_ikkm({}, ikkm_demo_key), QStringLiteral("Введите ip адрес iKKM устройства!"));
    EXPECT_EQ(kind.test_ikkm(m_address, {}), QStringLiteral("Введите api-ключ iKKM устройства!"));
    EXPECT_TRUE(kind.test_ikkm(m_address, QStringLiteral("999")).startsWith(QStringLiteral("Неверный web-api ключ!")));
    EXPECT_EQ(m_base->get_option(QStringLiteral("iKKMip"), {}), QStringLiteral("0"));
    EXPECT_EQ(kind.test_ikkm(m_address, ikkm_demo_key), QStringLiteral("Подключение с iKKM успешно установлено!"));
    EXPECT_EQ(m_base->get_option(QStringLiteral("iKKMip"), {}), m_address);
    EXPECT_EQ(m_base->get_option(QStringLiteral("iKKMapiKey"), {}), ikkm_demo_key);
    EXPECT_EQ(kind.status(), fiscal_status_ok);
    // No cash operations and no X report; the shift closes without a Z report.
    EXPECT_FALSE(kind.cash_operation(QStringLiteral("in"), 100));
    EXPECT_EQ(kind.x_report(), QString());
    EXPECT_EQ(kind.z_report(), fiscal_ok);
}

VELMORA_ON_BOTH_KINDS(Ikkm);

} // namespace
