/*
 * Checks the hall map against a real database through the HallTest fixture: automatic placing of
 * unplaced objects by room, the tile grid, captions and statuses that show linked orders and
 * running games, and the designer's add, move, resize and remove calls. Each test seeds rows with
 * run(), calls the map or the games object, then reads the stored rows back with SQL, so the
 * expectations name exact coordinates, quantities and texts. The fixture's clock is set before a
 * game starts and before it is freed, which fixes the minutes that get billed.
 */
#include "hall/hall_fixture.h"
#include "orders/object_links.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// Adds only a reader of every placed object's coordinates, so a test can compare the whole layout
// in one expectation.
class HallMapTest : public HallTest
{
protected:
    // Returns (object id, (x, y)) for each row of t_object_design, sorted by object id so the
    // expected vectors can be written in id order.
    std::vector<std::pair<int, std::pair<int, int>>> positions()
    {
        std::vector<std::pair<int, std::pair<int, int>>> rows;
        const auto r = run(QStringLiteral("SELECT objectid, x, y FROM t_object_design ORDER BY objectid"));
        for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
            rows.push_back({r.value(i, u"objectid").toInt(), {r.value(i, u"x").toInt(), r.value(i, u"y").toInt()}});
        return rows;
    }
};

// Objects 51 and 52 already have design rows, so autoPlaceObjects(true) must leave them where they
// are and place only 53 and 61 to 66, grouped by their location.
TEST_P(HallMapTest, AutoPlaceObjectsLaysNewObjectsOutInRowsOfFive)
{
    // given: the hall's two tables are placed by hand, six new ones come in a second room and one in the first
    run(QStringLiteral("INSERT INTO s_location (id, name, pointid) VALUES (2, 'Зал', 31)"));
    // Table 51 at y 300 is the lowest placed object of room 1; room 2 has none placed, so its
    // objects start at the top.
    run(QStringLiteral(
        "INSERT INTO t_object_design (name, objectid, x, y, status, object_h, object_w, object_shape) "
        "VALUES ('Бильярд 1', 51, 400, 300, 0, 100, 100, 0), ('Бильярд 2', 52, 40, 60, 0, 100, 100, 0)"));
    run(QStringLiteral("INSERT INTO s_objects (id, name, locationid) VALUES (53, 'Бильярд 3', 1), (61, 'Стол 1', 2), "
                       "(62, 'Стол 2', 2), (63, 'Стол 3', 2), (64, 'Стол 4', 2), (65, 'Стол 5', 2), "
                       "(66, 'Стол 6', 2)"));

    // when
    EXPECT_EQ(m_map->autoPlaceObjects(true), QString());

    // then: below the lowest placed object of its own room, five to a row
    using P = std::pair<int, std::pair<int, int>>;
    // The numbers trace as follows: 53 goes to y 425, 125 below 51's y of 300; room 2 starts at y
    // 125, x steps by 120 from 10 (10, 130, 250, 370, 490), and the sixth object, 66, wraps to a
    // new row 120 lower at y 245.
    EXPECT_EQ(positions(), (std::vector<P>{{51, {400, 300}},
                                           {52, {40, 60}},
                                           {53, {10, 425}},
                                           {61, {10, 125}},
                                           {62, {130, 125}},
                                           {63, {250, 125}},
                                           {64, {370, 125}},
                                           {65, {490, 125}},
                                           {66, {10, 245}}}));
    // and a second opening places nothing again
    EXPECT_EQ(m_map->autoPlaceObjects(true), QString());
    // Nine rows means the second call added none, because every object already has a design row.
    EXPECT_EQ(positions().size(), 9u);
}

