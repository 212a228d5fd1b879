// The packing station on both database kinds: the item list with its folders, path and search (texts that look like
// SQL find nothing and break nothing), with and without a menu; the weight label printed and read back by the sales
// screen at the same weight and price; the shelf labels' choice of barcode; the stock count.

#include "labels/label_printing.h"
#include "labels/packing_station.h"
#include "orders/order_fixture.h"
#include "orders/sales_model.h"
#include "print/printer_output.h"
#include "print/tdm_print.h"
#include "support/qstring_print.h"

#include <QDir>
#include <QFile>

namespace velmora::test {
namespace {

using labels::PackingItem;
using labels::PackingStation;
using labels::SearchType;

// Reuses the order fixture's database and point but replaces its goods with a shop tree: Молочка
// (1) holding Сыры (2) with the weighed cheese (10, PLU 7, article SR-1), plus the yoghurt (11)
// and the deleted kefir (12); the tea (13) with quotes in its name is at the top.
class PackingStationTest : public OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        // Nothing to set up when the base fixture was skipped or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The shop's own goods instead of the order fixture's café.
        for (const char *table : {"s_items", "s_shtrih", "s_items_plu", "t_menu_items", "r_prices_types"})
            run(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        // Copies every XML report template into the reports folder of the test directory for the
        // printing below.
        const QDir source(QStringLiteral(VELMORA_TEMPLATES_DIR));
        QDir(m_dir.path()).mkpath(QStringLiteral("reports"));
        for (const QString &file : source.entryList({QStringLiteral("*.xml")}, QDir::Files))
            QFile::copy(source.filePath(file), m_dir.filePath(QStringLiteral("reports/") + file));
        run(QStringLiteral(
            "INSERT INTO s_items (id, parentid, isgroup, name, search_item_name, price, weight, isservice, "
            "i_useInMenu, mark_deleted, mainShtrih, idout, plu, articul) VALUES "
            "(1, 0, 1, 'Молочка', 'МОЛОЧКА', 0, 0, 0, 1, 0, NULL, 0, 0, NULL),"
            "(2, 1, 1, 'Сыры', 'СЫРЫ', 0, 0, 0, 1, 0, NULL, 0, 0, NULL),"
            "(10, 2, 0, 'Сыр Российский', 'СЫР РОССИЙСКИЙ', 1000, 1, 0, 1, 0, '4600000000011', 123, 7, 'SR-1'),"
            "(11, 1, 0, 'Йогурт', 'ЙОГУРТ', 99.9, 0, 0, 1, 0, '4600000000028', 45, 0, NULL),"
            "(12, 1, 0, 'Снятый кефир', 'СНЯТЫЙ КЕФИР', 50, 0, 0, 1, 1, '4600000000059', 46, 0, NULL),"
            "(13, 0, 0, 'Чай \"Бодрость\"', 'ЧАЙ \"БОДРОСТЬ\"', 300, 0, 0, 1, 0, NULL, 47, 0, NULL)"));
        // Two extra barcodes for the yoghurt, so it has three in all.
        run(QStringLiteral("INSERT INTO s_shtrih (id, itemid, shtrih) VALUES (5, 11, '4600000000035'), "
                           "(6, 11, '4600000000042')"));
        // A PLU row 3 for the cheese besides its own plu column 7, so both PLU lookups are tested.
        run(QStringLiteral("INSERT INTO s_items_plu (id, item_id, name) VALUES (3, 10, '3')"));
        run(QStringLiteral("INSERT INTO s_prices_types (id, name) VALUES (2, 'Оптовая')"));
        // Without a menu the station lists s_items; one test switches to a menu later.
        m_point.no_menu = true;
        m_point.menu_id = 0;
        // Printers write into the test's spool folder; TDM_PRINT and then the station are built on
        // top, in that order, because each takes the previous one.
        m_printers = std::make_unique<print::DirectPrinters>(print::spool_folder_in(m_dir.path()));
        m_print = std::make_unique<TDM_PRINT>(*m_base, m_point, *m_printers);
        m_station = std::make_unique<PackingStation>(*m_base, *m_work, m_point, m_prompts, *m_print);
    }

    // Destroyed in the reverse order of SetUp, before the base fixture tears down what they were
    // built on.
    void TearDown() override
    {
        m_station.reset();
        m_print.reset();
        m_printers.reset();
        OrderTest::TearDown();
    }

