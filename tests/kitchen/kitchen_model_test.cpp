// The kitchen display and the ready-dish board without widgets, on both database kinds (MariaDB with
// ONLY_FULL_GROUP_BY on): the dishes of each stage, division and closed mode on a shift with refusals, a combo, a
// correction line and another shift; the time columns from the application clock; the colour rules of both
// screens; moving dishes on; the divisions each cook keeps.

#include "kitchen/kitchen_model.h"
#include "orders/order_fixture.h"
#include "support/qstring_print.h"

using namespace velmora;
using namespace velmora::kitchen;

namespace {

// Checks the kitchen dish queries, the colour rules of both screens, and the model that moves
// dishes on and keeps division settings, all against one fixed shift of orders built in SetUp. The
// fixture inserts divisions, cooking norms, four orders and thirteen order lines, then builds a
// KitchenModel over the fixture's base, settings, scripted prompts and manual clock. Queries go
// through load_dishes with the clock's current time, so the time columns change only when a test
// advances that clock. The colour tests need no database and fill DishRow fields by hand. Every
// fixture test runs on both database kinds through VELMORA_ON_BOTH_KINDS.
std::vector<int> ids(const std::optional<std::vector<DishRow>> &rows)
{
    // A failed load turns into an empty list, so a query error fails both load's expectation and
    // the comparison here. Row order is kept, so the expected lists are checked in order.
    std::vector<int> out;
    if (rows)
        for (const DishRow &row : *rows)
            out.push_back(row.tid);
    return out;
}

// Returns a pointer into the optional's vector, which is valid only while that vector lives. It is
// null when the load failed or when no row has that line id.
const DishRow *find(const std::optional<std::vector<DishRow>> &rows, int tid)
{
    if (rows)
        for (const DishRow &row : *rows)
            if (row.tid == tid)
                return &row;
    return nullptr;
}

// Holds one shift's worth of kitchen data and a model built on it. The model is created last in
// SetUp and dropped first in TearDown.
class KitchenTest : public velmora::test::OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        // Stops when the base fixture skipped the test or failed fatally, so no inserts run
        // without a working connection.
        if (IsSkipped() || HasFatalFailure())
            return;
        // On MariaDB the mode is switched on for this session and then read back, so a grouping
        // statement that breaks under it fails here instead of passing unnoticed.
        if (!is_sqlite()) {
            // The point's server may run with it; the statements must stand there.
            ASSERT_TRUE(m_base->dbConnect()
                            ->query(QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',ONLY_FULL_GROUP_BY')"))
                            .ok);
            ASSERT_TRUE(m_base->dbConnect()
                            ->query(QStringLiteral("SELECT @@SESSION.sql_mode"))
                            .first_text()
                            .contains(QStringLiteral("ONLY_FULL_GROUP_BY")));
        }
        run(QStringLiteral("INSERT INTO s_subdivision (id, name, printerid) VALUES (1, 'Горячий цех', 1), "
                           "(2, 'Холодный цех', 1), (3, 'Бар', 2)"));
        // Norms are in minutes: item 2 gets 15, item 11 gets 10, and item 10, the combo, gets 20.
        // Item 1 keeps no norm.
        run(QStringLiteral("UPDATE s_items SET cook_time=15 WHERE id=2"));
        run(QStringLiteral("UPDATE s_items SET cook_time=10 WHERE id=11"));
        run(QStringLiteral("UPDATE s_items SET cook_time=20 WHERE id=10"));
        run(QStringLiteral("INSERT INTO s_objects (id, name, locationid) VALUES (3, 'Стол 3', 1)"));
        run(QStringLiteral("INSERT INTO d_changes (id, dtopen, closed, employeeid, idautomated_point) VALUES "
                           "(4, '2026-03-13 08:00:00', 1, ?, 99)"),
            {employee_id});
        // orders: a waiter's at table 3, one without waiter and table, a paid fast-sales one, one of another shift
        const char *orders = "INSERT INTO d_order (id, idout, changeid, employeeid, objectid, closed, creationdt, "
                             "request_id) VALUES (1, 101, 5, 7, 3, 0, '2026-03-14 09:00:00', 0), "
                             "(2, 102, 5, 0, 0, 0, '2026-03-14 09:05:00', 0), "
                             "(3, 103, 5, 7, 0, 1, '2026-03-14 09:15:00', 0), "
                             "(4, 104, 4, 7, 0, 0, '2026-03-13 09:15:00', 0)";
        run(QString::fromUtf8(orders));
        // The arguments are line id, order, item, quantity, division, time, coocked stage, parent
        // line, printed and complex. A null coocked lists the dish as new, just as stage 0 does. A
        // coocked of -N marks a refusal of line N, and a nonzero parent makes the line part of
        // that combo.
        line(1, 1, 2, 2, 2, "09:00:00", QVariant(), 0); // Сырники, refused in full by line 3
        line(2, 1, 1, 1, 3, "09:10:00", 0, 0);          // Капучино, no norm
        line(3, 1, 2, -2, 2, "09:12:00", -1, 0);        // the refusal of line 1
        line(4, 1, 10, 1, 1, "09:20:00", 1, 0, 0, 1);   // Бизнес-ланч, cooking
        line(5, 1, 11, 1, 1, "09:20:00", 0, 4);         // its soup
        line(6, 1, 12, 1, 2, "09:20:00", 0, 4);         // its salad
        line(7, 2, 11, 3, 1, "09:05:00", 2, 0);         // Суп дня x3, finished
        line(8, 2, 11, -1, 1, "09:07:00", -7, 0);       // one soup refused
        line(9, 2, 12, 1, 0, "09:05:00", 0, 0);         // not for the kitchen
        line(10, 3, 2, 1, 2, "09:15:00", 0, 0);         // in the paid fast-sales order
        line(11, 4, 2, 1, 2, "09:15:00", 0, 0);         // another shift
        line(12, 2, 1, 1, 3, "09:06:00", 3, 0);         // Капучино, handed over
        line(13, 2, 11, 1, 1, "09:08:00", 0, 0, -1);    // a correction line of a move
        m_model = std::make_unique<KitchenModel>(*m_base, *m_settings, m_prompts, m_clock);
    }
    void TearDown() override
    {
        // The model is released before the base fixture tears down the objects it was built from.
        m_model.reset();
        OrderTest::TearDown();
    }
    void line(int id, int order, int item, double quantity, int division, const char *time, const QVariant &coocked,
              int parent, int printed = 1, int complex = 0)
    {
        run(QStringLiteral("INSERT INTO t_order (id, orderid, parentid, itemid, quantity, price, sum, printerid, "
                           "printed, complex, note, dt, coocked) VALUES (?, ?, ?, ?, ?, 100, 100, ?, ?, ?, ?, ?, ?)"),
            {id, order, parent, item, quantity, division, printed, complex,
             QVariant(id == 2 ? QStringLiteral("без сахара") : QString()),
             QVariant(QString(QStringLiteral("2026-03-14 ") + QString::fromLatin1(time))), coocked});
    }
    // Builds a query for the fixture's shift; an empty division list means every division.
    DishQuery query(int stage, std::vector<int> divisions = {}, bool closed = false)
    {
        DishQuery q;
        q.shift_id = shift_id;
        q.stage = stage;
        q.divisions = std::move(divisions);
        q.show_closed = closed;
        return q;
    }
    // A failed load records a non-fatal failure with the error text and still returns. The calling
    // test goes on and sees an empty list.
    std::optional<std::vector<DishRow>> load(const DishQuery &q)
    {
        QString error;
        auto rows = load_dishes(*m_base->dbConnect(), q, m_clock.now(), &error);
        EXPECT_TRUE(rows.has_value()) << error.toStdString();
        return rows;
    }

    std::unique_ptr<KitchenModel> m_model;
};

