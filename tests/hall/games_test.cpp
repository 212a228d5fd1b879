/*
 * Tests the hall's timed games: the per-minute charge under base tariffs and time-of-day special
 * windows, the tariff and rate in force at a moment, starting, extending and closing a game with
 * its charge line written into the order, closing overdue games at their planned end, reminders
 * for finished games, the ending badge, the lights relay and the status lines. HallTest supplies
 * the database, prompts, relay command log and a clock that each test sets before every start and
 * close, so all times and sums are exact. Every test runs on both database kinds.
 */
#include "hall/hall_fixture.h"
#include "orders/object_links.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

QDateTime at(int day, int hour, int minute, int second = 0)
{
    // Day 19 is then the Saturday that the weekday window case relies on.
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second)); // the 14th is a Monday
}

// Makes the fixture's tariff helpers public, so the case lambdas that take a GamesTest can call
// them.
class GamesTest : public HallTest
{
public:
    // The cases below set up their tariffs through these.
    using HallTest::special;
    using HallTest::tariff;
};

struct ChargeCase
{
    const char *name;
    // Writes the tariff and special rows a case needs, after the tables have been emptied.
    std::function<void(GamesTest &)> tariffs;
    QDateTime start;
    QDateTime end;
    // The expected minutes billed, the average charge per minute, rounded to three decimals, and
    // the total.
    int minutes;
    double average;
    double total;
};

