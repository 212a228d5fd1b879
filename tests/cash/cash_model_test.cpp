// The cashier's list and payment on both database kinds over the fixture shift: the status and pay-type rules, the
// filters, the selection across refreshes, the payment chain failing at each step against the emulated register
// (the order stays unpaid) and succeeding, the checks before a payment, the shift's closing and the note.

#include "base/dates.h"
#include "cash/cash_model.h"
#include "orders/loyalty_calls.h"
#include "orders/pay_form_model.h"
#include "reports/shift_fixture.h"
#include "support/qstring_print.h"

#include <QFile>

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

TEST(CashRules, StatusAndPayNameByTheOrdersState)
{
    struct Case
    {
        int closed;
        int printed;
        double sumfromclient;
        const char *status;
    };
    const Case statuses[] = {{1, 1, 500, "Оплачен"}, {1, 0, 0, "Оплачен"},      {0, 0, 300, "Предоплата"},
                             {0, 0, 0, "Открыт"},    {0, 1, 300, "Распечатан"}, {0, 1, 0, "Распечатан"},
                             {0, 0, -5, "Открыт"}};
    for (const Case &c : statuses)
        EXPECT_EQ(cash_order_status(c.closed, c.printed, c.sumfromclient), QString::fromUtf8(c.status))
            << c.closed << c.printed << c.sumfromclient;

    struct NameCase
    {
        const char *type_name;
        bool has_type;
        int closed;
        bool has_parts;
        const char *shown;
    };
    const NameCase names[] = {{"Карта", true, 1, false, "Карта"}, {"Карта", true, 1, true, "Карта"},
                              {"", false, 1, true, "Смешанный"},  {"", false, 0, true, ""},
                              {"", false, 1, false, ""},          {"Наличные", true, 0, false, "Наличные"}};
    for (const NameCase &c : names)
        EXPECT_EQ(cash_pay_name(QString::fromUtf8(c.type_name), c.has_type, c.closed, c.has_parts),
                  QString::fromUtf8(c.shown))
            << c.type_name << c.has_type << c.closed << c.has_parts;
}

class CashTest : public ShiftTest
{
protected:
    void SetUp() override
    {
        ShiftTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_shift->check_cloud_connection = nullptr;
        m_config.use_FR = 1;
        m_cash =
            std::make_unique<CashModel>(*m_base, *m_work, *m_shift, *m_reports, m_config, m_prompts, m_clock, true);
        m_cash->set_payment_parts(m_fiscal.get(), nullptr);
        m_cash->show_pay_form = [this](order_header_struct &header, const QString &mode) {
            ++m_forms;
            PayFormModel form(*m_base, m_config, m_prompts, nullptr, InterfaceType::cashier);
            if (!form.load(header, mode))
                return false;
            form.money = m_money;
            return form.pay(header);
        };
    }
    void TearDown() override
    {
        m_cash.reset();
        ShiftTest::TearDown();
    }

    // The fixture shift and four more unpaid orders of every state, a mixed one unpaid, an unknown pay type, an
    // order at a table without a waiter and one of a waiter not in the list.
    void list_fixture()
    {
        fixture_shift();
        run(u"INSERT INTO s_objects (id, name) VALUES (1, ?)"_s, {u"Стол 3"_s});
        const Line coffee{0, 0, 1, 1, 150, 150, 0, 0, 150, 1, 1, 1};
        auto line = [&](qint64 id) {
            Line l = coffee;
            l.id = id;
            return std::vector<Line>{l};
        };
        order(7, 0, waiter_id, 0, 1, u"15:10:00"_s, 0, 150, 0, 0, 0, line(71));
        run(u"UPDATE d_order SET sumfromclient=100 WHERE id=7"_s);
        run(u"INSERT INTO t_order_price_type (orderid, pricetypeid, sum, sum_client, isgroup) VALUES (7, 1, 100, 0, 0)"_s);
        order(8, 0, waiter_id, 100, 1, u"15:20:00"_s, 0, 150, 0, 0, 0, line(81));
        run(u"UPDATE d_order SET sumfromclient=100, printed=1 WHERE id=8"_s);
        order(9, 0, waiter_id, 0, 1, u"15:30:00"_s, 99, 150, 0, 0, 1, line(91));
        order(10, 0, 0, 0, 1, u"15:40:00"_s, 0, 150, 0, 0, 0, line(101));
        run(u"UPDATE d_order SET objectid=1, printed=1 WHERE id=10"_s);
        order(11, 0, 55, 0, 1, u"15:50:00"_s, 0, 150, 0, 0, 0, line(111));
    }