TEST_P(KitchenTest, DishesPerStageDivisionAndClosedMode)
{
    struct Case
    {
        const char *what;
        DishQuery query;
        std::vector<int> expected;
    };
    DishQuery every = query(no_stages);
    every.every_stage = true;
    DishQuery handed_limited = query(stage_handed);
    handed_limited.limit = 1;
    const std::vector<Case> cases = {
        {"without stages", query(no_stages), {2, 1}},
        {"new", query(stage_new), {2, 1}},
        {"cooking", query(stage_cooking), {4}},
        {"finished", query(stage_finished), {7}},
        {"handed over", query(stage_handed), {12}},
        {"handed over, limited", handed_limited, {12}},
        {"cold kitchen", query(stage_new, {2}), {1}},
        {"hot kitchen and bar", query(stage_new, {1, 3}), {2}},
        {"hot kitchen and bar, cooking", query(stage_cooking, {1, 3}), {4}},
        {"a division without dishes", query(stage_new, {4}), {}},
        {"paid fast-sales orders", query(stage_new, {}, true), {10}},
        {"paid, finished", query(stage_finished, {}, true), {}},
        {"every stage", every, {12, 7, 4, 2, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(load(c.query)), c.expected) << c.what;
}

TEST_P(KitchenTest, RowsCarryRefusalsComboAndTimesFromTheClock)
{
    // Loads every stage once, so a row of any stage can be looked up by line id.
    const auto all = [&] {
        DishQuery q = query(no_stages);
        q.every_stage = true;
        return load(q);
    }();
    const DishRow *refused = find(all, 1);
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->has_refusals);
    EXPECT_DOUBLE_EQ(refused->quantity, 2);
    EXPECT_DOUBLE_EQ(refused->refused, -2);
    EXPECT_DOUBLE_EQ(refused->total_quantity(), 0);
    EXPECT_EQ(refused->order_idout(), QStringLiteral("СЧЕТ № 101; Сотр: Айгерим; Стол: Стол 3"));
    EXPECT_EQ(refused->div_name, QStringLiteral("Холодный цех"));
    // 09:00:00 to 09:26:53: 27 minutes gone of a 15-minute norm
    EXPECT_EQ(refused->start_time, QStringLiteral("09:00"));
    EXPECT_EQ(refused->item_dt, 27);
    // limit_time is the norm minus the minutes gone: 15 - 27 = -12.
    EXPECT_EQ(refused->limit_time, -12);

    const DishRow *soup = find(all, 7);
    ASSERT_NE(soup, nullptr);
    EXPECT_DOUBLE_EQ(soup->refused, -1);
    EXPECT_DOUBLE_EQ(soup->total_quantity(), 2);
    // With no waiter and no table, the header prints "Нет" for both.
    EXPECT_EQ(soup->order_idout(), QStringLiteral("СЧЕТ № 102; Сотр: Нет; Стол: Нет"));

    const DishRow *coffee = find(all, 2);
    ASSERT_NE(coffee, nullptr);
    EXPECT_FALSE(coffee->has_refusals);
    // Item 1 has no norm, so has_cook_time is false.
    EXPECT_FALSE(coffee->has_cook_time());
    EXPECT_EQ(coffee->item_note, QStringLiteral("без сахара"));

    const DishRow *combo = find(all, 4);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->item_name, QStringLiteral("Бизнес-ланч: (Суп дня,Салат)"));
    // The combo started at 09:20, so about 7 minutes have passed by 09:26:53, and 20 - 7 leaves
    // 13.
    EXPECT_EQ(combo->limit_time, 13);

    // the same rows a quarter of an hour later
    m_clock.advance_seconds(15 * 60);
    // The rows are reloaded because load_dishes computes the time columns from the time passed in.
    // At 09:41:53 the combo has run 22 minutes, and 20 - 22 = -2.
    const auto cooking = load(query(stage_cooking));
    const DishRow *later = find(cooking, 4);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->item_dt, 22);
    EXPECT_EQ(later->limit_time, -2);
}

