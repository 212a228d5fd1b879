// WebKassa on both database kinds against the emulated service over loopback: the receipt's JSON as the service
// receives it, the error table, the token and its expiry, cash operations, the X and Z reports, and receipts whose
// answer was lost.

#include "cloud/http_transport.h"
#include "fiscal/fiscgate.h"
#include "fiscal/web_kassa_register.h"
#include "online_fixture.h"
#include "platform/settings_store.h"

#include <QJsonDocument>

using namespace velmora;
using namespace velmora::fiscalservice;
using velmora::test::OnlineTest;

namespace {

const QString check_path = QStringLiteral("/api/Check");

class WebKassa : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_service = std::make_unique<WebKassaService>(m_dir.filePath(QStringLiteral("webkassa")));
        ASSERT_GT(m_service->start(QStringLiteral("127.0.0.1"), 0), 0);
        use(fiscal_web_kassa);
        // The domain option gets the emulated service's base URL plus a trailing slash, and the
        // factory number names the demo cashbox, so every request of the register goes to this
        // test's own service.
        m_base->set_option(QStringLiteral("web_kassa_domen"), m_service->base_url() + u'/');
        m_base->set_option(QStringLiteral("web_kassa_factory_number"), webkassa_demo_cashbox);
        OnlineHooks &hooks = m_registers->online_hooks();
        // Two seconds is ample for answers over loopback; the lost-answer test lowers it to 400 ms
        // against a 600 ms stall to force a time-out, then sets it back.
        hooks.time_out_ms = 2000;
        // X and Z reports are collected with their template, variables and memo text instead of
        // being printed, and the hook answers "ok" as the print result.
        hooks.print_report = [this](const OnlineReportPaper &paper) {
            m_papers.push_back(paper);
            return QStringLiteral("ok");
        };
        // Logging in here means every test starts with a token already issued by the service and
        // stored in the options; it also counts as the first of the Authorize requests the token
        // test expects.
        ASSERT_TRUE(client().getWebKassaToken(webkassa_demo_login, webkassa_demo_password));
    }
    void TearDown() override
    {
        // The direct client is built from the registers' online hooks, so it is dropped before
        // them.
        m_client.reset();
        // The clients' connections close first, so the service stops without waiting for them.
        m_registers.reset();
        // m_service is null when SetUp returned early, and stop is skipped then.
        if (m_service)
            m_service->stop();
        OnlineTest::TearDown();
    }

    // Builds the direct client on first use and returns the same instance afterwards, so its token
    // survives between calls within one test.
    TDM_WEB_KASSA &client()
    {
        if (!m_client)
            m_client = std::make_unique<TDM_WEB_KASSA>(*m_base, m_config, m_registers->online_hooks());
        return *m_client;
    }
    // Reads the fiscal number stored for the order under the web_kassa cash type; tests compare it
    // with an empty QString when a receipt must have left no number.
    QString ofd_number(qint64 id = order_id)
    {
        return run(QStringLiteral("SELECT ofd_number FROM d_ofd_numbers WHERE order_id=? AND cash_type=?"),
                   {id, QStringLiteral("web_kassa")})
            .first_text();
    }
    // Counts receipts on the service's control tape by how often the receipt header occurs in the
    // tape file; while the service reports no tape file name the count is 0.
    int receipts_on_tape()
    {
        return int(m_service->tape_file().isEmpty() ? 0
                                                    : read_file(m_service->tape_file()).count(QStringLiteral("ЧЕК ")));
    }
    // The answer's JSON of the last request to path.
    QJsonObject last_answer(const QString &path)
    {
        // Each recorded request keeps the service's answer as a JSON string, so the answer is
        // parsed a second time to get its object.
        const QJsonArray all = requests_to(*m_service, path);
        return QJsonDocument::fromJson(all.last().toObject().value(QStringLiteral("answer")).toString().toUtf8())
            .object();
    }
    // Makes the service send text as its answer to the next request on path, once; later requests
    // on that path get the service's normal answers again.
    void answer_with(const QString &path, const QString &text)
    {
        Fault f;
        f.path = path;
        f.mode = FaultMode::answer;
        f.text = text;
        f.times = 1;
        m_service->set_fault(f);
    }

    std::unique_ptr<WebKassaService> m_service;
    std::unique_ptr<TDM_WEB_KASSA> m_client;
    // Every report paper passed to the print hook, in the order printed; tests read the last one.
    std::vector<OnlineReportPaper> m_papers;
};

