// The open-orders board on both database kinds: the signed-in waiter's unpaid orders of the shift, newest first;
// the items as "2 x name" lines (never "2.0 x"), combo components left out, readiness marks when asked for.

#include "cash/open_orders.h"
#include "reports/shift_fixture.h"
#include "support/qstring_print.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

// Fixture for the open-orders board. Each test that needs the orders calls board_fixture() itself,
// and TheExtendedModeIsKeptInTheDatabase does not.
class OpenOrdersTest : public ShiftTest
{
protected:
    // Данияр's orders: 6 open with a combo and a refusal, 7 printed without items, 8 paid; Айгерим's 9 open; 10 of
    // Данияр in the previous shift.
    void board_fixture()
    {
        // The shift is opened before any order is added.
        open_fixture_shift();
        // Object 1 is given to order 6 below, and its name is what the board is expected to show
        // as order 6's table.
        run(u"INSERT INTO s_objects (id, name) VALUES (1, ?)"_s, {u"Стол 3"_s});
        // line: id, parent, item, quantity, price, sum, discount, service, salesum, division, printed, unit
        order(6, 0, waiter_id, 100, 2, u"10:00:00"_s, 0, 1150, 0, 0, 0,
              {{61, 0, 1, 2, 150, 300, 0, 0, 300, 1, 1, 1},
               {62, 0, 10, 1, 550, 550, 0, 0, 550, 0, 1, 0},
               {63, 62, 11, 1, 100, 100, 0, 0, 100, 2, 1, 0},
               {64, 0, 2, 1, 320.5, 320.5, 0, 0, 320.5, 2, 0, 1},
               {65, 0, 2, 0.4, 320.5, 128.2, 0, 0, 128.2, 0, 0, 1},
               {66, 0, 2, -1, 320.5, -320.5, 0, 0, -320.5, 2, 1, 1}});
        run(u"UPDATE d_order SET objectid=1 WHERE id=6"_s);
        run(u"UPDATE t_order SET coocked=1 WHERE id=61"_s);
        run(u"UPDATE t_order SET coocked=-64 WHERE id=66"_s);
        order(7, 0, waiter_id, 0, 1, u"11:00:00"_s, 0, 0, 0, 0, 0, {});
        // Order 7 has no items and printed=1. It is expected with the status "Распечатан" and an
        // empty item cell.
        run(u"UPDATE d_order SET printed=1 WHERE id=7"_s);
        // Order 8 passes a different value where orders 6 and 7 pass 0. Per the fixture's comment
        // it is paid, and it must not appear on the board.
        order(8, 0, waiter_id, 0, 1, u"12:00:00"_s, 1, 150, 0, 0, 1, {{81, 0, 1, 1, 150, 150, 0, 0, 150, 1, 1, 1}});
        // Order 9 belongs to cashier_id, not to the signed-in waiter, so it is expected to be left
        // out.
        order(9, 0, cashier_id, 0, 1, u"12:30:00"_s, 0, 150, 0, 0, 0, {{91, 0, 1, 1, 150, 150, 0, 0, 150, 1, 0, 1}});
        // Order 10 is inserted straight into changeid 4, outside the fixture's shift, so the board
        // must skip it.
        run(u"INSERT INTO d_order (id, idout, changeid, employeeid, closed, totalsum) VALUES (10, 10, 4, ?, 0, 1)"_s,
            {waiter_id});
        // The board is filtered by this employee, so only orders 6 and 7 remain.
        m_base->set_employee(waiter_id);
    }
};

TEST_P(OpenOrdersTest, TheWaitersOpenOrdersWithTheirItems)
{
    board_fixture();
    // mode only labels the trace. full and more_data are passed straight to fill_of_grid, and
    // items_of_6 is the expected item cell of order 6.
    struct Case
    {
        const char *mode;
        bool full;
        bool more_data;
        QString items_of_6;
    };
    // The plain mode leaves the item cell null. The extended mode joins lines with "<br>", while
    // readiness mode joins them with "<BR>" and adds FONT marks.
    const Case cases[] = {
        {"plain", false, false, QString()},
        {"extended", true, false, u"2 x Капучино<br>1 x Бизнес-ланч<br>1 x Сырники<br>0 x Сырники<br>-1 x Сырники"_s},
        {"extended with readiness", true, true,
         u"2 x Капучино <FONT color=\"clGreen\">Готово</FONT><BR>1 x Бизнес-ланч<BR>"
         "1 x Сырники <FONT color=\"clRed\">Не готово</FONT><BR>0 x Сырники<BR>-1 x Сырники"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        QString error;
        // The result is checked as a boolean before it is dereferenced. On failure, error holds
        // the text printed by the assertion.
        const auto rows = fill_of_grid(*m_base, c.full, c.more_data, &error);
        ASSERT_TRUE(rows) << error.toStdString();
        // Newest first: order 7 (11:00) comes before order 6 (10:00).
        ASSERT_EQ(rows->size(), 2u);
        const OpenOrderRow &printed = (*rows)[0];
        const OpenOrderRow &open = (*rows)[1];
        EXPECT_EQ(printed.id, 7);
        EXPECT_EQ(printed.status, u"Распечатан"_s);
        EXPECT_EQ(printed.item_name, QString()) << "an order without items has an empty cell";
        EXPECT_EQ(printed.table_name, QString());
        EXPECT_EQ(open.id, 6);
        EXPECT_EQ(open.visible_id, u"6"_s);
        EXPECT_EQ(open.status, u"Открыт"_s);
        EXPECT_EQ(open.table_name, u"Стол 3"_s);
        EXPECT_EQ(open.client_name, u"Гость"_s);
        EXPECT_EQ(open.emp_name, u"Данияр"_s);
        // The expected 1150 is the total given to order() for order 6. The sales of its lines add
        // up to 1078.2, so the board must show the order's stored total rather than sum the lines.
        EXPECT_DOUBLE_EQ(open.total_sum, 1150);
        EXPECT_EQ(open.item_name, c.items_of_6);
    }
}

// The mode is stored as the option "of_full_mode", written as "1" or "0".
TEST_P(OpenOrdersTest, TheExtendedModeIsKeptInTheDatabase)
{
    EXPECT_FALSE(of_full_mode(*m_base)) << "off unless set";
    set_of_full_mode(*m_base, true);
    EXPECT_EQ(m_base->get_option(u"of_full_mode"_s, {}), u"1"_s);
    EXPECT_TRUE(of_full_mode(*m_base));
    set_of_full_mode(*m_base, false);
    EXPECT_EQ(m_base->get_option(u"of_full_mode"_s, {}), u"0"_s);
}

// Runs every test of this fixture once per database kind.
VELMORA_ON_BOTH_KINDS(OpenOrdersTest);

} // namespace
} // namespace velmora::test