TEST_P(GamesTest, ChargesMinuteByMinute)
{
    const std::vector<ChargeCase> cases{
        {"flat rate, 90 minutes of 600 an hour",
         [](GamesTest &t) { t.tariff(1, table_1, "2026-01-01 00:00:00", 60, 600); }, at(14, 10, 0), at(14, 11, 30), 90,
         10, 900},
        // 17:31 ... 18:30: the minutes at 18:00 ... 18:30 (31) are in the window, 29 before it.
        {"crossing a special window",
         [](GamesTest &t) {
             // 29 minutes at 10 and 31 at 20 make 910; 910 / 60 is 15.1667, kept as 15.167.
             t.tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
             t.special(1, 1, "18:00:00", "20:00:00", 60, 1200);
         },
         at(14, 17, 30), at(14, 18, 30), 60, 15.167, 910},
        // The window's end is excluded: 19:31 ... 20:30 has 29 minutes inside it.
        {"leaving a special window",
         [](GamesTest &t) {
             // 31 minutes at 10 and 29 at 20 make 890, an average of 14.833.
             t.tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
             t.special(1, 1, "18:00:00", "20:00:00", 60, 1200);
         },
         at(14, 19, 30), at(14, 20, 30), 60, 14.833, 890},
        {"a window of other weekdays does not apply",
         [](GamesTest &t) {
             // The 14th is a Monday, so a sat/sun window is passed over and all 60 minutes cost
             // 10.
             t.tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
             t.special(1, 1, "18:00:00", "20:00:00", 60, 1200, {QStringLiteral("sat"), QStringLiteral("sun")});
         },
         at(14, 17, 30), at(14, 18, 30), 60, 10, 600},
        {"the same window on its Saturday",
         [](GamesTest &t) {
             // On Saturday the 19th the window applies, giving the same 910 as the crossing case.
             t.tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
             t.special(1, 1, "18:00:00", "20:00:00", 60, 1200, {QStringLiteral("sat"), QStringLiteral("sun")});
         },
         at(19, 17, 30), at(19, 18, 30), 60, 15.167, 910},
        // The evening tariff starts at 18:00 (stored in the dotted form): 11 minutes under it, 9 before.
        {"a tariff that starts mid-game",
         [](GamesTest &t) {
             // 9 minutes at 10 and 11 at 20 make 310, 15.5 a minute: the second tariff takes over
             // from its start.
             t.tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
             t.tariff(2, table_1, "2026.12.14 18:00:00", 60, 1200);
         },
         at(14, 17, 50), at(14, 18, 10), 20, 15.5, 310},
        // 18:00 - 02:00 runs past midnight: 23:31 ... 00:30 are all inside it.
        {"an evening window past midnight",
         [](GamesTest &t) {
             // All 60 minutes fall in the window at 1200 / 60 = 20.
             t.tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
             t.special(1, 1, "18:00:00", "02:00:00", 60, 1200);
         },
         at(14, 23, 30), at(15, 0, 30), 60, 20, 1200},
        {"under a minute", [](GamesTest &t) { t.tariff(1, table_1, "2026-01-01 00:00:00", 60, 600); }, at(14, 17, 0, 0),
         at(14, 17, 0, 59), 0, 0, 0},
        {"a clock moved back", [](GamesTest &t) { t.tariff(1, table_1, "2026-01-01 00:00:00", 60, 600); },
         at(14, 17, 0), at(14, 16, 0), 0, 0, 0},
        // 132 per 64 minutes is 2.0625 a minute: halves go to the even neighbour.
        {"half to even, one minute", [](GamesTest &t) { t.tariff(1, table_1, "2026-01-01 00:00:00", 64, 132); },
         at(14, 10, 0), at(14, 10, 1), 1, 2.062, 2.062},
        {"half to even, three minutes", [](GamesTest &t) { t.tariff(1, table_1, "2026-01-01 00:00:00", 64, 132); },
         at(14, 10, 0), at(14, 10, 3), 3, 2.062, 6.188},
        {"a default interval of 0 charges nothing",
         [](GamesTest &t) {
             // A base interval of 0 gives a charge of 0 even though the special row covers the
             // whole hour.
             t.tariff(1, table_1, "2026-01-01 00:00:00", 0, 600);
             t.special(1, 1, "00:00:00", "23:59:00", 60, 1200);
         },
         at(14, 10, 0), at(14, 11, 0), 60, 0, 0},
        {"a special row with interval 0 is passed over",
         [](GamesTest &t) {
             // With the special row skipped, the base rate of 10 a minute gives 600.
             t.tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
             t.special(1, 1, "00:00:00", "23:59:00", 0, 1200);
         },
         at(14, 10, 0), at(14, 11, 0), 60, 10, 600},
        {"no tariff in force", [](GamesTest &t) { t.tariff(1, table_1, "2027-01-01 00:00:00", 60, 600); },
         at(14, 10, 0), at(14, 11, 0), 60, 0, 0},
        {"a tariff of another object", [](GamesTest &t) { t.tariff(1, table_2, "2026-01-01 00:00:00", 60, 600); },
         at(14, 10, 0), at(14, 11, 0), 60, 0, 0},
    };
    for (const ChargeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from empty tariff tables, so rows from one case cannot change the
        // next.
        for (const char *table : {"t_tarifs", "t_object_tarif", "s_tarifs"})
            run(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        c.tariffs(*this);
        // Starting the outputs at -1 shows whether game_charge set them, the 0 cases included.
        double average = -1;
        int minutes = -1;
        // game_charge takes the end before the start. For the half-to-even cases: 2.0625 becomes
        // 2.062 and 3 x 2.0625 = 6.1875 becomes 6.188, so both the average and the total go to
        // three decimals with ties to the even digit.
        const double total = m_games->game_charge(table_1, average, minutes, c.end, c.start, true);
        EXPECT_EQ(minutes, c.minutes);
        EXPECT_DOUBLE_EQ(average, c.average);
        EXPECT_DOUBLE_EQ(total, c.total);
    }
}

TEST_P(GamesTest, TariffAndRateAtAMoment)
{
    tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
    tariff(2, table_1, "2026-12-14 18:00:00", 30, 450);
    special(1, 2, "20:00:00", "22:00:00", 60, 1500);
    // A tariff is in force from its start moment inclusive: 17:59 is under tariff 1 and 18:00
    // under tariff 2; table_2 has none and gets 0.
    EXPECT_EQ(m_games->current_tariff(table_1, at(14, 17, 59)), 1);
    EXPECT_EQ(m_games->current_tariff(table_1, at(14, 18, 0)), 2);
    EXPECT_EQ(m_games->current_tariff(table_2, at(14, 18, 0)), 0);
    // The rate is the price over the interval: 450 / 30 = 15, and in the 20:00 - 22:00 window 1500
    // / 60 = 25; 22:00 itself is past the window.
    EXPECT_DOUBLE_EQ(m_games->minute_rate(2, 30, 450, at(14, 19, 59)), 15);
    EXPECT_DOUBLE_EQ(m_games->minute_rate(2, 30, 450, at(14, 20, 0)), 25);
    EXPECT_DOUBLE_EQ(m_games->minute_rate(2, 30, 450, at(14, 22, 0)), 15);
}

// Closing writes one charge line, moves the live link row to the finished table and switches the
// light off; after that no close, from any Games object on the same database, bills again.
TEST_P(GamesTest, ClosingWritesTheChargeLineAndMovesTheGameInOneStep)
{
    tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
    m_clock.set(at(14, 10, 0));
    const int order = coffee_order(table_1);
    // A fixed game of 60 minutes from 10:00.
    ASSERT_EQ(m_games->set_object_link_in_game(table_1, order, 60), Games::Start::started);
    EXPECT_EQ(m_games->get_orderid_in_game(table_1), order);
    EXPECT_TRUE(m_games->order_in_game(order));

    // when: extended by half an hour, then closed by hand at 11:15
    ASSERT_TRUE(m_games->extend_game(table_1, 30));
    // Extending adds to the planned end: 11:00 plus 30 minutes.
    EXPECT_EQ(m_games->game_of(table_1)->planned_end, at(14, 11, 30));
    m_clock.set(at(14, 11, 15, 40));
    // Closed at 11:15:40, before the planned 11:30, so it is billed to now and the 40 seconds are
    // dropped: 75 minutes.
    const Games::Closed closed = m_games->close_game(table_1);

    // then
    ASSERT_TRUE(closed.ok) << closed.message.toStdString();
    EXPECT_EQ(closed.charge.minutes, 75);
    EXPECT_DOUBLE_EQ(closed.charge.total, 750);
    const auto line = run(QStringLiteral("SELECT itemid, quantity, price, printerid, note FROM t_order WHERE orderid=? "
                                         "AND itemid=?"),
                          {order, time_item});
    ASSERT_EQ(line.rows.size(), 1u);
    // The line holds the minutes as quantity and the per-minute rate as price: 75 x 10 = 750.
    EXPECT_EQ(line.value(0, u"quantity").toDouble(), 75);
    EXPECT_EQ(line.value(0, u"price").toDouble(), 10);
    EXPECT_EQ(line.value(0, u"printerid").toInt(), 3);
    EXPECT_EQ(line.value(0, u"note").toString(), QStringLiteral("01ч. 15м.\r\n14.12 10:0 - 14.12 11:15"));
    // The order's total includes the 750 charge; the coffee accounts for the other 150.
    EXPECT_DOUBLE_EQ(
        run(QStringLiteral("SELECT totalsum FROM d_order WHERE id=?"), {order}).value(0, u"totalsum").toDouble(), 900);
    // No live game is left; the finished row records the object.
    EXPECT_TRUE(run(QStringLiteral("SELECT id FROM t_order_object_tarif_link")).empty());
    EXPECT_EQ(run(QStringLiteral("SELECT objectid FROM t_order_object_tarif_link_finished WHERE orderid=?"), {order})
                  .first_text(),
              QStringLiteral("51"));
    // One open and switch-on at the start, one open and switch-off at the close.
    EXPECT_EQ(relay_commands(), (QStringList{QStringLiteral("open 3"), QStringLiteral("set 2 on"),
                                             QStringLiteral("open 3"), QStringLiteral("set 2 off")}));

    // and a second close, from this station or another, bills nothing more
    EXPECT_FALSE(m_games->close_game(table_1).ok);
    // A Games object of another station on the same database refuses the close too, so the order
    // still has a single charge line.
    TDM_WORK_BASE other_work(*m_base, m_prompts, *m_settings);
    other_work.set_point_config(&m_point);
    Games other(*m_base, other_work, m_prompts, m_clock);
    EXPECT_FALSE(other.close_game(table_1).ok);
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t_order WHERE orderid=? AND itemid=?"), {order, time_item})
                  .first_text(),
              QStringLiteral("1"));
}