// Each case stores its own order, clears the recorded requests and registers it, then compares the
// exact body text, so the order of members, the number formatting and the token masked as *** are
// all pinned.
TEST_P(WebKassa, TheReceiptCarriesTheMembersInTheServicesOrderAndTypes)
{
    // %1 is the line's count, %2 its price and %3 the item's name; tax members are always 0 here.
    const QString position = QStringLiteral(
        "{\"Count\":%1,\"Price\":%2,\"Tax\":0,\"TaxType\":0,\"PositionName\":\"%3\",\"PositionCode\":\"1\","
        "\"Discount\":0,\"Markup\":0,\"SectionCode\":\"1\",\"IsStorno\":false,\"MarkupDeleted\":false,"
        "\"DiscountDeleted\":false}");
    const QString head =
        QStringLiteral("{\"Token\":\"***\",\"CashboxUniqueNumber\":\"SWK00031337\",\"OperationType\":\"2\","
                       "\"Positions\":[");
    // The cash case pays 500 for a 300 order, yet the expected Payments carry only the 300 due; in
    // the split case the certificate goes out as PaymentType 3.
    struct Case
    {
        const char *name;
        Order order;
        QString payments;
    } cases[] = {
        {"cash, with change",
         {300, 500, 1, {{1, 150, 2, 300}}, {}},
         QStringLiteral("[{\"Sum\":300,\"PaymentType\":0}]")},
        {"card", {450, 450, 2, {{2, 450, 1, 450}}, {}}, QStringLiteral("[{\"Sum\":450,\"PaymentType\":1}]")},
        {"split: cash, card and a certificate",
         {1800, 1800, 0, {{1, 900, 2, 1800}}, {{1, 1000, 0}, {2, 500, 1}, {3, 300, -1}}},
         QStringLiteral("[{\"Sum\":1000,\"PaymentType\":0},{\"Sum\":500,\"PaymentType\":1},{\"Sum\":300,"
                        "\"PaymentType\":3}]")},
    };
    // Ids start after order_id, so each case has an order of its own and the ofd number lookups
    // cannot mix cases.
    qint64 id = order_id;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        store(c.order, id);
        // Clearing first makes the request count below exactly one per case.
        m_service->clear_requests();

        ASSERT_EQ(check(QStringLiteral("sale"), id), fiscal_ok);

        const QJsonArray sent = requests_to(*m_service, check_path);
        ASSERT_EQ(sent.size(), 1);
        // Only the first line is checked; the expected name follows from its item, the coffee for
        // item 1 and the cake otherwise.
        const Line &line = c.order.lines.front();
        const QString name =
            line.item == 1 ? QStringLiteral("Кофе") : QStringLiteral("Торт шоколадный с вишней и сливками");
        EXPECT_EQ(body_of(sent[0]), head + position.arg(line.count).arg(line.price).arg(name) +
                                        QStringLiteral("],\"Payments\":") + c.payments + u'}');
        // The fiscal number the service gave is the order's, as the service wrote it.
        const QString number = last_answer(check_path)
                                   .value(QStringLiteral("Data"))
                                   .toObject()
                                   .value(QStringLiteral("CheckNumber"))
                                   .toString();
        EXPECT_FALSE(number.isEmpty());
        EXPECT_EQ(ofd_number(id), number);
    }
    // One receipt per case reached the tape.
    EXPECT_EQ(receipts_on_tape(), 3);
}

