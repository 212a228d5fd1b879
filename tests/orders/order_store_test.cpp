// The order store on both database kinds: save and load back, numbering within the shift, refusals merging to the
// net quantity, re-totalling stored lines, the sum check, texts stored exactly as typed.

#include "base/barcode.h"
#include "orders/order_fixture.h"

#include <QRegularExpression>

using namespace velmora;
using velmora::test::OrderTest;

namespace {

// Tests TDM_WORK_BASE's order storage through the OrderTest fixture, which seeds a shift, point,
// employee and cash client and offers a store helper that writes a re-totalled order. Most tests
// build a header with new_order_header and lines with menu_line or the combo_line helper, whose
// two components have fractional quantity and price. They store the order, then read it back
// through load_order_header, load_order_lines, check_sum or plain SQL via run. Some tests skip
// store and call calc_order_sums, update_to_base or reSum_table directly inside their own
// begin_transaction and commit_transaction.
class OrderStore : public OrderTest
{
protected:
    order_table_struct combo_line()
    {
        order_table_struct combo = menu_line(10, 1, 1250.5);
        combo.complex = 1;
        complex_array soup;
        soup.item_id = 11;
        soup.item_name = QStringLiteral("Суп дня");
        soup.count = 0.5; // half a portion, priced with kopecks
        soup.price = 120.75;
        soup.sum = soup.count * soup.price;
        soup.division_id = 2;
        complex_array salad;
        salad.item_id = 12;
        salad.item_name = QStringLiteral("Салат");
        salad.count = 1;
        salad.price = 1190.125;
        salad.sum = salad.price;
        salad.division_id = 2;
        combo.complex_array = {soup, salad};
        combo.item_name = QStringLiteral("Бизнес-ланч (Суп дня,Салат)");
        return combo;
    }
};

TEST_P(OrderStore, SavedOrderReadsBackAsItWasBuilt)
{
    // new_order_header fills client, employee and shift from the fixture's seeded ids before
    // anything is stored.
    order_header_struct header = m_work->new_order_header();
    EXPECT_EQ(header.client_id, cash_client_id);
    EXPECT_EQ(header.employee_id, employee_id);
    EXPECT_EQ(header.change_id, shift_id);
    header.discount_percent = 10;
    header.guest_count = 3;
    // The note mixes both quote kinds, a backslash, a semicolon and an SQL comment marker, and the
    // load below must return it unchanged.
    const QString note = QStringLiteral("без \"сахара\", с \\ слешем и 'кавычкой'; idout, note=1 -- DROP");
    header.note = note;
    order_table_type lines = {menu_line(1, 2, 150), menu_line(3, 0.35, 1200), combo_line()};
    lines[0].note = QStringLiteral("горячий \"очень\"");
    lines[1].weight = 1;
    lines[1].measure_id = 2;

    const int id = store(header, lines);
    ASSERT_GT(id, 0) << m_prompts.message_texts().join(u'\n').toStdString();

    order_header_struct back;
    OrderCaption caption;
    ASSERT_TRUE(m_work->load_order_header(id, back, {}, &caption));
    EXPECT_EQ(back.note, note);
    EXPECT_EQ(back.guest_count, 3);
    EXPECT_EQ(back.discount_percent, 10);
    // Totals are compared with the header that store re-totalled, so this check holds whatever the
    // arithmetic gives.
    EXPECT_DOUBLE_EQ(back.total_sum, header.total_sum);
    EXPECT_DOUBLE_EQ(back.discount_sum, header.discount_sum);
    EXPECT_EQ(back.change_id, shift_id);
    EXPECT_EQ(back.idap, point_id);
    EXPECT_EQ(back.wpid, workplace_id);
    // The first order of the shift is numbered 1, and the caption names come from the fixture's
    // seeded client and employee.
    EXPECT_EQ(caption.id_out, QStringLiteral("1"));
    EXPECT_EQ(caption.client_name, QStringLiteral("Гость"));
    EXPECT_EQ(caption.emp_name, QStringLiteral("Айгерим"));
    EXPECT_EQ(caption.table_name, QStringLiteral("Нет"));
    // The exact creation time is pinned only on SQLite; on the other kind its value is not
    // checked.
    if (is_sqlite()) {
        EXPECT_EQ(caption.dt, QStringLiteral("2026-03-14 09:26:53"));
    }

    const order_table_type loaded = m_work->load_order_lines(id, {});
    ASSERT_EQ(loaded.size(), 3u);
    // A line's note is shown in brackets after the item name, while the note field keeps it on its
    // own.
    EXPECT_EQ(loaded[0].item_name, QStringLiteral("Капучино (горячий \"очень\")"));
    EXPECT_EQ(loaded[0].note, lines[0].note);
    EXPECT_EQ(loaded[1].item_name, QStringLiteral("Сыр весовой (порция 250 г)"));
    EXPECT_DOUBLE_EQ(loaded[1].count, 0.35);
    EXPECT_EQ(loaded[2].item_name, QStringLiteral("Бизнес-ланч (Суп дня,Салат)"));
    EXPECT_EQ(loaded[2].complex, 1);
    // Every stored line loads with status 1 and temp_status -1, and its sale_sum matches what
    // store computed before writing.
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_DOUBLE_EQ(loaded[i].sale_sum, lines[i].sale_sum) << i;
        EXPECT_EQ(loaded[i].status, 1);
        EXPECT_EQ(loaded[i].temp_status, -1);
    }
    EXPECT_TRUE(m_work->check_sum(id));