// Only games with a planned end are closed as overdue, and they are billed to that end, not to the
// time of closing.
TEST_P(GamesTest, OverdueGamesCloseAtTheirPlannedEnd)
{
    tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
    tariff(2, table_2, "2026-01-01 00:00:00", 60, 300);
    m_clock.set(at(14, 10, 0));
    const int fixed = coffee_order(table_1);
    const int open = coffee_order(table_2);
    ASSERT_EQ(m_games->set_object_link_in_game(table_1, fixed, 60), Games::Start::started);
    ASSERT_EQ(m_games->set_object_link_in_game(table_2, open, std::nullopt), Games::Start::started);

    m_clock.set(at(14, 10, 59));
    // At 10:59 the 60-minute game is still inside its time.
    EXPECT_EQ(m_games->close_overdue_games(), 0);
    m_clock.set(at(14, 11, 20));
    // At 11:20 the fixed game closes; the second call finds nothing more.
    EXPECT_EQ(m_games->close_overdue_games(), 1);
    EXPECT_EQ(m_games->close_overdue_games(), 0);

    const auto line =
        run(QStringLiteral("SELECT quantity, price FROM t_order WHERE orderid=? AND itemid=?"), {fixed, time_item});
    ASSERT_EQ(line.rows.size(), 1u);
    EXPECT_EQ(line.value(0, u"quantity").toDouble(), 60); // to the planned end, not to now
    EXPECT_TRUE(m_games->game_of(table_2).has_value());   // open-ended games run on
    EXPECT_FALSE(m_games->game_of(table_1).has_value());
}

