// What may change an order, on both database kinds: one table of (view, order state, change) → allowed or refused,
// asked of the model the screens and keys go through; then the ways money moved before the model guarded it (a
// paid order refused from the cashier's view, a discount stored onto a paid order from the hall administrator's
// view, a refusal after the pre-bill, an order paid at another desk while it was on the screen), each leaving the
// stored order as it was; and the store itself refusing to write a paid or printed order whoever calls it.

#include "orders/order_fixture.h"
#include "orders/sales_model.h"

using namespace velmora;
using velmora::test::OrderTest;

namespace {

enum class State { open, printed, paid, paying };

const char *state_name(State s)
{
    switch (s) {
    case State::open:
        return "open";
    case State::printed:
        return "printed";
    case State::paid:
        return "paid";
    case State::paying:
        return "being paid";
    }
    return "";
}

class OrderGuard : public OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_work->set_interface_type(InterfaceType::waiter);
        m_sales = std::make_unique<SalesModel>(*m_base, *m_work, m_point, m_prompts, m_clock);
        m_sales->print_document = [](const QString &, int) { return QString(); };
    }

    // A waiter's order of two cappuccinos and cheesecakes in the given state, stored as the screens leave it.
    int order_in(State state)
    {
        order_header_struct header = m_work->new_order_header();
        order_table_type lines = {menu_line(1, 2, 150), menu_line(2, 1, 320.5)};
        const int id = store(header, lines);
        EXPECT_GT(id, 0);
        if (state != State::open)
            run(QStringLiteral("UPDATE d_order SET printed=1 WHERE id=?"), {id});
        if (state == State::paid)
            run(QStringLiteral("UPDATE d_order SET closed=1, paymentid=1, dtclose='2026-03-14 09:30:00' WHERE id=?"),
                {id});
        if (state == State::paying)
            run(QStringLiteral("INSERT INTO w_payments (order_id, wpid, kind, step, started) VALUES (?, 99, 'sale', "
                               "'register', '2026-03-14 09:30:00')"),
                {id});
        return id;
    }

    // What the stored order is: its header's money and state, and its lines.
    QString stored(int id)
    {
        const auto h = run(QStringLiteral("SELECT totalsum, discountpercent, servicepercent, guestcount, objectid, "
                                          "clientid, note, printed, closed FROM d_order WHERE id=?"),
                           {id});
        const auto l =
            run(QStringLiteral("SELECT count(*), sum(quantity), sum(salesum) FROM t_order WHERE orderid=?"), {id});
        QStringList parts;
        for (const QVariant &v : h.rows.front())
            parts << v.toString();
        for (const QVariant &v : l.rows.front())
            parts << QString::number(v.toDouble());
        return parts.join(u'|');
    }

    int index_of(const QString &name) const
    {
        for (std::size_t i = 0; i < m_sales->menu_store.size(); ++i)
            if (m_sales->menu_store[i].name == name)
                return static_cast<int>(i);
        return -1;
    }

    void open_as(int id, int view)
    {
        ASSERT_TRUE(m_sales->init_form_show(id));
        m_sales->view_flag = view;
        ASSERT_TRUE(m_sales->menu_sql(0));
    }

    std::unique_ptr<SalesModel> m_sales;
};

