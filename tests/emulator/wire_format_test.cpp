// The wire texts of the back office: form fields, table values, rows and the password hashes.

#include "backoffice/faults.h"
#include "backoffice/sync_tables.h"
#include "backoffice/wire_format.h"
#include "db/schema.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

using namespace velmora::backoffice;

namespace {

// One encoding case: a name for test labels, the value, and the expected wire text as UTF-8.
struct ValueCase
{
    const char *name;
    Value value;
    const char *wire;
};

// Test names and failure messages show the case by its name.
void PrintTo(const ValueCase &c, std::ostream *os)
{
    *os << c.name;
}

class RowValueEncoding : public ::testing::TestWithParam<ValueCase>
{
};

// Each case is encoded on its own and compared with the wire text decoded from UTF-8.
TEST_P(RowValueEncoding, EncodesAsTheWorkstationReadsIt)
{
    const ValueCase &c = GetParam();
    EXPECT_EQ(encode_row_value(c.value), QString::fromUtf8(c.wire));
}

// Null becomes empty text, whole reals lose their fraction (150.0 gives "150"), each ';' becomes
// "<.,>", each CR LF, lone LF or lone CR becomes "<enter>", and quotes, backslashes and Cyrillic
// pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Values, RowValueEncoding,
    ::testing::Values(ValueCase{"null", Value{}, ""}, ValueCase{"integer", Value{qint64(-42)}, "-42"},
                      ValueCase{"whole_real", Value{150.0}, "150"}, ValueCase{"kopecks", Value{210.5}, "210.5"},
                      ValueCase{"small_kopecks", Value{79.9}, "79.9"},
                      ValueCase{"semicolon", Value{QStringLiteral("a;b;")}, "a<.,>b<.,>"},
                      ValueCase{"crlf", Value{QStringLiteral("one\r\ntwo")}, "one<enter>two"},
                      ValueCase{"lf", Value{QStringLiteral("one\ntwo\n")}, "one<enter>two<enter>"},
                      ValueCase{"cr", Value{QStringLiteral("one\rtwo")}, "one<enter>two"},
                      ValueCase{"quotes_stay", Value{QStringLiteral("\"Арарат\" 5*, O'Neil \\ & !")},
                                "\"Арарат\" 5*, O'Neil \\ & !"},
                      ValueCase{"cyrillic", Value{QStringLiteral("Борщ")}, "Борщ"}),
    [](const auto &info) { return std::string(info.param.name); });

// "<enter>" always decodes to CR LF, so text that held a lone LF comes back with CR LF; text with
// CR LF round-trips exactly.
TEST(RowValueDecoding, GivesBackTheTextWithCrLf)
{
    EXPECT_EQ(decode_row_value(QStringLiteral("a<.,>b<enter>c")), QStringLiteral("a;b\r\nc"));
    EXPECT_EQ(decode_row_value(encode_row_value(QStringLiteral("x;\r\ny"))), QStringLiteral("x;\r\ny"));
}

TEST(TableAnswerLines, HeaderEndsInSeparatorAndRowsCarryTheStamp)
{
    // A header joins the column names, each followed by ';'.
    EXPECT_EQ(header_line({QStringLiteral("id"), QStringLiteral("name")}), QStringLiteral("id;name;"));
    // A row joins its encoded values with ';' and adds the stamp last with no separator after it:
    // values 7 and null with stamp 99 give "7;;99". A ';' inside a value is encoded, so two values
    // and the stamp still split into exactly three parts.
    EXPECT_EQ(row_line({Value{qint64(7)}, Value{}}, 99), QStringLiteral("7;;99"));
    // One element more than columns: the stamp.
    EXPECT_EQ(row_line({Value{qint64(7)}, Value{QStringLiteral("a;b")}}, 5).split(QLatin1Char(';')).size(), 3);
}

