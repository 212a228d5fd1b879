// The sales screen's logic on both database kinds: menu pages, folders and their path, search, time-of-day
// prices, stop list, price types, and item entry with its questions and refusals.

#include "orders/order_fixture.h"
#include "orders/sales_model.h"

using namespace velmora;
using velmora::test::OrderTest;

namespace {

// Each case gives a panel size, the tile count it should hold and the page step. The step is one
// less than the count, so the last tile of a page comes back as the first tile of the next page.
TEST(MenuPaging, ButtonsFillTheAreaAndPagesOverlapByOne)
{
    struct Case
    {
        int width, height;
        int buttons;
        int step;
    };
    // 125 x 80 buttons 3 px apart from a 5 px margin: as many columns as end inside the width, rows while
    // 5 + row * 85 + 80 fits; never fewer than one.
    const Case cases[] = {{390, 260, 9, 8}, {380, 260, 6, 5}, {125, 90, 1, 1},
                          {124, 84, 1, 1},  {500, 50, 1, 1},  {1000, 1000, 77, 76}};
    for (const Case &c : cases) {
        // At 390 x 260 the tile lefts are 5, 133 and 261, ending at 130, 258 and 386, all inside
        // 390, so there are three columns. The tops are 5, 90 and 175, ending at 85, 170 and 255,
        // inside 260, so there are three rows and nine tiles. At 380 wide the third column would
        // end at 386, which leaves six tiles. At 1000 x 1000 seven columns end by 898 and eleven
        // rows by 935, which gives 77.
        const MenuLayout layout = layout_menu_buttons(c.width, c.height, 125, 80);
        EXPECT_EQ(static_cast<int>(layout.places.size()), c.buttons) << c.width << "x" << c.height;
        EXPECT_EQ(layout.step_menu, c.step) << c.width << "x" << c.height;
    }
    // Places run row by row: with three columns, index 1 is the second tile of the first row and
    // index 3 opens the second row.
    const MenuLayout three = layout_menu_buttons(390, 260, 125, 80);
    EXPECT_EQ(three.places[1].left, 5 + 128);
    EXPECT_EQ(three.places[3].top, 5 + 85);
    // At 200 px a second column would end at 258, so index 1 drops to the second row and keeps the
    // 5 px margin as its left.
    EXPECT_EQ(layout_menu_buttons(200, 400, 125, 80).places[1].left, 5) << "one column starts at 5";

    // The menu panels of the common tills, at the default and at larger tiles: no tile runs past the right edge.
    for (const int width : {380, 470, 612, 740, 760, 1100}) {
        // A 160 px tile changes how many columns fit, so both tile sizes are checked against each
        // panel width.
        for (const int tile : {125, 160}) {
            const MenuLayout layout = layout_menu_buttons(width, 600, tile, 80);
            for (const MenuLayout::Place &place : layout.places)
                EXPECT_LE(place.left + tile, width) << width << " px, tiles of " << tile;
        }
    }
}

// Adds a folder tree, priced items and a certificate item to the base fixture's data, then builds
// a SalesModel over a fresh order. Each test fills menu_store with menu_sql before clicking,
// because menuClick takes an index into menu_store.
class SalesTest : public OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        // The rest of the set-up depends on the base fixture, so it stops when that fixture was
        // skipped or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Folders: Напитки (20) > Кофе (21) > Холодный кофе (22); items in each.
        run(QStringLiteral(
            "INSERT INTO s_items (id, parentid, isgroup, name, search_item_name, price, weight, complex, isservice, "
            "i_printer, i_useInMenu, mark_deleted, articul, plu, idout) VALUES "
            "(20, 0, 1, 'Напитки', 'НАПИТКИ', 0, 0, 0, 0, 1, 1, 0, NULL, 0, 20),"
            "(21, 20, 1, 'Кофе', 'КОФЕ', 0, 0, 0, 0, 1, 1, 0, NULL, 0, 21),"
            "(22, 21, 1, 'Холодный кофе', 'ХОЛОДНЫЙ КОФЕ', 0, 0, 0, 0, 1, 1, 0, NULL, 0, 22),"
            "(30, 21, 0, 'Латте', 'ЛАТТЕ', 180, 0, 0, 0, 1, 1, 0, 'LT-1', 0, 1030),"
            "(31, 21, 0, 'Раф', 'РАФ', 210, 0, 0, 0, 1, 1, 0, 'RF-1', 0, 1031),"
            "(32, 22, 0, 'Айс латте', 'АЙС ЛАТТЕ', 230, 0, 0, 0, 1, 1, 0, 'AL-1', 0, 1032),"
            "(33, 21, 0, 'Старый кофе', 'СТАРЫЙ КОФЕ', 99, 0, 0, 0, 1, 1, 1, NULL, 0, 1033),"
            "(34, 0, 0, 'Торт весовой', 'ТОРТ ВЕСОВОЙ', 2500, 1, 0, 0, 2, 1, 0, NULL, 7, 1034),"
            "(35, 0, 0, 'Сертификат 5000', 'СЕРТИФИКАТ 5000', 5000, 0, 0, 1, 0, 1, 0, NULL, 0, 1035),"
            "(36, 0, 0, 'Пиво', 'ПИВО', 800, 0, 0, 0, 3, 1, 0, NULL, 0, 1036)"));
        // The search cases match on this upper-cased column, so rows seeded without it get it from
        // their name.
        run(QStringLiteral("UPDATE s_items SET search_item_name=upper(name) WHERE search_item_name IS NULL"));
        // Item 1 is the cappuccino that the lower-case search for "капу" has to find.
        run(QStringLiteral("UPDATE s_items SET search_item_name='КАПУЧИНО' WHERE id=1"));
        // Links item 35 to a certificate of the same sum; menuClick then handles that entry as a
        // certificate sale.
        run(QStringLiteral("INSERT INTO s_certificates (id, itemid, sum) VALUES (1, 35, 5000)"));
        // With no_menu set, entries come straight from s_items. use_menu switches to the point's
        // menu rows instead.
        m_point.no_menu = true;
        m_point.menu_id = 0;
        // Later tests change m_point fields and script m_prompts after this point, and they expect
        // menuClick to follow those changes.
        m_sales = std::make_unique<SalesModel>(*m_base, *m_work, m_point, m_prompts, m_clock);
        // Starts an empty order; order_table and order_header are what menu clicks add to.
        m_sales->init_order();
    }

    // Names in display order, so one comparison checks both which entries appear and how they are
    // sorted.
    std::vector<QString> names() const
    {
        std::vector<QString> out;
        for (const menu_struct &m : m_sales->menu_store)
            out.push_back(m.name);
        return out;
    }
    // Returns the first entry with that name. A missing name records a non-fatal failure and gives
    // -1.
    int index_of(const QString &name) const
    {
        for (std::size_t i = 0; i < m_sales->menu_store.size(); ++i)
            if (m_sales->menu_store[i].name == name)
                return static_cast<int>(i);
        ADD_FAILURE() << "no entry " << name.toStdString();
        return -1;
    }
    // Menu 1 repeats the s_items tree at its own prices, with Раф marked deleted. Row 5 belongs to
    // menu 2, so its 500 price must never reach this point.
    void use_menu()
    {
        // The same tree as a menu of the point, with the menu's own prices.
        run(QStringLiteral(
            "INSERT INTO t_menu_items (id, menuid, parentid, isgroup, itemid, name, price, printer, "
            "mark_deleted) VALUES (1, 1, 0, 1, 20, 'Напитки', 0, 1, 0), (2, 1, 1, 1, 21, 'Кофе', 0, 1, 0),"
            "(3, 1, 2, 0, 30, 'Латте', 190, 1, 0), (4, 1, 2, 0, 31, 'Раф', 220, 1, 1),"
            "(5, 2, 0, 0, 30, 'Латте', 500, 1, 0)"));
        // These settings are read by the next menu_sql call, which is why callers set them first.
        m_point.no_menu = false;
        m_point.menu_id = 1;
    }

    std::unique_ptr<SalesModel> m_sales;
};