TEST_P(OrderGuard, EachViewAndStateTakesOnlyTheChangesItMay)
{
    const QString ok;
    const QString paid = QStringLiteral("Счет оплачен!");
    const QString printed = QStringLiteral("Счет распечатан!");
    const QString paying = QStringLiteral("Счет уже оплачивается!");
    const QString view = QStringLiteral("Счет открыт только для просмотра!");
    using C = OrderChange;
    struct Case
    {
        int view;
        State state;
        OrderChange change;
        QString refusal; // empty: allowed
    };
    const Case cases[] = {
        // Edited (a waiter's own order, fast sales): everything until printed, then only the payment.
        {order_view::edit, State::open, C::add_line, ok},
        {order_view::edit, State::open, C::refuse, ok},
        {order_view::edit, State::open, C::discount, ok},
        {order_view::edit, State::open, C::store, ok},
        {order_view::edit, State::open, C::pay, ok},
        {order_view::edit, State::printed, C::add_line, printed},
        {order_view::edit, State::printed, C::refuse, printed},
        {order_view::edit, State::printed, C::discount, printed},
        {order_view::edit, State::printed, C::print, printed},
        {order_view::edit, State::printed, C::pay, ok},
        {order_view::edit, State::paid, C::add_line, paid},
        {order_view::edit, State::paid, C::store, paid},
        {order_view::edit, State::paid, C::pay, paid},
        {order_view::edit, State::paying, C::discount, paying},
        {order_view::edit, State::paying, C::pay, paying},
        // The cashier's "Просмотр": nothing.
        {order_view::view_only, State::open, C::discount, view},
        {order_view::view_only, State::open, C::refuse, view},
        {order_view::view_only, State::open, C::store, view},
        {order_view::view_only, State::printed, C::guests, view},
        {order_view::view_only, State::paid, C::refuse, paid},
        {order_view::view_only, State::paid, C::discount, paid},
        // The waiter's view of his order (also the cashier editing as a waiter).
        {order_view::waiter, State::open, C::table, ok},
        {order_view::waiter, State::open, C::line_change, ok},
        {order_view::waiter, State::open, C::print, ok},
        {order_view::waiter, State::printed, C::discount, printed},
        {order_view::waiter, State::printed, C::order_note, printed},
        {order_view::waiter, State::printed, C::pay, ok},
        {order_view::waiter, State::paid, C::pay, paid},
        {order_view::waiter, State::paid, C::client, paid},
        // The hall administrator's view: the order's terms while it is open, never its lines' own changes.
        {order_view::limited, State::open, C::discount, ok},
        {order_view::limited, State::open, C::guests, ok},
        {order_view::limited, State::open, C::refuse, ok},
        {order_view::limited, State::open, C::line_change, view},
        {order_view::limited, State::open, C::pay, view},
        {order_view::limited, State::printed, C::table, printed},
        {order_view::limited, State::printed, C::pay, printed},
        {order_view::limited, State::paid, C::discount, paid},
        {order_view::limited, State::paid, C::service, paid},
    };
    for (const Case &c : cases) {
        const int id = order_in(c.state);
        open_as(id, c.view);
        EXPECT_EQ(m_sales->change_refusal(c.change), c.refusal)
            << "view " << c.view << ", " << state_name(c.state) << ", change " << static_cast<int>(c.change);
    }
}

TEST_P(OrderGuard, APaidOrderIsNotChangedFromAnyView)
{
    run(QStringLiteral("INSERT INTO t_employee_front_rights (empid, can_discount, can_service, can_refuse_row, "
                       "can_change_note) VALUES (?, 1, 1, 1, 1)"),
        {employee_id});
    for (const int view : {order_view::edit, order_view::view_only, order_view::waiter, order_view::limited}) {
        SCOPED_TRACE(view);
        const int id = order_in(State::paid);
        const QString before = stored(id);
        open_as(id, view);
        m_prompts.value_answers = {QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("3")};
        m_prompts.yes_no_answers = {true, true, true};
        m_sales->selected_line = 0;
        EXPECT_FALSE(m_sales->delete_line(0)) << "the refusal of a paid line";
        EXPECT_FALSE(m_sales->btn_discountClick());
        EXPECT_FALSE(m_sales->btn_serviceClick());
        EXPECT_FALSE(m_sales->set_guest_count(QStringLiteral("3")));
        EXPECT_FALSE(m_sales->set_object(5, 10));
        EXPECT_FALSE(m_sales->set_order_note(QStringLiteral("после оплаты")));
        EXPECT_FALSE(m_sales->menuClick(index_of(QStringLiteral("Капучино"))));
        EXPECT_EQ(m_sales->btn_pay_offClick(), false);
        // The screen's copy changed by hand, as a key or a stale screen could, is never written back.
        m_sales->order_header.discount_percent = 50;
        m_sales->was_modyfied_h = true;
        EXPECT_FALSE(m_sales->save_order_of_btn(0));
        EXPECT_EQ(m_sales->store_order(), 0);
        EXPECT_EQ(stored(id), before);
        EXPECT_TRUE(m_prompts.pad_requests.empty()) << "no pad is asked for a change that cannot be made";
        EXPECT_TRUE(m_prompts.saw(QStringLiteral("Счет оплачен!")));
        m_prompts.messages.clear();
    }
}

