// Payment: the pay form and the split form as tables of cases, and the payment's transaction on both database
// kinds against the emulated register: nothing stays of a fast-sales order the register refused, a print failure
// after the commit leaves the order paid, and the register is asked only after everything before it succeeded.

#include "base/number_text.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/fiscal_registers.h"
#include "orders/order_fixture.h"
#include "orders/pay_form_model.h"
#include "orders/payment_journal.h"
#include "orders/sales_model.h"
#include "orders/ui/pay_screen.h"
#include "platform/fiscal_drivers.h"
#include "shell/sign_in.h"
#include "support/accessibility.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace velmora;
using velmora::test::OrderTest;

namespace {

// Each case gives the field's current text and one typed character, and says whether
// money_field_accepts takes it. "" with '.' is refused, so a separator can't come first. "12.5"
// with '.' is refused, so there is only one separator. ',' counts as a separator too. "1234567890"
// with '1' is taken but "12345678901" with '1' is not, so the field holds at most eleven
// characters. Letters and '-' are refused.
TEST(PayForm, MoneyFieldTakesDigitsAndOneSeparatorNotFirst)
{
    struct Case
    {
        const char *current;
        QChar c;
        bool taken;
    };
    // Each case is independent: money_field_accepts gets the text and the character, and nothing
    // carries over between rows.
    const Case cases[] = {
        {"", u'5', true},     {"", u'.', false},   {"12", u',', true},           {"12.5", u'.', false},
        {"12,5", u'1', true}, {"12", u'a', false}, {"12345678901", u'1', false}, {"1234567890", u'1', true},
        {"1", u'-', false}};
    // The failure message names the text and character of the failing row, because the loop
    // otherwise hides which case broke.
    for (const Case &c : cases)
        EXPECT_EQ(money_field_accepts(QString::fromLatin1(c.current), c.c), c.taken)
            << c.current << " + " << QString(c.c).toStdString();
}

// change_text turns the typed money and the amount due into the change caption. 1500 against
// 1234.5 gives "265.5". Empty text, letters or too little money give "0", never a negative.
// "100,5" against 100 gives "0.5", so a comma parses as the separator.
TEST(PayForm, ChangeIsShownRoundedAndNeverNegative)
{
    struct Case
    {
        const char *money;
        double due;
        const char *change;
    };
    // "1000" against 1000.004 gives "0": the due sum is more than the money by 0.004, and the
    // result is not shown as negative.
    const Case cases[] = {{"1500", 1234.5, "265.5"}, {"", 100, "0"},        {"1000", 1200, "0"},
                          {"1000", 1000.004, "0"},   {"100,5", 100, "0.5"}, {"abc", 100, "0"}};
    for (const Case &c : cases)
        EXPECT_EQ(change_text(QString::fromLatin1(c.money), c.due), QString::fromLatin1(c.change)) << c.money;
}

// Split payment of 500 over two pay types. 300 on the first part is not enough, and accept refuses
// with a prompt. 300 more on the second part makes 600, so the change is 100.
TEST(DividePay, ChangeSitsOnOnePartAndThePartsAddUpToTheAmountDue)
{
    // The pair list gives the pay type ids and names that the parts are built from, in this order,
    // so index 0 is type 1 and index 1 is type 2.
    DividePayModel split(500, {{1, QStringLiteral("Наличные")}, {2, QStringLiteral("Карта")}}, 1);
    velmora::testing::ScriptedPrompts prompts;
    // Adds sum_pay and cash_pay of each part, so a part's negative cash_pay (its change) is taken
    // off what it received. Every state checked below must come back to the 500 due.
    auto parts_add_up = [&] {
        long double total = 0;
        for (const pay_type_sum &p : split.parts())
            total += static_cast<long double>(p.sum_pay) + p.cash_pay;
        return static_cast<double>(total);
    };
    split.select(0);
    split.add(300);
    // 300 of 500 leaves 200 open. accept returns false and shows the shortage prompt, and the
    // remaining caption reflects it.
    EXPECT_FALSE(split.accept(prompts));
    EXPECT_TRUE(prompts.saw(QStringLiteral("Недостаточная сумма!")));
    EXPECT_EQ(split.caption_remaining(), QStringLiteral("Осталось: 200.00"));
    split.select(1);
    split.add(300);
    ASSERT_TRUE(split.accept(prompts));
    EXPECT_EQ(split.caption_change(), QStringLiteral("Сдача: 100.00"));
    // Change is kept as a negative cash_pay on one part: 300 + (300 - 100) = 500.
    EXPECT_DOUBLE_EQ(split.parts()[1].cash_pay, -100) << "the change is given on the part paid last";
    EXPECT_DOUBLE_EQ(split.parts()[0].cash_pay, 0);
    EXPECT_DOUBLE_EQ(parts_add_up(), 500);
    // Money put on the cash part afterwards moves the change there; no part keeps an old change.
    split.select(0);
    split.add(50);
    // The first part now holds 350. The whole change of 150 moves to it, and the second part's old
    // -100 is cleared: 350 - 150 + 300 = 500.
    EXPECT_DOUBLE_EQ(split.parts()[0].cash_pay, -150);
    EXPECT_DOUBLE_EQ(split.parts()[1].cash_pay, 0);
    EXPECT_DOUBLE_EQ(parts_add_up(), 500);
    // A part set back to zero takes its change with it.
    split.select(0);
    // Zeroing the first part drops its 350 and its change. Only the second part's 300 is left, so
    // 200 is open again and no part carries change.
    split.reset_selected();
    EXPECT_EQ(split.caption_remaining(), QStringLiteral("Осталось: 200.00"));
    for (const pay_type_sum &p : split.parts())
        EXPECT_DOUBLE_EQ(p.cash_pay, 0);
    // used_parts leaves out parts with no money, so only the second part counts.
    EXPECT_EQ(split.used_parts().size(), 1u) << "parts without money are not used";
}

// Fixture for the database-backed payment tests. It adds a point row and three pay types. It
// builds an emulated register whose files live under the test directory's "fiscal" folder. It
// wires FiscalRegisters and SalesModel onto the same m_point so that both see one configuration.
class Payment : public OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        // When the base setup skipped or failed, m_base may not be usable, so nothing below may
        // run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The point row is written with the same settings as m_point below, so code that reads the
        // table and code that reads m_point agree.
        run(QStringLiteral("INSERT INTO s_automated_point (id, name, useFR, cashid, slipid, allowdividepaytype) "
                           "VALUES (?, 'Кафе', 1, 1, 2, 1)"),
            {point_id});
        run(QStringLiteral("INSERT INTO s_types_of_payment (id, name) VALUES (1, 'Наличные'), (2, 'Карта'), "
                           "(3, 'Депозит')"));
        // These values mirror the inserted row: use_FR on, cash and slip ids 1 and 2, and split
        // payment allowed.
        m_point.use_FR = 1;
        m_point.cash_id = 1;
        m_point.slip_id = 2;
        m_point.allowdividepaytype = 1;
        // The factory's driver prints to fiscal/shtrih.tape.txt and reads fiscal/shtrih.control;
        // tape() and control() below use those two files.
        m_factory =
            std::make_unique<emulated::EmulatedDriverFactory>(m_dir.filePath(QStringLiteral("fiscal")), m_clock);
        m_point.which_fr_use = fiscal_shtrih;
        QString error;
        // Any creation error is written to error, which the fixture does not check. Tests that
        // need the driver rely on later asserts, such as the dynamic_cast in the interrupt test.
        m_point.fiscal_driver = m_factory->create_fiscal_driver(fiscal_shtrih, &error);
        m_registers = std::make_unique<FiscalRegisters>(*m_base, m_point, *m_factory);
        m_sales = std::make_unique<SalesModel>(*m_base, *m_work, m_point, m_prompts, m_clock);
        // Gives the sales model the registers to pay through; the second part is left null in this
        // fixture.
        m_sales->set_payment_parts(m_registers.get(), nullptr);
        m_sales->init_order();
        // menu_sql(0) fills menu_store, which index_of searches. It must succeed before any test
        // clicks a menu item.
        ASSERT_TRUE(m_sales->menu_sql(0));
    }

    // Linear search of menu_store by name. Gives -1 when no item has that name.
    int index_of(const QString &name) const
    {
        for (std::size_t i = 0; i < m_sales->menu_store.size(); ++i)
            if (m_sales->menu_store[i].name == name)
                return static_cast<int>(i);
        return -1;
    }
    // The pay form as the cashier fills it: the first pay type, the money typed, "Оплата".
    void pay_with(const QString &money)
    {
        // Replaces the sales model's pay-form hook with a headless form. The money is typed
        // character by character through type_char, so the field's accepting rules apply just as
        // keys would. The lambda captures money by value because it runs long after pay_with
        // returns.
        m_sales->show_pay_form = [this, money](order_header_struct &header, const QString &mode) {
            PayFormModel form(*m_base, m_point, m_prompts, nullptr, m_work->interface_type());
            // A form that fails to load counts as a cancelled payment.
            if (!form.load(header, mode))
                return false;
            for (const QChar c : money)
                form.type_char(c);
            return form.pay(header);
        };
    }
    // An empty string when the driver has printed nothing yet, so a contains check on the tape is
    // then simply false.
    QString tape() const
    {
        QFile file(m_dir.filePath(QStringLiteral("fiscal/shtrih.tape.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The file is truncated, so each call replaces the earlier instructions; control(QString())
    // clears faults such as "paper=out" or "link=off".
    void control(const QString &lines)
    {
        QFile file(m_dir.filePath(QStringLiteral("fiscal/shtrih.control")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.toUtf8());
    }

    std::unique_ptr<emulated::EmulatedDriverFactory> m_factory;
    std::unique_ptr<FiscalRegisters> m_registers;
    std::unique_ptr<SalesModel> m_sales;
};

// 1000.004 is due. "999,99" is less than that and is refused with a prompt. "1000" passes because
// the due sum is compared after rounding to 1000.00. Paying in cash records payment type 1 and
// 1000 from the client, and leaves total_sum untouched.
TEST_P(Payment, PayFormRules)
{
    order_header_struct header = m_work->new_order_header();
    header.total_sum = 1000.004;
    PayFormModel form(*m_base, m_point, m_prompts, nullptr, InterfaceType::fast_sales);
    ASSERT_TRUE(form.load(header, QStringLiteral("pay")));
    EXPECT_TRUE(form.split_offered);
    ASSERT_EQ(form.pay_types.size(), 3u);
    for (const QChar c : QStringLiteral("999,99"))
        form.type_char(c);
    EXPECT_FALSE(form.pay(header));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Сумма от клиента меньше итоговой суммы!")));
    form.money = QStringLiteral("1000");
    EXPECT_TRUE(form.pay(header)) << "1000.004 due rounds to 1000.00";
    EXPECT_EQ(header.payment_id, 1);
    EXPECT_DOUBLE_EQ(header.sum_from_client, 1000);
    EXPECT_DOUBLE_EQ(header.total_sum, 1000.004) << "the order's total is left as it is";

    // A card pays exactly: no "Оплата", no typing.
    form.select(1);
    EXPECT_FALSE(form.pay_shown);
    EXPECT_TRUE(form.pad_locked);
    EXPECT_FALSE(form.type_char(u'1'));
    ASSERT_TRUE(form.exact(header));
    EXPECT_EQ(header.payment_id, 2);
    EXPECT_DOUBLE_EQ(header.sum_from_client, 1000.004);

    // A prepayment must leave something to pay.
    PayFormModel prepay(*m_base, m_point, m_prompts, nullptr, InterfaceType::cashier);
    header.total_sum = 1000;
    header.sum_from_client = 0;
    ASSERT_TRUE(prepay.load(header, QStringLiteral("prePay")));
    EXPECT_TRUE(prepay.prepay_only);
    EXPECT_FALSE(prepay.split_offered);
    prepay.money = QStringLiteral("1000");
    EXPECT_FALSE(prepay.prepay(header));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Введенной суммой можно оплатить счет!")));
    prepay.money = QStringLiteral("abc");
    EXPECT_FALSE(prepay.prepay(header));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Проверьте введенную сумму!")));
    prepay.money = QStringLiteral("300");
    // 300 is accepted. As with the split and remainder payments checked elsewhere, payment_id
    // stays 0 and the money goes into payTypes.
    ASSERT_TRUE(prepay.prepay(header));
    EXPECT_EQ(header.payment_id, 0);
    ASSERT_EQ(header.payTypes.size(), 1u);
    EXPECT_DOUBLE_EQ(header.payTypes[0].sum_pay, 300);
}

// 1000 is due and 300 is already prepaid, in sumfromclient and a t_order_price_type row. The form
// asks for the 700 remainder, and paying it brings sum_from_client to 300 + 700 = 1000. Inside a
// transaction, pay_order must then pass check_sum, and a second price-type row joins the
// prepayment's.
TEST_P(Payment, PrepaidOrderPaysItsRemainderAndPassesTheSumCheck)
{
    m_sales->menuClick(index_of(QStringLiteral("Капучино")));
    // Count, price and sum are set by hand so the total is 1000 whatever the menu price is.
    m_sales->order_table.back().count = 2;
    m_sales->order_table.back().price = 500;
    m_sales->order_table.back().sum = 1000;
    const int id = m_sales->store_order();
    ASSERT_GT(id, 0);
    // The prepayment is written straight to the database, so load_order_header reads it back as
    // the form will see it.
    run(QStringLiteral("UPDATE d_order SET sumfromclient=300 WHERE id=?"), {id});
    run(QStringLiteral("INSERT INTO t_order_price_type (orderid, pricetypeid, sum, sum_client, isgroup) VALUES "
                       "(?, 1, 300, 0, 0)"),
        {id});
    order_header_struct header;
    ASSERT_TRUE(m_work->load_order_header(id, header));
    PayFormModel form(*m_base, m_point, m_prompts, nullptr, InterfaceType::cashier);
    ASSERT_TRUE(form.load(header, QStringLiteral("pay")));
    EXPECT_DOUBLE_EQ(form.amount_due, 700);
    form.money = QStringLiteral("700");
    ASSERT_TRUE(form.pay(header));
    EXPECT_EQ(header.payment_id, 0);
    EXPECT_DOUBLE_EQ(header.sum_from_client, 1000);
    ASSERT_EQ(header.payTypes.size(), 1u);
    EXPECT_DOUBLE_EQ(header.payTypes[0].sum_pay, 700);
    // pay_order and check_sum run inside an explicit transaction that the test commits itself.
    ASSERT_TRUE(m_base->begin_transaction());
    ASSERT_TRUE(m_work->pay_order(header, 1));
    EXPECT_TRUE(m_work->check_sum(id)) << "the total stays the order's, not the amount due: "
                                       << m_prompts.message_texts().join(u'\n').toStdString();
    ASSERT_TRUE(m_base->commit_transaction());
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t_order_price_type WHERE orderid=?"), {id}).first_text(),
              QStringLiteral("2"));
}

// Fast-sales payment of two dishes and a combo, end to end. The order must be stored closed with
// the payer and close time, the combo's components must be stored as child lines and named on the
// receipt, and the sub and pay documents must print in that order. A failing pay print must not
// undo the payment.
TEST_P(Payment, PaidOrderIsStoredClosedAndRegistered)
{
    m_sales->menuClick(index_of(QStringLiteral("Капучино")));
    m_sales->menuClick(index_of(QStringLiteral("Сырники")));
    // and a combo of two components
    complex_array soup;
    soup.item_id = 11;
    soup.item_name = QStringLiteral("Суп дня");
    soup.count = 1;
    soup.price = 150;
    // salad starts as a copy of soup, so it keeps count 1 and price 150 and changes only its id
    // and name.
    complex_array salad = soup;
    salad.item_id = 12;
    salad.item_name = QStringLiteral("Салат");
    // Picks both components at price 300 without asking, so menuClick on the combo succeeds
    // headlessly.
    m_sales->choose_combo = [&](const menu_struct &) {
        return std::optional<SalesModel::ComboChoice>(SalesModel::ComboChoice{{soup, salad}, 300, 1});
    };
    ASSERT_TRUE(m_sales->menuClick(index_of(QStringLiteral("Бизнес-ланч"))));
    pay_with(QStringLiteral("1000"));
    QStringList printed;
    // Each printed document's kind is logged. "pay" alone returns an error text, and the test
    // expects that text appended to the saved-but-not-printed prompt.
    m_sales->print_document = [&](const QString &kind, int) {
        printed << kind;
        return kind == u"pay" ? QStringLiteral("принтер не отвечает") : QString();
    };
    m_point.printorderpay = 1;
    m_point.printsubordinfastfood = 1;
    bool panels_hidden_during = false;
    // Samples payment_running() at the moment the model reports the payment starting, to prove the
    // flag is raised during the payment and not only before or after it.
    m_sales->on_payment_running = [&](bool running) {
        if (running)
            panels_hidden_during = m_base->payment_running();
    };
    const int id = m_sales->btn_payClick();
    ASSERT_GT(id, 0) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_TRUE(panels_hidden_during);
    EXPECT_FALSE(m_base->payment_running()) << "the panels come back";
    const auto row = run(QStringLiteral("SELECT closed, paymentid, emp_pay, sumfromclient, dtclose FROM d_order WHERE "
                                        "id=?"),
                         {id});
    EXPECT_EQ(row.value(0, u"closed").toInt(), 1);
    EXPECT_EQ(row.value(0, u"paymentid").toInt(), 1);
    EXPECT_EQ(row.value(0, u"emp_pay").toInt(), employee_id);
    EXPECT_DOUBLE_EQ(row.value(0, u"sumfromclient").toDouble(), 1000);
    // The two combo components are the only lines with a non-zero parentid.
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t_order WHERE orderid=? AND parentid<>0"), {id}).first_text(),
              QStringLiteral("2"));
    EXPECT_FALSE(row.value(0, u"dtclose").isNull());
    EXPECT_TRUE(tape().contains(QStringLiteral("Капучино"))) << tape().toStdString();
    // Spaces and line breaks are removed, so the check does not depend on how the tape wraps or
    // pads the component list.
    EXPECT_TRUE(tape().simplified().remove(u' ').contains(QStringLiteral("(Супдня,Салат)")))
        << "a combo's components are named apart: " << tape().toStdString();
    EXPECT_EQ(printed, (QStringList{QStringLiteral("sub"), QStringLiteral("pay")}));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Счет был сохранен! Но произошла ошибка при печати счета об оплате!\r\n"
                                             "принтер не отвечает")));
    // Paying sets the program_date option.
    EXPECT_FALSE(m_base->get_option(QStringLiteral("program_date"), {}).isEmpty());
    // An empty order_table after a successful payment shows the screen has moved on to a new
    // order.
    EXPECT_TRUE(m_sales->order_table.empty()) << "a new order begins";
}