// The service charge travels as the line's Markup, and a return stored with negative count and sum
// goes out with positive count, price and payment under OperationType "3".
TEST_P(WebKassa, AReturnAndTheServiceChargeReachTheServiceAsWhatWasPaid)
{
    // given: 2 x 500 with a 10 % service charge on the line (1100 paid in cash)
    store({1100, 1100, 1, {{1, 500, 2, 1000}}, {}, 10, 100});
    // The order row gets its service sum of 100 and sale sum of 1100, so the register sees 1000 in
    // goods plus 100 in charge.
    run(QStringLiteral("UPDATE t_order SET servicesum=100, salesum=1100 WHERE orderid=?"), {order_id});
    // given: a return of one coffee (stored with a negative count and sum)
    store({-500, -500, 1, {{1, 500, -1, -500}}, {}}, order_id + 1);

    EXPECT_EQ(check(), fiscal_ok);
    EXPECT_EQ(check(QStringLiteral("return"), order_id + 1), fiscal_ok);

    const QJsonArray sent = requests_to(*m_service, check_path);
    ASSERT_EQ(sent.size(), 2);
    const QJsonObject sale = QJsonDocument::fromJson(body_of(sent[0]).toUtf8()).object();
    // A Markup of 100 on the 2 x 500 line carries the 10 % charge, so the receipt adds up to the
    // 1100 paid.
    EXPECT_EQ(
        sale.value(QStringLiteral("Positions")).toArray()[0].toObject().value(QStringLiteral("Markup")).toDouble(),
        100);
    const QJsonObject back = QJsonDocument::fromJson(body_of(sent[1]).toUtf8()).object();
    EXPECT_EQ(back.value(QStringLiteral("OperationType")).toString(), QStringLiteral("3"));
    const QJsonObject position = back.value(QStringLiteral("Positions")).toArray()[0].toObject();
    EXPECT_EQ(position.value(QStringLiteral("Count")).toDouble(), 1);
    EXPECT_EQ(position.value(QStringLiteral("Price")).toDouble(), 500);
    EXPECT_EQ(back.value(QStringLiteral("Payments")).toArray()[0].toObject().value(QStringLiteral("Sum")).toDouble(),
              500);
}