// A start on an object already in a game is refused with a message and leaves the first game's
// row, its planned end of 11:00 and the light as they were.
TEST_P(GamesTest, ASecondStartOnABusyObjectChangesNothing)
{
    tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
    m_clock.set(at(14, 10, 0));
    const int first = coffee_order(table_1);
    const int second = coffee_order(table_1);
    ASSERT_EQ(m_games->set_object_link_in_game(table_1, first, 60), Games::Start::started);
    m_clock.set(at(14, 10, 5));
    EXPECT_EQ(m_games->set_object_link_in_game(table_1, second, std::nullopt), Games::Start::refused);
    EXPECT_EQ(m_prompts.message_texts().last(),
              QStringLiteral("Не удалось открыть сессию на данном столе, сессия уже была начата на данном столе. Счет "
                             "был создан..."));
    const auto games = run(QStringLiteral("SELECT order_id, dt, dt_stop FROM t_order_object_tarif_link"));
    ASSERT_EQ(games.rows.size(), 1u);
    EXPECT_EQ(games.value(0, u"order_id").toInt(), first);
    EXPECT_EQ(m_games->game_of(table_1)->planned_end, at(14, 11, 0));
    EXPECT_EQ(relay_commands().count(QStringLiteral("set 2 on")), 1);
}

// A start is refused on an object with no tariff and, once it has one, for a duration of 0;
// neither refusal writes a game row.
TEST_P(GamesTest, StartsThatAreRefused)
{
    m_clock.set(at(14, 10, 0));
    const int order = coffee_order(table_1);
    EXPECT_EQ(m_games->set_object_link_in_game(table_1, order, 60), Games::Start::refused);
    EXPECT_EQ(m_prompts.message_texts().last(), QStringLiteral("Объект не связан с тарифами..."));
    tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
    EXPECT_EQ(m_games->set_object_link_in_game(table_1, order, 0), Games::Start::refused);
    EXPECT_EQ(m_prompts.message_texts().last(), QStringLiteral("Укажите продолжительность сессии!"));
    EXPECT_TRUE(run(QStringLiteral("SELECT id FROM t_order_object_tarif_link")).empty());
}