// With "paper=out" the register refuses the receipt. btn_payClick returns 0, no header or line row
// of the fast-sales order remains, and its line stays on screen. Once the fault is cleared, the
// same order pays and is stored closed.
TEST_P(Payment, NothingStaysOfAnOrderTheRegisterRefused)
{
    m_sales->menuClick(index_of(QStringLiteral("Капучино")));
    pay_with(QStringLiteral("200"));
    control(QStringLiteral("paper=out\n"));
    EXPECT_EQ(m_sales->btn_payClick(), 0);
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM d_order")).first_text(), QStringLiteral("0"));
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t_order")).first_text(), QStringLiteral("0"));
    // The order line is kept so that the same payment can be retried without entering it again.
    EXPECT_EQ(m_sales->order_table.size(), 1u) << "the order is still on the screen to pay again";
    EXPECT_FALSE(m_base->payment_running());

    // With paper the same order pays.
    control(QString());
    EXPECT_GT(m_sales->btn_payClick(), 0);
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM d_order WHERE closed=1")).first_text(), QStringLiteral("1"));
}

// The replaced form reports a total of 900 that the order's lines do not make. The payment stops
// with a mismatch prompt, nothing reaches the tape and nothing is stored.
TEST_P(Payment, ASumMismatchStopsBeforeTheRegister)
{
    m_sales->menuClick(index_of(QStringLiteral("Капучино")));
    pay_with(QStringLiteral("200"));
    // a header total the lines do not make
    m_sales->show_pay_form = [this](order_header_struct &header, const QString &) {
        header.total_sum = 900;
        header.payment_id = 1;
        header.sum_from_client = 900;
        return true;
    };
    EXPECT_EQ(m_sales->btn_payClick(), 0);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("не совпадает!")));
    EXPECT_FALSE(tape().contains(QStringLiteral("Капучино"))) << "the register was not asked";
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM d_order")).first_text(), QStringLiteral("0"));
}