    QString row_text(const CashRow &r) const
    {
        return QString::number(r.order_id) + u'|' + r.status + u'|' + r.pay_name + u'|' + r.table_name + u'|' +
               QString::number(r.employee_id) + u'|' + r.emp_name + u'|' + r.client_name;
    }

    QString tape() const
    {
        QFile file(m_dir.filePath(u"fiscal/shtrih.tape.txt"_s));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void control(const QString &lines)
    {
        QFile file(m_dir.filePath(u"fiscal/shtrih.control"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.toUtf8());
    }
    bool select_order(qint64 id)
    {
        for (std::size_t i = 0; i < m_cash->rows().size(); ++i)
            if (m_cash->rows()[i].order_id == id) {
                m_cash->select_row(static_cast<int>(i));
                return true;
            }
        return false;
    }

    std::unique_ptr<CashModel> m_cash;
    QString m_money = u"1000"_s;
    int m_forms = 0;
};

TEST_P(CashTest, ListShowsStatusPayTypeTableAndWaiterByTheRules)
{
    list_fixture();
    ASSERT_TRUE(m_cash->show_orders(cash_filter::all));
    QStringList shown;
    for (const CashRow &r : m_cash->rows())
        shown << row_text(r);
    const QStringList expected = {
        u"11|Открыт||Не выбран|0||"_s,
        u"10|Распечатан||Стол 3|0||"_s,
        u"9|Оплачен||Не выбран|8|Данияр|"_s,
        u"8|Распечатан||Не выбран|8|Данияр|Гость"_s,
        u"7|Предоплата||Не выбран|8|Данияр|"_s,
        u"6|Открыт||Не выбран|7|Айгерим|"_s,
        u"5|Оплачен|Наличные|Не выбран|8|Данияр|"_s,
        u"4|Оплачен|Наличные|Не выбран|7|Айгерим|"_s,
        u"3|Оплачен|Смешанный|Не выбран|7|Айгерим|Гость"_s,
        u"2|Оплачен|Карта|Не выбран|8|Данияр|"_s,
        u"1|Оплачен|Наличные|Не выбран|7|Айгерим|Гость"_s,
    };
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(status_colour(m_cash->rows()[1]), StatusColour::printed);
    EXPECT_EQ(status_colour(m_cash->rows()[2]), StatusColour::paid);
    EXPECT_EQ(status_colour(m_cash->rows()[0]), StatusColour::none);
    EXPECT_TRUE(waiter_cell_marked(m_cash->rows()[0])) << "a waiter not in the list is no waiter";

    struct FilterCase
    {
        int filter;
        std::vector<qint64> ids;
    };
    const FilterCase filters[] = {{cash_filter::unpaid, {11, 10, 8, 7, 6}}, {cash_filter::paid, {9, 5, 4, 3, 2, 1}}};
    for (const FilterCase &f : filters) {
        ASSERT_TRUE(m_cash->show_orders(f.filter));
        std::vector<qint64> ids;
        for (const CashRow &r : m_cash->rows())
            ids.push_back(r.order_id);
        EXPECT_EQ(ids, f.ids) << f.filter;
        EXPECT_EQ(m_cash->filter(), f.filter);
    }

    // Another shift's orders are not listed; an empty shift lists nothing and the row buttons ask for a row.
    run(u"UPDATE d_changes SET closed=1 WHERE id=?"_s, {shift_id});
    run(u"INSERT INTO d_changes (id, dtopen, closed, employeeid, idautomated_point, idworkplace) VALUES (6, "
        "'2026-03-15 08:00:00', 0, 7, 1, 1)"_s);
    ASSERT_TRUE(m_cash->show_orders(cash_filter::all));
    EXPECT_TRUE(m_cash->rows().empty());
    EXPECT_EQ(m_cash->current(), nullptr);
    m_prompts.messages.clear();
    EXPECT_FALSE(m_cash->btn_pay_orderClick());
    EXPECT_FALSE(m_cash->btnPrePayClick());
    EXPECT_EQ(m_cash->show_order_mode(), std::nullopt);
    EXPECT_EQ(m_prompts.message_texts(), QStringList(3, u"Выберите счет..."_s));
}

TEST_P(CashTest, RefreshKeepsTheSelectedOrderWhereverItMoved)
{
    list_fixture();
    ASSERT_TRUE(m_cash->show_orders(cash_filter::unpaid));
    EXPECT_EQ(m_cash->selected_row(), 0) << "the newest order is selected at first";
    ASSERT_TRUE(select_order(7));
    const int row_before = m_cash->selected_row();

    // A waiter stores two orders meanwhile: they come above it.
    const std::vector<Line> one{{121, 0, 1, 1, 150, 150, 0, 0, 150, 1, 0, 1}};
    order(12, 0, waiter_id, 0, 1, u"16:00:00"_s, 0, 150, 0, 0, 0, one);
    order(13, 0, waiter_id, 0, 1, u"16:05:00"_s, 0, 150, 0, 0, 0, {{131, 0, 1, 1, 150, 150, 0, 0, 150, 1, 0, 1}});
    ASSERT_TRUE(m_cash->refresh());
    ASSERT_NE(m_cash->current(), nullptr);
    EXPECT_EQ(m_cash->current()->order_id, 7);
    EXPECT_EQ(m_cash->selected_row(), row_before + 2);

    // Paid at another desk, it leaves the list: nothing is selected rather than another order, at this refresh
    // and the next.
    run(u"UPDATE d_order SET closed=1 WHERE id=7"_s);
    ASSERT_TRUE(m_cash->refresh());
    EXPECT_EQ(m_cash->current(), nullptr);
    ASSERT_TRUE(m_cash->refresh());
    EXPECT_EQ(m_cash->current(), nullptr);

    // A failed statement keeps the list and goes to the log only.
    ASSERT_TRUE(select_order(8));
    const std::size_t shown = m_cash->rows().size();
    run(u"DROP TABLE s_objects"_s);
    m_prompts.messages.clear();
    EXPECT_FALSE(m_cash->refresh());
    EXPECT_EQ(m_cash->rows().size(), shown);
    EXPECT_EQ(m_cash->current()->order_id, 8);
    EXPECT_TRUE(m_prompts.messages.empty());
    EXPECT_TRUE(
        m_base->log().lines().join(u'\n').contains(u"Ошибка выполнения запроса при открытия интерфейса кассира! "_s));
}

TEST_P(CashTest, PayingChecksTheRowFirst)
{
    list_fixture();
    struct Case
    {
        qint64 order;
        const char *message;
    };
    const Case cases[] = {{6, "Счет не распечатан!"}, {7, "Счет не распечатан!"}, {5, "Счет оплачен!"}};
    ASSERT_TRUE(m_cash->show_orders(cash_filter::all));
    for (const Case &c : cases) {
        m_prompts.messages.clear();
        ASSERT_TRUE(select_order(c.order));
        EXPECT_FALSE(m_cash->btn_pay_orderClick());
        EXPECT_EQ(m_prompts.message_texts(), QStringList{QString::fromUtf8(c.message)}) << c.order;
        ASSERT_TRUE(m_cash->show_orders(cash_filter::all));
    }
    EXPECT_EQ(m_forms, 0);

    // The list is a refresh old: an order paid at another desk meanwhile is not paid twice.
    ASSERT_TRUE(select_order(8));
    run(u"UPDATE d_order SET closed=1 WHERE id=8"_s);
    m_prompts.messages.clear();
    EXPECT_FALSE(m_cash->btn_pay_orderClick());
    EXPECT_EQ(m_prompts.message_texts(), QStringList{u"Счет оплачен!"_s});
    EXPECT_EQ(m_forms, 0);

    // The hall administrator's screen pays nothing.
    CashModel view(*m_base, *m_work, *m_shift, *m_reports, m_config, m_prompts, m_clock, false);
    view.show_pay_form = m_cash->show_pay_form;
    ASSERT_TRUE(view.show_orders(cash_filter::unpaid));
    EXPECT_FALSE(view.btn_pay_orderClick());
    EXPECT_EQ(view.show_order_mode(), std::optional<int>(5));
    EXPECT_EQ(m_forms, 0);
}

TEST_P(CashTest, PaymentChainFailsAtEachStepAndTheOrderStaysUnpaid)
{
    list_fixture();
    run(u"UPDATE d_order SET printed=1 WHERE id=6"_s);
    // The back office's part: certificates and deposits through the emulator on loopback.
    LoyaltyCalls loyalty(*m_base, *m_http, *m_work, m_prompts);
    m_cash->set_payment_parts(m_fiscal.get(), &loyalty);
    run(u"INSERT INTO s_discount (id, name, usecertificates) VALUES (50, ?, 1)"_s, {u"Подарочный сертификат"_s});
    struct Case
    {
        const char *step;
        const char *control; // the register told to fail
        const char *sql;     // or the data made wrong
        const char *undo;    // and put right afterwards
        const char *refused; // or the back office refusing this path
        int payment_id;      // what the pay form sets; -1 leaves the form's choice
        const char *message;
    };
    const Case cases[] = {
        {"pay_order: a split without parts", "", "", "", "", 0, "Список смешанных типов оплаты пуст!"},
        {"check_sum: header and lines differ", "", "UPDATE d_order SET totalsum=140 WHERE id=6",
         "UPDATE d_order SET totalsum=150 WHERE id=6", "", -1, "не совпадает!"},
        {"update_t_certificates: the back office refuses the certificate", "",
         "UPDATE d_order SET discountid=50, t_certificate_id=999 WHERE id=6",
         "UPDATE d_order SET discountid=0, t_certificate_id=0 WHERE id=6", "/front/php_local/update_t_certificates.php",
         -1, "error"},
        {"update_d_balance: the client takes no part in the deposit system", "",
         "UPDATE s_automated_point SET cumulativeTypePay=1", "UPDATE s_automated_point SET cumulativeTypePay=0", "", -1,
         "Клиент не участвует в депозитной системе..."},
        {"register: no link", "link=off\n", "", "", "", -1, "Ошибка при печати на ФР: "},
        {"register: registration refused", "fail.sale=107\n", "", "", "", -1, "Ошибка при печати на ФР: "},
        {"register: closing refused", "fail.CloseCheck=69\n", "", "", "", -1, "Ошибка при печати на ФР: "},
        {"register: driver raises", "exception=Драйвер не отвечает\n", "", "", "", -1, "Ошибка при печати на ФР: "},
        {"register: no paper", "paper=out\n", "", "", "", -1, "Ошибка при печати на ФР: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        control(QString::fromUtf8(c.control));
        if (*c.sql)
            run(QString::fromUtf8(c.sql));
        m_server.clear_faults();
        if (*c.refused)
            m_server.fault({{"path", c.refused}, {"mode", "refuse"}});
        const int payment_id = c.payment_id;
        m_cash->show_pay_form = [&, payment_id](order_header_struct &header, const QString &mode) {
            PayFormModel form(*m_base, m_config, m_prompts, nullptr, InterfaceType::cashier);
            if (!form.load(header, mode))
                return false;
            form.money = u"200"_s;
            if (!form.pay(header))
                return false;
            if (payment_id >= 0) {
                header.payment_id = payment_id;
                header.payTypes.clear();
            }
            return true;
        };
        m_prompts.messages.clear();
        ASSERT_TRUE(m_cash->show_orders(cash_filter::unpaid));
        ASSERT_TRUE(select_order(6));
        EXPECT_FALSE(m_cash->btn_pay_orderClick());
        EXPECT_TRUE(m_prompts.saw(QString::fromUtf8(c.message))) << m_prompts.message_texts().join(u'\n').toStdString();
        const auto row = run(u"SELECT closed, sumfromclient, paymentid, emp_pay, dtclose FROM d_order WHERE id=6"_s);
        EXPECT_EQ(row.value(0, u"closed").toInt(), 0);
        EXPECT_DOUBLE_EQ(row.value(0, u"sumfromclient").toDouble(), 0);
        EXPECT_TRUE(row.value(0, u"dtclose").isNull());
        EXPECT_EQ(run(u"SELECT count(*) FROM t_order_price_type WHERE orderid=6"_s).first_text(), u"0"_s);
        // The payment's own dates are written only with its closing (the back office's sign-in may set program_date
        // on its own).
        EXPECT_EQ(m_base->get_option(u"last_order_save_date"_s, {}), QString());
        EXPECT_NE(m_base->get_option(u"program_date"_s, {}), sql_datetime(m_clock.now()));
        EXPECT_EQ(run(u"SELECT count(*) FROM w_payments"_s).first_text(), u"0"_s) << "nothing left in flight";
        EXPECT_FALSE(m_base->payment_running());
        EXPECT_EQ(m_cash->filter(), cash_filter::unpaid);
        EXPECT_EQ(m_cash->current() ? m_cash->current()->order_id : 0, 6) << "still listed, still selected";
        if (*c.refused) {
            EXPECT_FALSE(m_server.requests(QString::fromUtf8(c.refused)).isEmpty()) << "the back office was asked";
        }
        if (*c.undo)
            run(QString::fromUtf8(c.undo));
    }
    m_server.clear_faults();

    // Told nothing, the register takes it: the order is paid, and the last payment's time is kept.
    control(QString());
    m_cash->show_pay_form = [this](order_header_struct &header, const QString &mode) {
        PayFormModel form(*m_base, m_config, m_prompts, nullptr, InterfaceType::cashier);
        if (!form.load(header, mode))
            return false;
        form.money = u"200"_s;
        return form.pay(header);
    };
    m_clock.set(QDateTime(QDate(2026, 3, 14), QTime(16, 45, 0)));
    m_prompts.messages.clear();
    ASSERT_TRUE(m_cash->show_orders(cash_filter::unpaid));
    ASSERT_TRUE(select_order(6));
    ASSERT_TRUE(m_cash->btn_pay_orderClick()) << m_prompts.message_texts().join(u'\n').toStdString();
    const auto row = run(u"SELECT closed, sumfromclient, paymentid, emp_pay FROM d_order WHERE id=6"_s);
    EXPECT_EQ(row.value(0, u"closed").toInt(), 1);
    EXPECT_DOUBLE_EQ(row.value(0, u"sumfromclient").toDouble(), 200);
    EXPECT_EQ(row.value(0, u"paymentid").toInt(), 1);
    EXPECT_EQ(row.value(0, u"emp_pay").toLongLong(), cashier_id);
    EXPECT_EQ(m_base->get_option(u"program_date"_s, {}), u"2026-03-14 16:45:00"_s);
    EXPECT_TRUE(tape().contains(u"Капучино"_s)) << tape().toStdString();
    EXPECT_FALSE(select_order(6)) << "the list shows the unpaid orders again";
    EXPECT_EQ(m_cash->filter(), cash_filter::unpaid);
    EXPECT_EQ(run(u"SELECT count(*) FROM z_strange_actions WHERE orderid=6"_s).first_text(), u"0"_s)
        << "a payment is audited only after an unlock";
}

TEST_P(CashTest, APaymentAfterItsCommit)
{
    list_fixture();
    // Order 10 has no waiter and sits at a table; it was unlocked once.
    run(u"INSERT INTO t_object_design_link (orderid, objectid) VALUES (10, 1)"_s);
    run(u"INSERT INTO z_strange_actions (descr, orderid, itemid, order_value, action, change_id, empid) VALUES "
        "('Разблокировка', 10, 0, '150', 1, 5, 7)"_s);
    m_config.useTableDesign = 1;
    m_config.printorderpay = 1;
    m_config.displ_b = 1;
    QStringList display;
    m_cash->customer_display = [&](const QString &a, const QString &b) { display << a + u'|' + b; };
    QList<int> receipts;
    m_cash->print_pay_receipt = [&](int order_id) {
        receipts << order_id;
        return u"Принтер не в сети"_s;
    };
    ASSERT_TRUE(m_cash->show_orders(cash_filter::unpaid));

    // Declining to choose a waiter stops before the pay form.
    ASSERT_TRUE(select_order(10));
    EXPECT_FALSE(m_cash->btn_pay_orderClick());
    EXPECT_TRUE(m_prompts.saw(u"За данным счетом сотрудник не закреплен! Хотите выбрать сотрудника?"_s));
    EXPECT_EQ(m_forms, 0);

    int picked = 0;
    m_cash->choose_employee = [&] {
        ++picked;
        return std::optional<EmployeeChoice>(EmployeeChoice{waiter_id, u"Данияр"_s});
    };
    m_prompts.yes_no_answers = {true};
    m_prompts.messages.clear();
    ASSERT_TRUE(select_order(10));
    ASSERT_TRUE(m_cash->btn_pay_orderClick()) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_EQ(picked, 1);
    const auto row = run(u"SELECT closed, employeeid FROM d_order WHERE id=10"_s);
    EXPECT_EQ(row.value(0, u"closed").toInt(), 1);
    EXPECT_EQ(row.value(0, u"employeeid").toLongLong(), waiter_id);
    EXPECT_EQ(display, (QStringList{u"Сумма к оплате:|150.00"_s, u"Внесено:1000.00|Сдача:850.00"_s}));
    EXPECT_EQ(run(u"SELECT count(*) FROM t_object_design_link WHERE orderid=10"_s).first_text(), u"0"_s)
        << "the table is free";
    EXPECT_EQ(run(u"SELECT order_value FROM z_strange_actions WHERE orderid=10 AND action=9"_s).first_text(), u"150"_s);
    EXPECT_EQ(receipts, QList<int>{10});
    EXPECT_EQ(
        m_prompts.message_texts(),
        (QStringList{u"За данным счетом сотрудник не закреплен! Хотите выбрать сотрудника?"_s,
                     u"Счет был сохранен! Но произошла ошибка при печати счета об оплате!\r\nПринтер не в сети"_s}));
    EXPECT_TRUE(m_base->log().lines().join(u'\n').contains(
        u"Счет был сохранен, но произошла ошибка при печати счета об оплате! #10\r\nПринтер не в сети"_s));
}

TEST_P(CashTest, ShiftClosesOnlyWithoutUnpaidOrdersAndAfterItsZReport)
{
    fixture_shift();
    m_config.zreportonclose = 1;
    // Unpaid orders refuse the closing, with or without a register.
    for (const int use_fr : {1, 0}) {
        m_config.use_FR = use_fr;
        m_prompts.messages.clear();
        EXPECT_FALSE(m_cash->btn_close_changeClick());
        EXPECT_EQ(m_prompts.message_texts(), QStringList{shift_texts::unpaid_orders});
        EXPECT_TRUE(m_cash->shift_open());
    }
    m_config.use_FR = 1;
    // The cashier pays the last order: the register's shift opens with its receipt.
    run(u"UPDATE d_order SET printed=1 WHERE id=6"_s);
    ASSERT_TRUE(m_cash->show_orders(cash_filter::unpaid));
    ASSERT_TRUE(m_cash->btn_pay_orderClick()) << m_prompts.message_texts().join(u'\n').toStdString();

    // An order without a waiter refuses the closing before the register's shift is closed by its Z report.
    run(u"UPDATE d_order SET employeeid=0 WHERE id=2"_s);
    const QString tape_before = tape();
    m_prompts.yes_no_answers = {true};
    m_prompts.messages.clear();
    EXPECT_FALSE(m_cash->btn_close_changeClick());
    EXPECT_TRUE(m_prompts.saw(u"В смене есть счета без сотрудников!\r\nНомера счетов № 2"_s))
        << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_FALSE(m_prompts.saw(u"Z-Отчета"_s));
    EXPECT_EQ(tape(), tape_before) << "no Z report was printed";
    EXPECT_TRUE(m_cash->shift_open());
    run(u"UPDATE d_order SET employeeid=8 WHERE id=2"_s);

    // A Z report that fails keeps the shift open.
    control(u"link=off\n"_s);
    m_prompts.yes_no_answers = {true};
    m_prompts.messages.clear();
    EXPECT_FALSE(m_cash->btn_close_changeClick());
    EXPECT_TRUE(m_prompts.saw(u"Ошибка печати Z-Отчета! "_s)) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_TRUE(m_cash->shift_open());
    EXPECT_FALSE(tape().contains(u"ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ (Z)"_s));

    control(QString());
    m_prompts.yes_no_answers = {true};
    EXPECT_TRUE(m_cash->btn_close_changeClick()) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_FALSE(m_cash->shift_open());
    EXPECT_TRUE(tape().contains(u"ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ (Z)"_s)) << tape().toStdString();
    EXPECT_TRUE(m_cash->shift_period_text().startsWith(u"ОТ: "_s));
    EXPECT_FALSE(m_cash->shift_period_text().contains(u"--:--:--"_s));
}

TEST_P(CashTest, OnlineServiceZReportButton)
{
    open_fixture_shift();
    struct Case
    {
        const char *name;
        int use_fr;
        bool unpaid;
        bool closes;
        const char *message;
    };
    const Case cases[] = {
        {"unpaid orders", 1, true, false, "Нельзя закрыть смену, если есть неоплаченные счета! "},
        // The online fiscal service is not in this build: its Z report fails and the shift stays open.
        {"service Z report fails", 1, false, false, "Ошибка печати Z-Отчета! "},
        {"no register: the shift closes at once", 0, false, true, nullptr},
    };
    m_config.which_fr_use = 99;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_config.use_FR = c.use_fr;
        run(u"DELETE FROM d_order"_s);
        if (c.unpaid)
            order(20, 0, waiter_id, 0, 1, u"12:00:00"_s, 0, 150, 0, 0, 0, {});
        m_prompts.messages.clear();
        m_prompts.yes_no_answers = {true};
        EXPECT_EQ(m_cash->btn_z_reportClick(), c.closes);
        EXPECT_EQ(m_cash->shift_open(), !c.closes);
        if (c.message) {
            EXPECT_TRUE(m_prompts.saw(QString::fromUtf8(c.message)))
                << m_prompts.message_texts().join(u'\n').toStdString();
        }
        EXPECT_EQ(m_prompts.yes_no_answers.size(), c.unpaid ? 1u : 0u) << "asked only without unpaid orders";
    }
}

TEST_P(CashTest, ShiftNoteKeepsWhatWasTyped)
{
    open_fixture_shift();
    const QString typed = u"Размен 5 000 \"сотками\"; 'касса 2' \\ конец"_s;
    m_prompts.text_answers = {typed};
    EXPECT_TRUE(m_cash->pnl_change_noteClick());
    EXPECT_EQ(m_prompts.asked_texts, QStringList{u"Примечание к смене"_s});
    EXPECT_EQ(run(u"SELECT note FROM d_changes WHERE id=?"_s, {shift_id}).first_text(), typed);
    // Cancelled: nothing changes.
    EXPECT_FALSE(m_cash->pnl_change_noteClick());
    EXPECT_EQ(m_shift->read_note(), std::optional<QString>(typed));
}

TEST_P(CashTest, APrepaymentRecordsTheMoneyAndTheOrderStaysOpen)
{
    list_fixture();
    ASSERT_TRUE(m_cash->show_orders(cash_filter::all));
    QStringList modes;
    m_cash->show_pay_form = [&](order_header_struct &header, const QString &mode) {
        modes << mode;
        PayFormModel form(*m_base, m_config, m_prompts, nullptr, InterfaceType::cashier);
        if (!form.load(header, mode))
            return false;
        form.money = u"100"_s;
        return form.prepay(header);
    };
    QStringList printed;
    m_cash->print_document = [&](const QString &kind, int order_id) {
        printed << kind + QString::number(order_id);
        return QString();
    };
    // A printed order takes no prepayment; an open one does, once.
    ASSERT_TRUE(select_order(8));
    EXPECT_FALSE(m_cash->btnPrePayClick());
    ASSERT_TRUE(select_order(6));
    ASSERT_TRUE(m_cash->btnPrePayClick()) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_EQ(modes, QStringList{u"prePay"_s});
    EXPECT_EQ(printed, QStringList{u"prepay6"_s});
    EXPECT_EQ(m_cash->filter(), cash_filter::unpaid);
    ASSERT_NE(m_cash->current(), nullptr);
    EXPECT_EQ(m_cash->current()->order_id, 6);
    EXPECT_EQ(m_cash->current()->status, u"Предоплата"_s);
    EXPECT_EQ(m_cash->current()->pay_name, QString()) << "unpaid: no pay type shown";
    const auto row = run(u"SELECT closed, sumfromclient FROM d_order WHERE id=6"_s);
    EXPECT_EQ(row.value(0, u"closed").toInt(), 0);
    EXPECT_DOUBLE_EQ(row.value(0, u"sumfromclient").toDouble(), 100);
    m_prompts.messages.clear();
    EXPECT_FALSE(m_cash->btnPrePayClick());
    EXPECT_TRUE(m_prompts.saw(u"Счет предоплачен!"_s)) << m_prompts.message_texts().join(u'\n').toStdString();
}

TEST_P(CashTest, XReportByRightAndRegister)
{
    open_fixture_shift();
    // The register's shift opens with its first document.
    ASSERT_TRUE(m_fiscal->FR_money(u"in"_s, 1000)) << m_prompts.message_texts().join(u'\n').toStdString();
    struct Case
    {
        const char *name;
        int right; // -1: no rights row
        const char *control;
        bool printed;
        const char *message;
    };
    const Case cases[] = {
        {"no rights row: allowed", -1, "", true, nullptr},
        {"the right given", 1, "", true, nullptr},
        {"the right refused", 0, "", false, "Нет прав!"},
        {"the register does not answer", 1, "link=off\n", false, "Нет связи"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(u"DELETE FROM t_employee_front_rights"_s);
        if (c.right >= 0)
            run(u"INSERT INTO t_employee_front_rights (empid, view_x_report) VALUES (?, ?)"_s, {cashier_id, c.right});
        control(QString::fromUtf8(c.control));
        const qsizetype before = tape().count(u"ОТЧЕТ БЕЗ ГАШЕНИЯ (X)"_s);
        m_prompts.messages.clear();
        m_cash->btn_x_reportClick();
        EXPECT_EQ(tape().count(u"ОТЧЕТ БЕЗ ГАШЕНИЯ (X)"_s), before + (c.printed ? 1 : 0));
        const QString shown = m_prompts.message_texts().join(u'\n');
        if (c.message) {
            EXPECT_TRUE(m_prompts.saw(QString::fromUtf8(c.message))) << shown.toStdString();
        } else {
            EXPECT_TRUE(m_prompts.messages.empty()) << shown.toStdString();
        }
    }
}

TEST_P(CashTest, ViewingOpensTheSalesScreenInTheRightMode)
{
    list_fixture();
    ASSERT_TRUE(m_cash->show_orders(cash_filter::all));
    EXPECT_EQ(m_cash->show_order_mode(), std::optional<int>(2));
    m_config.cash_can_change_order = 1;
    EXPECT_EQ(m_cash->show_order_mode(), std::optional<int>(3));
}

VELMORA_ON_BOTH_KINDS(CashTest);

} // namespace
} // namespace velmora::test