TEST(KitchenColours, KitchenDisplayRulesLaterWin)
{
    struct Case
    {
        int cook_time;
        qint64 limit;
        int list_stage;
        Colours expected;
    };
    // The default Colours means no colouring; the grey pair uses black text and the others white
    // text.
    const Colours plain{};
    const Colours near{pale_yellow, 0xFFFFFF};
    const Colours overdue{0xFF0000, 0xFFFFFF};
    const Colours grey{light_grey, 0x000000};
    // With 6 or more minutes left a row is plain, with 0 to 5 pale yellow, and below 0 red. A norm
    // of 0 greys the row whatever the time. The finished and handed-over stages grey it even when
    // it is overdue or near its limit.
    const std::vector<Case> cases = {
        {15, 6, stage_new, plain},    {15, 5, stage_new, near},      {15, 0, stage_new, near},
        {15, -1, stage_new, overdue}, {15, -1, no_stages, overdue},  {15, -1, stage_cooking, overdue},
        {0, -17, stage_new, grey},    {0, 40, no_stages, grey},      {15, -1, stage_finished, grey},
        {15, 10, stage_handed, grey}, {15, 3, stage_finished, grey},
    };
    // Each case starts from a fresh default row, so only the norm and the time left differ between
    // cases.
    for (const Case &c : cases) {
        DishRow row;
        row.cook_time = c.cook_time;
        row.limit_time = c.limit;
        EXPECT_EQ(cook_colours(row, c.list_stage), c.expected)
            << "norm " << c.cook_time << " left " << c.limit << " stage " << c.list_stage;
    }
}