// At the top level the folder comes first, then items in name order, including the base fixture's
// own items. now_page starts again at 1.
TEST_P(SalesTest, FoldersShowAllAndThePathFromTheTopDown)
{
    ASSERT_TRUE(m_sales->menu_sql(0));
    EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("Напитки"), QStringLiteral("Бизнес-ланч"),
                                             QStringLiteral("Капучино"), QStringLiteral("Пиво"),
                                             QStringLiteral("Салат"), QStringLiteral("Сертификат 5000"),
                                             QStringLiteral("Суп дня"), QStringLiteral("Сыр весовой"),
                                             QStringLiteral("Сырники"), QStringLiteral("Торт весовой")}));
    EXPECT_EQ(m_sales->now_page, 1);
    // Each folder click goes one level down and rebuilds the list, so index_of runs again before
    // every click.
    m_sales->menuClick(index_of(QStringLiteral("Напитки")));
    m_sales->menuClick(index_of(QStringLiteral("Кофе")));
    m_sales->menuClick(index_of(QStringLiteral("Холодный кофе")));
    EXPECT_EQ(m_sales->cur_parent_id, 22);
    // Inside a folder the list starts with Все and the path from the top, then the folder's own
    // content.
    EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("Все"), QStringLiteral("Напитки"), QStringLiteral("Кофе"),
                                             QStringLiteral("Холодный кофе"), QStringLiteral("Айс латте")}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m_sales->menu_store[static_cast<std::size_t>(i)].division_id, -1) << "path entries look like paths";
    // A path entry opens its folder; "Все" the top.
    m_sales->menuClick(index_of(QStringLiteral("Кофе")));
    // The path ends at Кофе. Холодный кофе here is Кофе's subfolder. Старый кофе is left out by
    // its mark_deleted flag.
    EXPECT_EQ(names(),
              (std::vector<QString>{QStringLiteral("Все"), QStringLiteral("Напитки"), QStringLiteral("Кофе"),
                                    QStringLiteral("Холодный кофе"), QStringLiteral("Латте"), QStringLiteral("Раф")}))
        << "deleted items stay out";
    // Index 0 is Все, and clicking it goes back to parent 0.
    m_sales->menuClick(0);
    EXPECT_EQ(m_sales->cur_parent_id, 0);

    // A broken tree (two folders each the other's parent) still draws.
    run(QStringLiteral("UPDATE s_items SET parentid=22 WHERE id=20"));
    // Walking the parents up from 22 never reaches 0. The test only asks that menu_sql returns
    // with at most 40 entries and the folder's item last.
    ASSERT_TRUE(m_sales->menu_sql(22));
    EXPECT_LE(m_sales->menu_store.size(), 40u);
    EXPECT_EQ(m_sales->menu_store.back().name, QStringLiteral("Айс латте"));
}

