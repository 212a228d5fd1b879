/*
 * Covers the parsers for the back office's download answers: the fixed table list, the need-sync
 * list, structure scripts, when a failed script statement still counts, table headers and rows,
 * delete-id lists and remains lines, plus search-text upper-casing. Each parser takes raw answer
 * text, so the cases mix well-formed answers with text that must be refused, such as names outside
 * the download list, SQL fragments, truncated lines and HTML pages. Parsers that refuse return an
 * empty optional and fill the error string, while parse_need_sync sorts refused names into
 * rejected instead.
 */
#include "cloud/download_format.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::download;

TEST(DownloadTables, FiftyInTheirOrder)
{
    EXPECT_EQ(download_tables().size(), 50);
    EXPECT_EQ(download_tables().first(), QStringLiteral("s_automated_point"));
    EXPECT_EQ(download_tables().last(), QStringLiteral("tf_request"));
    EXPECT_FALSE(is_download_table(QStringLiteral("c_base"))); // ours, never the back office's
    EXPECT_FALSE(is_download_table(QStringLiteral("d_order")));
}

TEST(NeedSync, SplitsAtTheStarAndDropsNamesThatAreNotOurs)
{
    struct Case
    {
        const char *answer;
        QStringList download, remove, rejected;
    };
    // Names before their ";" go to download and a leading "*" sends the name to remove, so one
    // table can be in both; a trailing "\r\n" adds nothing. Names outside the download list, a
    // name carrying extra text, and "*d_order" all land in rejected, in order of appearance.
    const Case cases[] = {
        {"s_items;s_clients;*s_items;",
         {QStringLiteral("s_items"), QStringLiteral("s_clients")},
         {QStringLiteral("s_items")},
         {}},
        {"s_menu;", {QStringLiteral("s_menu")}, {}, {}},
        {"*t_menu_items;\r\n", {}, {QStringLiteral("t_menu_items")}, {}},
        {"", {}, {}, {}},
        {"s_items;c_base;s_items WHERE 1=1;*d_order;",
         {QStringLiteral("s_items")},
         {},
         {QStringLiteral("c_base"), QStringLiteral("s_items WHERE 1=1"), QStringLiteral("d_order")}},
    };
    for (const Case &c : cases) {
        const NeedSync result = parse_need_sync(QString::fromUtf8(c.answer));
        EXPECT_EQ(result.download, c.download) << c.answer;
        EXPECT_EQ(result.remove, c.remove) << c.answer;
        EXPECT_EQ(result.rejected, c.rejected) << c.answer;
    }
}

TEST(StructureAnswer, ScriptLinesThenTheChangeScriptVersion)
{
    // Each line reads "version;statement"; the "0;17" line sets script_version instead of adding a
    // line, and "not a line" is dropped. "empty", an empty answer and an HTML page give no version
    // at all.
    const StructureAnswer answer = parse_structure(
        QStringLiteral("1;CREATE TABLE a (id integer)\r\n2;CREATE TABLE b (x text, y text)\r\nnot a line\r\n0;17\r\n"));
    ASSERT_EQ(answer.lines.size(), 2u);
    EXPECT_EQ(answer.lines[0].version, 1);
    EXPECT_EQ(answer.lines[1].statement, QStringLiteral("CREATE TABLE b (x text, y text)"));
    EXPECT_EQ(answer.script_version, 17);

    EXPECT_TRUE(parse_structure(QStringLiteral("empty")).lines.empty());
    EXPECT_FALSE(parse_structure(QStringLiteral("empty")).script_version.has_value());
    EXPECT_FALSE(parse_structure(QString()).script_version.has_value());
    EXPECT_FALSE(parse_structure(QStringLiteral("<html>")).script_version.has_value());
}