TEST(KitchenColours, ReadyBoardRulesLaterWinAndNoNormIsNeverOverdue)
{
    struct Case
    {
        int cook_time;
        qint64 limit;
        int coocked;
        Colours expected;
    };
    const Colours plain{};
    const Colours half{pale_yellow, 0x000000};
    const Colours near{maroon, 0xFFFFFF};
    const Colours overdue{0x000000, 0xFFFFFF};
    const Colours grey{light_grey, 0x000000};
    const Colours moving{money_green, 0x000000};
    // Half the norm or less (20 gives 10) turns pale yellow, 5 or less maroon, and below 0 black.
    // With no norm the row is grey even at -30. A dish already on stage 1, 2 or 3 is money green
    // over every other rule. For a norm of 5 with 3 left, both half and near apply, and near wins.
    const std::vector<Case> cases = {
        {20, 11, 0, plain},   {20, 10, 0, half}, {20, 6, 0, half}, {20, 5, 0, near},    {20, 0, 0, near},
        {20, -1, 0, overdue}, {15, 9, 0, plain}, {15, 8, 0, half}, // half of 15 is 7.5, rounded to 8
        {5, 3, 0, near},      {0, -30, 0, grey}, {0, 0, 0, grey},  {20, -5, 1, moving}, {0, -30, 2, moving},
        {20, 15, 3, moving},
    };
    for (const Case &c : cases) {
        DishRow row;
        row.cook_time = c.cook_time;
        row.limit_time = c.limit;
        row.coocked = c.coocked;
        EXPECT_EQ(board_colours(row), c.expected)
            << "norm " << c.cook_time << " left " << c.limit << " stage " << c.coocked;
    }
}