TEST_P(SalesTest, MenuOfThePointUsesItsOwnPricesAndRows)
{
    use_menu();
    ASSERT_TRUE(m_sales->menu_sql(0));
    // Only menu 1's top row is shown; s_items entries outside the menu do not appear.
    ASSERT_EQ(names(), (std::vector<QString>{QStringLiteral("Напитки")}));
    m_sales->menuClick(0);
    m_sales->menuClick(index_of(QStringLiteral("Кофе")));
    // Раф is live in s_items but deleted in the menu row, and the menu row's flag decides.
    EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("Все"), QStringLiteral("Напитки"), QStringLiteral("Кофе"),
                                             QStringLiteral("Латте")}));
    const menu_struct &latte = m_sales->menu_store.back();
    // pos_id is the menu row id (3) and item_id the s_items id (30). The price is 190 from the
    // menu row, not the card's 180.
    EXPECT_EQ(latte.pos_id, 3);
    EXPECT_EQ(latte.item_id, 30);
    EXPECT_DOUBLE_EQ(latte.price, 190);
    // Asked with the item id and the menu row id, get_item_price returns the same menu price.
    EXPECT_EQ(m_sales->get_item_price(30, 3), std::optional<double>(190.0));
}

TEST_P(SalesTest, SearchFindsCyrillicInAnyCaseAndStopsAtSixty)
{
    struct Case
    {
        const char16_t *text;
        std::vector<QString> found;
    };
    // Matching ignores case on Cyrillic and also looks in the article ("rf-" finds RF-1). It skips
    // deleted items and treats %, _ and quotes as plain characters: "0%" finds СОК 100%, while
    // "с%к" and "_" find nothing.
    const Case cases[] = {
        {u"капу", {QStringLiteral("Капучино")}},
        {u"ЛаТт", {QStringLiteral("Айс латте"), QStringLiteral("Латте")}},
        {u"rf-", {QStringLiteral("Раф")}},
        {u"старый", {}},
        {u"'\"%", {}},
        {u"0%", {QStringLiteral("Сок 100%")}},
        {u"_", {}},
        {u"с%к", {}},
    };
    // Added before the cases run, so it is the one name containing % for the literal-% cases.
    run(QStringLiteral("INSERT INTO s_items (id, parentid, isgroup, name, search_item_name, price, i_useInMenu, "
                       "mark_deleted) VALUES (40, 0, 0, 'Сок 100%', 'СОК 100%', 300, 1, 0)"));
    for (const Case &c : cases) {
        // Searches from parent 0 and still finds Айс латте two folders down, so the search is not
        // limited to the open folder.
        ASSERT_TRUE(m_sales->menu_sql(0, QString::fromUtf16(c.text)));
        EXPECT_EQ(names(), c.found) << QString::fromUtf16(c.text).toStdString();
    }
    // Seventy matching teas, more than the number kept.
    for (int i = 0; i < 70; ++i)
        run(QStringLiteral("INSERT INTO s_items (id, parentid, isgroup, name, search_item_name, price, i_useInMenu, "
                           "mark_deleted) VALUES (?, 0, 0, ?, ?, 10, 1, 0)"),
            {500 + i, QStringLiteral("Чай №%1").arg(i), QStringLiteral("ЧАЙ №%1").arg(i)});
    ASSERT_TRUE(m_sales->menu_sql(0, QStringLiteral("чай")));
    EXPECT_EQ(m_sales->menu_store.size(), 60u);

    // The list view searches by the chosen kind.
    m_sales->list_view = true;
    struct Typed
    {
        SearchType type;
        QString text;
        QString found;
    };
    // PLU 7 is the cake's plu value and code 1031 is Раф's idout. Article search ignores case, so
    // "al-" finds AL-1.
    const Typed typed[] = {{SearchType::plu, QStringLiteral("7"), QStringLiteral("Торт весовой")},
                           {SearchType::code, QStringLiteral("1031"), QStringLiteral("Раф")},
                           {SearchType::article, QStringLiteral("al-"), QStringLiteral("Айс латте")}};
    for (const Typed &t : typed) {
        m_sales->search_type = t.type;
        ASSERT_TRUE(m_sales->menu_sql(0, t.text));
        ASSERT_EQ(m_sales->menu_store.size(), 1u) << t.text.toStdString();
        EXPECT_EQ(m_sales->menu_store[0].name, t.found);
    }
    // Item 36 gets two barcodes, and an exact match on the second alone must find it.
    run(QStringLiteral("INSERT INTO s_shtrih (id, itemid, shtrih) VALUES (1, 36, '4607000100016'), "
                       "(2, 36, '4607000100023')"));
    m_sales->search_type = SearchType::barcode;
    ASSERT_TRUE(m_sales->menu_sql(0, QStringLiteral("4607000100023")));
    EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("Пиво")}));
}