// An empty order is refused with a prompt. A form that returns false stores nothing. In the waiter
// interface btn_payClick returns 0 even with a line and money.
TEST_P(Payment, EmptyOrderAndCancelledFormPayNothing)
{
    pay_with(QStringLiteral("100"));
    EXPECT_EQ(m_sales->btn_payClick(), 0);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Нельзя оплатить пустой счет!")));
    m_sales->menuClick(index_of(QStringLiteral("Капучино")));
    m_sales->show_pay_form = [](order_header_struct &, const QString &) { return false; };
    EXPECT_EQ(m_sales->btn_payClick(), 0);
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM d_order")).first_text(), QStringLiteral("0"));
    m_work->set_interface_type(InterfaceType::waiter);
    pay_with(QStringLiteral("200"));
    // The waiter interface is left set here; each test builds its own fixture, so later tests are
    // not affected.
    EXPECT_EQ(m_sales->btn_payClick(), 0) << "waiters pay printed orders, not here";
}

// A waiter's order at table 7 cannot be paid before save_order_of_btn(1); after that,
// btn_pay_offClick pays it. The table link row goes, the customer display shows the due line and
// then the money and change, and the stored order itself is closed.
TEST_P(Payment, WaiterPaysAPrintedOrder)
{
    // The point works with its hall map: the paid order's table is free again. The buyer sees what is due, then
    // the money and the change.
    m_point.useTableDesign = 1;
    m_point.displ_b = 1;
    QStringList display;
    // Collects each display update as "line1|line2", so the sequence can be compared whole.
    m_sales->customer_display = [&display](const QString &line1, const QString &line2) {
        display << line1 + u'|' + line2;
    };
    m_work->set_interface_type(InterfaceType::waiter);
    // The order is begun again after switching to the waiter interface, so the new order takes
    // that interface's settings.
    m_sales->init_order();
    ASSERT_TRUE(run(QStringLiteral("INSERT INTO s_objects (id, name) VALUES (7, 'Стол 7')")).ok);
    m_sales->order_header.object_id = 7;
    m_sales->menuClick(index_of(QStringLiteral("Сырники")));
    pay_with(QStringLiteral("500"));
    EXPECT_FALSE(m_sales->btn_pay_offClick()) << "not printed yet";
    ASSERT_TRUE(m_sales->save_order_of_btn(1));
    const int id = m_sales->order_header.id;
    // One link row while the order sits at table 7; paying must remove it.
    const QString at_table = QStringLiteral("SELECT count(*) FROM t_object_design_link WHERE objectid=7");
    EXPECT_EQ(run(at_table).first_text(), QStringLiteral("1"));
    // Display lines from entering and saving the order are dropped, so only the payment's two
    // updates are compared.
    display.clear();
    ASSERT_TRUE(m_sales->btn_pay_offClick()) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_EQ(run(at_table).first_text(), QStringLiteral("0"));
    const double total = m_sales->order_header.total_sum;
    // The change shown is 500 minus the total, both with two decimals.
    EXPECT_EQ(display, QStringList({QStringLiteral("Сумма к оплате:|") + number_text_fixed(total, 2),
                                    QStringLiteral("Внесено:500.00|Сдача:") + number_text_fixed(500 - total, 2)}));
    const auto row = run(QStringLiteral("SELECT closed, paymentid, sumfromclient FROM d_order WHERE id=?"), {id});
    EXPECT_EQ(row.value(0, u"closed").toInt(), 1);
    EXPECT_DOUBLE_EQ(row.value(0, u"sumfromclient").toDouble(), 500);
    EXPECT_TRUE(tape().contains(QStringLiteral("Сырники")));
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM d_order")).first_text(), QStringLiteral("1"))
        << "the stored order is paid, not a copy";
}