// Percent escapes are decoded as UTF-8 bytes and '+' as a space; a name with an empty value or
// with no '=' still counts as present.
TEST(FormFieldsParse, DecodesAsBrowsersAndQtEncode)
{
    const FormFields fields = FormFields::parse(
        "login=kassa1.demo&password=p%40ss+word%3B&s_items=%7B%22dt_edit%22%3A%220%22%7D&empty=&flag&x=1&x=2"
        "&name=%D0%91%D0%BE%D1%80%D1%89");
    EXPECT_EQ(fields.value(QStringLiteral("login")), QStringLiteral("kassa1.demo"));
    EXPECT_EQ(fields.value(QStringLiteral("password")), QStringLiteral("p@ss word;"));
    EXPECT_EQ(fields.value(QStringLiteral("s_items")), QStringLiteral("{\"dt_edit\":\"0\"}"));
    EXPECT_TRUE(fields.has(QStringLiteral("empty")));
    EXPECT_TRUE(fields.has(QStringLiteral("flag")));
    EXPECT_FALSE(fields.has(QStringLiteral("missing")));
    // With a repeated name, `value` answers the first occurrence.
    EXPECT_EQ(fields.value(QStringLiteral("x")), QStringLiteral("1"));
    EXPECT_EQ(fields.value(QStringLiteral("name")), QStringLiteral("Борщ"));
    // The eight pairs are login, password, s_items, empty, flag, x, x and name, so index 6 is the
    // second x.
    ASSERT_EQ(fields.all().size(), 8u);
    EXPECT_EQ(fields.all()[6].second, QStringLiteral("2")); // order and repeats are kept
}

// The expected hashes are fixed strings, so any change to the hashing inputs or their order breaks
// these checks.
TEST(PasswordHashes, MatchTheWorkstationsComparison)
{
    // md5hex("a7c90d2e5b1f4860" + md5hex(p)), worked out independently.
    EXPECT_EQ(point_password_hash(QStringLiteral("1234")), QStringLiteral("13a4fc649f66f446779980d904af3fbc"));
    // The demo point password here is the one the program test logs in with.
    EXPECT_EQ(point_password_hash(QStringLiteral("demo2026")), QStringLiteral("8c70948e1afd775607fb87499f60d40d"));
    // `employee_code_key` answers a different form of text than `point_password_hash`, checked
    // here for the demo employee code printed at start-up.
    EXPECT_EQ(employee_code_key(QStringLiteral("2222")),
              QStringLiteral("pq7rmx2ksw9tl3vb189b5e42affd95f98723563a29ceafee"));
    // Over the UTF-8 bytes, as the workstation hashes what is typed.
    EXPECT_EQ(point_password_hash(QStringLiteral("пароль")), QStringLiteral("5dca980a65cf4ad8a35b7084a955ad06"));
    // Cyrillic input pins the hashing to the UTF-8 bytes of the text rather than another encoding.
    EXPECT_EQ(employee_code_key(QStringLiteral("йцукен")),
              QStringLiteral("pq7rmx2ksw9tl3vb864875d34f14fd49f29156d17873104a"));
}

// Names on the first list must count as secret and names on the second must not; "cookie_0" shows
// a numbered name is also recognised.
TEST(SecretFields, AreRecognisedByName)
{
    for (const char *name : {"password", "pass", "pwdexit", "token", "cookie_0"})
        EXPECT_TRUE(is_secret_field(QString::fromLatin1(name))) << name;
    for (const char *name : {"login", "type", "index_array", "syncDt"})
        EXPECT_FALSE(is_secret_field(QString::fromLatin1(name))) << name;
}

// The sync list has exactly 50 names, starts with `s_automated_point`, ends with `tf_request`, and
// each name resolves to a schema table.
TEST(SyncTables, FiftyTablesAllKnownToTheSchema)
{
    ASSERT_EQ(sync_table_names().size(), 50);
    EXPECT_EQ(sync_table_names().front(), QStringLiteral("s_automated_point"));
    EXPECT_EQ(sync_table_names().back(), QStringLiteral("tf_request"));
    for (const QString &name : sync_table_names())
        EXPECT_NE(velmora::schema::find_table(name), nullptr) << name.toStdString();
}

// `sent_columns` drops local-only columns such as the search columns and `idlink_online`, keeps
// ordinary ones, and for `s_clients` starts with `id`.
TEST(SyncTables, LocalOnlyColumnsAreNotSent)
{
    const QStringList items = sent_columns(*velmora::schema::find_table(QStringLiteral("s_items")));
    EXPECT_FALSE(items.contains(QStringLiteral("search_item_name")));
    EXPECT_TRUE(items.contains(QStringLiteral("name")));
    const QStringList clients = sent_columns(*velmora::schema::find_table(QStringLiteral("s_clients")));
    EXPECT_FALSE(clients.contains(QStringLiteral("search_client_phone")));
    EXPECT_FALSE(clients.contains(QStringLiteral("idlink_online")));
    EXPECT_EQ(clients.front(), QStringLiteral("id"));
}

