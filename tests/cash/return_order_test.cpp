// Returns: the back office's answer read strictly (a table of answers), the request's fields, and on both database
// kinds against the emulator over loopback and the emulated register: the return order, its payment and its
// return receipt, what was returned kept per sold line, and refusals that store nothing.

#include "backoffice/return_endpoint.h"
#include "base/start_values.h"
#include "cash/return_order.h"
#include "cloud/tdm_http.h"
#include "emulator/emulator_fixture.h"
#include "fakes/fake_services.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/fiscal_registers.h"
#include "orders/order_fixture.h"
#include "orders/sales_model.h"
#include "platform/fiscal_drivers.h"
#include "support/qstring_print.h"

#include <QFile>
#include <QJsonObject>

using namespace velmora;
using namespace Qt::StringLiterals;
using velmora::test::OrderTest;
using velmora::testing::EmulatorFixture;
using velmora::testing::FakeServices;

namespace {

// A header of 24 fields and lines of 19, as the back office writes them; changes go in by position.
QString header_line(const std::map<int, QString> &changes = {})
{
    // Field positions used by the tests are 0 (id 5001), 1 (visible id 77), 8 (payment 2), 9
    // (service 5 %), 11 (discount 10 %), 16 (note) and 22 (workplace 31).
    QStringList f = {u"5001"_s,   u"77"_s,     u"2026-12-13 12:30:00"_s,
                     u"0"_s,      u"3"_s,      u"7"_s,
                     u"0"_s,      u"0"_s,      u"2"_s,
                     u"5"_s,      u""_s,       u"10"_s,
                     u"61.05"_s,  u""_s,       u""_s,
                     u""_s,       u"у окна"_s, u"2"_s,
                     u"580.95"_s, u"4"_s,      u"30.53"_s,
                     u"600"_s,    u"31"_s,     u"0"_s};
    // Each change replaces the whole field at its position, so a test can break one field and keep
    // the other 23.
    for (const auto &[at, text] : changes)
        f[at] = text;
    // The fields are joined with ';'. A note that itself contains ';' therefore adds a field, and
    // the parser must refuse it.
    return f.join(u';');
}
// A sold line has 19 fields. The tests change field 5, field 6 (price), field 8 (count), field 13
// (note), field 16 (sale sum), field 17 (name) and field 18 (weight flag).
QString sold_line(const std::map<int, QString> &changes = {})
{
    QStringList f = {u"1"_s,      u"5001"_s,  u"0"_s,      u""_s,         u"1"_s, u"1"_s, u"150.00"_s,
                     u"300.00"_s, u"2.000"_s, u"1"_s,      u"0"_s,        u"1"_s, u"0"_s, u""_s,
                     u"15.00"_s,  u"30.00"_s, u"285.00"_s, u"Капучино"_s, u"0"_s};
    for (const auto &[at, text] : changes)
        f[at] = text;
    return f.join(u';');
}

TEST(ReturnAnswer, IsReadFieldByFieldOrRefusedWhole)
{
    // The answer mixes CRLF and LF line ends and has a trailing newline, and all of these must be
    // accepted. The second line is a weighed item with 0.750 sold and a sale sum of 295.95.
    const ReturnAnswer good = parse_return_answer(
        header_line() + u"\r\n"_s + sold_line() + u"\r\n"_s +
        sold_line({{5, u"3"_s}, {17, u"Сыр весовой"_s}, {18, u"1"_s}, {8, u"0.750"_s}, {16, u"295.95"_s}}) + u"\n"_s);
    ASSERT_TRUE(good.order) << good.error.toStdString();
    const ReturnedOrder &o = *good.order;
    EXPECT_EQ(o.returned_id, 5001);
    EXPECT_EQ(o.visible_id, u"77"_s);
    EXPECT_EQ(o.payment_id, 2);
    EXPECT_EQ(o.service_percent, 5);
    EXPECT_EQ(o.discount_percent, 10);
    EXPECT_EQ(o.note, u"у окна"_s);
    EXPECT_EQ(o.workplace_id, 31);
    ASSERT_EQ(o.lines.size(), 2u);
    EXPECT_EQ(o.lines[0].line.pos_id, 1);
    EXPECT_EQ(o.lines[1].line.pos_id, 2);
    EXPECT_EQ(o.lines[1].line.weight, 1);
    EXPECT_DOUBLE_EQ(o.lines[1].sold_count, 0.75);
    // The total is 285.00 + 295.95 = 580.95, taken from field 16 of each line.
    EXPECT_DOUBLE_EQ(o.total_sum, 580.95) << "the lines' sale sums";

    struct Case
    {
        const char *what;
        QString answer;
        QString error; // the whole message, or its start for the format's refusals
    };
    const QString format = u"Ответ сервера на запрос возврата не распознан: "_s;
    // Every malformed answer must be refused whole, with no partial order. The codes 101 to 105
    // and no_internet each map to a fixed message, and "102\n" with its newline must still be
    // recognised.
    const Case cases[] = {
        {"no internet", u"no_internet"_s, u"Отсутствует интернет соединение"_s},
        {"101", u"101"_s, u"Счет с таким номером и датой не найден!"_s},
        {"102", u"102\n"_s, u"Ошибка выполнения запроса на возвращаемый счет!"_s},
        {"103", u"103"_s, u"Номер счета не получен!"_s},
        {"104", u"104"_s, u"Дата создания счета не получена!"_s},
        {"105", u"105"_s, u"Ошибка запроса получения шапки счета!"_s},
        {"empty", u""_s, format},
        {"html", u"<html><body><h1>502 Bad Gateway</h1></body></html>"_s, format},
        {"short header", header_line().section(u';', 0, 22), format},
        {"note with ;", header_line({{16, u"у окна; двое"_s}}), format},
        {"id not a number", header_line({{0, u"5001x"_s}}), format},
        {"no id", header_line({{0, u"0"_s}}), format},
        {"comma decimal", header_line() + u"\n"_s + sold_line({{6, u"150,00"_s}}), format},
        {"short line", header_line() + u"\n"_s + sold_line().section(u';', 0, 17), format},
        {"line note with a line break", header_line() + u"\n"_s + sold_line({{13, u"без\nсахара"_s}}), format},
        {"empty line inside", header_line() + u"\n\n"_s + sold_line(), format},
    };
    // Each refusal is matched by prefix. For the format cases, error is only the shared start of
    // the message.
    for (const Case &c : cases) {
        const ReturnAnswer answer = parse_return_answer(c.answer);
        EXPECT_FALSE(answer.order) << c.what;
        EXPECT_TRUE(answer.error.startsWith(c.error)) << c.what << ": " << answer.error.toStdString();
    }
}

// Without a time, only the day is sent as "date". With two-digit fields, "date2" carries them as
// HH:MM followed by ":00".
TEST(ReturnRequest, SendsTheDayOrTheMinute)
{
    const QDate day(2026, 12, 13);
    EXPECT_EQ(return_request_fields(day, {}, {}, u"77"_s),
              (QList<QPair<QString, QString>>{{u"date"_s, u"13.12.2026"_s}, {u"idout"_s, u"77"_s}}));
    EXPECT_EQ(return_request_fields(day, u"09"_s, u"05"_s, u"77"_s),
              (QList<QPair<QString, QString>>{{u"date2"_s, u"13.12.2026 09:05:00"_s}, {u"idout"_s, u"77"_s}}));
}

// Fixture for return tests. Each test gets its own emulator, its own HTTP client logged in to it,
// and an emulated fiscal register that writes to m_dir.
class ReturnOrderTest : public OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The emulator listens on loopback. The base URL is the prefix plus its port, so every
        // request from m_http reaches it.
        m_emulator = std::make_unique<EmulatorFixture>();
        m_start.base_url_prefix = u"http://127.0.0.1:"_s;
        m_start.base_url_suffix = QString::number(m_emulator->port());
        m_http = std::make_unique<TDM_HTTP>(m_start, *m_settings, m_log, *m_base, m_services, m_clock);
        QString response;
        // The login must succeed before the point rows below are written and before any
        // ReturnOrder uses m_http.
        ASSERT_TRUE(m_http->tryLogin(*m_base->dbConnect(), u"kassa1.demo"_s, &response, true, u"demo2026"_s))
            << response.toStdString();
        // The login made the demo's point and workplace this one's; the shift is the fixture's.
        run(u"UPDATE d_changes SET idautomated_point=?"_s, {m_base->idap()});
        // The point uses the fiscal register with cash payment 1 and slip payment 2. m_point
        // repeats the same values, so the database and the in-memory point agree.
        run(u"INSERT INTO s_automated_point (id, name, useFR, cashid, slipid) VALUES (?, 'Кафе', 1, 1, 2)"_s,
            {m_base->idap()});
        run(u"INSERT INTO s_types_of_payment (id, name) VALUES (1, 'Наличные'), (2, 'Карта')"_s);
        m_point.use_FR = 1;
        m_point.cash_id = 1;
        m_point.slip_id = 2;
        // The emulated driver writes into m_dir's "fiscal" folder. tape() reads from there and
        // control() writes there.
        m_factory = std::make_unique<emulated::EmulatedDriverFactory>(m_dir.filePath(u"fiscal"_s), m_clock);
        m_point.which_fr_use = fiscal_shtrih;
        QString error;
        m_point.fiscal_driver = m_factory->create_fiscal_driver(fiscal_shtrih, &error);
        m_registers = std::make_unique<FiscalRegisters>(*m_base, m_point, *m_factory);
        m_sales = std::make_unique<SalesModel>(*m_base, *m_work, m_point, m_prompts, m_clock);
        // The registers are handed to the sales model, so a return's payment goes through the
        // emulated register.
        m_sales->set_payment_parts(m_registers.get(), nullptr);

