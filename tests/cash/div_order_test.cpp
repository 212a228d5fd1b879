// Dividing an open order on both database kinds: the source keeps its stored lines and gains correction lines, the
// new order gets the parts at the source's percentages but none of its money, and a failure anywhere leaves the
// database as it was.

#include "cash/div_order.h"
#include "orders/order_fixture.h"
#include "support/qstring_print.h"

using namespace velmora;
using namespace Qt::StringLiterals;
using velmora::test::OrderTest;

namespace {

// Fixture for dividing orders. Each helper reads the stored rows back as one compact string, so a
// single EXPECT_EQ can check a whole order.
class DivOrderTest : public OrderTest
{
protected:
    // Three cappuccinos and a weighed cheese at 10 % off and 5 % service, 200 prepaid.
    int order()
    {
        // The header starts from m_work's defaults. The percentages and note set next are the
        // values the divided order is expected to copy.
        order_header_struct header = m_work->new_order_header();
        header.discount_percent = 10;
        header.service_percent = 5;
        header.note = QStringLiteral("у окна");
        order_table_type lines{menu_line(1, 3, 150), menu_line(3, 1.25, 1200)};
        lines[1].weight = 1;
        const int id = store(header, lines);
        // The prepaid amount is written straight into the table. This gives the source a nonzero
        // sumfromclient that the new order must not inherit.
        run(QStringLiteral("UPDATE d_order SET sumfromclient=200 WHERE id=?"), {id});
        return id;
    }
    // Each line reads item x quantity / printed / salesum, in insertion order. A correction shows
    // up as a negative quantity with printed -1.
    QString lines(int id)
    {
        QStringList out;
        const auto r = run(
            QStringLiteral("SELECT itemid, quantity, printed, salesum FROM t_order WHERE orderid=? ORDER BY id"), {id});
        for (const auto &row : r.rows)
            out << row.value(0).toString() + u'x' + QString::number(row.value(1).toDouble()) + u'/' +
                       row.value(2).toString() + u'/' + QString::number(row.value(3).toDouble());
        return out.join(u' ');
    }
    QString header(int id)
    {
        // The column order here fixes the order of the fields in the expected "a|b|…" strings.
        const auto r = run(QStringLiteral("SELECT servicepercent, discountpercent, totalsum, sumfromclient, objectid, "
                                          "note, closed, printed FROM d_order WHERE id=?"),
                           {id});
        if (r.rows.empty())
            return QStringLiteral("none");
        QStringList out;
        for (const QVariant &v : r.rows.front())
            out << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble()) : v.toString());
        return out.join(u'|');
    }
    int order_count() { return run(QStringLiteral("SELECT count(*) FROM d_order")).first_text().toInt(); }
};

TEST_P(DivOrderTest, OneOfThreeGoesToANewOrderAndBothAddUp)
{
    const int source = order();
    DivOrder div(*m_base, *m_work, m_prompts);
    ASSERT_TRUE(div.open(source));
    EXPECT_EQ(div.source_object_caption(), QStringLiteral("Стол: -----"));
    // take(row, count) moves count units of the source row to the new side. The source's in-memory
    // count drops from 3 to 2 while its stored line stays at 3.
    ASSERT_TRUE(div.take(0, 1));
    EXPECT_DOUBLE_EQ(div.source_lines()[0].count, 2);
    ASSERT_EQ(div.new_lines().size(), 1u);
    // 150 - 15 + 7.5 = 142.5: the discount and the service are both taken from the undiscounted
    // 150.
    EXPECT_DOUBLE_EQ(div.new_header().total_sum, 142.5) << "150 less 10 % plus 5 % service";

    ASSERT_TRUE(div.accept(false));
    const int created = div.new_order_id();
    ASSERT_GT(created, source);
    // The source total is 427.5 + 1425 - 142.5 = 1710, which the header check below confirms.
    EXPECT_EQ(lines(source), QStringLiteral("1x3/0/427.5 3x1.25/0/1425 1x-1/-1/-142.5"))
        << "the stored lines stay; the correction is never sent to the kitchen";
    EXPECT_EQ(lines(created), QStringLiteral("1x1/-1/142.5"));
    EXPECT_EQ(header(source), QStringLiteral("5|10|1710|200|0|у окна|0|0"));
    // The empty fourth field is the new order's NULL sumfromclient.
    EXPECT_EQ(header(created), QStringLiteral("5|10|142.5||0|у окна|0|0"))
        << "the percentages and the note are copied, nothing is handed over yet";
    EXPECT_TRUE(m_work->check_sum(source));
    EXPECT_TRUE(m_work->check_sum(created));
}