// Covers the refusals of autoPlaceObjects: with rooms in use it needs locations, in any mode it
// needs objects, and without rooms every object is placed as one group.
TEST_P(HallMapTest, AutoPlaceObjectsWithoutLocationsOrObjects)
{
    // use_location is the argument to autoPlaceObjects, the drop flags leave s_location or
    // s_objects empty, and message is the text it must return, empty on success.
    struct Case
    {
        const char *name;
        bool use_location;
        bool drop_locations;
        bool drop_objects;
        QString message;
    };
    const std::vector<Case> cases{
        {"rooms used, none there", true, true, false, QStringLiteral("Помещения отсутствуют...")},
        {"no objects at all", false, false, true, QStringLiteral("Объекты отсутствуют...")},
        {"rooms not used: one group", false, true, false, QString()},
    };
    // Each pass first empties the design, location and object tables, so no case sees rows left by
    // the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(QStringLiteral("DELETE FROM t_object_design"));
        run(QStringLiteral("DELETE FROM s_location"));
        run(QStringLiteral("DELETE FROM s_objects"));
        if (!c.drop_locations)
            run(QStringLiteral("INSERT INTO s_location (id, name, pointid) VALUES (1, 'Бильярдная', 31)"));
        if (!c.drop_objects)
            run(QStringLiteral("INSERT INTO s_objects (id, name, locationid) VALUES (51, 'Бильярд 1', 1)"));
        EXPECT_EQ(m_map->autoPlaceObjects(c.use_location), c.message);
    }
    // Only the last case placed anything, since each pass wiped t_object_design first; object 51
    // lands in the first slot (10, 125) although its location row is missing.
    EXPECT_EQ(positions(), (std::vector<std::pair<int, std::pair<int, int>>>{{51, {10, 125}}}));
}