        // Sold yesterday at another desk: two cappuccinos and the cheese pancakes, by card at 10 % off.
        backoffice::SoldOrder sold;
        // Each line below is item, price and count. With 10 % off, two cappuccinos at 150 come to
        // 270 and one item 2 at 320.5 comes to 288.45.
        sold.id = 5001;
        sold.id_out = u"77"_s;
        sold.made = QDateTime(QDate(2026, 12, 13), QTime(12, 30));
        sold.payment = 2;
        sold.discount_percent = 10;
        sold.lines = {{1, 150, 2}, {2, 320.5, 1}};
        // The sale is stored only in the emulator, so each find has to fetch it over HTTP.
        backoffice::add_sold_order(m_emulator->store(), sold);
    }
    // Objects are released before the things they hold references to: sales before registers, and
    // the HTTP client before the emulator.
    void TearDown() override
    {
        m_sales.reset();
        m_registers.reset();
        m_http.reset();
        m_emulator.reset();
        OrderTest::TearDown();
    }
    // A new ReturnOrder on each call, so a test can hold several screens on the same sold order.
    std::unique_ptr<ReturnOrder> make()
    {
        return std::make_unique<ReturnOrder>(*m_base, *m_work, *m_http, *m_sales, m_prompts, m_clock);
    }
    QString tape() const
    {
        QFile file(m_dir.filePath(u"fiscal/shtrih.tape.txt"_s));
        // Before the register has printed anything there is no file, and the result is an empty
        // string.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The file is truncated on every call. "paper=out" makes the register refuse, and an empty
    // string clears the condition.
    void control(const QString &lines)
    {
        QFile file(m_dir.filePath(u"fiscal/shtrih.control"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.toUtf8());
    }
    // Makes the emulator answer the return endpoint with exactly this text instead of the stored
    // sale.
    void answer_with(const std::string &text)
    {
        m_emulator->post("/__emulator/fault",
                         {{"path", return_path.toStdString()}, {"mode", "answer"}, {"text", text}});
    }
    // Each order line joined to its order becomes
    // "parentid|closed|paymentid|totalsum|itemid|quantity|printed|salesum", with rows in t_order
    // id order and separated by spaces. The result is empty when there are no order lines.
    QString returns()
    {
        QStringList out;
        const auto r = run(u"SELECT d.parentid, d.closed, d.paymentid, d.totalsum, t.itemid, t.quantity, t.printed, "
                           "t.salesum FROM d_order as d JOIN t_order as t ON t.orderid=d.id ORDER BY t.id"_s);
        for (const auto &row : r.rows) {
            QStringList cells;
            for (const QVariant &v : row)
                cells << QString::number(v.toDouble());
            out << cells.join(u'|');
        }
        return out.join(u' ');
    }

    std::unique_ptr<EmulatorFixture> m_emulator;
    StartValues m_start;
    FakeServices m_services;
    std::unique_ptr<TDM_HTTP> m_http;
    std::unique_ptr<emulated::EmulatedDriverFactory> m_factory;
    std::unique_ptr<FiscalRegisters> m_registers;
    std::unique_ptr<SalesModel> m_sales;
};

TEST_P(ReturnOrderTest, OneOfTwoIsPaidBackAndRegisteredAsAReturn)
{
    auto ret = make();
    // The hour and minute make find send "date2". The prompts are printed if it fails.
    ASSERT_TRUE(ret->find(QDate(2026, 12, 13), u"12"_s, u"30"_s, u"77"_s))
        << m_prompts.message_texts().join(u'|').toStdString();
    const QJsonObject sent = m_emulator->requests(return_path).last().toObject().value(u"fields"_s).toObject();
    EXPECT_EQ(sent.value(u"date2"_s).toString(), u"13.12.2026 12:30:00"_s);
    EXPECT_EQ(sent.value(u"idout"_s).toString(), u"77"_s);
    ASSERT_EQ(ret->returned().lines.size(), 2u);
    // 270 + 288.45, the discounted prices of the two sold lines.
    EXPECT_DOUBLE_EQ(ret->returned_total(), 270 + 288.45);

    // take(line index, count) sets how much of that line goes back.
    ASSERT_TRUE(ret->take(0, 1));
    EXPECT_DOUBLE_EQ(ret->returned().lines[0].line.count, 1);
    EXPECT_DOUBLE_EQ(ret->return_header().total_sum, -135) << "what the guest paid for one: 150 less 10 %";
    const int id = ret->accept();
    ASSERT_GT(id, 0) << m_prompts.message_texts().join(u'|').toStdString();
    // Traced: parent 5001, closed 1, paid by card (2), total -135, item 1, quantity -1, printed
    // -1, sale sum -135.
    EXPECT_EQ(returns(), u"5001|1|2|-135|1|-1|-1|-135"_s) << "parent, paid by card, one line never sent to a kitchen";
    EXPECT_TRUE(m_work->check_sum(id));
    EXPECT_TRUE(tape().contains(u"ВОЗВРАТ ПРИХОДА"_s)) << tape().toStdString();
    const QString message = run(u"SELECT msg FROM z_manage_msg"_s).first_text();
    // The message's "Сумма чека" is -150, the undiscounted price, while the stored total is -135.
    EXPECT_TRUE(
        message.startsWith(u"Возврат счета № "_s + run(u"SELECT idout FROM d_order WHERE id=?"_s, {id}).first_text() +
                           u" за дату: 13.12.2026 12:30:00; Сумма чека: -150; Сотрудник: Айгерим; Совершен: "_s))
        << message.toStdString();
}

TEST_P(ReturnOrderTest, WhatWasReturnedHereIsNotReturnedAgain)
{
    // A find by number alone asks for confirmation first, so four yes answers are queued, one for
    // each find below.
    m_prompts.yes_no_answers = {true, true, true, true};
    auto first = make();
    ASSERT_TRUE(first->find(QDate(2026, 12, 13), {}, {}, u"77"_s))
        << m_prompts.message_texts().join(u'|').toStdString();
    ASSERT_TRUE(first->take(0, 1));
    ASSERT_GT(first->accept(), 0);

    // The back office is asked again, and what this desk returned already is taken off.
    const qsizetype asked = m_emulator->requests(return_path).size();
    auto second = make();
    ASSERT_TRUE(second->find(QDate(2026, 12, 13), {}, {}, u"77"_s));
    EXPECT_EQ(m_emulator->requests(return_path).size(), asked + 1);
    // 2 sold less the 1 this desk already returned leaves 1.
    EXPECT_DOUBLE_EQ(second->returned().lines[0].line.count, 1);
    // 2 is more than the 1 left, so take refuses with the quantity message.
    EXPECT_FALSE(second->take(0, 2));
    EXPECT_EQ(m_prompts.message_texts().back(),
              u"Возвратное количество должно быть больше нуля и не должно быть больше количества товара!"_s);

    // Two screens open on the same order: the one accepted later finds its quantity gone.
    auto third = make();
    ASSERT_TRUE(third->find(QDate(2026, 12, 13), {}, {}, u"77"_s));
    ASSERT_TRUE(second->take(0, 1));
    // Both screens claim the last cappuccino. Only the first accept stores a return, and the later
    // one returns 0 with "уже возвращен".
    ASSERT_TRUE(third->take(0, 1));
    ASSERT_GT(second->accept(), 0);
    EXPECT_EQ(third->accept(), 0);
    EXPECT_TRUE(m_prompts.message_texts().back().contains(u"уже возвращен"_s));
    auto fourth = make();
    ASSERT_TRUE(fourth->find(QDate(2026, 12, 13), {}, {}, u"77"_s));
    EXPECT_FALSE(fourth->take(0, 1));
    EXPECT_EQ(m_prompts.message_texts().back(), u"Нельзя сделать возврат по данной позиции!"_s);
    EXPECT_TRUE(fourth->take(1, 1)) << "the other line is still there";
}

TEST_P(ReturnOrderTest, RefusalsStoreNothing)
{
    // Each refusal must make find fail and leave its message as the last prompt.
    const auto refused = [&](const std::string &answer, const QString &message) {
        answer_with(answer);
        auto ret = make();
        EXPECT_FALSE(ret->find(QDate(2026, 12, 13), u"12"_s, u"30"_s, u"77"_s)) << answer;
        EXPECT_TRUE(m_prompts.message_texts().back().startsWith(message))
            << m_prompts.message_texts().back().toStdString();
    };
    refused("no_internet", u"Отсутствует интернет соединение"_s);
    refused("104", u"Дата создания счета не получена!"_s);
    // Payment field 8 set to 0 is read as a mixed payment, and the return is refused.
    refused(header_line({{8, u"0"_s}}).toStdString() + "\n" + sold_line().toStdString(),
            u"Данный счет был оплачен смешанным типом оплаты... Возврат невозможен."_s);
    refused(header_line({{16, u"а; б"_s}}).toStdString(), u"Ответ сервера на запрос возврата не распознан"_s);
    // Faults are cleared so the finds below reach the stored sale.
    m_emulator->clear_faults();

    // The typed fields.
    auto ret = make();
    // A number that is only a space is treated as missing.
    EXPECT_FALSE(ret->find(QDate(2026, 12, 13), {}, {}, u" "_s));
    EXPECT_EQ(m_prompts.message_texts().back(), u"Введите номер чека!"_s);
    // Each time field needs two digits. A single digit in the first field gets the minutes
    // message, and a single digit in the second field gets the seconds message.
    EXPECT_FALSE(ret->find(QDate(2026, 12, 13), u"9"_s, u"30"_s, u"77"_s));
    EXPECT_EQ(m_prompts.message_texts().back(), u"Неправильно введены минуты!"_s);
    EXPECT_FALSE(ret->find(QDate(2026, 12, 13), u"12"_s, u"3"_s, u"77"_s));
    EXPECT_EQ(m_prompts.message_texts().back(), u"Неправильно введены секунды!"_s);
    // One "no" declines the lookup by number alone.
    m_prompts.yes_no_answers = {false};
    EXPECT_FALSE(ret->find(QDate(2026, 12, 13), {}, {}, u"77"_s)) << "only by number: asked first";
    // The sale was made on the 13th, so asking for the 12th is answered as not found.
    EXPECT_FALSE(ret->find(QDate(2026, 12, 12), u"12"_s, u"30"_s, u"77"_s));
    EXPECT_EQ(m_prompts.message_texts().back(), u"Счет с таким номером и датой не найден!"_s);

    // The register refuses: the return goes whole.
    ASSERT_TRUE(ret->find(QDate(2026, 12, 13), u"12"_s, u"30"_s, u"77"_s));
    // Nothing has been taken yet, so accept refuses an empty bill and returns 0.
    EXPECT_EQ(ret->accept(), 0);
    EXPECT_EQ(m_prompts.message_texts().back(), u"Нельзя оплатить пустой счет!"_s);
    ASSERT_TRUE(ret->take(1, 1));
    // With the paper out, the register refuses. The checks below prove nothing was kept: no order
    // rows, no return on the tape and no manage message.
    control(u"paper=out\n"_s);
    EXPECT_EQ(ret->accept(), 0);
    control(QString());
    EXPECT_EQ(returns(), QString());
    EXPECT_FALSE(tape().contains(u"ВОЗВРАТ ПРИХОДА"_s));
    EXPECT_EQ(run(u"SELECT count(*) FROM z_manage_msg"_s).first_text(), u"0"_s);
}

VELMORA_ON_BOTH_KINDS(ReturnOrderTest);

} // namespace