// For each dialect there must be more than 50 statements, each on one line with no trailing ';',
// none naming `z_logs`, and no key used twice.
TEST(StructureScript, OneLineStatementsEndingWithIndexes)
{
    for (auto dialect : {velmora::schema::Dialect::sqlite, velmora::schema::Dialect::mysql}) {
        const auto statements = structure_statements(dialect);
        ASSERT_GT(statements.size(), 50u);
        QStringList keys;
        for (const StructureStatement &s : statements) {
            EXPECT_FALSE(s.statement.contains(QLatin1Char('\n'))) << s.statement.toStdString();
            EXPECT_FALSE(s.statement.endsWith(QLatin1Char(';'))) << s.statement.toStdString();
            EXPECT_FALSE(s.statement.contains(QStringLiteral("z_logs"))) << "the logs database is the workstation's";
            EXPECT_FALSE(keys.contains(s.key)) << s.key.toStdString();
            keys.append(s.key);
        }
        // The change scripts a fresh database skips are already part of the structure.
        for (const auto &[version, statement] : initial_change_scripts(dialect))
            EXPECT_NE(std::find_if(statements.begin(), statements.end(),
                                   [&](const StructureStatement &s) { return s.statement == statement; }),
                      statements.end());
    }
}

// SQLite names are quoted with double quotes and MySQL names with backticks; the default comes
// from the schema, a `text` column gets none, and an unknown column gives empty text.
TEST(AddColumnStatement, TypeAndDefaultAsTheSchemaDeclares)
{
    const velmora::schema::Table &note = *velmora::schema::find_table(QStringLiteral("s_note"));
    EXPECT_EQ(add_column_statement(note, QStringLiteral("name"), velmora::schema::Dialect::sqlite),
              QStringLiteral("ALTER TABLE \"s_note\" ADD COLUMN \"name\" varchar(255) DEFAULT NULL"));
    EXPECT_EQ(add_column_statement(note, QStringLiteral("name"), velmora::schema::Dialect::mysql),
              QStringLiteral("ALTER TABLE `s_note` ADD COLUMN `name` varchar(255) DEFAULT NULL"));
    const velmora::schema::Table &items = *velmora::schema::find_table(QStringLiteral("s_items"));
    EXPECT_EQ(add_column_statement(items, QStringLiteral("price"), velmora::schema::Dialect::mysql),
              QStringLiteral("ALTER TABLE `s_items` ADD COLUMN `price` double DEFAULT NULL"));
    EXPECT_EQ(add_column_statement(items, QStringLiteral("mark_deleted"), velmora::schema::Dialect::sqlite),
              QStringLiteral("ALTER TABLE \"s_items\" ADD COLUMN \"mark_deleted\" integer DEFAULT 0"));
    EXPECT_EQ(add_column_statement(items, QStringLiteral("description"), velmora::schema::Dialect::mysql),
              QStringLiteral("ALTER TABLE `s_items` ADD COLUMN `description` text"));
    EXPECT_TRUE(add_column_statement(items, QStringLiteral("no_such"), velmora::schema::Dialect::sqlite).isEmpty());
}

// One garbling case: the kind of damage, the lines to spoil, the clean answer and the expected
// spoiled one.
struct GarbleCase
{
    const char *name;
    Garbage garbage;
    QList<int> lines;
    const char *answer;
    const char *expected;
};

// Test names and failure messages show the case by its name.
void PrintTo(const GarbleCase &c, std::ostream *os)
{
    *os << c.name;
}

class GarbleTable : public ::testing::TestWithParam<GarbleCase>
{
};

TEST_P(GarbleTable, SpoilsTheDataLines)
{
    const GarbleCase &c = GetParam();
    Fault fault;
    fault.path = QStringLiteral("/front/php_local/getDataToLocal.php");
    fault.mode = FaultMode::garbage;
    fault.garbage = c.garbage;
    fault.lines = c.lines;
    EXPECT_EQ(garble(QString::fromUtf8(c.answer), fault), QString::fromUtf8(c.expected));
}