TEST_P(SalesTest, TimePricesApplyOnTheirWeekdayAndStopListBlocksTheButton)
{
    // 2026-03-14 is a Saturday; the list runs every day but Saturday, then only on Saturdays.
    run(QStringLiteral(
        "INSERT INTO s_time_price (id, datebegin, dateend, timestart, timeend, one, two, three, four, "
        "five, six, seven) VALUES (1, '2026-01-01', '2026-12-31', '00:00:00', '23:59:59', 1, 1, 1, 1, 1, "
        "0, 1)"));
    // Ties the time-price list to the point that the base fixture's point_id names.
    run(QStringLiteral("INSERT INTO t_time_price_ap (timepriceid, idautomatedpoint) VALUES (1, ?)"), {point_id});
    // Item 1, Капучино, costs 99 while the list is in force.
    run(QStringLiteral("INSERT INTO t_time_price_items (id, timepriceid, itemid, price) VALUES (1, 1, 1, 99)"));
    // Puts item 2, Сырники, on the stop list.
    run(QStringLiteral("INSERT INTO d_stop_list (id, employeeid, apid, menu_item_id) VALUES (1, 7, 4, 2)"));
    ASSERT_TRUE(m_sales->menu_sql(0));
    // Saturday's flag six is 0, so the card price 150 stays.
    EXPECT_DOUBLE_EQ(m_sales->menu_store[static_cast<std::size_t>(index_of(QStringLiteral("Капучино")))].price, 150);
    // Turning Saturday on makes the next menu_sql apply the 99 price.
    run(QStringLiteral("UPDATE s_time_price SET six=1"));
    ASSERT_TRUE(m_sales->menu_sql(0));
    EXPECT_DOUBLE_EQ(m_sales->menu_store[static_cast<std::size_t>(index_of(QStringLiteral("Капучино")))].price, 99);
    // get_item_price for item 1 applies the same time price.
    EXPECT_EQ(m_sales->get_item_price(1, 1), std::optional<double>(99.0));
    const int stopped = index_of(QStringLiteral("Сырники"));
    EXPECT_EQ(m_sales->menu_store[static_cast<std::size_t>(stopped)].in_stop_list, 1);
    // A stopped entry is refused: menuClick returns false and adds no line.
    EXPECT_FALSE(m_sales->menuClick(stopped));
    EXPECT_TRUE(m_sales->order_table.empty());
}

