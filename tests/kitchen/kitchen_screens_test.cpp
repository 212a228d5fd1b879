// The kitchen display and the ready-dish board as a cook and a waiter use them, on both database kinds: the dishes
// grouped by order in their colours, the stages, the settings tab, marking a dish, and every control named.

#include "kitchen/ui/kitchen_screens.h"
#include "support/accessibility.h"
#include "support/context_fixture.h"
#include "support/qstring_print.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace velmora::test {
namespace {

using kitchen::TFM_COOCKED;
using kitchen::TFM_COOK;

// Drives the cook's display TFM_COOK and the ready-dish board TFM_COOCKED on a small open shift:
// two orders with Борщ, Морс and Стейк, a hot kitchen, a bar, and a manual clock set at 12:30.
// SetUp builds the context with that clock, inserts the data, and selects the point and employee 4
// that the screens read. Each test acts through the screens' buttons, tabs, list checkboxes and
// double clicks. It then checks the tree, the stored settings and options, and t_order.coocked.
// The two helpers read the tree as group header texts and as a map from dish name to background
// colour.
class KitchenScreensTest : public ContextFixture
{
protected:
    void SetUp() override
    {
        ContextParts parts;
        // The clock never moves. Борщ (11:50, norm 20) is therefore 40 minutes in and overdue, and
        // Стейк (12:22, norm 25) has 17 minutes left.
        auto clock = std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(12, 30)));
        parts.clock = std::move(clock);
        make_context(std::move(parts));
        if (HasFatalFailure() || IsSkipped())
            return;
        // Морс goes to the bar (printerid 2) with a null coocked and no norm. The other two dishes
        // are in the hot kitchen at stage 0.
        for (const char *sql : {
                 "INSERT INTO s_employee (id, name, isuser, mark_deleted) VALUES (4, 'Лебедев', 1, 0)",
                 "INSERT INTO d_changes (id, dtopen, closed, employeeid, idautomated_point) VALUES "
                 "(1, '2026-12-14 08:00:00', 0, 4, 1)",
                 "INSERT INTO s_subdivision (id, name, printerid) VALUES (1, 'Горячий цех', 1), (2, 'Бар', 2)",
                 "INSERT INTO s_objects (id, name, locationid) VALUES (5, 'Стол 5', 1)",
                 "INSERT INTO s_items (id, name, cook_time, complex) VALUES (1, 'Борщ', 20, 0), "
                 "(2, 'Морс', NULL, 0), (3, 'Стейк', 25, 0)",
                 "INSERT INTO d_order (id, idout, changeid, employeeid, objectid, closed, creationdt) VALUES "
                 "(1, 11, 1, 4, 5, 0, '2026-12-14 12:00:00'), (2, 12, 1, 4, 0, 0, '2026-12-14 12:20:00')",
                 // Борщ waited 40 minutes of 20; Морс has no norm; Стейк has 17 of 25 left
                 "INSERT INTO t_order (id, orderid, parentid, itemid, quantity, price, sum, printerid, printed, "
                 "dt, coocked) VALUES (1, 1, 0, 1, 2, 400, 800, 1, 1, '2026-12-14 11:50:00', 0), "
                 "(2, 1, 0, 2, 1, 200, 200, 2, 1, '2026-12-14 12:00:00', NULL), "
                 "(3, 2, 0, 3, 1, 900, 900, 1, 1, '2026-12-14 12:22:00', 0)",
             })
            run(QString::fromUtf8(sql));
        // Point 1 matches the shift's idautomated_point.
        m_context->base().set_idap(1);
        m_context->base().set_employee(4);
    }
    // The dish rows of the tree by dish name, with their background colours.
    std::map<QString, QColor> dish_colours(QTreeWidget *tree)
    {
        // Keyed by the name in column 1, so two rows of one dish would leave a single entry.
        std::map<QString, QColor> out;
        for (int g = 0; g < tree->topLevelItemCount(); ++g)
            for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i) {
                QTreeWidgetItem *item = tree->topLevelItem(g)->child(i);
                out[item->text(1)] = item->background(1).color();
            }
        return out;
    }
    // Column 0 of each top-level row holds the order header.
    QStringList groups(QTreeWidget *tree)
    {
        QStringList out;
        for (int g = 0; g < tree->topLevelItemCount(); ++g)
            out << tree->topLevelItem(g)->text(0);
        return out;
    }
};