    // Names of the rows sqlItems returns for a parent, in its order; a false result fails the test
    // with any prompt messages shown.
    QStringList names(qint64 parent, const QString &search = {}, SearchType type = SearchType::name,
                      qint64 price_type = 0)
    {
        std::vector<PackingItem> list;
        EXPECT_TRUE(m_station->sqlItems(parent, list, search, type, price_type))
            << m_prompts.message_texts().join(u'|').toStdString();
        QStringList out;
        for (const PackingItem &row : list)
            out << row.name;
        return out;
    }
    // Finds a row by name under the parent, ignoring sqlItems' result; a miss records a failure
    // and returns a default row.
    PackingItem item(qint64 parent, const QString &name)
    {
        std::vector<PackingItem> list;
        m_station->sqlItems(parent, list, {}, SearchType::name, 0);
        for (const PackingItem &row : list)
            if (row.name == name)
                return row;
        ADD_FAILURE() << "no " << name.toStdString();
        return {};
    }
    QString value(const QString &sql) { return run(sql).first_text(); }
    // An absent file reads as an empty string, so isEmpty checks cover both cases.
    QString spooled(const QString &name)
    {
        QFile file(QDir(print::spool_folder_in(m_dir.path())).filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::unique_ptr<print::DirectPrinters> m_printers;
    std::unique_ptr<TDM_PRINT> m_print;
    std::unique_ptr<PackingStation> m_station;
};

TEST_P(PackingStationTest, folders_path_and_search)
{
    // The top level holds the folder and the tea; the yoghurt and the kefir are inside Молочка.
    EXPECT_EQ(names(0), (QStringList{QStringLiteral("Молочка"), QStringLiteral("Чай \"Бодрость\"")}));
    // Inside a folder: "..", the path from the top, then the folder's rows once each (the yoghurt has two extra
    // barcodes) without the deleted one.
    EXPECT_EQ(names(1), (QStringList{QStringLiteral(".."), QStringLiteral("Молочка"), QStringLiteral("Сыры"),
                                     QStringLiteral("Йогурт")}));
    EXPECT_EQ(names(2), (QStringList{QStringLiteral(".."), QStringLiteral("Молочка"), QStringLiteral("Сыры"),
                                     QStringLiteral("Сыр Российский")}));
    // Weighed because its weight column is 1; the price comes back as the text "1000".
    const PackingItem cheese = item(2, QStringLiteral("Сыр Российский"));
    EXPECT_TRUE(cheese.is_weighed());
    EXPECT_EQ(cheese.idout, QStringLiteral("123"));
    EXPECT_EQ(cheese.barcode, QStringLiteral("4600000000011"));
    EXPECT_EQ(cheese.price, QStringLiteral("1000"));

    struct Case
    {
        const char *search;
        SearchType type;
        QStringList found;
    };
    // Case: a lower-case name matches folder and item with folders first; the article SR-1 matches
    // "sr-1"; a deleted item is never found; a barcode finds its item whether main or extra; PLU
    // finds by s_items_plu or by plu; an item code finds only goods; and texts shaped like SQL
    // find nothing.
    const Case cases[] = {
        {"сыр", SearchType::name, {QStringLiteral("Сыры"), QStringLiteral("Сыр Российский")}}, // folders first
        {"sr-1", SearchType::name, {QStringLiteral("Сыр Российский")}},
        {"\"Бодрость\"", SearchType::name, {QStringLiteral("Чай \"Бодрость\"")}},
        {"кефир", SearchType::name, {}},
        {"4600000000035", SearchType::barcode, {QStringLiteral("Йогурт")}},
        {"4600000000028", SearchType::barcode, {QStringLiteral("Йогурт")}},
        {"3", SearchType::plu, {QStringLiteral("Сыр Российский")}},
        {"7", SearchType::plu, {QStringLiteral("Сыр Российский")}},
        {"11", SearchType::item_code, {QStringLiteral("Йогурт")}},
        {"1", SearchType::item_code, {}}, // a folder
        {"\" or \"1\"=\"1", SearchType::barcode, {}},
        {"1' or '1'='1", SearchType::item_code, {}},
        {"%\") OR 1=1 --", SearchType::name, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(names(0, QString::fromUtf8(c.search), c.type), c.found);
    }
    // No prompt message means no search failed with an error.
    EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'|').toStdString();

    // A price type replaces the prices it has.
    run(QStringLiteral("INSERT INTO r_prices_types (itemid, pricetypeid, price, dt) VALUES (10, 2, 800, "
                       "'2026-01-01 00:00:00')"));
    // With price type 2, the cheese, the last row in Сыры after ".." and the path, shows the
    // type's 800 instead of 1000.
    std::vector<PackingItem> list;
    ASSERT_TRUE(m_station->sqlItems(2, list, {}, SearchType::name, 2));
    EXPECT_EQ(list.back().price, QStringLiteral("800"));
}

TEST_P(PackingStationTest, the_menu_lists_its_own_rows)
{
    // Menu 9 has the folder 100 with the cheese at 1100 and the yoghurt at 95; the tea's menu row
    // is deleted, the kefir's item is deleted, and row 105 belongs to another menu.
    run(QStringLiteral("INSERT INTO t_menu_items (id, menuid, parentid, isgroup, itemid, name, price, mark_deleted) "
                       "VALUES (100, 9, 0, 1, 0, 'Витрина', 0, 0), (101, 9, 100, 0, 10, 'Сыр', 1100, 0), "
                       "(102, 9, 100, 0, 11, 'Йогурт', 95, 0), (103, 9, 100, 0, 13, 'Чай', 310, 1), "
                       "(104, 9, 100, 0, 12, 'Кефир', 60, 0), (105, 8, 0, 0, 11, 'Другое меню', 1, 0)"));
    // Changed after the station was built, which must still follow it.
    m_point.no_menu = false;
    m_point.menu_id = 9;
    // mark_deleted stands in both joined tables: the menu row's and the item's both count.
    EXPECT_EQ(names(0), QStringList{QStringLiteral("Витрина")});
    // Rows take the item's own name, not the menu row's, and the menu's price.
    EXPECT_EQ(names(100), (QStringList{QStringLiteral(".."), QStringLiteral("Витрина"), QStringLiteral("Йогурт"),
                                       QStringLiteral("Сыр Российский")}));
    EXPECT_EQ(item(100, QStringLiteral("Сыр Российский")).price, QStringLiteral("1100"));
    // A search in menu mode only finds what the menu lists.
    EXPECT_EQ(names(0, QStringLiteral("йог")), QStringList{QStringLiteral("Йогурт")});
    EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'|').toStdString();
}

TEST_P(PackingStationTest, weight_label_is_read_back_by_the_till)
{
    const PackingItem cheese = item(2, QStringLiteral("Сыр Российский"));
    PackingItem yoghurt = item(1, QStringLiteral("Йогурт"));

    // refused before anything prints
    EXPECT_FALSE(m_station->printSticker(cheese, QString(), QStringLiteral("text:label.txt")));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Введите вес или количество!")));
    EXPECT_FALSE(m_station->printSticker(cheese, QStringLiteral("100"), QStringLiteral("text:label.txt")));
    EXPECT_FALSE(m_station->printSticker(yoghurt, QStringLiteral("1,5"), QStringLiteral("text:label.txt")));
    // None of the refused calls wrote the file.
    EXPECT_TRUE(spooled(QStringLiteral("label.txt")).isEmpty());

    // A comma decimal is accepted for weight.
    ASSERT_TRUE(m_station->printSticker(cheese, QStringLiteral("0,532"), QStringLiteral("text:label.txt")))
        << m_prompts.message_texts().join(u'|').toStdString();
    const QString label = spooled(QStringLiteral("label.txt"));
    EXPECT_TRUE(label.contains(QStringLiteral("Сыр Российский"))) << label.toStdString();
    EXPECT_TRUE(label.contains(QStringLiteral("0,532"))) << label.toStdString();
    EXPECT_TRUE(label.contains(QStringLiteral("532"))) << label.toStdString();
    // The label barcode is 22, idout 123 as 00123, 532 grams as 00532, then the EAN-13 check digit
    // 8.
    EXPECT_TRUE(label.contains(QStringLiteral("2200123005328"))) << label.toStdString();
    // The sum is price times weight: 1000 × 0.532 = 532.
    EXPECT_EQ(PackingStation::sum_text(cheese, QStringLiteral("0,532")), QStringLiteral("532"));

    // the cashier scans the label
    m_point.prefix_w = QStringLiteral("22");
    m_point.prefix_c = QStringLiteral("21");
    SalesModel sales(*m_base, *m_work, m_point, m_prompts, m_clock);
    sales.init_order();
    ASSERT_TRUE(sales.item_bar_code(QStringLiteral("2200123005328"), QStringLiteral("barcode")))
        << m_prompts.message_texts().join(u'|').toStdString();
    ASSERT_EQ(sales.order_table.size(), 1u);
    EXPECT_EQ(sales.order_table[0].item_name, QStringLiteral("Сыр Российский"));
    EXPECT_DOUBLE_EQ(sales.order_table[0].count, 0.532);
    EXPECT_DOUBLE_EQ(sales.order_table[0].price, 1000);
    EXPECT_DOUBLE_EQ(sales.order_table[0].sum, 532);

    // a counted item: its pieces
    ASSERT_TRUE(m_station->printSticker(yoghurt, QStringLiteral("3"), QStringLiteral("text:label2.txt")));
    EXPECT_TRUE(spooled(QStringLiteral("label2.txt")).contains(QStringLiteral("2100045000039")));
    // A fresh order, so the scanned yoghurt is the only row.
    sales.init_order();
    ASSERT_TRUE(sales.item_bar_code(QStringLiteral("2100045000039"), QStringLiteral("barcode")));
    ASSERT_EQ(sales.order_table.size(), 1u);
    EXPECT_EQ(sales.order_table[0].item_name, QStringLiteral("Йогурт"));
    EXPECT_DOUBLE_EQ(sales.order_table[0].count, 3);
}

TEST_P(PackingStationTest, shelf_labels_take_the_extra_barcode_first)
{
    struct Case
    {
        const char *barcode;
        qint64 id; // 0: no label
        const char *type;
    };
    // Case: the main barcode points to the s_items row (id 11, "items"), an extra one to its
    // s_shtrih row id ("shtrih"); unknown or SQL-shaped text gives no source.
    const Case cases[] = {
        {"4600000000028", 11, "items"}, {"4600000000035", 5, "shtrih"}, {"4600000000042", 6, "shtrih"},
        {"0000000000000", 0, ""},       {"' or 1=1 --", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.barcode);
        const auto source = m_station->shelf_label_source(QString::fromUtf8(c.barcode));
        EXPECT_EQ(source.has_value(), c.id != 0);
        if (source) {
            EXPECT_EQ(source->id, c.id);
            EXPECT_EQ(source->type, QString::fromLatin1(c.type));
        }
    }
    // An extra barcode that is also an item's main one prints as the extra barcode.
    run(QStringLiteral("INSERT INTO s_shtrih (id, itemid, shtrih) VALUES (7, 10, '4600000000011')"));
    EXPECT_EQ(m_station->shelf_label_source(QStringLiteral("4600000000011"))->type, QStringLiteral("shtrih"));

    // Rows hold item id, name, copies and barcode: two yoghurt labels by the extra barcode, a
    // zero-copy row, and a tea row without a barcode.
    std::vector<labels::PrintListRow> list{
        {QStringLiteral("11"), QStringLiteral("Йогурт"), QStringLiteral("2"), QStringLiteral("4600000000035")},
        {QStringLiteral("11"), QStringLiteral("Йогурт"), QStringLiteral("0"), QStringLiteral("4600000000028")},
        {QStringLiteral("13"), QStringLiteral("Чай"), QStringLiteral("1"), QString()},
    };
    // Returns 1 for this list and empties it, the zero-copy and barcode-less rows included.
    EXPECT_EQ(m_station->print_shelf_labels(list, 0, 0, QStringLiteral("text:shelf.txt")), 1);
    EXPECT_TRUE(list.empty());
    const QString printed = spooled(QStringLiteral("shelf.txt"));
    EXPECT_TRUE(printed.contains(QStringLiteral("Йогурт"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("4600000000035"))) << printed.toStdString();
}

TEST_P(PackingStationTest, stock_count_by_scanned_barcode)
{
    // a barcode no item has, twice: one row counting 2, the barcode as its name
    ASSERT_TRUE(m_station->after_scan(QStringLiteral("9999999999994")));
    ASSERT_TRUE(m_station->after_scan(QStringLiteral("9999999999994")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM r_items_quantity WHERE barcode='9999999999994'")),
              QStringLiteral("1"));
    EXPECT_EQ(m_station->refreshlbl(), QStringLiteral("Название товара: 9999999999994\r\nОтсканированное количество: "
                                                      "2\r\nШтрихкод товара: 9999999999994"));

    // "-" down to 0 and not below
    m_station->quantity_operation(-1);
    m_station->quantity_operation(-1);
    EXPECT_DOUBLE_EQ(m_station->shown()->quantity, 0);
    m_station->quantity_operation(-1);
    EXPECT_DOUBLE_EQ(m_station->shown()->quantity, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT quantity FROM r_items_quantity WHERE barcode='9999999999994'")).toDouble(),
              0);
    m_station->quantity_operation(+1);
    EXPECT_DOUBLE_EQ(m_station->shown()->quantity, 1);

    // an item under its own and an extra barcode: one row each, the item's sum shown
    ASSERT_TRUE(m_station->after_scan(QStringLiteral("4600000000028")));
    ASSERT_TRUE(m_station->after_scan(QStringLiteral("4600000000035")));
    ASSERT_TRUE(m_station->after_scan(QStringLiteral("4600000000035")));
    EXPECT_EQ(m_station->shown()->item_id, 11);
    EXPECT_DOUBLE_EQ(m_station->shown()->quantity, 3);
    EXPECT_EQ(m_station->refreshlbl(), QStringLiteral("Название товара: Йогурт\r\nОтсканированное количество: "
                                                      "3\r\nШтрихкод товара: 4600000000035"));
    EXPECT_EQ(value(QStringLiteral("SELECT quantity FROM r_items_quantity WHERE barcode='4600000000028'")).toDouble(),
              1);
    EXPECT_EQ(value(QStringLiteral("SELECT quantity FROM r_items_quantity WHERE barcode='4600000000035'")).toDouble(),
              2);
    // "-" takes from the scanned barcode's row only
    m_station->quantity_operation(-1);
    EXPECT_DOUBLE_EQ(m_station->shown()->quantity, 2);
    EXPECT_EQ(value(QStringLiteral("SELECT quantity FROM r_items_quantity WHERE barcode='4600000000028'")).toDouble(),
              1);

    // empty scans do nothing, scanned texts never reach the statement's text
    const QString rows = value(QStringLiteral("SELECT COUNT(*) FROM r_items_quantity"));
    EXPECT_TRUE(m_station->after_scan(QStringLiteral("  ")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM r_items_quantity")), rows);
    // Quote-laden text is just an unknown barcode, stored and shown as its own name.
    ASSERT_TRUE(m_station->after_scan(QStringLiteral("1\" or \"1\"=\"1")));
    EXPECT_EQ(m_station->shown()->name, QStringLiteral("1\" or \"1\"=\"1"));
    EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'|').toStdString();
}

TEST_P(PackingStationTest, label_printing_finds_items_and_their_barcodes)
{
    // Lists goods without folders, deleted ones included, in name order.
    labels::LabelPrinting catalogue(*m_base, m_point);
    const auto all = catalogue.show_items({}, 0);
    ASSERT_TRUE(all.has_value());
    QStringList found;
    for (const auto &i : *all)
        found << i.name;
    EXPECT_EQ(found, (QStringList{QStringLiteral("Йогурт"), QStringLiteral("Снятый кефир"),
                                  QStringLiteral("Сыр Российский"), QStringLiteral("Чай \"Бодрость\"")}));
    // A digit run inside the yoghurt's extra barcode 4600000000042 finds only the yoghurt.
    const auto by_barcode = catalogue.show_items(QStringLiteral("0000000004"), 0);
    ASSERT_TRUE(by_barcode.has_value());
    ASSERT_EQ(by_barcode->size(), 1u);
    EXPECT_EQ(by_barcode->front().id, 11);
    const auto injected = catalogue.show_items(QStringLiteral("\" OR 1=1 OR \""), 0);
    ASSERT_TRUE(injected.has_value());
    EXPECT_TRUE(injected->empty());

    // The main barcode and the two extra ones, sorted since their order is not fixed.
    const auto barcodes = catalogue.show_barcodes(11);
    ASSERT_TRUE(barcodes.has_value());
    ASSERT_EQ(barcodes->size(), 3u);
    QStringList kinds;
    for (const auto &b : *barcodes)
        kinds << b.table_type + u':' + b.barcode;
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("items:4600000000028"), QStringLiteral("shtrih:4600000000035"),
                                  QStringLiteral("shtrih:4600000000042")}));
    // With a price type only items priced in it are listed, at that price, so only the yoghurt
    // comes back, at 90.
    run(QStringLiteral("INSERT INTO r_prices_types (itemid, pricetypeid, price, dt) VALUES (11, 2, 90, "
                       "'2026-01-01 00:00:00')"));
    const auto priced = catalogue.show_items({}, 2);
    ASSERT_TRUE(priced.has_value());
    ASSERT_EQ(priced->size(), 1u);
    EXPECT_EQ(priced->front().price, QStringLiteral("90"));
}

// Runs every test of this fixture on both database kinds.
VELMORA_ON_BOTH_KINDS(PackingStationTest);

} // namespace
} // namespace velmora::test