TEST_P(SalesTest, PriceTypeTakesTheLatestPriceInForce)
{
    run(QStringLiteral("INSERT INTO s_prices_types (id, name) VALUES (2, 'Опт'), (3, 'Будущая')"));
    // Type 2 prices item 1 from a past date and item 2 with no date. Type 3 prices item 1 only
    // from a date after the order dates this suite uses.
    run(QStringLiteral("INSERT INTO r_prices_types (itemid, pricetypeid, price, dt) VALUES "
                       "(1, 2, 120, '2026-01-01 00:00:00'), (2, 2, 300.25, NULL), (1, 3, 10, '2030-01-01 00:00:00')"));
    m_sales->order_header.type_price_id = 2;
    ASSERT_TRUE(m_sales->menu_sql(0));
    EXPECT_DOUBLE_EQ(m_sales->menu_store[static_cast<std::size_t>(index_of(QStringLiteral("Капучино")))].price, 120);
    // A NULL date counts as in force, and the fractional price is kept as given.
    EXPECT_DOUBLE_EQ(m_sales->menu_store[static_cast<std::size_t>(index_of(QStringLiteral("Сырники")))].price, 300.25);
    EXPECT_EQ(m_sales->price_type_caption(), QStringLiteral("Тип цены: Опт"));
    m_sales->order_header.type_price_id = 3;
    ASSERT_TRUE(m_sales->menu_sql(0));
    // Type 3's only row is not yet in force, so Капучино falls back to the card price 150.
    EXPECT_DOUBLE_EQ(m_sales->menu_store[static_cast<std::size_t>(index_of(QStringLiteral("Капучино")))].price, 150)
        << "a price that is not yet in force is not used";

    // The price choice on the screen: the card price and every price type of the item.
    m_point.choose_price_type_front = 1;
    m_sales->order_header.type_price_id = 0;
    ASSERT_TRUE(m_sales->menu_sql(0));
    // Answer 1 takes the second row for the first click; nullopt cancels the second click.
    m_prompts.row_answers = {1, std::nullopt};
    EXPECT_TRUE(m_sales->menuClick(index_of(QStringLiteral("Капучино"))));
    ASSERT_EQ(m_prompts.row_choices.size(), 1u);
    EXPECT_EQ(m_prompts.row_choices[0].headers, (QStringList{QStringLiteral("Тип цены"), QStringLiteral("Цена")}));
    // The first row is the card price, so answer 1 picks Опт at 120.
    EXPECT_EQ(m_prompts.row_choices[0].rows[0][0], QStringLiteral("[Карточка товара]"));
    EXPECT_DOUBLE_EQ(m_sales->order_table.back().price, 120);
    EXPECT_FALSE(m_sales->menuClick(index_of(QStringLiteral("Капучино")))) << "cancelled: nothing added";
    EXPECT_EQ(m_sales->order_table.size(), 1u);
}