// The pay dialog driven through its on-screen keys. Every control must have a name. "1500.5.7"
// types as "1500.57" because the second '.' is refused, giving change 1500.57 - 1234.5 = 266.07.
// The exact-paying type hides "Оплата" but keeps "Без сдачи".
TEST_P(Payment, PayFormScreenThroughItsKeys)
{
    order_header_struct header = m_work->new_order_header();
    header.total_sum = 1234.5;
    PayFormModel model(*m_base, m_point, m_prompts, nullptr, InterfaceType::fast_sales);
    ASSERT_TRUE(model.load(header, QStringLiteral("pay")));
    TFM_PAY_FORM form(model, header, m_prompts, model.pay_types, 1);
    // The list of unnamed controls is printed when the check fails, so the failing widget can be
    // found.
    EXPECT_TRUE(velmora::testing::unnamed_controls(&form).isEmpty())
        << velmora::testing::unnamed_controls(&form).join(u'\n').toStdString();
    for (const char *key : {"1", "5", "0", "0", ".", "5", ".", "7"})
        form.press(QString::fromLatin1(key));
    EXPECT_EQ(form.edt_money()->text(), QStringLiteral("1500.57")) << "one separator only";
    EXPECT_EQ(form.lbl_change()->text(), QStringLiteral("Сдача: 266.07"));
    // The card pays exactly: "Оплата" goes away and the keys lock.
    form.select(1);
    EXPECT_FALSE(form.button(QStringLiteral("Оплата"))->isVisibleTo(&form));
    EXPECT_TRUE(form.button(QStringLiteral("Без сдачи"))->isVisibleTo(&form));
    form.select(0);
    // Several pay types are refused on the serial register.
    m_point.which_fr_use = 1;
    form.divide = [](double) -> std::optional<arr_pay_type> {
        ADD_FAILURE() << "the split form must not open";
        return std::nullopt;
    };
    form.btn_splitClick();
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Нельзя оплачивать несколькими видами оплаты на ФР ПОРТ 300")));
    m_point.which_fr_use = fiscal_shtrih;
    // The split returns 1000 on type 1 and 300 on type 2 with -65.5 change. That is 1300 from the
    // client, and 1000 + 300 - 65.5 = 1234.5, the amount due. The dialog closes accepted, with
    // payment_id 0 and both parts in payTypes.
    form.divide = [](double due) -> std::optional<arr_pay_type> {
        EXPECT_DOUBLE_EQ(due, 1234.5);
        return arr_pay_type{{1, 1000, 0}, {2, 300, -65.5}};
    };
    form.btn_splitClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(header.payment_id, 0);
    EXPECT_DOUBLE_EQ(header.sum_from_client, 1300);
    ASSERT_EQ(header.payTypes.size(), 2u);
}