    // Components are rows of their combo line, with their exact quantities and prices.
    const auto parts = run(QStringLiteral("SELECT quantity, price, parentid FROM t_order WHERE orderid=? AND "
                                          "parentid<>0 ORDER BY id"),
                           {id});
    // Two component rows point to the combo through a parentid equal to its loaded pos_id. The
    // soup's 0.5 and the salad's 1190.125 come back unrounded.
    ASSERT_EQ(parts.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(parts.value(0, u"quantity").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(parts.value(1, u"price").toDouble(), 1190.125);
    EXPECT_EQ(parts.value(0, u"parentid").toInt(), loaded[2].pos_id);

    // The journal tells what was created and what it holds.
    const auto journal = m_base->dbLogs()->query(QStringLiteral("SELECT front_descr FROM z_logs ORDER BY id"));
    // The first journal entry starts with the creation of order 1 and its client, with lines
    // separated by CR LF. A later entry lists the weighed item with its 0.35 quantity.
    ASSERT_GE(journal.rows.size(), 2u);
    EXPECT_TRUE(journal.rows[0].value(0).toString().startsWith(QStringLiteral("Создание счета №1\r\nКлиент: Гость")));
    EXPECT_TRUE(journal.rows[1].value(0).toString().contains(QStringLiteral("Сыр весовой X 0.35")));
}

TEST_P(OrderStore, NumbersRestartEveryShiftAndCompareAsNumbers)
{
    EXPECT_EQ(m_work->get_id_out(), QStringLiteral("1"));
    // The current shift has 9 and 8, and the previous shift has 15, so the next number is 10. Once
    // 10 is stored the next is 11, which shows the numbers compare as numbers: as text, '9' sorts
    // after '10'.
    run(QStringLiteral("INSERT INTO d_order (idout, changeid) VALUES (9, ?), (8, ?), (15, ?)"),
        {shift_id, shift_id, shift_id - 1});
    EXPECT_EQ(m_work->get_id_out(), QStringLiteral("10"));
    order_header_struct header = m_work->new_order_header();
    order_table_type lines = {menu_line(1, 1, 150)};
    const int id = store(header, lines);
    ASSERT_GT(id, 0);
    EXPECT_EQ(m_work->get_id_out_by_id(id), QStringLiteral("10"));
    EXPECT_EQ(m_work->get_id_out(), QStringLiteral("11"));
    // An unknown id gives '0' rather than an empty string.
    EXPECT_EQ(m_work->get_id_out_by_id(id + 1000), QStringLiteral("0"));
    // Temporary orders are numbered in their own table.
    EXPECT_EQ(m_work->get_id_out(QStringLiteral("temp")), QStringLiteral("1"));
    // Opening shift 6 for the point makes numbering restart at 1.
    run(QStringLiteral("INSERT INTO d_changes (id, closed, idautomated_point) VALUES (?, 0, ?)"),
        {shift_id + 1, point_id});
    EXPECT_EQ(m_work->get_id_out(), QStringLiteral("1")) << "a new shift starts again";
}

TEST_P(OrderStore, RefusalMergesToTheNetQuantityAndPointsAtTheRefusedRow)
{
    order_header_struct header = m_work->new_order_header();
    order_table_type lines = {menu_line(1, 3, 150), menu_line(2, 1, 320.5)};
    const int id = store(header, lines);
    ASSERT_GT(id, 0);
    order_table_type stored = m_work->load_order_lines(id, {});
    ASSERT_EQ(stored.size(), 2u);

    // A refusal is a printed negative-quantity line whose coocked holds the negated pos_id of the
    // row it refuses.
    order_table_struct refusal = menu_line(1, -1, 150);
    refusal.coocked = -stored[0].pos_id;
    refusal.printed = 1;
    order_table_type all = stored;
    all.push_back(refusal);
    header.id = id;
    // The header is re-totalled over the stored lines plus the refusal, while update_to_base
    // receives only the new line. update_to_base returns the order id, and the caller owns the
    // transaction.
    m_work->calc_order_sums(header, all);
    ASSERT_TRUE(m_base->begin_transaction());
    order_table_type only_new = {all.back()};
    ASSERT_EQ(m_work->update_to_base(header, only_new, 0, 1), id);
    ASSERT_TRUE(m_base->commit_transaction());

    const order_table_type back = m_work->load_order_lines(id, {});
    // Loading merges 3 - 1 into 2 cappuccinos at 300 under the original pos_id. The negative row
    // stays in t_order, keeping its link.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_DOUBLE_EQ(back[0].count, 2);
    EXPECT_DOUBLE_EQ(back[0].sale_sum, 300);
    EXPECT_EQ(back[0].pos_id, stored[0].pos_id);
    const auto link = run(QStringLiteral("SELECT coocked FROM t_order WHERE orderid=? AND quantity<0"), {id});
    ASSERT_EQ(link.rows.size(), 1u);
    EXPECT_EQ(link.rows[0].value(0).toInt(), -stored[0].pos_id);
    EXPECT_TRUE(m_work->check_sum(id));

    // Lines not yet stored come after the stored ones, marked as new.
    order_table_struct extra = menu_line(2, 1, 320.5);
    // A line not yet stored comes back after the stored ones with status 0, although it was passed
    // in with status 1.
    extra.status = 1;
    const order_table_type with_extra = m_work->load_order_lines(id, {extra});
    ASSERT_EQ(with_extra.size(), 3u);
    EXPECT_EQ(with_extra[2].status, 0);
}

TEST_P(OrderStore, ResumKeepsComponentFractionsAndRewritesEveryRow)
{
    order_header_struct header = m_work->new_order_header();
    order_table_type lines = {combo_line(), menu_line(2, 1, 320.5)};
    const int id = store(header, lines);
    ASSERT_GT(id, 0);
    // A discount given after storing is written into every stored row.
    header.id = id;
    header.discount_percent = 10;
    ASSERT_TRUE(m_work->reSum_table(header));
    const auto rows =
        run(QStringLiteral("SELECT itemid, discountsum, salesum FROM t_order WHERE orderid=? ORDER BY id"), {id});
    // Four rows: the combo, its two components, then the second line.
    ASSERT_EQ(rows.rows.size(), 4u);
    struct Row
    {
        int item;
        double discount;
        double sale;
    };
    // combo 1250.50: 125.05; soup 0.5 x 120.75 = 60.375: 6.0375 -> 6.04; salad 1190.125: 119.0125 -> 119.01
    const Row expected[] = {{10, 125.05, 1125.45}, {11, 6.04, 54.335}, {12, 119.01, 1071.115}, {2, 32.05, 288.45}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows.value(static_cast<qsizetype>(i), u"itemid").toInt(), expected[i].item);
        // Values read back from the database are compared within 1e-9 rather than to the last
        // unit.
        EXPECT_NEAR(rows.value(static_cast<qsizetype>(i), u"discountsum").toDouble(), expected[i].discount, 1e-9) << i;
        EXPECT_NEAR(rows.value(static_cast<qsizetype>(i), u"salesum").toDouble(), expected[i].sale, 1e-9) << i;
    }
}

TEST_P(OrderStore, SumCheckToleratesOneUnit)
{
    struct Case
    {
        double header;
        double lines;
        bool same;
    };
    // Header and top-level line sums may differ by up to one unit: 0.9 and 1 pass, 1.01 fails.
    // Each order also gets a component row with parentid 7 and salesum 1000, which must not count,
    // or every case would fail.
    const Case cases[] = {{500.4, 501.3, true}, {500, 501, true}, {500, 501.01, false}, {0, 0, true}};
    // The orders are 901 to 904, so the failing third case is order 903, which the message names.
    int order = 900;
    for (const Case &c : cases) {
        ++order;
        run(QStringLiteral("INSERT INTO d_order (id, idout, totalsum) VALUES (?, ?, ?)"), {order, order, c.header});
        run(QStringLiteral("INSERT INTO t_order (orderid, parentid, salesum) VALUES (?, 0, ?), (?, 7, 1000)"),
            {order, c.lines, order});
        m_prompts.messages.clear();
        EXPECT_EQ(m_work->check_sum(order), c.same) << c.header << " / " << c.lines;
        EXPECT_EQ(m_prompts.saw(QStringLiteral("не совпадает!")), !c.same);
        if (!c.same) {
            EXPECT_TRUE(m_prompts.saw(QStringLiteral("Сумма табличной части (501.01) и шапки (500) счета № 903 не "
                                                     "совпадает!")))
                << m_prompts.message_texts().join(u'\n').toStdString();
        }
    }
}

TEST_P(OrderStore, OpenOrdersOfTheShiftAndPrintedFlag)
{
    EXPECT_FALSE(m_work->check_open_order());
    order_header_struct header = m_work->new_order_header();
    order_table_type lines = {menu_line(1, 1, 150)};
    const int id = store(header, lines);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(m_work->check_open_order());
    // With idlink_online set, set_printed_order asks for delivery status 2. The stub returns false
    // to show that the failure only produces a message.
    run(QStringLiteral("UPDATE d_order SET idlink_online=55 WHERE id=?"), {id});
    int asked_status = 0;
    m_work->set_request_status_order = [&](int order, int status) {
        EXPECT_EQ(order, id);
        asked_status = status;
        return false;
    };
    EXPECT_TRUE(m_work->set_printed_order(id)) << "a failed delivery status does not undo the flag";
    EXPECT_EQ(asked_status, 2);
    EXPECT_TRUE(
        m_prompts.saw(QStringLiteral("Произошла ошибка при установке флага статуса счета в модуле \"Доставка\"")));
    const auto row = run(QStringLiteral("SELECT printed, idlink_online FROM d_order WHERE id=?"), {id});
    EXPECT_EQ(row.value(0, u"printed").toInt(), 1);
    EXPECT_TRUE(row.value(0, u"idlink_online").isNull()) << "the change goes up again";
    // A closed order no longer counts as open.
    run(QStringLiteral("UPDATE d_order SET closed=1 WHERE id=?"), {id});
    EXPECT_FALSE(m_work->check_open_order());
}

TEST_P(OrderStore, RefusedWithoutAnEmployeeAndRolledBackOnAFailedLine)
{
    // Without an employee the header store is refused with a message, and store returns 0.
    m_base->set_employee(0);
    order_header_struct header = m_work->new_order_header();
    order_table_type lines = {menu_line(1, 1, 150)};
    EXPECT_EQ(store(header, lines), 0);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Не указан сотрудник при сохранении шапки счета!")));

    // The salon works without an employee until a master is chosen.
    m_work->set_interface_type(InterfaceType::salon);
    // In the salon interface the header keeps employee 0 and still stores.
    order_header_struct salon = m_work->new_order_header();
    EXPECT_EQ(salon.employee_id, 0);
    EXPECT_GT(store(salon, lines), 0);

    // A line that cannot be written takes its header with it.
    m_base->set_employee(employee_id);
    m_work->set_interface_type(InterfaceType::fast_sales);
    // Dropping t_order makes the line insert fail. The order count staying at 1, the salon order,
    // shows that the failed order's header was rolled back too.
    run(QStringLiteral("DROP TABLE t_order"));
    m_prompts.messages.clear();
    order_header_struct broken = m_work->new_order_header();
    EXPECT_EQ(store(broken, lines), 0);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Ошибка выполнения запроса при сохранении табличной части счета! ")));
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM d_order")).first_text(), QStringLiteral("1"));
}

TEST_P(OrderStore, DocumentBarcodesOnlyForSalonAndTariffOrders)
{
    order_table_type lines = {menu_line(1, 1, 150)};
    order_header_struct fast = m_work->new_order_header();
    const int plain = store(fast, lines);
    m_work->set_interface_type(InterfaceType::tariff);
    order_header_struct tariff = m_work->new_order_header();
    const int coded = store(tariff, lines);
    ASSERT_GT(plain, 0);
    ASSERT_GT(coded, 0);
    // The fast-sales order has no barcode.
    EXPECT_TRUE(run(QStringLiteral("SELECT barcode FROM d_order WHERE id=?"), {plain}).rows[0].value(0).isNull());
    const QString code = run(QStringLiteral("SELECT barcode FROM d_order WHERE id=?"), {coded}).first_text();
    // Three groups of four digits, each starting with 1-8 followed by 0-8, then a check digit that
    // must satisfy EAN-13.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[1-8][0-8]{3}[1-8][0-8]{3}[1-8][0-8]{3}[0-9]$")).match(code).hasMatch())
        << code.toStdString();
    EXPECT_EQ(ean13_check_digit(code.left(12)), code.right(1).toInt());
}

TEST_P(OrderStore, PositionDiscountByItemOrFolder)
{
    // Folder 20 holds item 21. Discount 3 has rows for folder 20 and for item 1; discount 4 has a
    // row for item 21 itself.
    run(QStringLiteral("INSERT INTO s_items (id, parentid, isgroup, name) VALUES (20, 0, 1, 'Напитки'), "
                       "(21, 20, 0, 'Чай')"));
    run(QStringLiteral("INSERT INTO t_discount_items (id, discountid, itemid, discountpercent, servicepercent) VALUES "
                       "(1, 3, 20, 15, 0), (2, 3, 1, 25, 5), (3, 4, 21, 50, 0)"));
    // Item 21 has no row under discount 3, so its folder's 15% applies.
    const auto by_folder = m_work->find_position_discount(21, 3);
    ASSERT_TRUE(by_folder);
    EXPECT_EQ(by_folder->discount_percent, 15);
    const auto by_item = m_work->find_position_discount(1, 3);
    ASSERT_TRUE(by_item);
    EXPECT_EQ(by_item->discount_percent, 25);
    EXPECT_EQ(by_item->service_percent, 5);
    // Item 2 finds no row under discount 3.
    EXPECT_FALSE(m_work->find_position_discount(2, 3));
}

TEST(OrderBarcode, Ean13CheckDigit)
{
    // Known codes: 4006381333931, 5901234123457, 9780201379624.
    EXPECT_EQ(ean13_check_digit(QStringLiteral("400638133393")), 1);
    EXPECT_EQ(ean13_check_digit(QStringLiteral("590123412345")), 7);
    EXPECT_EQ(ean13_check_digit(QStringLiteral("978020137962")), 4);
}

// Instantiates each TEST_P above for both database kinds; the plain TEST runs once.
VELMORA_ON_BOTH_KINDS(OrderStore);

} // namespace