// Each case replaces the next receipt answer; the result holds one "code:text" line per error,
// using the service's Text when it is not empty and the table's text otherwise. An error without
// both Code and Text is reported as unrecognised together with its raw JSON.
TEST_P(WebKassa, TheServicesErrorsReachTheOperatorWithTheirCode)
{
    store({300, 300, 1, {{1, 150, 2, 300}}, {}});
    struct Case
    {
        QString answer;
        QString result;
    } cases[] = {
        {QStringLiteral("{\"Errors\":[{\"Code\":1,\"Text\":\"\"}]}"),
         QStringLiteral("1:Неверный логин и/или пароль\r\n")},
        {QStringLiteral("{\"Errors\":[{\"Code\":4,\"Text\":\"\"}]}"), QStringLiteral("4:Нет доступа к операции\r\n")},
        {QStringLiteral("{\"Errors\":[{\"Code\":5,\"Text\":\"\"}]}"), QStringLiteral("5:Нет доступа к кассе\r\n")},
        {QStringLiteral("{\"Errors\":[{\"Code\":6,\"Text\":\"\"}]}"), QStringLiteral("6:Касса не найдена\r\n")},
        {QStringLiteral("{\"Errors\":[{\"Code\":7,\"Text\":\"\"}]}"), QStringLiteral("7:Касса заблокирована\r\n")},
        {QStringLiteral("{\"Errors\":[{\"Code\":8,\"Text\":\"\"}]}"),
         QStringLiteral("8:Недостаточно суммы для изъятия\r\n")},
        {QStringLiteral("{\"Errors\":[{\"Code\":9,\"Text\":\"\"}]}"),
         QStringLiteral("9:Ошибка валидации данных (Некорректные данные введены)\r\n")},
        {QStringLiteral("{\"Errors\":[{\"Code\":10,\"Text\":\"\"}]}"), QStringLiteral("10:Касса не активирована\r\n")},
        {QStringLiteral("{\"Errors\":[{\"Code\":11,\"Text\":\"\"}]}"),
         QStringLiteral("11:Продолжительность смены превышает 24 часа. Для продолжения работы необходимо закрыть "
                        "смену.\r\n")},
        // "Shift already closed" is an error for a receipt; only the Z report takes it as done.
        {QStringLiteral("{\"Errors\":[{\"Code\":12,\"Text\":\"\"}]}"), QStringLiteral("12:Смена уже закрыта!\r\n")},
        {QStringLiteral("{\"Errors\":[{\"Code\":13,\"Text\":\"\"}]}"),
         QStringLiteral("13:Не найдена открытая смена!\r\n")},
        {QStringLiteral("{\"Errors\":[{\"Code\":-1,\"Text\":\"\"}]}"), QStringLiteral("-1:Неизвестная ошибка =(\r\n")},
        // A code the table lacks still names itself.
        {QStringLiteral("{\"Errors\":[{\"Code\":77,\"Text\":\"\"}]}"), QStringLiteral("77:error\r\n")},
        {QStringLiteral("{\"Errors\":[{\"Code\":9,\"Text\":\"Цена не может быть 0\"}]}"),
         QStringLiteral("9:Цена не может быть 0\r\n")},
        {QStringLiteral("{\"Errors\":[{\"Code\":9,\"Text\":\"A\"},{\"Code\":13,\"Text\":\"\"}]}"),
         QStringLiteral("9:A\r\n13:Не найдена открытая смена!\r\n")},
        {QStringLiteral("{\"Errors\":[{\"Text\":\"без кода\"}]}"),
         QStringLiteral("Не удалось распознать ошибку!\r\n{\"Text\":\"без кода\"}\r\n")},
        {QStringLiteral("{\"Errors\":[{\"Code\":9}]}"),
         QStringLiteral("Не удалось распознать ошибку!\r\n{\"Code\":9}\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        answer_with(check_path, c.answer);
        // Cleared per case, so the single message expected below is this case's own.
        m_prompts.messages.clear();
        EXPECT_EQ(check(), c.result);
        // The operator sees the same text as the result, after a fixed prefix.
        EXPECT_EQ(m_prompts.message_texts(), QStringList{QStringLiteral("Ошибка при печати на ФР: ") + c.result});
        EXPECT_EQ(ofd_number(), QString());
    }
    // Every answer was an error, so no case left a receipt on the tape.
    EXPECT_EQ(receipts_on_tape(), 0);

    // The table itself, for the codes the service may send without a text.
    EXPECT_EQ(TDM_WEB_KASSA::getWebKassaErrorText(2), QStringLiteral("Срок действия сессии истек"));
    EXPECT_EQ(TDM_WEB_KASSA::getWebKassaErrorText(3), QStringLiteral("Пользователь не авторизован"));
    EXPECT_EQ(TDM_WEB_KASSA::getWebKassaErrorText(0), QStringLiteral("error"));
}

TEST_P(WebKassa, AnExpiredTokenAsksForTheLoginAndThePasswordIsNeverKept)
{
    store({300, 300, 1, {{1, 150, 2, 300}}, {}});
    // The token comes from the login in SetUp.
    const QString first_token = client().token();
    ASSERT_FALSE(first_token.isEmpty());
    // The token is kept enciphered, the password not at all.
    EXPECT_NE(m_base->get_option(QStringLiteral("web_kassa_token"), {}), first_token);
    // The stored option differs from the token, yet deciphering it with the default key gives the
    // token back.
    EXPECT_EQ(setting_cipher(m_base->get_option(QStringLiteral("web_kassa_token"), {}), default_setting_key, true),
              first_token);
    EXPECT_EQ(m_base->get_option(QStringLiteral("web_kassa_password"), {}), QString());
    EXPECT_EQ(m_base->get_option(QStringLiteral("web_kassa_login"), {}), webkassa_demo_login);

    // given: the service let the token expire
    m_service->expire_tokens();
    // The cashier's answers, in the order they are asked: login, password, cashbox number.
    m_prompts.text_answers = {webkassa_demo_login, webkassa_demo_password, webkassa_demo_cashbox};
    // when
    EXPECT_EQ(check(), fiscal_ok);
    // then: the service refused the old token, the cashier logged in once and the receipt was registered once
    EXPECT_EQ(m_prompts.asked_texts.size(), 3);
    int refused = 0;
    // Counts, across every recorded request, the answers that carried error code 2, the service's
    // refusal of the expired token.
    for (const QJsonValue &request : m_service->requests())
        refused += request.toObject().value(QStringLiteral("answer")).toString().contains(QStringLiteral("\"Code\":2"));
    EXPECT_EQ(refused, 1);
    // Two logins: the one in SetUp and the one after the refusal.
    EXPECT_EQ(requests_to(*m_service, QStringLiteral("/api/Authorize")).size(), 2);
    EXPECT_EQ(requests_to(*m_service, check_path).size(), 1);
    EXPECT_EQ(receipts_on_tape(), 1);
    const QString second_token = client().token();
    EXPECT_NE(second_token, first_token);

    // given: expired again and the login cancelled: asked once, and the receipt is refused
    m_service->expire_tokens();
    // A nullopt answer cancels the first prompt, so the login stops there.
    m_prompts.text_answers = {std::nullopt};
    m_prompts.asked_texts.clear();
    store({300, 300, 1, {{1, 150, 2, 300}}, {}}, order_id + 1);
    // With the login cancelled, the refusal is reported with the table's text for code 3.
    EXPECT_EQ(check(QStringLiteral("sale"), order_id + 1), QStringLiteral("3:Пользователь не авторизован\r\n"));
    EXPECT_EQ(m_prompts.asked_texts.size(), 1);
    EXPECT_EQ(receipts_on_tape(), 1);
    // The client keeps no token once the service has refused it.
    EXPECT_EQ(client().token(), QString()) << "a rejected token is dropped";

    // Nothing secret reached the log or the database.
    const QString log = m_log.lines().join(u'\n');
    // Requests and answers are logged, so the checks below look at text that was really written.
    EXPECT_TRUE(log.contains(QStringLiteral("Post WebKassa Ответ... ")));
    for (const QString &secret : {webkassa_demo_password, first_token, second_token}) {
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
        // Each secret is searched as a substring of every stored option value; none may appear in
        // any of them.
        EXPECT_EQ(
            run(QStringLiteral("SELECT count(*) FROM c_base WHERE key_value LIKE ?"), {QString(u'%' + secret + u'%')})
                .first_text(),
            QStringLiteral("0"))
            << secret.toStdString();
    }
}

// Deposits and withdrawals go through the registers to /api/MoneyOperation with OperationType "0"
// for a deposit and the sum sent as a string.
TEST_P(WebKassa, CashOperationsGoToTheService)
{
    EXPECT_TRUE(m_registers->FR_money(QStringLiteral("in"), 5000));
    const QJsonArray sent = requests_to(*m_service, QStringLiteral("/api/MoneyOperation"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(body_of(sent[0]), QStringLiteral("{\"Token\":\"***\",\"CashboxUniqueNumber\":\"SWK00031337\","
                                               "\"OperationType\":\"0\",\"Sum\":\"5000\"}"));
    // After 5000 in and 2000 out the box holds 3000, so the 4000 withdrawal below is refused with
    // code 8.
    EXPECT_TRUE(m_registers->FR_money(QStringLiteral("out"), 2000));
    // More than the box holds: the service refuses and the operator reads why.
    EXPECT_FALSE(m_registers->FR_money(QStringLiteral("out"), 4000));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Ошибка при изъятии денег... 8:Недостаточно суммы для изъятия")));
    // The answer lost after the service took the deposit: found on the control tape, not sent again.
    fault(*m_service, QStringLiteral("/api/MoneyOperation"), FaultMode::drop);
    // The dropped connection hides the answer; the register finds the 700 deposit on the tape and
    // reports success.
    EXPECT_TRUE(m_registers->FR_money(QStringLiteral("in"), 700));
    // Four requests: three before the drop and the dropped one, with none sent again.
    EXPECT_EQ(requests_to(*m_service, QStringLiteral("/api/MoneyOperation")).size(), 4);
    // Two deposits on the tape, 5000 and 700; the withdrawals are counted elsewhere.
    EXPECT_EQ(read_file(m_service->tape_file()).count(QStringLiteral("ВНЕСЕНИЕ")), 2);
}

TEST_P(WebKassa, XAndZReportsMapTheShiftsFigures)
{
    // given: a cash sale (500 given for 300) and a card sale
    store({300, 500, 1, {{1, 150, 2, 300}}, {}});
    // The order stored just above is the cash sale of 300 with 500 given; this one is paid by card
    // for 450.
    store({450, 450, 2, {{2, 450, 1, 450}}, {}}, order_id + 1);
    ASSERT_EQ(check(), fiscal_ok);
    ASSERT_EQ(check(QStringLiteral("sale"), order_id + 1), fiscal_ok);

    // when: the direct client's X report, without returns
    QString result;
    // The direct client's report goes to the service's XReport operation and is handed to the
    // print hook as a preview.
    client().getXZReport(QStringLiteral("XReport"), result);
    ASSERT_EQ(result, fiscal_ok);
    ASSERT_EQ(m_papers.size(), 1u);
    QMap<QString, QString> v = m_papers.back().variables;
    EXPECT_EQ(m_papers.back().template_name, QStringLiteral("xzReportWebKassa"));
    EXPECT_TRUE(m_papers.back().preview);
    // Each template variable holds its value in single quotes.
    EXPECT_EQ(v.value(QStringLiteral("reportType")), QStringLiteral("'X - отчет'"));
    EXPECT_EQ(v.value(QStringLiteral("sell_count")), QStringLiteral("'2'"));
    // 300 in cash plus 450 by card: two sales of 750, of which 300 in cash and 450 by card.
    EXPECT_EQ(v.value(QStringLiteral("sell_sum")), QStringLiteral("'750'"));
    EXPECT_EQ(v.value(QStringLiteral("taken")), QStringLiteral("'750'"));
    EXPECT_EQ(v.value(QStringLiteral("cash_sum")), QStringLiteral("'300'"));
    EXPECT_EQ(v.value(QStringLiteral("card_sum")), QStringLiteral("'450'"));
    for (const char *name : {"Return_Count", "Return_Sum", "Return_taken", "return_cash_sum", "return_card_sum"})
        EXPECT_EQ(v.value(QLatin1String(name)), QStringLiteral("'0'")) << name;
    EXPECT_EQ(v.value(QStringLiteral("znk")), u'\'' + webkassa_demo_cashbox + u'\'');
    EXPECT_EQ(v.value(QStringLiteral("TaxPayerIN")), QStringLiteral("'180940012345'"));
    EXPECT_EQ(v.value(QStringLiteral("ControlSum")), QStringLiteral("'300'"));

    // when: the card sale is returned, then the Z report of the dispatch (80 mm)
    store({450, 450, 2, {{2, 450, -1, -450}}, {}}, order_id + 2);
    // Returning the card sale adds one return of 450, all by card; the shift's end total of sales
    // stays 750, with the 450 counted separately as returns.
    ASSERT_EQ(check(QStringLiteral("return"), order_id + 2), fiscal_ok);
    client().getXZReport(QStringLiteral("XReport"), result);
    v = m_papers.back().variables;
    EXPECT_EQ(v.value(QStringLiteral("Return_Count")), QStringLiteral("'1'"));
    EXPECT_EQ(v.value(QStringLiteral("Return_Sum")), QStringLiteral("'450'"));
    EXPECT_EQ(v.value(QStringLiteral("return_cash_sum")), QStringLiteral("'0'"));
    EXPECT_EQ(v.value(QStringLiteral("return_card_sum")), QStringLiteral("'450'"));
    EXPECT_EQ(v.value(QStringLiteral("EndNonNullable_returnSell")), QStringLiteral("'450'"));
    EXPECT_EQ(v.value(QStringLiteral("StartNonNullable_sell")), QStringLiteral("'0'"));
    EXPECT_EQ(v.value(QStringLiteral("EndNonNullable_sell")), QStringLiteral("'750'"));

    // The registers' X report is printed on both paper widths; no memo line may exceed 32
    // characters on 58 mm paper or 48 on 80 mm.
    for (const bool paper_58 : {true, false}) {
        SCOPED_TRACE(paper_58);
        m_config.paper_58 = paper_58;
        ASSERT_EQ(m_registers->fiscal_report(QStringLiteral("x_rep")), fiscal_ok);
        const OnlineReportPaper &paper = m_papers.back();
        EXPECT_EQ(paper.template_name, QStringLiteral("webKassaXZReport"));
        EXPECT_EQ(paper.memo_object, QStringLiteral("MemoReport"));
        EXPECT_TRUE(paper.memo_text.contains(QStringLiteral("X-ОТЧЕТ")));
        for (const QString &line : paper.memo_text.split(QStringLiteral("\r\n")))
            EXPECT_LE(line.size(), paper_58 ? 32 : 48) << line.toStdString();
    }
    // Four X requests: two from the direct client and one for each paper width.
    EXPECT_EQ(requests_to(*m_service, QStringLiteral("/api/XReport")).size(), 4);

    ASSERT_EQ(m_registers->fiscal_report(QStringLiteral("z_rep")), fiscal_ok);
    EXPECT_TRUE(m_papers.back().memo_text.contains(QStringLiteral("Z-ОТЧЕТ")));
    // Unlike the X reports, which are previews.
    EXPECT_FALSE(m_papers.back().preview) << "the Z report is printed";
    // The shift is closed: another Z report is "already closed", which closes the day just the same; an X report
    // is an error.
    const std::size_t printed = m_papers.size();
    EXPECT_EQ(m_registers->fiscal_report(QStringLiteral("z_rep")), fiscal_ok);
    EXPECT_EQ(m_papers.size(), printed) << "nothing to print";
    // Once the shift is closed an X report has no open shift, and code 13 comes back as the
    // result.
    EXPECT_EQ(m_registers->fiscal_report(QStringLiteral("x_rep")), QStringLiteral("13:Не найдена открытая смена!"));
}

TEST_P(WebKassa, AReceiptWhoseAnswerWasLostIsLookedUpOnTheControlTape)
{
    // Stores a 300 cash order with 500 given under id and registers it, returning the register's
    // result.
    const auto pay = [&](qint64 id) {
        store({300, 500, 1, {{1, 150, 2, 300}}, {}}, id);
        return check(QStringLiteral("sale"), id);
    };

    // The service took the receipt and the connection dropped: found, with its number, and not sent again.
    fault(*m_service, check_path, FaultMode::drop);
    // The service registered the receipt but closed the connection; the register reads the control
    // tape, finds the receipt and stores its number.
    EXPECT_EQ(pay(21), fiscal_ok);
    EXPECT_EQ(requests_to(*m_service, check_path).size(), 1);
    EXPECT_EQ(receipts_on_tape(), 1);
    EXPECT_FALSE(ofd_number(21).isEmpty());

    // The answer came after the time-out: the tape is read once the service had time to finish.
    m_registers->online_hooks().time_out_ms = 400;
    // The answer comes 600 ms late against a 400 ms time-out, so the client gives up first; the
    // receipt is still found on the tape afterwards.
    Fault stall;
    stall.path = check_path;
    stall.mode = FaultMode::stall;
    stall.delay_ms = 600;
    stall.times = 1;
    m_service->set_fault(stall);
    EXPECT_EQ(pay(22), fiscal_ok);
    EXPECT_EQ(receipts_on_tape(), 2);
    EXPECT_FALSE(ofd_number(22).isEmpty());
    m_registers->online_hooks().time_out_ms = 2000;

    // A proxy's error page, an answer without a number: the service has no such receipt, so the payment goes back.
    fault(*m_service, check_path, FaultMode::html502);
    // A 502 page means the service took nothing, so its status line becomes the result.
    EXPECT_EQ(pay(23), QStringLiteral("HTTP/1.1 502 Bad Gateway"));
    // A JSON answer without CheckNumber is refused and quoted in full in the result.
    answer_with(check_path, QStringLiteral("{\"Data\":{\"DateTime\":\"15.12.2026\"}}"));
    EXPECT_EQ(pay(24),
              QStringLiteral("В ответе WebKassa нет номера чека:\r\n{\"Data\":{\"DateTime\":\"15.12.2026\"}}"));
    answer_with(check_path, QStringLiteral("<html>oops</html>"));
    // A body that is not JSON is returned with itself as the first line of the result.
    EXPECT_TRUE(pay(25).startsWith(QStringLiteral("<html>oops</html>\r\n")));
    // None of orders 23 to 25 reached the tape, and none got a number.
    EXPECT_EQ(receipts_on_tape(), 2);
    for (const qint64 id : {23, 24, 25})
        EXPECT_EQ(ofd_number(id), QString()) << id;

    // The tape cannot be read either: the cashier, who can look in the service's cabinet, says.
    fault(*m_service, check_path, FaultMode::drop);
    // The receipt's answer is lost and the one tape lookup fails with a 502, so the register asks
    // the cashier, who answers no.
    fault(*m_service, QStringLiteral("/api/Reports/ControlTape"), FaultMode::html502, 1);
    m_prompts.yes_no_answers = {false};
    EXPECT_EQ(pay(26), http_errors::connection_closed);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Не удалось проверить, зарегистрирован ли чек")));
    EXPECT_EQ(receipts_on_tape(), 3) << "the service did take it; the cashier said otherwise";

    // A service that is not there was never reached: no question.
    m_prompts.messages.clear();
    // With the service stopped, the connection is refused before anything is sent, so the receipt
    // cannot have been registered and the cashier is not asked.
    m_service->stop();
    EXPECT_EQ(pay(27), http_errors::connection_refused);
    EXPECT_FALSE(m_prompts.saw(QStringLiteral("зарегистрирован?")));
}

TEST_P(WebKassa, TheFiscalNumberIsStoredAsItCame)
{
    store({300, 300, 1, {{1, 150, 2, 300}}, {}});
    // Quotes, a parenthesis and SQL in the number must reach the database as plain text.
    const QString number = QStringLiteral("77\",\"x\");DELETE FROM d_order;--'");
    // The number is put through a one-element JSON array; cutting off the brackets leaves it as an
    // escaped JSON string literal.
    answer_with(
        check_path,
        QStringLiteral("{\"Data\":{\"CheckNumber\":") +
            QString::fromUtf8(QJsonDocument(QJsonArray{number}).toJson(QJsonDocument::Compact)).mid(1).chopped(1) +
            QStringLiteral("}}"));
    EXPECT_EQ(check(), fiscal_ok);
    EXPECT_EQ(ofd_number(), number);
    // The SQL text inside the number was not run: the order row is still there.
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM d_order")).first_text(), QStringLiteral("1"));
    // A number given as a JSON number is stored as its text.
    store({300, 300, 1, {{1, 150, 2, 300}}, {}}, order_id + 1);
    // A numeric CheckNumber is stored as its digits, with no exponent and no fraction.
    answer_with(check_path, QStringLiteral("{\"Data\":{\"CheckNumber\":923956781234}}"));
    EXPECT_EQ(check(QStringLiteral("sale"), order_id + 1), fiscal_ok);
    EXPECT_EQ(ofd_number(order_id + 1), QStringLiteral("923956781234"));
}

TEST_P(WebKassa, AStoppedPaymentIsReconciledFromTheControlTape)
{
    // given: the number the payment noted before it asked the service
    const qint64 before = m_registers->last_document_number();
    // The last document number the service reports before the receipt; 0 or more means the service
    // could be asked.
    ASSERT_GE(before, 0);
    EXPECT_EQ(m_registers->receipt_after(before, QStringLiteral("sale")), FiscalRegisters::ReceiptFound::no);

    // when: the receipt reached the service and the program stopped before the answer
    QString number;
    bool maybe = false;
    // The direct client registers a sale of 2 x 150 without the registers knowing of it, as if the
    // program had stopped before it read the answer.
    ASSERT_EQ(client().register_check(true, {{2, 150, QStringLiteral("Кофе"), 0, 0}}, {{300, 0}}, number, maybe),
              fiscal_ok);
    // then: the next start finds it (and no return)
    EXPECT_EQ(m_registers->receipt_after(before, QStringLiteral("sale")), FiscalRegisters::ReceiptFound::yes);
    // Only a sale follows the noted number; a return does not.
    EXPECT_EQ(m_registers->receipt_after(before, QStringLiteral("return")), FiscalRegisters::ReceiptFound::no);
    // The one receipt raised the last document number by exactly one.
    EXPECT_EQ(m_registers->last_document_number(), before + 1);
    // A service out of reach cannot say.
    m_service->stop();
    // With the service stopped the lookup answers unknown, and the last document number is -1.
    EXPECT_EQ(m_registers->receipt_after(before, QStringLiteral("sale")), FiscalRegisters::ReceiptFound::unknown);
    EXPECT_EQ(m_registers->last_document_number(), -1);
}

TEST_P(WebKassa, AnOlderLibraryWithoutAFunctionSaysWhich)
{
    store({300, 300, 1, {{1, 150, 2, 300}}, {}});
    WebKassaRegister kind(*m_base, m_config, m_registers->online_hooks());
    // Clearing the gate's function pointers makes each operation that needs one name it and stop
    // before any request.
    kind.gate().bridge_money_check = nullptr;
    kind.gate().bridge_z_report_80 = nullptr;
    RegisteredReceipt receipt;
    EXPECT_EQ(kind.register_receipt(order_id, QStringLiteral("sale"), receipt),
              QStringLiteral("Функция bridge_money_check недоступна в библиотеке fiscgate.dll"));
    EXPECT_EQ(kind.z_report(), QStringLiteral("Функция bridge_z_report_80 недоступна в библиотеке fiscgate.dll"));
    EXPECT_TRUE(requests_to(*m_service, check_path).isEmpty());

    // No internet: nothing is sent.
    m_registers->online_hooks().internet_available = [] { return false; };
    // The register built after the hook reports no internet; receipts and reports get the same
    // message, a cash operation returns false, and nothing reaches the service.
    WebKassaRegister offline(*m_base, m_config, m_registers->online_hooks());
    EXPECT_EQ(offline.register_receipt(order_id, QStringLiteral("sale"), receipt),
              QStringLiteral("Проверьте интернет соединение!"));
    EXPECT_EQ(offline.x_report(), QStringLiteral("Проверьте интернет соединение!"));
    EXPECT_FALSE(offline.cash_operation(QStringLiteral("in"), 100));
    EXPECT_TRUE(requests_to(*m_service, check_path).isEmpty());
}

// Runs every test above once on each database kind.
VELMORA_ON_BOTH_KINDS(WebKassa);

} // namespace