// Pay-form keys come from c_key_bindings. The defaults must give INS pays exact, ENTER pays the
// typed money and ESC cancels. The cases run in order: the first "rebound" case changes the table,
// and the last case relies on that change still being there.
TEST_P(Payment, PayFormKeysAreTheBindingTable)
{
    ASSERT_EQ(fill_default_key_bindings(*m_base->dbConnect(), *m_base), 27);
    struct Case
    {
        const char *name;
        std::vector<Qt::Key> keys;
        bool paid;
        double from_client;
    };
    const Case cases[] = {
        {"INS pays the amount due without change", {Qt::Key_Insert}, true, 1234.5},
        {"ENTER pays the money typed", {Qt::Key_1, Qt::Key_5, Qt::Key_0, Qt::Key_0, Qt::Key_Return}, true, 1500},
        {"ESC cancels", {Qt::Key_Escape}, false, 0},
        {"rebound: F4 pays without change", {Qt::Key_F4}, true, 1234.5},
        {"rebound: INS does nothing now", {Qt::Key_Insert}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The update moves btn_pay_without_cashClick to another key. Running it again for the
        // second "rebound" case writes the same value, so it changes nothing.
        if (QString::fromLatin1(c.name).startsWith(u"rebound")) {
            ASSERT_TRUE(run(QStringLiteral("UPDATE c_key_bindings SET key_system='115' WHERE form='pay_form' AND "
                                           "action='btn_pay_without_cashClick'"))
                            .ok);
        }
        order_header_struct header = m_work->new_order_header();
        header.total_sum = 1234.5;
        // show_pay_form blocks in the dialog's own event loop. This zero-delay timer fires inside
        // that loop, finds the dialog as the active modal widget and sends the keys. Capturing c
        // by reference is sound because the call returns before the loop iteration ends.
        QTimer::singleShot(0, [&c] {
            auto *form = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            for (const Qt::Key key : c.keys)
                QTest::keyClick(form, key);
            if (form->isVisible())
                form->reject(); // what the keys left open closes, so that a wrong key never holds the run
        });
        const bool paid = show_pay_form(*m_base, m_point, m_prompts, nullptr, InterfaceType::fast_sales, header,
                                        QStringLiteral("pay"));
        // Only a paid case's header is checked: type 1, and either the exact 1234.5 or the typed
        // 1500.
        EXPECT_EQ(paid, c.paid);
        if (paid) {
            EXPECT_EQ(header.payment_id, 1);
            EXPECT_DOUBLE_EQ(header.sum_from_client, c.from_client);
        }
    }
}

// The last argument asks for an automatic payment. show_pay_form returns true at once with type 1
// and exactly the 980 due.
TEST_P(Payment, AnAutomaticPaymentShowsNoFormAndPaysTheAmountDue)
{
    order_header_struct header = m_work->new_order_header();
    header.total_sum = 980;
    // A form shown here would wait for a person, and the test would run out of time.
    ASSERT_TRUE(show_pay_form(*m_base, m_point, m_prompts, nullptr, InterfaceType::fast_sales, header,
                              QStringLiteral("pay"), nullptr, true));
    EXPECT_EQ(header.payment_id, 1);
    EXPECT_DOUBLE_EQ(header.sum_from_client, 980);
}

// A cashier prepays 100 on a stored order. The order stays open with sumfromclient 100, one
// price-type row of 100 and a "prepay" document printed. Then each refusal is checked in turn.
TEST_P(Payment, PrepaymentRecordsMoneyAndLeavesTheOrderOpen)
{
    m_work->set_interface_type(InterfaceType::cashier);
    m_sales->menuClick(index_of(QStringLiteral("Сырники")));
    const int id = m_sales->store_order();
    ASSERT_GT(id, 0);
    m_sales->show_pay_form = [this](order_header_struct &header, const QString &mode) {
        EXPECT_EQ(mode, QStringLiteral("prePay"));
        PayFormModel form(*m_base, m_point, m_prompts, nullptr, InterfaceType::cashier);
        if (!form.load(header, mode))
            return false;
        form.money = QStringLiteral("100");
        return form.prepay(header);
    };
    QStringList printed;
    m_sales->print_document = [&](const QString &kind, int) {
        printed << kind;
        return QString();
    };
    ASSERT_TRUE(m_sales->prePayOrder(id)) << m_prompts.message_texts().join(u'\n').toStdString();
    const auto row = run(QStringLiteral("SELECT closed, sumfromclient FROM d_order WHERE id=?"), {id});
    EXPECT_EQ(row.value(0, u"closed").toInt(), 0);
    EXPECT_DOUBLE_EQ(row.value(0, u"sumfromclient").toDouble(), 100);
    EXPECT_EQ(run(QStringLiteral("SELECT sum FROM t_order_price_type WHERE orderid=?"), {id}).first_text(),
              QStringLiteral("100"));
    EXPECT_EQ(printed, QStringList{QStringLiteral("prepay")});

    // Every update has no WHERE and none is undone, so each row is tested with the earlier rows'
    // changes still in place. Messages are cleared first, so only that call's prompts count.
    struct Refusal
    {
        const char *update;
        const char *message;
    };
    const Refusal refusals[] = {{"UPDATE d_order SET sumfromclient=100", "Счет предоплачен! Сумма предоплаты \"100\""},
                                {"UPDATE d_order SET printed=1", "Счет распетан!"},
                                {"UPDATE d_order SET closed=1", "Счет оплачен!"}};
    for (const Refusal &r : refusals) {
        run(QString::fromLatin1(r.update));
        m_prompts.messages.clear();
        EXPECT_FALSE(m_sales->prePayOrder(id)) << r.update;
        EXPECT_TRUE(m_prompts.saw(QString::fromUtf8(r.message))) << r.update;
    }
    // An id with no order is refused with the prompt asking to choose an order.
    EXPECT_FALSE(m_sales->prePayOrder(id + 100));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Выберите счет...")));
}

// The stop of the program, for the tests that need one in the middle of a payment: nothing after it runs.
struct Stop
{
};

// A second connection reads the order and its w_payments row at every payment step. Before the
// register is asked the order is already readable there, unclosed, with type 1, 200 and step
// "register". After the commit it is closed and the w_payments row is gone, which the LEFT JOIN
// shows as an empty step.
TEST_P(Payment, ThePaymentIsOnTheDiskBeforeTheRegisterIsAsked)
{
    m_sales->menuClick(index_of(QStringLiteral("Капучино")));
    pay_with(QStringLiteral("200"));
    auto other = open_another();
    QStringList seen;
    // payment_step is called by the registers at each named step. The order of the names in seen
    // is itself part of the expectation.
    m_registers->payment_step = [&](const QString &step) {
        // What another connection (another desk, or the program after a stop) reads at each step.
        const auto order = other->query(QStringLiteral("SELECT d.closed, d.paymentid, d.sumfromclient, w.step FROM "
                                                       "d_order as d LEFT JOIN w_payments as w ON w.order_id=d.id"));
        ASSERT_TRUE(order.ok) << order.error.toStdString();
        seen << step + u':' +
                    (order.empty()
                         ? QStringLiteral("none")
                         : order.value(0, u"closed").toString() + u'/' + order.value(0, u"paymentid").toString() +
                               u'/' + QString::number(order.value(0, u"sumfromclient").toDouble()) + u'/' +
                               order.value(0, u"step").toString());
    };
    const int id = m_sales->btn_payClick();
    ASSERT_GT(id, 0) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_EQ(seen, (QStringList{
                        QStringLiteral("prepared:0/1/200/register"), QStringLiteral("before_register:0/1/200/register"),
                        QStringLiteral("register_ok:0/1/200/register"),
                        QStringLiteral("before_commit:0/1/200/register"), QStringLiteral("after_commit:1/1/200/")}));
    // No w_payments row outlives a finished payment.
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM w_payments")).first_text(), QStringLiteral("0"));
}

// Each case throws Stop at one payment step, rolls back the open transaction and then runs
// reconcile_interrupted_payments as the next start would. It checks what the cashier is told,
// whether the order ended paid, and that receipts and cancellations on the tape match.
TEST_P(Payment, AStopInTheMiddleIsPutRightFromTheRegistersMemory)
{
    // The employee's row in t_employee_front_rights is added once before the cases;
    // reconcile_interrupted_payments runs with that employee in the table.
    run(QStringLiteral("INSERT INTO t_employee_front_rights (empid) VALUES (?)"), {employee_id});
    struct Case
    {
        const char *name;
        const char *stop_at;
        bool waiters_order;     // a printed waiter's order paid at the cash desk, else a fast-sales order
        bool receipt_left_open; // the stop came in the middle of the receipt
        bool register_out;      // the register does not answer at the next start: the cashier is asked
        bool cashier_says_printed;
        bool paid; // after the next start
        const char *told;
    };
    const Case cases[] = {
        {"before anyone was asked", "prepared", false, false, false, false, false, "Чек на ФР не пробит"},
        {"in the middle of the receipt", "before_register", false, true, false, false, false, "Чек на ФР не пробит"},
        {"right after the register's ok", "register_ok", false, false, false, false, true, "Чек пробит на ФР"},
        {"just before the closing commit", "before_commit", false, false, false, false, true, "Чек пробит на ФР"},
        {"a waiter's order after the register's ok", "register_ok", true, false, false, false, true, "Чек пробит"},
        {"a waiter's order before the register", "prepared", true, false, false, false, false, "не пробит"},
        {"register out of reach, the cashier saw the receipt", "register_ok", false, false, true, true, true,
         "со слов кассира"},
        {"register out of reach, no receipt", "prepared", false, false, true, false, false, "со слов кассира"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        control(QString());
        // The tape and the order table build up across cases, so every count is compared with its
        // own value taken before the case.
        const int receipts_before = static_cast<int>(tape().count(QStringLiteral("КАССОВЫЙ ЧЕК")));
        const int cancelled_before = static_cast<int>(tape().count(QStringLiteral("ЧЕК АННУЛИРОВАН")));
        const int paid_before = run(QStringLiteral("SELECT count(*) FROM d_order WHERE closed=1")).first_text().toInt();
        const int orders_before = run(QStringLiteral("SELECT count(*) FROM d_order")).first_text().toInt();
        int waiters_id = 0;
        if (c.waiters_order) {
            order_header_struct header = m_work->new_order_header();
            // A stored, printed waiter's order of one line, paid later through pay_stored_order
            // rather than the fast-sales button.
            order_table_type lines = {menu_line(1, 2, 150)};
            waiters_id = store(header, lines);
            run(QStringLiteral("UPDATE d_order SET printed=1 WHERE id=?"), {waiters_id});
        } else {
            // A fresh order, because an earlier case can leave lines on the screen.
            m_sales->init_order();
            ASSERT_TRUE(m_sales->menuClick(index_of(QStringLiteral("Капучино"))));
            ASSERT_TRUE(m_sales->menuClick(index_of(QStringLiteral("Капучино"))));
        }
        pay_with(QStringLiteral("300"));
        // Throwing Stop at the chosen step unwinds the payment at once, as a stopped program would
        // leave it.
        m_registers->payment_step = [&](const QString &step) {
            if (step == QString::fromLatin1(c.stop_at))
                throw Stop{};
        };
        try {
            if (c.waiters_order) {
                order_header_struct header;
                ASSERT_TRUE(m_work->load_order_header(waiters_id, header));
                const order_table_type lines = m_work->load_order_lines(waiters_id, {});
                ASSERT_TRUE(m_sales->show_pay_form(header, QStringLiteral("pay")));
                m_sales->pay_stored_order(header, lines);
            } else {
                m_sales->btn_payClick();
            }
            // Reached only if the chosen step was never called.
            FAIL() << "the payment never reached " << c.stop_at;
        } catch (const Stop &) {
            // A stopped program's open transaction never reaches the database.
            m_base->rollback_transaction();
        }
        m_registers->payment_step = nullptr;
        if (c.receipt_left_open) {
            auto *fr = dynamic_cast<DrvFR *>(m_point.fiscal_driver.get());
            ASSERT_NE(fr, nullptr);
            // Opens a sale on the emulated register directly, so the register holds a receipt that
            // was begun but not closed, for reconcile to find.
            fr->set_StringForPrinting(QStringLiteral("Капучино"));
            fr->set_quantity(2);
            fr->set_Price(QVariant::fromValue<qint64>(150));
            ASSERT_EQ(fr->sale(), 0);
        }
        if (c.register_out)
            control(QStringLiteral("link=off\n"));

        // The next start, on the same database and register.
        m_prompts.messages.clear();
        m_prompts.yes_no_answers = {c.cashier_says_printed};
        SalesModel fresh(*m_base, *m_work, m_point, m_prompts, m_clock);
        // New registers over the same factory and m_point stand for the next start's view of the
        // same register.
        FiscalRegisters registers(*m_base, m_point, *m_factory);
        const QStringList told = reconcile_interrupted_payments(*m_base, *m_work, registers, m_prompts, &m_point);
        // The link fault is cleared after reconcile, so it does not reach the checks below or
        // later cases.
        control(QString());
        ASSERT_EQ(told.size(), 1) << m_prompts.message_texts().join(u'\n').toStdString();
        EXPECT_TRUE(told.front().contains(QString::fromUtf8(c.told))) << told.front().toStdString();
        EXPECT_TRUE(told.front().startsWith(QStringLiteral("Программа была остановлена во время оплаты счета №")));
        EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM w_payments")).first_text(), QStringLiteral("0"));
        EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM d_order WHERE closed=1")).first_text().toInt(),
                  paid_before + (c.paid ? 1 : 0));
        // A paid case adds one receipt. A receipt left open also counts once on the tape, because
        // cancelling it prints its header too.
        EXPECT_EQ(static_cast<int>(tape().count(QStringLiteral("КАССОВЫЙ ЧЕК"))),
                  receipts_before + (c.paid || c.receipt_left_open ? 1 : 0));
        EXPECT_EQ(static_cast<int>(tape().count(QStringLiteral("ЧЕК АННУЛИРОВАН"))),
                  cancelled_before + (c.receipt_left_open ? 1 : 0))
            << "a receipt the stop left open is cancelled, never finished";
        if (c.waiters_order) {
            // Paid once, or open and printed with its money as before, to be paid again.
            const auto row =
                run(QStringLiteral("SELECT closed, printed, paymentid, sumfromclient FROM d_order WHERE id=?"),
                    {waiters_id});
            EXPECT_EQ(row.value(0, u"closed").toInt(), c.paid ? 1 : 0);
            EXPECT_EQ(row.value(0, u"printed").toInt(), 1);
            EXPECT_EQ(row.value(0, u"paymentid").toInt(), c.paid ? 1 : 0);
        } else {
            // A fast-sales order is kept only when paid.
            EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM d_order")).first_text().toInt(),
                      orders_before + (c.paid ? 1 : 0));
        }
        if (c.paid) {
            // ORDER BY id DESC puts the most recently stored closed order first, which is this
            // case's order.
            const auto row = run(QStringLiteral("SELECT dtclose FROM d_order WHERE closed=1 ORDER BY id DESC"));
            EXPECT_FALSE(row.value(0, u"dtclose").isNull());
        }
        // Nothing is left to put right at the start after.
        EXPECT_TRUE(reconcile_interrupted_payments(*m_base, *m_work, registers, m_prompts, &m_point).isEmpty());
    }
}