// Checks the grid arithmetic for 160 by 90 tiles. The expected places fit x = 5 + 163 × column and
// y = 13 + 103 × row, with width / 160 tiles to a row but never fewer than one: 860 holds five, so
// index 5 starts row two at y 116; 320 holds two; 100, 0 and -30 hold one, so index 3 at width 100
// sits at 13 + 3 × 103 = 322.
TEST(TileLayout, TilesGoInRowsThatFitTheArea)
{
    struct Case
    {
        int index;
        int width;
        TilePlace place;
    };
    const std::vector<Case> cases{
        {0, 860, {5, 13}},  {1, 860, {168, 13}}, {4, 860, {657, 13}}, {5, 860, {5, 116}},  {0, 100, {5, 13}},
        {3, 100, {5, 322}}, {2, 0, {5, 219}},    {1, -30, {5, 116}},  {1, 320, {168, 13}}, {2, 320, {5, 116}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tile_place(c.index, c.width, 160, 90), c.place) << c.index << " in " << c.width;
    EXPECT_EQ(tiles_per_row(100, 160), 1);
    // A zero tile width still gives one tile per row.
    EXPECT_EQ(tiles_per_row(640, 0), 1);
}

// Links two of the fixture waiter's orders and one of employee 8's to table 1, then checks that
// the caption lists the asking waiter's own order numbers and names the other waiter who has
// orders there.
TEST_P(HallMapTest, CaptionsCarryTheWaitersOrders)
{
    run(QStringLiteral("INSERT INTO s_employee (id, name, isuser, mark_deleted) VALUES (8, 'Ким Алина', 1, 0)"));
    const int a = coffee_order(table_1);
    const int b = coffee_order(table_1);
    ASSERT_TRUE(set_object_order_link(*m_base, table_1, a, 1));
    ASSERT_TRUE(set_object_order_link(*m_base, table_1, b, 1));
    // Linking b again must not make its number appear twice in the caption.
    ASSERT_TRUE(set_object_order_link(*m_base, table_1, b, 1)); // once only
    // Employee 8 is made current before the third order is stored, and the UPDATE then sets that
    // order's employeeid to 8 as well.
    m_base->set_employee(8);
    const int other = coffee_order(table_1);
    run(QStringLiteral("UPDATE d_order SET employeeid=8 WHERE id=?"), {other});
    ASSERT_TRUE(set_object_order_link(*m_base, table_1, other, 1));
    const QString a_no = run(QStringLiteral("SELECT idout FROM d_order WHERE id=?"), {a}).first_text();
    const QString b_no = run(QStringLiteral("SELECT idout FROM d_order WHERE id=?"), {b}).first_text();

    const PlacedObject table{table_1, QStringLiteral("Бильярд 1")};
    const QDateTime now = m_clock.now();
    // Seen by the fixture waiter: the numbers of a and b, then employee 8's name for the order
    // that is not theirs.
    EXPECT_EQ(m_map->caption(table, MapMode::of, employee_id, shift_id, cash_client_id, now),
              QStringLiteral("Бильярд 1\n(№ ") + a_no + u',' + b_no + QStringLiteral(")\n(Ким Алина)\n"));
    // Seen by employee 8 the parts swap: the fixture waiter's name comes first, then the number of
    // employee 8's one order.
    EXPECT_EQ(m_map->caption(table, MapMode::of, 8, shift_id, cash_client_id, now),
              QStringLiteral("Бильярд 1\n(Айгерим)\n(№ ") +
                  run(QStringLiteral("SELECT idout FROM d_order WHERE id=?"), {other}).first_text() +
                  QStringLiteral(")\n"));
    // a paid order leaves the caption
    run(QStringLiteral("UPDATE d_order SET closed=1 WHERE id IN (?, ?)"), {a, other});
    // With a and other closed only b is left, and no other waiter's name is shown.
    EXPECT_EQ(m_map->caption(table, MapMode::of, employee_id, shift_id, cash_client_id, now),
              QStringLiteral("Бильярд 1\n(№ ") + b_no + QStringLiteral(")\n"));
    // Table 1 still has open order b, so it is busy; table 2 has nothing linked; in create mode
    // with the flag set table 2 is movable.
    EXPECT_EQ(m_map->status_of(table_1, MapMode::of, false, std::nullopt, now), ObjectStatus::busy);
    EXPECT_EQ(m_map->status_of(table_2, MapMode::of, false, std::nullopt, now), ObjectStatus::free);
    EXPECT_EQ(m_map->status_of(table_2, MapMode::create, true, std::nullopt, now), ObjectStatus::movable);
}

// Starts a game from 10:00 on a tariff of 600 per 60 minutes; the caption carries the order's
// number, its note and the time left.
TEST_P(HallMapTest, GameCaptionsAndStatus)
{
    tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
    m_clock.set(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    const int order = coffee_order(table_1);
    run(QStringLiteral("UPDATE d_order SET note='Турнир' WHERE id=?"), {order});
    ASSERT_EQ(m_games->set_object_link_in_game(table_1, order, 90), Games::Start::started);
    const QString no = run(QStringLiteral("SELECT idout FROM d_order WHERE id=?"), {order}).first_text();
    const PlacedObject table{table_1, QStringLiteral("Бильярд 1")};
    const QDateTime now(QDate(2026, 12, 14), QTime(11, 26, 10));
    // The time left fits a game ending at 11:30: from 11:26:10 that is 3 minutes 50 seconds, shown
    // as 3 m with the seconds dropped.
    EXPECT_EQ(m_map->caption(table, MapMode::game, employee_id, shift_id, cash_client_id, now),
              QStringLiteral("Бильярд 1\n(СЧЕТ: №") + no + QStringLiteral(" : \"Турнир\")\n Ост: 0ч. : 3м.\n"));
    // Close to its end the table is ending; an hour earlier, at 10:26:10, the same game is only
    // busy.
    EXPECT_EQ(m_map->status_of(table_1, MapMode::game, false, m_games->game_of(table_1), now), ObjectStatus::ending);
    EXPECT_EQ(m_map->status_of(table_1, MapMode::game, false, m_games->game_of(table_1), now.addSecs(-3600)),
              ObjectStatus::busy);
    // The games map lists the one order linked to table 1, with status2 Открыт while it is open.
    const auto rows = m_map->orders(MapMode::game, employee_id, shift_id, table_1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().order_id, order);
    EXPECT_EQ(rows.front().status2, QStringLiteral("Открыт"));
}

// An open-ended game blocks removing the table; freeing it at 10:30 ends the game and writes 30 as
// the time item's quantity for the 30 minutes played, after which removal succeeds.
TEST_P(HallMapTest, ABusyObjectIsNotRemovedAndFreeingBillsItsGame)
{
    tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
    // Places tables 51 and 52 so remove_object has a design row to delete and is_placed has one to
    // find.
    ASSERT_EQ(m_map->autoPlaceObjects(false), QString());
    m_clock.set(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    const int order = coffee_order(table_1);
    ASSERT_EQ(m_games->set_object_link_in_game(table_1, order, std::nullopt), Games::Start::started);
    EXPECT_EQ(m_map->remove_object(table_1), QStringLiteral("Стол занят и не может быть удален..."));
    EXPECT_TRUE(m_map->is_placed(table_1));

    m_clock.set(QDateTime(QDate(2026, 12, 14), QTime(10, 30)));
    EXPECT_EQ(m_map->free_object(table_1, *m_games), QString());
    EXPECT_FALSE(m_games->game_of(table_1).has_value());
    EXPECT_EQ(run(QStringLiteral("SELECT quantity FROM t_order WHERE orderid=? AND itemid=?"), {order, time_item})
                  .first_text(),
              QStringLiteral("30"));
    EXPECT_EQ(m_map->remove_object(table_1), QString());
    EXPECT_FALSE(m_map->is_placed(table_1));
}

// The designer's writes keep names and sizes as data: a name full of quotes and SQL text is stored
// as it is, and the port given in the size is kept one lower in s_objects.
TEST_P(HallMapTest, TheDesignersChangesAreStoredBound)
{
    // A name with quotes and a bracket reaches the table as it is.
    run(QStringLiteral("INSERT INTO s_objects (id, name, locationid) VALUES (70, ?, 1)"),
        {QStringLiteral("VIP \"Люкс\"'); DELETE FROM s_objects; --")});
    ObjectSize size;
    size.height = 120;
    size.width = 80;
    size.round = true;
    size.port = 3;
    EXPECT_EQ(m_map->add_object(70, size), QString());
    // A second add of the same object is refused, with its name quoted in the message.
    EXPECT_EQ(m_map->add_object(70, size),
              QStringLiteral("Стол \"VIP \"Люкс\"'); DELETE FROM s_objects; --\" уже в карте ресторана!"));
    const auto row = run(QStringLiteral("SELECT name, x, y, object_h, object_w, object_shape FROM t_object_design "
                                        "WHERE objectid=70"));
    ASSERT_EQ(row.rows.size(), 1u);
    EXPECT_EQ(row.value(0, u"name").toString(), QStringLiteral("VIP \"Люкс\"'); DELETE FROM s_objects; --"));
    EXPECT_EQ(row.value(0, u"object_shape").toInt(), 30); // half of 80, less 10
    // Port 3 is stored as pos_port 2, while stored_size reads it back as 3.
    EXPECT_EQ(run(QStringLiteral("SELECT pos_port FROM s_objects WHERE id=70")).first_text(), QStringLiteral("2"));
    EXPECT_EQ(m_map->stored_size(70)->port, 3);
    // Three objects remain, 51, 52 and 70, so the text inside the name never ran as a statement.
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM s_objects")).first_text(), QStringLiteral("3"));

    EXPECT_EQ(m_map->move_object(70, 333, 222), QString());
    // The default height 150 reaches object 70 without moving it; x stays at 333.
    EXPECT_EQ(m_map->apply_default_size(true, 150, 1), QString());
    const auto moved = run(QStringLiteral("SELECT x, y, object_h FROM t_object_design WHERE objectid=70"));
    EXPECT_EQ(moved.value(0, u"x").toInt(), 333);
    EXPECT_EQ(moved.value(0, u"object_h").toInt(), 150);
    size.port = 0; // no outlet
    EXPECT_EQ(m_map->change_object(70, size), QString());
    // Port 0 is stored as -1, the same value table 52 has for no outlet.
    EXPECT_EQ(run(QStringLiteral("SELECT pos_port FROM s_objects WHERE id=70")).first_text(), QStringLiteral("-1"));
    EXPECT_EQ(run(QStringLiteral("SELECT x FROM t_object_design WHERE objectid=70")).first_text(),
              QStringLiteral("15"));
}

// Runs every TEST_P of this fixture on each database kind.
VELMORA_ON_BOTH_KINDS(HallMapTest);

} // namespace
} // namespace velmora::test