// A game whose order has been closed is not billed into it: the close fails, the game stays live
// and no charge line is written.
TEST_P(GamesTest, AGameOnAPaidOrderIsNotClosedIntoIt)
{
    tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
    m_clock.set(at(14, 10, 0));
    const int order = coffee_order(table_1);
    ASSERT_EQ(m_games->set_object_link_in_game(table_1, order, std::nullopt), Games::Start::started);
    run(QStringLiteral("UPDATE d_order SET closed=1 WHERE id=?"), {order});
    m_clock.set(at(14, 11, 0));
    EXPECT_FALSE(m_games->close_game(table_1).ok);
    EXPECT_TRUE(m_games->game_of(table_1).has_value()); // the game stays, nothing is lost
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t_order WHERE orderid=? AND itemid=?"), {order, time_item})
                  .first_text(),
              QStringLiteral("0"));
}

// 45 seconds round down to 0 minutes, so the line is written with quantity and price both 0.
TEST_P(GamesTest, AShortGameIsBilledWithQuantityZero)
{
    tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
    m_clock.set(at(14, 10, 0));
    const int order = coffee_order(table_2);
    tariff(2, table_2, "2026-01-01 00:00:00", 60, 600);
    ASSERT_EQ(m_games->set_object_link_in_game(table_2, order, std::nullopt), Games::Start::started);
    m_clock.set(at(14, 10, 0, 45));
    ASSERT_TRUE(m_games->close_game(table_2).ok);
    const auto line =
        run(QStringLiteral("SELECT quantity, price FROM t_order WHERE orderid=? AND itemid=?"), {order, time_item});
    ASSERT_EQ(line.rows.size(), 1u);
    EXPECT_EQ(line.value(0, u"quantity").toDouble(), 0);
    EXPECT_EQ(line.value(0, u"price").toDouble(), 0);
    // no outlet: nothing went to the relay
    EXPECT_TRUE(relay_commands().isEmpty());
}

// An ended game is listed until its order is printed or the game is acknowledged; resetting
// printed to 0 shows that the acknowledgement alone removes it.
TEST_P(GamesTest, RemindersListEndedGamesUntilPrintedOrAcknowledged)
{
    tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
    m_clock.set(at(14, 10, 0));
    const int order = coffee_order(table_1);
    ASSERT_EQ(m_games->set_object_link_in_game(table_1, order, 30), Games::Start::started);
    // The 30-minute game ended at 10:30, so at 10:40 it is overdue.
    m_clock.set(at(14, 10, 40));
    ASSERT_EQ(m_games->close_overdue_games(), 1);
    auto finished = m_games->finished_unprinted();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished.front().order_id, order);
    EXPECT_EQ(finished.front().object_name, QStringLiteral("Бильярд 1"));
    run(QStringLiteral("UPDATE d_order SET printed=1 WHERE id=?"), {order});
    EXPECT_TRUE(m_games->finished_unprinted().empty());
    run(QStringLiteral("UPDATE d_order SET printed=0 WHERE id=?"), {order});
    EXPECT_TRUE(m_games->acknowledge_finished(order));
    EXPECT_TRUE(m_games->finished_unprinted().empty());
}

TEST_P(GamesTest, TheEndingBadgeShowsInTheLastFiveMinutes)
{
    // A game without a planned end is never ending.
    GameRow game;
    game.start = at(14, 10, 0);
    EXPECT_FALSE(Games::is_ending(game, at(14, 10, 58))); // open-ended
    game.planned_end = at(14, 11, 0);
    // The edges: 10:54:00 is outside, 10:54:59 inside, the planned end itself inside and one
    // second after it outside.
    const std::vector<std::pair<QDateTime, bool>> cases{
        {at(14, 10, 0), false},     {at(14, 10, 54), false}, {at(14, 10, 54, 59), true}, {at(14, 10, 55), true},
        {at(14, 10, 59, 59), true}, {at(14, 11, 0), true},   {at(14, 11, 0, 1), false},  {at(14, 12, 0), false},
        {at(14, 9, 58), false} /* 62 minutes ahead, whatever its minutes past the hour */};
    for (const auto &[now, ending] : cases)
        EXPECT_EQ(Games::is_ending(game, now), ending) << now.toString().toStdString();
}