// A stored waiter's order shown on the fast-sales screen is refused by btn_payClick with a prompt.
// There is still one order, it is still open, and no receipt is printed.
TEST_P(Payment, FastSalesNeverPaysAStoredOrderAsANewOne)
{
    // A waiter's stored order brought onto the fast-sales screen (as the old "Счета смены" did) is not stored and
    // registered a second time; it is paid where stored orders are paid.
    order_header_struct header = m_work->new_order_header();
    order_table_type lines = {menu_line(1, 2, 150)};
    const int id = store(header, lines);
    // init_form_show loads the stored order by id, so the sales model holds an order that already
    // has a row.
    ASSERT_TRUE(m_sales->init_form_show(id));
    pay_with(QStringLiteral("300"));
    EXPECT_EQ(m_sales->btn_payClick(), 0);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Счет уже сохранен! Оплатите его в интерфейсе кассира.")));
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM d_order")).first_text(), QStringLiteral("1"));
    EXPECT_EQ(run(QStringLiteral("SELECT closed FROM d_order WHERE id=?"), {id}).first_text(), QStringLiteral("0"));
    EXPECT_FALSE(tape().contains(QStringLiteral("КАССОВЫЙ ЧЕК")));
}

// Another desk's payment of the same printed order is recorded in w_payments. pay_stored_order
// refuses with a prompt before the register. The order stays open with no payment type, and this
// desk's reconcile leaves the other row in place.
TEST_P(Payment, AnOrderBeingPaidAtAnotherDeskIsNotPaidTwice)
{
    order_header_struct header = m_work->new_order_header();
    order_table_type lines = {menu_line(1, 2, 150)};
    const int id = store(header, lines);
    run(QStringLiteral("UPDATE d_order SET printed=1 WHERE id=?"), {id});
    // Another desk's payment of it is in flight.
    auto other = open_another();
    // The w_payments row is written through the second connection, as another desk would write it.
    ASSERT_TRUE(
        other
            ->query(QStringLiteral("INSERT INTO w_payments (order_id, wpid, kind, step, started) VALUES (?, 77, "
                                   "'sale', 'register', '2026-03-14 09:30:00')"),
                    {id})
            .ok);
    pay_with(QStringLiteral("300"));
    ASSERT_TRUE(m_work->load_order_header(id, header));
    ASSERT_TRUE(m_sales->show_pay_form(header, QStringLiteral("pay")));
    EXPECT_FALSE(m_sales->pay_stored_order(header, lines));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Счет уже оплачивается!")));
    EXPECT_FALSE(tape().contains(QStringLiteral("КАССОВЫЙ ЧЕК"))) << "the register was not asked";
    const auto row = run(QStringLiteral("SELECT closed, paymentid FROM d_order WHERE id=?"), {id});
    EXPECT_EQ(row.value(0, u"closed").toInt(), 0);
    EXPECT_EQ(row.value(0, u"paymentid").toInt(), 0);
    // The other desk's payment is its own to put right: this desk's start leaves it alone.
    m_prompts.messages.clear();
    // Returns nothing and keeps the count at 1: a payment in flight that belongs to another point
    // is not this start's to settle.
    EXPECT_TRUE(reconcile_interrupted_payments(*m_base, *m_work, *m_registers, m_prompts, &m_point).isEmpty());
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM w_payments")).first_text(), QStringLiteral("1"));
}

// Each TEST_P of Payment is run once for every database kind.
VELMORA_ON_BOTH_KINDS(Payment);

} // namespace