TEST(ScriptFailure, CreateOfExistingAndDuplicateAlterStillCount)
{
    struct Case
    {
        const char *statement, *error;
        bool applied;
    };
    // A CREATE meeting "already exists" or an ADD meeting "duplicate column name" counts as
    // applied, whatever the letter case of either text; a missing table, a UNIQUE failure that
    // mentions "duplicate" on an INSERT, and a syntax error do not.
    const Case cases[] = {
        {"CREATE TABLE s_items (id int)", "table s_items already exists", true},
        {"create index i on s_items(id)", "index i ALREADY EXISTS", true},
        {"ALTER TABLE s_items ADD x int", "Duplicate column name 'x'", true},
        {"alter table s_items add x int", "duplicate column name: x", true},
        {"ALTER TABLE s_items ADD x int", "no such table: s_items", false},
        {"INSERT INTO s_items VALUES (1)", "UNIQUE constraint failed: duplicate", false},
        {"CREATE TABLE t (id int)", "syntax error", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failed_script_still_applied(QString::fromUtf8(c.statement), QString::fromUtf8(c.error)), c.applied)
            << c.statement << " / " << c.error;
}

TEST(TableAnswer, HeaderNamesMapToTheLocalTablesColumns)
{
    const QStringList items = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("price"),
                               QStringLiteral("search_item_name")};
    QString error;
    // The header must end with ";" and may carry a trailing "\r"; names map to columns by
    // position.
    const auto plain = parse_header(QStringLiteral("id;name;price;\r"), QStringLiteral("s_items"), items, &error);
    ASSERT_TRUE(plain.has_value()) << error.toStdString();
    EXPECT_EQ(plain->columns, (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("price")}));
    EXPECT_TRUE(plain->skipped.isEmpty());

    // either spelling of a column reads the one column, spelt as the database spells it
    const auto spelt = parse_header(QStringLiteral("ID;useSumDiscount;"), QStringLiteral("s_discount"),
                                    {QStringLiteral("id"), QStringLiteral("usesumdiscount")}, &error);
    ASSERT_TRUE(spelt.has_value()) << error.toStdString();
    // written() keeps only the mapped columns, spelt as the local table spells them.
    EXPECT_EQ(spelt->written(), (QStringList{QStringLiteral("id"), QStringLiteral("usesumdiscount")}));

    // a name the local table lacks is skipped, whatever it says; its place is kept for the row's values
    const auto extra =
        parse_header(QStringLiteral("id;price=0 WHERE 1;name;bonus;"), QStringLiteral("s_items"), items, &error);
    ASSERT_TRUE(extra.has_value()) << error.toStdString();
    // Skipped names leave an empty string in columns, so column i still lines up with value i of
    // every row.
    EXPECT_EQ(extra->columns, (QStringList{QStringLiteral("id"), QString(), QStringLiteral("name"), QString()}));
    EXPECT_EQ(extra->written(), (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
    EXPECT_EQ(extra->skipped, (QStringList{QStringLiteral("price=0 WHERE 1"), QStringLiteral("bonus")}));

    // the back office's row id of a table kept here without one
    const auto pairs = parse_header(QStringLiteral("id;discountid;clientid;"), QStringLiteral("t_discount_clients"),
                                    {QStringLiteral("discountid"), QStringLiteral("clientid")}, &error);
    ASSERT_TRUE(pairs.has_value()) << error.toStdString();
    EXPECT_EQ(pairs->written(), (QStringList{QStringLiteral("discountid"), QStringLiteral("clientid")}));
    // t_discount_clients has no local id column, so the back office's "id" is skipped instead of
    // failing the header.
    EXPECT_EQ(pairs->skipped, QStringList{QStringLiteral("id")});

    const struct
    {
        const char *line, *table;
    } bad[] = {
        {"id;name;price", "s_items"}, // no ";" at the end: a truncated line
        {"id;name;", "c_base"},       // not a downloaded table
        {"id;name;", "s_items; DROP TABLE s_items"},
        {"id;name;name;", "s_items"},
        {"id;NAME;name;", "s_items"}, // one column named twice in two spellings
        {"secret;other;", "s_items"}, // nothing this table has
        {"<html><body>502</body></html>", "s_items"},
    };
    for (const auto &c : bad) {
        // The error is cleared before each case so a message left by an earlier case cannot make
        // the check pass.
        error.clear();
        EXPECT_FALSE(parse_header(QString::fromUtf8(c.line), QString::fromUtf8(c.table), items, &error).has_value())
            << c.line;
        EXPECT_FALSE(error.isEmpty()) << c.line;
    }
}

TEST(TableAnswer, RowsDecodeLineBreaksSemicolonsAndNulls)
{
    QString error;
    // With 4 columns the line holds five fields: the four values, the first of which is also the
    // id, then the stamp. "<.,>" becomes ";" and "<enter>" becomes "\r\n", while quotes and a
    // literal backslash-n pass through unchanged.
    const auto row = parse_row(
        QStringLiteral("15;Пицца<.,> \"Маргарита\" 'x' \\n;;строка<enter>вторая;2026-12-01 10:00:00\r"), 4, &error);
    ASSERT_TRUE(row.has_value()) << error.toStdString();
    EXPECT_EQ(row->id, 15);
    EXPECT_EQ(row->values.at(0).toString(), QStringLiteral("15"));
    EXPECT_EQ(row->values.at(1).toString(), QStringLiteral("Пицца; \"Маргарита\" 'x' \\n"));
    EXPECT_FALSE(row->values.at(2).isValid()); // empty is NULL
    EXPECT_EQ(row->values.at(3).toString(), QStringLiteral("строка\r\nвторая"));
    EXPECT_EQ(row->stamp, QStringLiteral("2026-12-01 10:00:00"));

    const struct
    {
        const char *line;
    } bad[] = {{"15;a;b;c"}, {"15;a;b;c;d;e"}, {"abc;a;b;c;stamp"}, {";a;b;c;stamp"}, {""}};
    for (const auto &c : bad) {
        error.clear();
        EXPECT_FALSE(parse_row(QString::fromUtf8(c.line), 4, &error).has_value()) << c.line;
        EXPECT_FALSE(error.isEmpty()) << c.line;
    }
}

TEST(DeleteAnswer, OnlyIntegersOrNothing)
{
    // Ids are comma-separated and a trailing "\r\n" is dropped; an empty answer gives no value
    // rather than an empty list, like any text that is not all integers.
    EXPECT_EQ(parse_delete_ids(QStringLiteral("3,5,8")), (std::vector<qint64>{3, 5, 8}));
    EXPECT_EQ(parse_delete_ids(QStringLiteral("7\r\n")), (std::vector<qint64>{7}));
    for (const char *answer : {"error", "", "1,2) OR (1=1", "1;2", "<html>", "1,,x"})
        EXPECT_FALSE(parse_delete_ids(QString::fromUtf8(answer)).has_value()) << answer;
}

TEST(RemainsAnswer, SevenFieldsWithEmptyAsZero)
{
    QString error;
    // The seven fields are item id, quantity with a comma decimal (here "2,5" reads as 2.5),
    // warehouse, parent, an unchecked field, mark and current.
    const auto line = parse_remains_line(QStringLiteral("101;2,5;3;10;x;884;1"), &error);
    ASSERT_TRUE(line.has_value()) << error.toStdString();
    EXPECT_EQ(line->item_id, 101);
    EXPECT_DOUBLE_EQ(line->quantity, 2.5);
    EXPECT_EQ(line->warehouse_id, 3);
    EXPECT_EQ(line->parent_id, 10);
    EXPECT_EQ(line->mark, QStringLiteral("884"));
    EXPECT_EQ(line->current, QStringLiteral("1"));

    // "empty" in the item id field and blank fields are taken as zero, and the blank mark comes
    // back as the text "0", whereas "два" as a quantity is refused.
    const auto empty = parse_remains_line(QStringLiteral("empty;;;;;;0"), &error);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->item_id, 0);
    EXPECT_EQ(empty->mark, QStringLiteral("0"));

    EXPECT_FALSE(parse_remains_line(QStringLiteral("1;2;3"), &error).has_value());
    EXPECT_FALSE(parse_remains_line(QStringLiteral("1;два;3;4;5;6;7"), &error).has_value());
}

TEST(SearchText, UpperCasesCyrillicToo)
{
    // Cyrillic letters, ё among them, are upper-cased along with Latin ones, while punctuation and
    // "&" stay as they are.
    EXPECT_EQ(search_text(QStringLiteral("пицца маргарита, ёжик & tea")),
              QStringLiteral("ПИЦЦА МАРГАРИТА, ЁЖИК & TEA"));
    EXPECT_EQ(search_text(QStringLiteral("шұбат қымыз")), QStringLiteral("ШҰБАТ ҚЫМЫЗ")); // Kazakh letters
}