// The game starts even when the relay cannot be reached; repeated keep-alive calls report the
// failure to the operator once, and when the relay answers again the light is switched on and the
// -1 object is never sent to it.
TEST_P(GamesTest, TheLightsAreToldOnceWhenTheRelayIsAway)
{
    tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
    set_relay_control(QStringLiteral("unplugged"));
    m_clock.set(at(14, 10, 0));
    const int order = coffee_order(table_1);
    // the game starts all the same
    ASSERT_EQ(m_games->set_object_link_in_game(table_1, order, std::nullopt), Games::Start::started);
    for (int i = 0; i < 4; ++i)
        m_lights->keep_alive({2});
    EXPECT_FALSE(m_lights->available());
    EXPECT_EQ(m_prompts.message_texts().filter(QStringLiteral("Реле освещения")).size(), 1);

    // answers that make no sense are a failure too; once it answers again the light comes back on
    set_relay_control(QStringLiteral("garbage"));
    m_lights->keep_alive({2});
    EXPECT_FALSE(m_lights->available());
    set_relay_control({});
    // The relay answers again: -1 is skipped and object 2 is switched on.
    m_lights->keep_alive({-1, 2});
    EXPECT_TRUE(m_lights->available());
    // The only switch command ever recorded is this one, so the unplugged and garbage attempts
    // left none.
    EXPECT_EQ(relay_commands().filter(QStringLiteral("set ")), QStringList{QStringLiteral("set 2 on")});
    EXPECT_TRUE(relay_commands().filter(QStringLiteral("-1")).isEmpty());
    m_clock.set(at(14, 11, 0));
    EXPECT_TRUE(m_games->close_game(table_1).ok);
}

TEST_P(GamesTest, StatusLinesOfAFixedGame)
{
    tariff(1, table_1, "2026-01-01 00:00:00", 60, 600);
    m_clock.set(at(14, 10, 0));
    const int order = coffee_order(table_1);
    ASSERT_EQ(m_games->set_object_link_in_game(table_1, order, 90), Games::Start::started);
    // Now is 10:45:30 in a 90-minute game from 10:00: 44 whole minutes remain and 45 have passed;
    // at 10 a minute that is 450 so far and 900 for the whole game. The lines come in label and
    // value pairs, each pair followed by an empty line.
    const QStringList lines = m_games->status_lines(*m_games->game_of(table_1), at(14, 10, 45, 30));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Время начала: "),
                                  QStringLiteral("14.12.2026 10:00:00"),
                                  {},
                                  QStringLiteral("Время окончания: "),
                                  QStringLiteral("14.12.2026 11:30:00"),
                                  {},
                                  QStringLiteral("Текущее время: "),
                                  QStringLiteral("14.12.2026 10:45:30"),
                                  {},
                                  QStringLiteral("Осталось:"),
                                  QStringLiteral("0 час(а) 44 минут"),
                                  {},
                                  QStringLiteral("Продолжительность сессии: "),
                                  QStringLiteral("0 час(а) 45 минут"),
                                  {},
                                  QStringLiteral("Сумма на текущий момент:"),
                                  QStringLiteral("450"),
                                  {},
                                  QStringLiteral("Общая продолжительность сессии: "),
                                  QStringLiteral("1 час(а) 30 минут"),
                                  {},
                                  QStringLiteral("Общая сумма:"),
                                  QStringLiteral("900")}));
}

// Runs every test above once on each database kind.
VELMORA_ON_BOTH_KINDS(GamesTest);

} // namespace
} // namespace velmora::test