TEST_P(SalesTest, ItemEntryAsksWhatItNeedsAndRefusesWhatItMust)
{
    ASSERT_TRUE(m_sales->menu_sql(0));
    const int cappuccino = index_of(QStringLiteral("Капучино"));
    EXPECT_TRUE(m_sales->menuClick(cappuccino));
    EXPECT_TRUE(m_sales->menuClick(cappuccino));
    ASSERT_EQ(m_sales->order_table.size(), 2u) << "the same item twice gives two lines";
    EXPECT_TRUE(m_prompts.pad_requests.empty()) << "no quantity asked without askCount";
    // 2 x 150 = 300.
    EXPECT_DOUBLE_EQ(m_sales->order_header.total_sum, 300);

    // A weighed item asks its weight on the pad in the weighed mode.
    struct Weighed
    {
        std::optional<QString> typed;
        bool added;
        double count;
    };
    // Each row holds the text typed on the pad (nullopt cancels), whether a line is added and its
    // quantity. A comma serves as the decimal point. 0 and 1000001 are refused; 1000000 is
    // accepted.
    const Weighed answers[] = {{QStringLiteral("0,35"), true, 0.35},
                               {std::nullopt, false, 0},
                               {QStringLiteral("0"), false, 0},
                               {QStringLiteral("1000001"), false, 0},
                               {QStringLiteral("1000000"), true, 1000000}};
    const int cake = index_of(QStringLiteral("Торт весовой"));
    for (const Weighed &w : answers) {
        m_prompts.value_answers = {w.typed};
        const std::size_t before = m_sales->order_table.size();
        EXPECT_EQ(m_sales->menuClick(cake), w.added) << w.typed.value_or(QStringLiteral("<cancel>")).toStdString();
        EXPECT_EQ(m_sales->order_table.size(), before + (w.added ? 1 : 0));
        if (w.added) {
            EXPECT_DOUBLE_EQ(m_sales->order_table.back().count, w.count);
            EXPECT_EQ(m_sales->order_table.back().weight, 1);
        }
        // The pad is asked on every click, even when the answer is then refused.
        ASSERT_FALSE(m_prompts.pad_requests.empty());
        EXPECT_TRUE(m_prompts.pad_requests.back().weighed);
        EXPECT_EQ(m_prompts.pad_requests.back().caption, QStringLiteral("Введите количество"));
    }
    EXPECT_DOUBLE_EQ(m_sales->order_table[2].sum, 875);

    // A certificate is sold alone, and only in fast sales and the salon.
    const int certificate = index_of(QStringLiteral("Сертификат 5000"));
    // Refused because the order already holds lines.
    EXPECT_FALSE(m_sales->menuClick(certificate));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Нельзя продать сертификат если в счете имеются другие позиции...")));
    // Clears the order so that only the interface rule can refuse the next click.
    m_sales->init_order();
    int asked_kind = 0;
    // menuClick hands the sale to this callback with a kind and stores the returned id on the new
    // line.
    m_sales->sell_certificate = [&](int kind) -> std::optional<int> {
        asked_kind = kind;
        return 77;
    };
    m_work->set_interface_type(InterfaceType::waiter);
    EXPECT_FALSE(m_sales->menuClick(certificate));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Сертификат нельзя продать в текущем интерфейсе...")));
    m_work->set_interface_type(InterfaceType::fast_sales);
    EXPECT_TRUE(m_sales->menuClick(certificate));
    // Fast sales passes kind 1.
    EXPECT_EQ(asked_kind, 1);
    EXPECT_EQ(m_sales->order_table.back().certificate_id, 77);
    // Once a certificate is in the order, no other item can be added.
    EXPECT_FALSE(m_sales->menuClick(cappuccino));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("В счете можно продать только один сертификат...")));
}

