// Moving dishes between the open orders of a shift on both database kinds: the target takes the dish at its own
// terms and does not send it to the kitchen again, the source keeps a correction line, both or neither.

#include "cash/move_items.h"
#include "orders/order_fixture.h"
#include "support/qstring_print.h"

using namespace velmora;
using velmora::test::OrderTest;

namespace {

// Fixture for moving dishes between open orders. Each order holds one line of cappuccinos at 150.
class MoveItemsTest : public OrderTest
{
protected:
    // Lines are marked printed=1 after storing, as if already sent to the kitchen. This lets the
    // test show the moved dish is not sent again.
    int order(double count, int discount_percent)
    {
        order_header_struct header = m_work->new_order_header();
        header.discount_percent = discount_percent;
        order_table_type lines{menu_line(1, count, 150)};
        const int id = store(header, lines);
        run(QStringLiteral("UPDATE t_order SET printed=1 WHERE orderid=?"), {id});
        return id;
    }
    QString lines(int id)
    {
        QStringList out;
        // Each line reads quantity/printed/salesum.
        const auto r = run(QStringLiteral("SELECT quantity, printed, salesum FROM t_order WHERE orderid=? ORDER BY id"),
                           {id});
        for (const auto &row : r.rows)
            out << QString::number(row.value(0).toDouble()) + u'/' + row.value(1).toString() + u'/' +
                       QString::number(row.value(2).toDouble());
        return out.join(u' ');
    }
    double total(int id)
    {
        return run(QStringLiteral("SELECT totalsum FROM d_order WHERE id=?"), {id}).rows.front().value(0).toDouble();
    }
};

TEST_P(MoveItemsTest, ADishMovesAtTheTargetsTermsAndLeavesACorrectionBehind)
{
    const int source = order(3, 0);
    const int target = order(1, 10);
    MoveItems move(*m_base, *m_work, m_prompts);
    // targets() lists the other open orders, so the source itself is excluded. An order without a
    // table is listed as not chosen.
    const auto targets = move.targets(source);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].order_id, target);
    EXPECT_EQ(targets[0].object_name, QStringLiteral("Не выбран"));

    // groups() sums the source's lines per dish; here that is one group of 3.
    const order_table_type dishes = move.groups(source);
    ASSERT_EQ(dishes.size(), 1u);
    EXPECT_DOUBLE_EQ(dishes[0].count, 3);
    ASSERT_TRUE(move.move(source, target, dishes[0], 2));
    // The source keeps its 3/450 line and gains -2 at its own price, 2 × 150 = 300, with printed
    // -1.
    EXPECT_EQ(lines(source), QStringLiteral("3/1/450 -2/-1/-300"));
    // 2 × 150 × 0.9 = 270, stored with printed 1 so the kitchen does not get it again. The
    // target's total is 135 + 270 = 405.
    EXPECT_EQ(lines(target), QStringLiteral("1/1/135 2/1/270")) << "the target's 10 % applies to the dish it takes";
    EXPECT_DOUBLE_EQ(total(source), 150);
    EXPECT_DOUBLE_EQ(total(target), 405);
    // The group count is now 3 - 2 = 1.
    EXPECT_DOUBLE_EQ(move.groups(source).front().count, 1);
}

TEST_P(MoveItemsTest, RefusedMovesChangeNeitherOrder)
{
    const int source = order(3, 0);
    const int target = order(1, 0);
    MoveItems move(*m_base, *m_work, m_prompts);
    order_table_struct dish = move.groups(source).front();
    const QString before_source = lines(source);
    const QString before_target = lines(target);

    // 4 exceeds the dish's 3, so the move is refused before any write.
    EXPECT_FALSE(move.move(source, target, dish, 4));
    EXPECT_EQ(m_prompts.message_texts().back(),
              QStringLiteral("Переносимое количество не может быть больше количества самого блюда..."));
    EXPECT_FALSE(move.move(source, source, dish, 1));
    EXPECT_EQ(m_prompts.message_texts().back(), QStringLiteral("Вы выбрали тот же счет..."));
    order_table_struct combo = dish;
    combo.complex = 1;
    EXPECT_FALSE(move.move(source, target, combo, 1));
    EXPECT_EQ(m_prompts.message_texts().back(), QStringLiteral("Нельзя перенести комбо блюдо на другой стол..."));

    // Paid at another desk meanwhile: the target takes nothing and the source keeps its dish.
    run(QStringLiteral("UPDATE d_order SET closed=1 WHERE id=?"), {target});
    // A closed target refuses the move, and the source keeps its dish.
    EXPECT_FALSE(move.move(source, target, dish, 1));
    // The source paid meanwhile: the dish does not land on the target either.
    run(QStringLiteral("UPDATE d_order SET closed=0 WHERE id=?"), {target});
    run(QStringLiteral("UPDATE d_order SET closed=1 WHERE id=?"), {source});
    // With the source closed, the target gains nothing either. The snapshots below show neither
    // order changed across all five refusals.
    EXPECT_FALSE(move.move(source, target, dish, 1));
    EXPECT_EQ(lines(source), before_source);
    EXPECT_EQ(lines(target), before_target);
}

VELMORA_ON_BOTH_KINDS(MoveItemsTest);

} // namespace