TEST_P(KitchenScreensTest, CookSeesTheDishesGroupedAndColouredAndMarksThemCooked)
{
    TFM_COOK cook(*m_context);
    cook.show();
    // Every control must carry a name, so the list of unnamed ones is expected to be empty.
    EXPECT_EQ(velmora::testing::unnamed_controls(&cook), QStringList());
    EXPECT_EQ(cook.stage(), kitchen::no_stages);
    // Without stages the stage buttons are hidden, and the list refreshes every 30 seconds.
    EXPECT_FALSE(cook.button(QStringLiteral("Новые заказы"))->isVisible());
    EXPECT_TRUE(cook.refresh_timer()->isActive());
    EXPECT_EQ(cook.refresh_timer()->interval(), 30000);
    // Order 12, created later, is listed before order 11.
    EXPECT_EQ(groups(cook.grid()), (QStringList{QStringLiteral("СЧЕТ № 12; Сотр: Лебедев; Стол: Нет"),
                                                QStringLiteral("СЧЕТ № 11; Сотр: Лебедев; Стол: Стол 5")}));
    const auto colours = dish_colours(cook.grid());
    // The overdue Борщ is red, Морс has no norm and is grey, and Стейк is within its norm and
    // shows white.
    EXPECT_EQ(colours.at(QStringLiteral("Борщ")), QColor::fromRgb(0xFF0000));
    EXPECT_EQ(colours.at(QStringLiteral("Морс")), QColor::fromRgb(kitchen::light_grey));
    EXPECT_EQ(colours.at(QStringLiteral("Стейк")), QColor::fromRgb(0xFFFFFF));

    // without stages a double click cooks the dish and it leaves the display
    velmora::testing::ScriptedPrompts &p = prompts();
    p.yes_no_answers = {true};
    // The child is checked by name before use, since the screen sets the order of rows within a
    // group.
    QTreeWidgetItem *borsch = cook.grid()->topLevelItem(1)->child(1);
    ASSERT_EQ(borsch->text(1), QStringLiteral("Борщ"));
    cook.grid_double_click(borsch);
    EXPECT_EQ(p.message_texts(), QStringList{QStringLiteral("Приготовить \"Борщ\"?")});
    // Without stages the dish jumps straight to stage 3, the last one, and its row leaves the
    // tree.
    EXPECT_EQ(value(QStringLiteral("SELECT coocked FROM t_order WHERE id=1")), QStringLiteral("3"));
    EXPECT_EQ(dish_colours(cook.grid()).count(QStringLiteral("Борщ")), 0u);
    // a group row only opens and closes
    cook.grid_double_click(cook.grid()->topLevelItem(0));
    EXPECT_EQ(p.messages.size(), 1u);
}

TEST_P(KitchenScreensTest, SettingsTabKeepsDivisionsByIdAndTheStagesShowTheirButtons)
{
    TFM_COOK cook(*m_context);
    cook.show();
    cook.tabs()->setCurrentIndex(1);
    ASSERT_EQ(cook.divisions()->count(), 2);
    QListWidgetItem *bar = cook.divisions()->item(1);
    EXPECT_EQ(bar->text(), QStringLiteral("Бар"));
    // Ticking Бар in the list writes its id to cook_division_2 at once.
    bar->setCheckState(Qt::Checked);
    EXPECT_EQ(m_context->settings().get_setting(QStringLiteral("cook_division_2")), QStringLiteral("2"));
    // The stages checkbox is kept as the database option statusInCook.
    cook.check(QStringLiteral("Использовать статусы приготовления"))->click();
    EXPECT_EQ(m_context->base().get_option(QStringLiteral("statusInCook"), {}), QStringLiteral("1"));

    // back on the list: the bar's dishes only, on "Новые заказы", with the stage buttons
    cook.tabs()->setCurrentIndex(0);
    EXPECT_EQ(cook.stage(), kitchen::stage_new);
    EXPECT_TRUE(cook.button(QStringLiteral("Отданные"))->isVisible());
    EXPECT_EQ(cook.dishes().rows().size(), 1u);
    EXPECT_EQ(cook.dishes().rows()[0].item_name, QStringLiteral("Морс"));

    prompts().yes_no_answers = {true};
    // With stages a dish moves one step, from null to 1, so the Готовятся button then finds it.
    cook.grid_double_click(cook.grid()->topLevelItem(0)->child(0));
    EXPECT_EQ(value(QStringLiteral("SELECT coocked FROM t_order WHERE id=2")), QStringLiteral("1"));
    cook.button(QStringLiteral("Готовятся"))->click();
    EXPECT_EQ(cook.stage(), kitchen::stage_cooking);
    ASSERT_EQ(cook.dishes().rows().size(), 1u);
    EXPECT_EQ(cook.dishes().rows()[0].tid, 2);
}

TEST_P(KitchenScreensTest, ReadyBoardShowsEveryDishAndNoNormIsNotOverdue)
{
    // Стейк is marked finished, so on the board it counts as moving.
    run(QStringLiteral("UPDATE t_order SET coocked=2 WHERE id=3"));
    TFM_COOCKED board(*m_context);
    board.show();
    EXPECT_EQ(velmora::testing::unnamed_controls(&board), QStringList());
    EXPECT_EQ(board.windowTitle(), QStringLiteral("Готовые блюда"));
    // The board refreshes every 60 seconds, and without stages its Полученные button is hidden.
    EXPECT_EQ(board.refresh_timer()->interval(), 60000);
    EXPECT_FALSE(board.button(QStringLiteral("Полученные"))->isVisible());
    const auto colours = dish_colours(board.grid());
    // All three dishes show on the board: the overdue Борщ turns black and Морс stays grey.
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours.at(QStringLiteral("Борщ")), QColor::fromRgb(0x000000));
    EXPECT_EQ(colours.at(QStringLiteral("Морс")), QColor::fromRgb(kitchen::light_grey));
    EXPECT_EQ(colours.at(QStringLiteral("Стейк")), QColor::fromRgb(kitchen::money_green));

    // a waiter's order reaches the board at its next refresh
    run(QStringLiteral("INSERT INTO t_order (id, orderid, parentid, itemid, quantity, price, sum, printerid, printed, "
                       "dt, coocked) VALUES (4, 2, 0, 2, 1, 200, 200, 2, 1, '2026-12-14 12:29:00', 0)"));
    board.showCoockedItems(board.stage()); // what the refresh timer does
    EXPECT_EQ(board.dishes().rows().size(), 4u);

    // Collapse and expand act on every group; the first group is checked after each.
    board.button(QStringLiteral("Свернуть всё"))->click();
    EXPECT_FALSE(board.grid()->topLevelItem(0)->isExpanded());
    board.button(QStringLiteral("Развернуть всё"))->click();
    EXPECT_TRUE(board.grid()->topLevelItem(0)->isExpanded());
}

VELMORA_ON_BOTH_KINDS(KitchenScreensTest);

} // namespace
} // namespace velmora::test