// An empty line list means only the last line for truncation but every data line for the other
// kinds; truncation keeps the first half of the line's characters, so "1;Борщ;10" (9) becomes
// "1;Бо" (4) and "2;Суп дня;11" (12) becomes "2;Суп " (6).
INSTANTIATE_TEST_SUITE_P(
    Kinds, GarbleTable,
    ::testing::Values(
        GarbleCase{"truncated_last",
                   Garbage::truncated,
                   {},
                   "id;name;\n1;Борщ;10\n2;Суп дня;11",
                   "id;name;\n1;Борщ;10\n2;Суп "},
        GarbleCase{
            "truncated_chosen", Garbage::truncated, {1}, "id;name;\n1;Борщ;10\n2;Щи;11", "id;name;\n1;Бо\n2;Щи;11"},
        GarbleCase{"too_many_all",
                   Garbage::too_many,
                   {},
                   "id;name;\n1;a;10\n2;b;11",
                   "id;name;\n1;a;10;surplus\n2;b;11;surplus"},
        GarbleCase{"too_few_second", Garbage::too_few, {2}, "id;name;\n1;a;10\n2;b;11", "id;name;\n1;a;10\n2;b"},
        GarbleCase{
            "non_numeric", Garbage::non_numeric_ids, {}, "id;name;\n1;a;10\n2;b;11", "id;name;\nabc;a;10\nabc;b;11"}),
    [](const auto &info) { return std::string(info.param.name); });

// The HTML kind replaces the whole answer with a page starting with a doctype, keeping nothing of
// the original text.
TEST(Garble, HtmlReplacesTheWholeAnswer)
{
    Fault fault;
    fault.path = QStringLiteral("/front/php_local/need_download.php");
    fault.garbage = Garbage::html;
    const QString page = garble(QStringLiteral("s_items;*"), fault);
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_FALSE(page.contains(QStringLiteral("s_items")));
}

// In the connection-check answer only the fields at positions 1, 2, 6, 7 and 8 after splitting on
// ';' become "abc"; the delete answer gets a text appended instead.
TEST(Garble, NonNumericIdsOfTheConnectionCheckAndTheDeleteAnswer)
{
    Fault check;
    check.path = QStringLiteral("/front/php_local/answerToCheckConnection.php");
    check.garbage = Garbage::non_numeric_ids;
    EXPECT_EQ(garble(QStringLiteral("ConnectionSuccessfull;1;2;d;p;w;3;4;5;0;6;v;a;0"), check),
              QStringLiteral("ConnectionSuccessfull;abc;abc;d;p;w;abc;abc;abc;0;6;v;a;0"));
    Fault remove;
    remove.path = QStringLiteral("/front/php_local/delete_.php");
    remove.garbage = Garbage::non_numeric_ids;
    EXPECT_EQ(garble(QStringLiteral("3,4"), remove), QStringLiteral("3,4) OR (1=1"));
}

// For the same path a fault with a matching table is taken before a path-wide one.
TEST(FaultPlanTake, TableFaultWinsAndTimesRunOut)
{
    FaultPlan plan;
    Fault all;
    all.path = QStringLiteral("/p");
    all.mode = FaultMode::fail;
    plan.set(all);
    Fault one;
    one.path = QStringLiteral("/p");
    one.table = QStringLiteral("s_items");
    one.mode = FaultMode::refuse;
    // With `times` 1 the fault is removed from the plan once taken, leaving only the path-wide
    // fault.
    one.times = 1;
    plan.set(one);

    ASSERT_TRUE(plan.take(QStringLiteral("/p"), QStringLiteral("s_items")).has_value());
    EXPECT_EQ(plan.list().size(), 1); // the one-time fault is used up
    const auto next = plan.take(QStringLiteral("/p"), QStringLiteral("s_items"));
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->mode, FaultMode::fail);
    // A path with no fault gives nothing, and `clear` removes every fault of its path.
    EXPECT_FALSE(plan.take(QStringLiteral("/other"), QString()).has_value());
    plan.clear(QStringLiteral("/p"));
    EXPECT_FALSE(plan.take(QStringLiteral("/p"), QString()).has_value());
}

} // namespace