TEST_P(OrderGuard, APrintedOrderKeepsThePreBillsTotal)
{
    run(QStringLiteral("INSERT INTO t_employee_front_rights (empid, can_refuse_row) VALUES (?, 1)"), {employee_id});
    m_sales->init_order();
    ASSERT_TRUE(m_sales->menu_sql(0));
    ASSERT_TRUE(m_sales->menuClick(index_of(QStringLiteral("Капучино"))));
    ASSERT_TRUE(m_sales->menuClick(index_of(QStringLiteral("Капучино"))));
    ASSERT_TRUE(m_sales->save_order_of_btn(1));
    const int id = m_sales->order_header.id;
    const QString printed_order = stored(id);
    open_as(id, order_view::waiter);
    m_prompts.yes_no_answers = {true};
    m_prompts.value_answers = {QStringLiteral("1")};
    EXPECT_FALSE(m_sales->delete_line(0));
    EXPECT_FALSE(m_sales->menuClick(index_of(QStringLiteral("Капучино"))));
    EXPECT_EQ(stored(id), printed_order);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Счет распечатан!")));
}

TEST_P(OrderGuard, AnOrderPaidAtAnotherDeskMeanwhileIsSeen)
{
    const int id = order_in(State::open);
    open_as(id, order_view::waiter);
    ASSERT_TRUE(m_sales->change_refusal(OrderChange::add_line).isEmpty());
    // Another desk pays it while it is on this screen.
    auto other = open_another();
    ASSERT_TRUE(other->query(QStringLiteral("UPDATE d_order SET printed=1, closed=1 WHERE id=?"), {id}).ok);
    const QString paid_there = stored(id);
    ASSERT_TRUE(m_sales->menu_sql(0));
    EXPECT_FALSE(m_sales->menuClick(index_of(QStringLiteral("Капучино"))));
    m_sales->order_header.guest_count = 9;
    m_sales->was_modyfied_h = true;
    EXPECT_FALSE(m_sales->save_order_of_btn(0));
    EXPECT_EQ(stored(id), paid_there);
}

TEST_P(OrderGuard, TheStoreRefusesToWriteAPaidPrintedOrBeingPaidOrder)
{
    const struct
    {
        State state;
        const char *refusal;
    } cases[] = {{State::paid, "Счет оплачен!"},
                 {State::printed, "Счет распечатан!"},
                 {State::paying, "Счет уже оплачивается!"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(state_name(c.state));
        const int id = order_in(c.state);
        const QString before = stored(id);
        order_header_struct header;
        ASSERT_TRUE(m_work->load_order_header(id, header));
        header.discount_percent = 50;
        ASSERT_TRUE(m_base->begin_transaction());
        EXPECT_EQ(m_work->update_to_base(header, {menu_line(1, 1, 150)}, 0, 1), 0);
        m_base->rollback_transaction();
        EXPECT_EQ(stored(id), before);
        EXPECT_TRUE(m_prompts.saw(QString::fromUtf8(c.refusal)));
        if (c.state != State::printed) {
            ASSERT_TRUE(m_base->begin_transaction());
            EXPECT_FALSE(m_work->set_printed_order(id));
            m_base->rollback_transaction();
        }
        m_prompts.messages.clear();
    }
}

VELMORA_ON_BOTH_KINDS(OrderGuard);

} // namespace