TEST_P(SalesTest, SpecificationsStockAndZeroPrices)
{
    run(QStringLiteral("INSERT INTO s_units_of_measurement (id, name) VALUES (3, '0,5 л'), (4, '1 л')"));
    // Rows 1 and 2 have an empty or NULL barcode and serve as sizes. Row 3 has a barcode and is
    // left out of the choice.
    run(QStringLiteral("INSERT INTO s_shtrih (id, itemid, shtrih, measureid, price) VALUES (1, 36, '', 3, 560.5), "
                       "(2, 36, NULL, 4, 1100), (3, 36, '4600000000001', 4, 1)"));
    ASSERT_TRUE(m_sales->menu_sql(0));
    const int beer = index_of(QStringLiteral("Пиво"));
    // The first click picks size 0; the second click cancels.
    m_prompts.row_answers = {0, std::nullopt};
    EXPECT_TRUE(m_sales->menuClick(beer));
    ASSERT_EQ(m_prompts.row_choices.size(), 1u);
    EXPECT_EQ(m_prompts.row_choices[0].rows.size(), 2u) << "rows with a barcode are not sizes";
    EXPECT_EQ(m_prompts.row_choices[0].headers, (QStringList{QStringLiteral("Ед. Изм"), QStringLiteral("Цена")}));
    EXPECT_DOUBLE_EQ(m_sales->order_table.back().price, 560.5) << "the size's price keeps its kopecks";
    EXPECT_EQ(m_sales->order_table.back().measure_id, 3);
    // The chosen size's name is added in parentheses.
    EXPECT_EQ(m_sales->order_table.back().item_name, QStringLiteral("Пиво (0,5 л)"));
    EXPECT_TRUE(m_sales->menuClick(beer)) << "a cancelled size choice sells at the menu price";
    EXPECT_DOUBLE_EQ(m_sales->order_table.back().price, 800);
    EXPECT_EQ(m_sales->order_table.back().measure_id, 0);

    // Stock: warn and ask, or refuse outright.
    m_point.warehouseid = 1;
    m_point.warn_about_remains = 1;
    run(QStringLiteral("INSERT INTO temp_remains (id, item_id, quantity, warehouseid) VALUES (1, 1, 1, 1)"));
    ASSERT_TRUE(m_sales->menu_sql(0));
    // askCount makes menuClick ask a quantity. Both clicks answer 2, which is more than the
    // remainder of 1.
    m_point.askCount = 1;
    m_prompts.value_answers = {QStringLiteral("2"), QStringLiteral("2")};
    // Answering yes to the warning lets the first line through.
    m_prompts.yes_no_answers = {true};
    const int cappuccino = index_of(QStringLiteral("Капучино"));
    EXPECT_TRUE(m_sales->menuClick(cappuccino));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("\"Капучино\" выбрали (2) больше чем есть на складе (1) ... Хотите "
                                             "продолжить?")));
    // With negative stock sales forbidden, the second click is refused without a question.
    m_point.not_allow_negative_remains_sale = 1;
    const std::size_t lines = m_sales->order_table.size();
    EXPECT_FALSE(m_sales->menuClick(cappuccino));
    EXPECT_EQ(m_sales->order_table.size(), lines);
    EXPECT_TRUE(
        m_prompts.saw(QStringLiteral("\"Капучино\" нехватает на складе! Функцию запрета продажи можно выключить "
                                     "в управленческой части системы, в торговой точке!")));
    EXPECT_EQ(m_sales->remains_warning(), QStringLiteral("Остатки не актуальны! Восстановите последовательность."));

    // Zero prices are refused when the point says so.
    m_point.askCount = 0;
    m_point.warn_about_remains = 0;
    m_point.block_zero_sale = 1;
    run(QStringLiteral("UPDATE s_items SET price=0 WHERE id=2"));
    ASSERT_TRUE(m_sales->menu_sql(0));
    EXPECT_FALSE(m_sales->menuClick(index_of(QStringLiteral("Сырники"))));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Нельзя совершить продажу по цене НОЛЬ (0)!")));
}