TEST_P(KitchenTest, DishesMoveThroughTheStages)
{
    // Returns a copy of the row as read, so later calls act on that snapshot even after the
    // database has changed.
    const auto dish = [&](int tid, int stage) {
        const auto rows = load(query(stage));
        const DishRow *row = find(rows, tid);
        EXPECT_NE(row, nullptr) << "line " << tid << " not on stage " << stage;
        return row ? *row : DishRow{};
    };

    // with stages: one step a time, after the question
    m_prompts.yes_no_answers = {false, true};
    // The first answer is no, so nothing moves and false is returned. The second call asks again
    // and moves Капучино from new to cooking.
    EXPECT_FALSE(m_model->mark_dish(dish(2, stage_new), true));
    EXPECT_TRUE(m_model->mark_dish(dish(2, stage_new), true));
    EXPECT_EQ(m_prompts.message_texts(), (QStringList{QStringLiteral("Переместить \"Капучино\" в следующую стадию?"),
                                                      QStringLiteral("Переместить \"Капучино\" в следующую стадию?")}));
    EXPECT_EQ(ids(load(query(stage_cooking))), (std::vector<int>{4, 2}));

    // a dish handed over goes no further
    m_prompts.messages.clear();
    // A handed-over dish gets only a statement and no question, so just one message is recorded.
    EXPECT_FALSE(m_model->mark_dish(dish(12, stage_handed), true));
    EXPECT_EQ(m_prompts.message_texts(),
              QStringList{QStringLiteral("Товар \"Капучино\" находится в последней стадии!")});

    // without stages a dish goes straight to the last stage and leaves the display
    m_prompts.messages.clear();
    m_prompts.yes_no_answers = {true};
    // With the second argument false, a different question is asked and Сырники jumps from new
    // straight to the handed-over stage.
    EXPECT_TRUE(m_model->mark_dish(dish(1, no_stages), false));
    EXPECT_EQ(m_prompts.message_texts(), QStringList{QStringLiteral("Приготовить \"Сырники\"?")});
    EXPECT_TRUE(ids(load(query(no_stages))).empty());
    EXPECT_EQ(ids(load(query(stage_handed))), (std::vector<int>{12, 1}));

    // a dish another kitchen station moved meanwhile is not moved twice
    const DishRow stale = dish(4, stage_cooking);
    m_prompts.yes_no_answers = {true, true};
    EXPECT_TRUE(m_model->mark_dish(stale, true));
    m_prompts.messages.clear();
    EXPECT_FALSE(m_model->mark_dish(stale, true));
    ASSERT_EQ(m_prompts.messages.size(), 2u);
    EXPECT_TRUE(m_prompts.messages[1].text.startsWith(
        QStringLiteral("Ошибка при запросе на перенос блюда в следующаю стадию... \r\n")));
    EXPECT_EQ(ids(load(query(stage_finished))), (std::vector<int>{7, 4}));
}

TEST_P(KitchenTest, ScreensReadTheirSettingsAndDivisions)
{
    // nothing ticked: every division's dishes
    EXPECT_EQ(ids(m_model->cook_dishes(no_stages)), (std::vector<int>{2, 1}));
    // The bar is the third entry, and it is not shown because nothing is ticked.
    const std::vector<Division> divisions = m_model->divisions();
    ASSERT_EQ(divisions.size(), 3u);
    EXPECT_EQ(divisions[2].name, QStringLiteral("Бар"));
    EXPECT_FALSE(divisions[2].shown);

    m_model->set_division_shown(3, true);
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("cook_division_3")), QStringLiteral("3"));
    EXPECT_EQ(m_model->shown_divisions(), std::vector<int>{3});
    EXPECT_EQ(ids(m_model->cook_dishes(no_stages)), std::vector<int>{2});
    m_model->set_division_shown(3, false);
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("cook_division_3")), QStringLiteral("0"));

    // each cook his own divisions
    ASSERT_TRUE(m_model->set_setting(key_personal_divs, true));
    m_model->set_division_shown(2, true);
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("cook_division_2_7")), QStringLiteral("2"));
    EXPECT_EQ(ids(m_model->cook_dishes(no_stages)), std::vector<int>{1});
    m_base->set_employee(8);
    EXPECT_TRUE(m_model->shown_divisions().empty());

    // the board without stages lists every dish; with them, the stage asked
    EXPECT_EQ(ids(m_model->board_dishes(stage_new)), (std::vector<int>{12, 7, 4, 2, 1}));
    ASSERT_TRUE(m_model->set_setting(key_use_stages, true));
    EXPECT_TRUE(m_model->settings().use_stages);
    EXPECT_EQ(ids(m_model->board_dishes(stage_cooking)), std::vector<int>{4});
    ASSERT_TRUE(m_model->set_setting(key_show_closed, true));
    EXPECT_EQ(ids(m_model->board_dishes(stage_new)), std::vector<int>{10});
    EXPECT_EQ(ids(m_model->cook_dishes(stage_new)), std::vector<int>{10});
    EXPECT_EQ(m_base->get_option(key_show_closed, {}), QStringLiteral("1"));
}

VELMORA_ON_BOTH_KINDS(KitchenTest);

} // namespace