TEST_P(DivOrderTest, TakingAndGivingBackFollowTheLines)
{
    const int source = order();
    DivOrder div(*m_base, *m_work, m_prompts);
    ASSERT_TRUE(div.open(source));

    // A weighed line divides in fractions.
    ASSERT_TRUE(div.take(1, 0.5));
    // 1.25 - 0.5 leaves 0.75, so the next take of 0.8 exceeds what remains and is refused with a
    // message.
    EXPECT_DOUBLE_EQ(div.source_lines()[1].count, 0.75);
    EXPECT_FALSE(div.take(1, 0.8));
    EXPECT_EQ(m_prompts.message_texts().back(),
              QStringLiteral("Нельзя перенести в правую часть товара больше чем в левой части..."));
    EXPECT_FALSE(div.take(0, 0)) << "0 does nothing";

    // Two parts of one line: "Удалить" on either gives back the last one taken.
    ASSERT_TRUE(div.take(0, 1));
    ASSERT_TRUE(div.take(0, 2));
    EXPECT_DOUBLE_EQ(div.source_lines()[0].count, 0);
    // Index 1 is the part of 1, yet the part of 2 comes back: giving back undoes the last take
    // from that source line, whichever part is named.
    ASSERT_TRUE(div.give_back(1));
    ASSERT_EQ(div.new_lines().size(), 2u);
    EXPECT_DOUBLE_EQ(div.new_lines()[1].count, 1) << "the part of 2 went back";
    EXPECT_DOUBLE_EQ(div.source_lines()[0].count, 2);

    // Object 0 means no table, so the service of 20 is ignored.
    div.set_object(0, 20);
    EXPECT_EQ(div.new_header().service_percent, 5) << "no table chosen, nothing changes";

    order_header_struct combo_header = m_work->new_order_header();
    order_table_type combo{menu_line(10, 1, 900)};
    combo[0].complex = 1;
    const int combo_order = store(combo_header, combo);
    DivOrder combo_div(*m_base, *m_work, m_prompts);
    ASSERT_TRUE(combo_div.open(combo_order));
    EXPECT_FALSE(combo_div.take(0, 1));
    EXPECT_EQ(m_prompts.message_texts().back(), QStringLiteral("Нельзя перенести в правую часть комбо товар..."));
    // Nothing could be taken from the combo order, so there is nothing to divide and accept
    // refuses.
    EXPECT_FALSE(combo_div.accept(false));
    EXPECT_EQ(m_prompts.message_texts().back(), QStringLiteral("Разбейте счет..."));
}

TEST_P(DivOrderTest, TheNewTablesServiceIsTheNewOrdersAlone)
{
    const int source = order();
    run(QStringLiteral("INSERT INTO s_objects (id, name) VALUES (9, 'Стол 9')"));
    DivOrder div(*m_base, *m_work, m_prompts);
    ASSERT_TRUE(div.open(source));
    ASSERT_TRUE(div.take(0, 1));
    // Table 9 with 0 % service gives the new order 150 × 0.9 = 135. The source's correction keeps
    // its own 5 % and stays at -142.5.
    div.set_object(9, 0);
    ASSERT_TRUE(div.accept(true));
    EXPECT_EQ(header(div.new_order_id()), QStringLiteral("0|10|135||9|у окна|0|0"));
    EXPECT_EQ(lines(source).section(u' ', 2), QStringLiteral("1x-1/-1/-142.5"))
        << "the correction is priced by the source's own 5 % service";
    EXPECT_TRUE(m_work->check_sum(source));
    // Accepting with a table also links that table to the new order in t_object_design_link.
    EXPECT_EQ(run(QStringLiteral("SELECT orderid FROM t_object_design_link WHERE objectid=9")).first_text(),
              QString::number(div.new_order_id()));
}

TEST_P(DivOrderTest, AFailureLeavesTheDatabaseAndBothSidesAsTheyWere)
{
    const int source = order();
    const QString source_lines = lines(source);
    const QString source_header = header(source);
    const int orders = order_count();
    DivOrder div(*m_base, *m_work, m_prompts);
    ASSERT_TRUE(div.open(source));
    ASSERT_TRUE(div.take(0, 1));

    // The new order cannot be stored: the source's correction goes too.
    run(is_sqlite() ? u"CREATE TRIGGER d_order_refused BEFORE INSERT ON d_order "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s
                    : u"CREATE TRIGGER d_order_refused BEFORE INSERT ON d_order FOR EACH ROW "
                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"_s);
    EXPECT_FALSE(div.accept(false));
    run(u"DROP TRIGGER d_order_refused"_s);
    // The source's lines, its header and the order count all match the snapshot, so the correction
    // was rolled back with the failed insert.
    EXPECT_EQ(lines(source), source_lines);
    EXPECT_EQ(header(source), source_header);
    EXPECT_EQ(order_count(), orders);
    EXPECT_DOUBLE_EQ(div.source_lines()[0].count, 2) << "the screen keeps what the operator divided";
    EXPECT_EQ(div.new_lines().size(), 1u);

    // Printed at another desk meanwhile: refused the same way.
    run(QStringLiteral("UPDATE d_order SET printed=1 WHERE id=?"), {source});
    EXPECT_FALSE(div.accept(false));
    EXPECT_EQ(lines(source), source_lines);
    EXPECT_EQ(order_count(), orders);

    // Once it can be stored, the same screen stores it.
    run(QStringLiteral("UPDATE d_order SET printed=0 WHERE id=?"), {source});
    // The same DivOrder retries with the state it kept through both failures and now creates
    // exactly one order.
    EXPECT_TRUE(div.accept(false));
    EXPECT_EQ(order_count(), orders + 1);
}

VELMORA_ON_BOTH_KINDS(DivOrderTest);

} // namespace