TEST_P(SalesTest, PagesStepThroughTheEntriesWithoutAnEmptyPage)
{
    // Eleven names starting with Я sort after the existing items, raising the top level from 10 to
    // 21 entries. The two-digit padding keeps them in number order.
    for (int i = 0; i < 11; ++i)
        run(QStringLiteral("INSERT INTO s_items (id, parentid, isgroup, name, price, i_useInMenu, mark_deleted) VALUES "
                           "(?, 0, 0, ?, 10, 1, 0)"),
            {600 + i, QStringLiteral("Я-%1").arg(i, 2, 10, QChar(u'0'))});
    ASSERT_TRUE(m_sales->menu_sql(0));
    ASSERT_EQ(m_sales->menu_store.size(), 21u);
    // Nine tiles with a step of eight: pages start at 0, 8 and 16, so three pages cover 21 entries
    // and the last holds entries 16 to 20.
    m_sales->set_layout(layout_menu_buttons(390, 260, 125, 80)); // 9 buttons
    EXPECT_EQ(m_sales->total_page, 3);
    EXPECT_EQ(m_sales->up_caption(), QStringLiteral("Вверх ↑ 1 из 3"));
    EXPECT_EQ(m_sales->down_caption(), QStringLiteral("Вниз ↓1 из 3"));
    // page_range is a half-open pair, first entry to one past the last.
    EXPECT_EQ(m_sales->page_range(), std::make_pair(0, 9));
    ASSERT_TRUE(m_sales->page_down());
    EXPECT_EQ(m_sales->page_range(), std::make_pair(8, 17)) << "the 9th entry of page 1 is the 1st of page 2";
    ASSERT_TRUE(m_sales->page_down());
    EXPECT_EQ(m_sales->page_range(), std::make_pair(16, 21));
    // On the last page page_down returns false and now_page stays at 3.
    EXPECT_FALSE(m_sales->page_down());
    EXPECT_EQ(m_sales->now_page, 3);
    ASSERT_TRUE(m_sales->page_up());
    // Captions are compared as exact text, spacing included.
    EXPECT_EQ(m_sales->down_caption(), QStringLiteral("Вниз ↓ 2 из 3"));
    ASSERT_TRUE(m_sales->page_up());
    EXPECT_FALSE(m_sales->page_up());

    // Exactly one page of entries: nothing below it.
    run(QStringLiteral("DELETE FROM s_items WHERE id>=600"));
    run(QStringLiteral("DELETE FROM s_items WHERE id IN (35, 36)"));
    ASSERT_TRUE(m_sales->menu_sql(0));
    ASSERT_EQ(m_sales->menu_store.size(), 8u);
    // Passing through a smaller layout first checks that each set_layout call recomputes
    // total_page.
    m_sales->set_layout(layout_menu_buttons(390, 175, 125, 80)); // 6 buttons
    m_sales->set_layout(layout_menu_buttons(390, 260, 125, 80)); // 9 buttons
    EXPECT_EQ(m_sales->total_page, 1);
    EXPECT_FALSE(m_sales->page_down());

    // A single button still pages through everything, one entry at a time.
    m_sales->set_layout(layout_menu_buttons(125, 90, 125, 80));
    EXPECT_EQ(m_sales->total_page, 8);
    int pages = 1;
    while (m_sales->page_down())
        ++pages;
    EXPECT_EQ(pages, 8);
    EXPECT_EQ(m_sales->page_range(), std::make_pair(7, 8));
}

TEST_P(SalesTest, StoredOrderReopensWithItsCaption)
{
    ASSERT_TRUE(m_sales->menu_sql(0));
    EXPECT_EQ(m_sales->order_caption(), QStringLiteral("Новый счет"));
    m_sales->menuClick(index_of(QStringLiteral("Капучино")));
    m_sales->menuClick(index_of(QStringLiteral("Сырники")));
    m_sales->order_header.note = QStringLiteral("к окну");
    // store_order returns the order id; if storing fails, the prompts' messages are printed.
    const int id = m_sales->store_order();
    ASSERT_GT(id, 0) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_EQ(m_sales->order_header.id, id);
    // Stored lines carry status 1.
    for (const order_table_struct &line : m_sales->order_table)
        EXPECT_EQ(line.status, 1);
    // More lines later go to the same order.
    m_sales->menuClick(index_of(QStringLiteral("Капучино")));
    // Storing again reuses the same id rather than creating another order.
    ASSERT_EQ(m_sales->store_order(), id);
    SalesModel reopened(*m_base, *m_work, m_point, m_prompts, m_clock);
    ASSERT_TRUE(reopened.init_form_show(id));
    ASSERT_EQ(reopened.order_table.size(), 2u) << "two Капучино rows read back as one line";
    EXPECT_DOUBLE_EQ(reopened.order_table[0].count, 2);
    EXPECT_DOUBLE_EQ(reopened.order_header.total_sum, 620.5);
    // The dated caption is compared only on SQLite.
    if (is_sqlite()) {
        EXPECT_EQ(reopened.order_caption(), QStringLiteral("Счет № 1\nОт: 14.03.2026 9:26:53 Прим.:к окну"));
    }
    EXPECT_EQ(reopened.client_caption(), QStringLiteral("Гость"));
    EXPECT_EQ(reopened.table_caption(), QStringLiteral("Нет"));
    EXPECT_EQ(reopened.employee_caption(), QStringLiteral("Айгерим"));
    // work's check_sum must pass for the stored order.
    EXPECT_TRUE(m_work->check_sum(id));
}

// Runs every SalesTest on both database kinds.
VELMORA_ON_BOTH_KINDS(SalesTest);

} // namespace
