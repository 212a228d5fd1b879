// The structure, change-detection, table, delete and remains answers, checked by building a fresh local database
// from them as the workstation does.

#include "backoffice/demo_venue.h"
#include "backoffice/sqlite_db.h"
#include "backoffice/sync_tables.h"
#include "backoffice/wire_format.h"
#include "db/schema.h"
#include "db/test_server.h"
#include "emulator/emulator_fixture.h"
#include "support/qstring_print.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>
#include <map>
#include <mysql.h>

using namespace velmora;
using namespace velmora::backoffice;
using namespace velmora::testing;

namespace {

// Paths on the emulated back office that the workstation's download posts form fields to; the
// answers are read as text bodies.
const std::string struct_path = "/front/php_local/actualBaseStruct.php";
const std::string changes_path = "/front/php_local/base_changes.php";
const std::string need_path = "/front/php_local/need_download.php";
const std::string data_path = "/front/php_local/getDataToLocal.php";
const std::string delete_path = "/front/php_local/delete_.php";
const std::string remains_path = "/front/php_local/get_remains_report_data.php";

// Runs "version;statement" lines as the workstation's script runner does; returns the last version applied.
qint64 run_script_lines(Database &db, const QStringList &lines)
{
    // applied stays -1 when no line ran, so the caller can tell an empty run from version 0.
    qint64 applied = -1;
    for (const QString &line : lines) {
        // The version is the text before the first ';', and the statement keeps everything after
        // it. For "3;INSERT ... 'a;b'" the version is 3 and the statement is whole.
        const qint64 version = line.section(QLatin1Char(';'), 0, 0).toLongLong();
        const QString statement = line.section(QLatin1Char(';'), 1);
        try {
            db.exec(statement);
            applied = version;
        } catch (const SqlError &e) {
            const QString error = QString::fromUtf8(e.what());
            // A CREATE that fails because its object already exists still counts as applied, so
            // rerunning a structure over an existing database moves the version on. Other errors
            // fail the test, but the loop goes on.
            if (statement.contains(QStringLiteral("CREATE"), Qt::CaseInsensitive) &&
                error.contains(QStringLiteral("already exists"), Qt::CaseInsensitive))
                applied = version;
            else
                ADD_FAILURE() << "line " << version << ": " << e.what();
        }
    }
    return applied;
}

// One parsed table answer. The header's column names are listed, and each data row keeps one field
// more than the header, the change stamp.
struct TableAnswer
{
    QStringList columns;
    std::vector<QStringList> rows; // raw elements, the stamp last
};

TableAnswer parse_table_answer(const QString &body)
{
    TableAnswer answer;
    const QStringList lines = body.split(QLatin1Char('\n'));
    // The header lists each column followed by ';', so "id;name;" splits into "id", "name" and "".
    // The trailing empty element is checked, then dropped.
    QStringList header = lines.front().split(QLatin1Char(';'));
    EXPECT_TRUE(header.last().isEmpty()) << "the header line ends in ;";
    header.removeLast();
    answer.columns = header;
    // Every later line is a row split at each ';'. The size checks in store_rows and LargeVenue
    // expect the wire encoding to leave no raw ';' inside a value.
    for (int i = 1; i < lines.size(); ++i)
        answer.rows.push_back(lines[i].split(QLatin1Char(';')));
    return answer;
}

// Writes a table answer with bound values into the local table; returns the last stamp.
qint64 store_rows(Database &db, const QString &table, const TableAnswer &answer)
{
    // One "?" per column, so every value is bound rather than pasted into the SQL.
    QStringList marks;
    for (int i = 0; i < answer.columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    // INSERT OR REPLACE overwrites a row already present under the same key instead of failing on
    // it.
    Statement insert(db.handle(), QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (") +
                                      answer.columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                                      marks.join(QLatin1Char(',')) + QStringLiteral(")"));
    qint64 stamp = 0;
    for (const QStringList &row : answer.rows) {
        EXPECT_EQ(row.size(), answer.columns.size() + 1) << table.toStdString() << ": " << row.join(u';').toStdString();
        insert.reset();
        for (int i = 0; i < answer.columns.size(); ++i)
            insert.bind(i + 1, row[i].isEmpty() ? Value() : Value(decode_row_value(row[i])));
        insert.run();
        // Stamps must rise strictly from row to row. The result is the last row's stamp, or 0 for
        // an answer without rows.
        bool ok = false;
        const qint64 row_stamp = row.last().toLongLong(&ok);
        EXPECT_TRUE(ok) << "stamp " << row.last().toStdString();
        EXPECT_GT(row_stamp, stamp) << "rows come oldest first";
        stamp = row_stamp;
    }
    return stamp;
}

// The demo venue downloaded once into a fresh SQLite file, as a first start of the workstation does.
class DownloadedVenue : public ::testing::Test
{
protected:
    // Runs once for the whole suite: it logs in to one emulator, builds the local SQLite file and
    // downloads every sync table from stamp 0. The tests share the heap objects kept in the static
    // members below.
    static void SetUpTestSuite()
    {
        emulator = new EmulatorFixture;
        emulator->login();
        local_dir = new QTemporaryDir;
        local = new Database(local_dir->filePath(QStringLiteral("local.sqlite")));

        const QStringList lines =
            emulator->post(struct_path, {{"version", "-1"}, {"base_type", "sqlite"}}).body.split(QLatin1Char('\n'));
        structure_lines = new QStringList(lines);
        // The last structure line is "script_version;N", not a statement, so it is left out of the
        // script run.
        run_script_lines(*local, lines.mid(0, lines.size() - 1));

        stamps = new std::map<QString, qint64>;
        for (const QString &table : sync_table_names()) {
            // A table that the back office holds no rows of answers "empty" and gets no entry in
            // stamps. NeedDownload reads a missing entry as stamp 0.
            const Reply reply = emulator->post(data_path, {{"type", table.toStdString()}, {"syncDt", "0"}});
            if (reply.body == QLatin1String("empty"))
                continue;
            (*stamps)[table] = store_rows(*local, table, parse_table_answer(reply.body));
        }
    }
    static void TearDownTestSuite()
    {
        // The database is deleted before the temporary folder that holds its file.
        delete stamps;
        delete structure_lines;
        delete local;
        delete local_dir;
        delete emulator;
    }

    // Binds at most one parameter (none when bound is the default monostate). Returns the first
    // column of the first row as an integer, or -1 when no row comes back. The SELECT id and
    // SELECT cashid checks use it too.
    static qint64 count(const QString &sql, const Value &bound = {})
    {
        Statement query(local->handle(), sql);
        if (!std::holds_alternative<std::monostate>(bound))
            query.bind(1, bound);
        return query.step() ? query.integer(0) : -1;
    }
    // Same as count, but returns text, and an empty string when no row comes back.
    static QString text(const QString &sql, const Value &bound = {})
    {
        Statement query(local->handle(), sql);
        if (!std::holds_alternative<std::monostate>(bound))
            query.bind(1, bound);
        return query.step() ? query.text(0) : QString();
    }

    static inline EmulatorFixture *emulator = nullptr;
    static inline QTemporaryDir *local_dir = nullptr;
    static inline Database *local = nullptr;
    static inline QStringList *structure_lines = nullptr;
    static inline std::map<QString, qint64> *stamps = nullptr;
};

TEST_F(DownloadedVenue, StructureScriptCreatesEveryTableWithItsColumns)
{
    for (const schema::Table &table : schema::tables()) {
        if (table.logs_database)
            continue;
        QStringList columns;
        Statement info(local->handle(), QStringLiteral("PRAGMA table_info(") + table.name + QStringLiteral(")"));
        while (info.step())
            columns.append(info.text(1));
        EXPECT_EQ(columns, table.columns) << table.name.toStdString();
    }
}

// Every statement line starts with its 1-based position, and the last line carries the
// change-script version. The size check is a floor for a full structure.
TEST_F(DownloadedVenue, StructureLinesAreNumberedAndEndWithTheChangeScriptVersion)
{
    const QStringList &lines = *structure_lines;
    ASSERT_GT(lines.size(), 80);
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].section(QLatin1Char(';'), 0, 0), QString::number(i + 1)) << lines[i].toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("script_version;5"));
    EXPECT_TRUE(lines.last().section(QLatin1Char(';'), 1).toLongLong() > 0);
}

TEST_F(DownloadedVenue, StructureAfterAVersionSendsOnlyWhatFollows)
{
    const int statements = int(structure_lines->size()) - 1;
    const QStringList tail =
        emulator->post(struct_path, {{"version", std::to_string(statements - 2)}, {"base_type", "sqlite"}}).lines();
    ASSERT_EQ(tail.size(), 3);
    EXPECT_EQ(tail[0], structure_lines->at(statements - 2));
    EXPECT_EQ(tail[2], structure_lines->last());
    EXPECT_EQ(emulator->post(struct_path, {{"version", std::to_string(statements)}, {"base_type", "sqlite"}}).body,
              QStringLiteral("empty"));
    // An unknown dialect answers "error", while asking after the last statement answers "empty".
    EXPECT_EQ(emulator->post(struct_path, {{"version", "-1"}, {"base_type", "oracle"}}).body, QStringLiteral("error"));
    // A version that is not a number counts as a fresh database.
    EXPECT_EQ(emulator->post(struct_path, {{"version", "x"}, {"base_type", "sqlite"}}).lines().size(),
              structure_lines->size());
}

// Each local table's row count must equal the store's row count. The table answering "empty" holds
// no rows on either side.
TEST_F(DownloadedVenue, EveryTableHoldsWhatTheBackOfficeHas)
{
    for (const QString &table : sync_table_names())
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM ") + table), emulator->store().row_count(table))
            << table.toStdString();
    EXPECT_EQ(emulator->post(data_path, {{"type", "s_pictures"}, {"syncDt", "0"}}).body, QStringLiteral("empty"));
}

// The header lists the columns sent for the table, with id first. Local-only columns such as
// search_item_name are left out.
TEST_F(DownloadedVenue, HeaderNamesTheTablesColumnsWithoutLocalOnes)
{
    const TableAnswer items =
        parse_table_answer(emulator->post(data_path, {{"type", "s_items"}, {"syncDt", "0"}}).body);
    EXPECT_EQ(items.columns, sent_columns(*schema::find_table(QStringLiteral("s_items"))));
    EXPECT_EQ(items.columns.front(), QStringLiteral("id"));
    EXPECT_FALSE(items.columns.contains(QStringLiteral("search_item_name")));
}

// Values with ';', CR-LF, guillemets and Cyrillic text survive encoding and decoding unchanged, an
// empty description arrives as NULL, and a price with kopecks reads back as the real 210.5.
TEST_F(DownloadedVenue, ValuesComeBackExactly)
{
    EXPECT_EQ(text(QStringLiteral("SELECT info FROM s_clients WHERE id=10")),
              QStringLiteral("Аллергия на орехи;\r\nпредпочитает стол у окна"));
    EXPECT_EQ(text(QStringLiteral("SELECT description FROM s_items WHERE name=?"),
                   QStringLiteral("Тёплый салат с говядиной")),
              QStringLiteral("Говядина, руккола, томаты черри; соус терияки"));
    EXPECT_EQ(text(QStringLiteral("SELECT name FROM s_items WHERE name LIKE 'Коньяк%'")),
              QStringLiteral("Коньяк «Арарат» 5* 50 мл"));
    EXPECT_GT(count(QStringLiteral("SELECT count(*) FROM s_items WHERE description IS NULL AND isgroup=0")), 0)
        << "an empty value arrives as NULL";
    Statement price(local->handle(), QStringLiteral("SELECT price FROM s_items WHERE name=?"));
    price.bind(1, QStringLiteral("Винегрет"));
    ASSERT_TRUE(price.step());
    EXPECT_DOUBLE_EQ(price.real(0), 210.5);
}

// Floors for a usable demo menu. The join check requires every item, groups included, to appear in
// menu 1.
TEST_F(DownloadedVenue, DemoMenuIsACafesMenu)
{
    EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM s_items WHERE isgroup=0 AND mark_deleted=0")), 120);
    EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM s_items WHERE isgroup=1")), 10);
    EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM s_items WHERE weight=1")), 5);
    EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM s_items WHERE isgroup=0 AND price<>CAST(price AS INTEGER)")),
              5)
        << "prices with kopecks";
    EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM s_items WHERE isgroup=0 AND price=CAST(price AS INTEGER)")),
              50);
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM s_items i JOIN t_menu_items m ON m.itemid=i.id AND m.menuid=1")),
        count(QStringLiteral("SELECT count(*) FROM s_items")));
    // The combo: four groups, each with choices and a default among them (the id of one of its choice rows).
    const qint64 combo = count(QStringLiteral("SELECT id FROM s_items WHERE complex=1"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM s_combo_groups WHERE itemid=?"), combo), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM s_combo_groups g WHERE NOT EXISTS (SELECT 1 FROM "
                                   "s_combo_items c WHERE c.idcombogroup=g.id AND c.id=g.defaultitem)")),
              0);
    // Specifications (no barcode) and real barcodes of bottled goods; weighed goods have PLU codes.
    EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM s_shtrih WHERE shtrih IS NULL OR shtrih=''")), 6)
        << "an empty barcode arrives as NULL";
    EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM s_shtrih WHERE length(shtrih)=13")), 8);
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM s_items_plu p JOIN s_items i ON i.id=p.item_id AND i.weight=1")),
        count(QStringLiteral("SELECT count(*) FROM s_items WHERE weight=1")));
    EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM s_certificates")), 2);
}

// Payment names are matched by exact text, and each must appear once.
TEST_F(DownloadedVenue, HallKitchenPaymentsDiscountsAndTariffs)
{
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM s_location")), 3); // the hall, the terrace, the games room
    EXPECT_EQ(count(QStringLiteral("SELECT count(DISTINCT locationid) FROM s_objects")), 3);
    EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM s_subdivision s JOIN s_printers p ON p.id=s.printerid")), 3);
    for (const QString &name : {QStringLiteral("Наличные"), QStringLiteral("Банковская карта"),
                                QStringLiteral("Депозит"), QStringLiteral("Сертификат")})
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM s_types_of_payment WHERE name=?"), name), 1)
            << name.toStdString();
    EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM s_discount")), 3);
    EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM s_clients WHERE shtrih<>'' AND isgroup=0")), 10);
    // Three billiard tables, each with a tariff of day and evening periods.
    EXPECT_EQ(count(QStringLiteral("SELECT count(DISTINCT idobject) FROM t_object_tarif")), 3);
    // A tariff counts only when at least two period rows in t_tarifs point to it, and exactly
    // three such tariffs must exist.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM s_tarifs t WHERE (SELECT count(*) FROM t_tarifs p WHERE "
                                   "p.tarifid=t.id)>=2")),
              3);
    // The point the workplace belongs to, with its cash and card payment types.
    EXPECT_EQ(count(QStringLiteral("SELECT cashid FROM s_automated_point WHERE id=1")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT slipid FROM s_automated_point WHERE id=1")), 2);
}

// The set of interface values must be exactly these ten, each with at least one employee holding
// that role.
TEST_F(DownloadedVenue, EveryInterfaceHasStaffWhoseCodesSignIn)
{
    QSet<qint64> values;
    Statement query(local->handle(), QStringLiteral("SELECT value FROM s_interfaces"));
    while (query.step())
        values.insert(query.integer(0));
    EXPECT_EQ(values, (QSet<qint64>{2, 3, 4, 5, 6, 7, 8, 11, 12, 14}));
    for (qint64 value : values)
        EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM t_employee_interface WHERE rollid=?"), value), 1) << value;

    for (const DemoEmployee &employee : demo_venue_info().employees) {
        // How the main screen finds the employee of a typed code.
        EXPECT_EQ(count(QStringLiteral("SELECT id FROM s_employee WHERE password=?"), employee_code_key(employee.code)),
                  employee.id)
            << employee.name.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT isuser FROM s_employee WHERE id=?"), employee.id), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM t_employee_workplace WHERE employeeid=? AND wpid=1"),
                        employee.id),
                  1);
    }
    // A wrong code finds nobody.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM s_employee WHERE password=?"),
                    employee_code_key(QStringLiteral("2223"))),
              0);
    // The manager may do everything; the waiter may not discount.
    EXPECT_EQ(count(QStringLiteral("SELECT can_discount FROM t_employee_front_rights WHERE empid=1")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT can_discount FROM t_employee_front_rights WHERE empid=3")), 0);
    // Point passwords are stored as the workstation compares them.
    EXPECT_EQ(text(QStringLiteral("SELECT pwdDiscount FROM s_automated_point WHERE id=1")),
              point_password_hash(QStringLiteral("5050")));
    // An unset point password is stored as the text "Null", not as SQL NULL.
    EXPECT_EQ(text(QStringLiteral("SELECT pwdStopList FROM s_automated_point WHERE id=1")), QStringLiteral("Null"));
}

// A fresh workstation sends every sync table with stamp 0 and an empty sum. The answer lists the
// tables to download, each followed by ';', then '*', then the tables with deletions. Only tables
// the store holds rows of are named, in the order they were sent.
TEST_F(DownloadedVenue, NeedDownloadNamesChangedTablesInRequestOrder)
{
    Fields fresh;
    for (const QString &table : sync_table_names())
        fresh.emplace_back(table.toStdString(), R"({"dt_edit":"0","hash_sum":""})");
    const QString answer = emulator->post(need_path, fresh).body;
    ASSERT_EQ(answer.count(QLatin1Char('*')), 1) << answer.toStdString();
    const QString download = answer.section(QLatin1Char('*'), 0, 0);
    EXPECT_TRUE(download.endsWith(QLatin1Char(';')));
    QStringList expected;
    for (const QString &table : sync_table_names())
        if (emulator->store().row_count(table) > 0)
            expected.append(table);
    EXPECT_EQ(download, expected.join(QLatin1Char(';')) + QLatin1Char(';'));
    EXPECT_EQ(answer.section(QLatin1Char('*'), 1), QString()) << "empty local tables hold nothing to delete";

    // Up to date: the stamps of the download and the local id sums.
    Fields current;
    // Each table sends its downloaded stamp (0 for one that answered "empty") and the sum of its
    // first column, its id. When nothing changed, the answer is "*" alone.
    for (const QString &table : sync_table_names()) {
        const auto it = stamps->find(table);
        const qint64 stamp = it == stamps->end() ? 0 : it->second;
        const QString sum = text(QStringLiteral("SELECT sum(") + schema::find_table(table)->columns.front() +
                                 QStringLiteral(") FROM ") + table);
        current.emplace_back(table.toStdString(),
                             QStringLiteral(R"({"dt_edit":"%1","hash_sum":"%2"})").arg(stamp).arg(sum).toStdString());
    }
    EXPECT_EQ(emulator->post(need_path, current).body, QStringLiteral("*"));
}

// The answer is the asked ids the back office no longer holds, comma-separated. The local s_note
// ids plus 9001 and 9002 give "9001,9002"; without those two the answer is empty.
TEST_F(DownloadedVenue, DeleteCheckAnswersTheIdsTheBackOfficeNoLongerHas)
{
    QStringList ids;
    Statement query(local->handle(), QStringLiteral("SELECT id FROM s_note ORDER BY id"));
    while (query.step())
        ids.append(query.text(0));
    ids.append(QStringLiteral("9001"));
    ids.append(QStringLiteral("9002"));
    EXPECT_EQ(
        emulator->post(delete_path, {{"table", "s_note"}, {"index_array", ids.join(QLatin1Char(',')).toStdString()}})
            .body,
        QStringLiteral("9001,9002"));
    ids.removeLast();
    ids.removeLast();
    EXPECT_EQ(
        emulator->post(delete_path, {{"table", "s_note"}, {"index_array", ids.join(QLatin1Char(',')).toStdString()}})
            .body,
        QString());
}

// One delete-check case: the name used in test names, the table and id list posted, and the exact
// answer expected.
struct DeleteCase
{
    const char *name;
    const char *table;
    const char *ids;
    const char *answer;
};

// Test names and failure messages show the case by its name.
void PrintTo(const DeleteCase &c, std::ostream *os)
{
    *os << c.name;
}

class DeleteAnswers : public ::testing::TestWithParam<DeleteCase>
{
};

// Each case builds and logs in its own emulator.
TEST_P(DeleteAnswers, RefusesWhatItCannotCheck)
{
    const DeleteCase &c = GetParam();
    EmulatorFixture emulator;
    emulator.login();
    EXPECT_EQ(emulator.post(delete_path, {{"table", c.table}, {"index_array", c.ids}}).body,
              QString::fromUtf8(c.answer));
}

// Spaces around ids are accepted (" 1 , 5" answers only 5), and an empty list answers empty. A
// malformed id, an unknown or local table, or a table without an id answers "error".
INSTANTIATE_TEST_SUITE_P(Cases, DeleteAnswers,
                         ::testing::Values(DeleteCase{"all_present", "s_menu", "1,2", ""},
                                           DeleteCase{"some_gone", "s_menu", "1,2,3,77", "3,77"},
                                           DeleteCase{"spaces", "s_menu", " 1 , 5", "5"},
                                           DeleteCase{"nothing_asked", "s_menu", "", ""},
                                           DeleteCase{"not_a_number", "s_menu", "1,2x", "error"},
                                           DeleteCase{"injection", "s_menu", "1) OR (1=1", "error"},
                                           DeleteCase{"unknown_table", "s_menu2", "1", "error"},
                                           DeleteCase{"local_table", "d_order", "1", "error"},
                                           DeleteCase{"table_without_id", "t_discount_clients", "1", "error"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Without the setting, t_discount_clients carries no id: the header starts with discountid and the
// delete check refuses it. Posting row_ids=1 to the emulator's settings makes the table carry one.
TEST(RowIds, TablesWithoutAnIdAreServedWithTheBackOfficesOwn)
{
    EmulatorFixture emulator;
    emulator.login();
    const auto body = [&](const std::string &path, const Fields &fields) { return emulator.post(path, fields).body; };
    const QString table = QStringLiteral("t_discount_clients");
    const QString structure_off = body(struct_path, {{"version", "-1"}, {"base_type", "sqlite"}});
    const QString rows_off = body(data_path, {{"type", "t_discount_clients"}, {"syncDt", "0"}});
    EXPECT_TRUE(rows_off.startsWith(QStringLiteral("discountid;clientid;\n")));
    EXPECT_EQ(body(delete_path, {{"table", "t_discount_clients"}, {"index_array", "1"}}), QStringLiteral("error"));

    ASSERT_EQ(emulator.post("/__emulator/settings", {{"row_ids", "1"}}).status, 200);

    // the rows carry an id first, one per row, and the structure creates the table with it under the same number
    const TableAnswer rows = parse_table_answer(body(data_path, {{"type", "t_discount_clients"}, {"syncDt", "0"}}));
    EXPECT_EQ(rows.columns,
              (QStringList{QStringLiteral("id"), QStringLiteral("discountid"), QStringLiteral("clientid")}));
    QSet<QString> ids;
    for (const QStringList &row : rows.rows)
        ids.insert(row.front());
    // Ids must be unique, one per row the store holds.
    EXPECT_EQ(ids.size(), qsizetype(rows.rows.size()));
    EXPECT_EQ(qint64(rows.rows.size()), emulator.store().row_count(table));
    const QStringList before = structure_off.split(QLatin1Char('\n'));
    const QStringList after = body(struct_path, {{"version", "-1"}, {"base_type", "sqlite"}}).split(QLatin1Char('\n'));
    ASSERT_EQ(before.size(), after.size());
    // Finds the line that creates the table, or an empty string. Its number must stay the same
    // after the switch, with the id column only in the later text.
    const auto line_of = [&](const QStringList &lines) {
        for (const QString &line : lines)
            if (line.contains(QStringLiteral("TABLE IF NOT EXISTS \"t_discount_clients\"")))
                return line;
        return QString();
    };
    EXPECT_EQ(line_of(after).section(QLatin1Char(';'), 0, 0), line_of(before).section(QLatin1Char(';'), 0, 0));
    EXPECT_TRUE(line_of(after).contains(QStringLiteral("\"id\" integer PRIMARY KEY"))) << line_of(after).toStdString();
    EXPECT_FALSE(line_of(before).contains(QStringLiteral("\"id\""))) << line_of(before).toStdString();

    // a row replaced keeps its id; a new row gets the next one
    const QString first_id = rows.rows.front().front();
    emulator.store().put_row(table, {{QStringLiteral("discountid"), rows.rows.front().at(1).toLongLong()},
                                     {QStringLiteral("clientid"), rows.rows.front().at(2).toLongLong()}});
    emulator.store().put_row(table,
                             {{QStringLiteral("discountid"), qint64(2)}, {QStringLiteral("clientid"), qint64(99)}});
    // The test expects each put_row to take the next stamp, so asking after last_stamp-2 returns
    // just these two rows. The replaced row keeps first_id, and the new one has an id not seen
    // before.
    const TableAnswer changed =
        parse_table_answer(body(data_path, {{"type", "t_discount_clients"},
                                            {"syncDt", std::to_string(emulator.store().last_stamp(table) - 2)}}));
    ASSERT_EQ(changed.rows.size(), 2u);
    EXPECT_EQ(changed.rows[0].front(), first_id);
    EXPECT_FALSE(ids.contains(changed.rows[1].front()));

    // deletions are checked by these ids, and the change detection sums them
    QStringList all = ids.values();
    all.append(QStringLiteral("9001"));
    EXPECT_EQ(body(delete_path, {{"table", "t_discount_clients"}, {"index_array", all.join(u',').toStdString()}}),
              QStringLiteral("9001"));
    // A hash_sum of 1 is expected not to match the store's id sum, so the table is named after
    // '*', among those with deletions.
    const QString need = body(need_path, {{"t_discount_clients", R"({"dt_edit":"0","hash_sum":"1"})"}});
    EXPECT_TRUE(need.section(QLatin1Char('*'), 1).contains(table)) << need.toStdString();
}

// A single index_array field carries 60000 ids. The answer must come back with status 200 and list
// every id the store lacks, so its length is 60000 less the stored objects.
TEST(DeleteCheck, TakesMoreIdsThanAFormParserWould)
{
    EmulatorFixture emulator;
    emulator.login();
    QStringList ids;
    for (int i = 1; i <= 60000; ++i)
        ids.append(QString::number(i));
    const Reply reply =
        emulator.post(delete_path, {{"table", "s_objects"}, {"index_array", ids.join(QLatin1Char(',')).toStdString()}});
    ASSERT_EQ(reply.status, 200);
    // Every id but the demo hall's objects.
    EXPECT_EQ(reply.body.split(QLatin1Char(',')).size(),
              60000 - emulator.store().row_count(QStringLiteral("s_objects")));
}

// The up-to-date fields are built from the store's own last stamps and key sums, so they first get
// "*" alone.
TEST(ChangeDetection, ChangedAndDeletedRowsAreOffered)
{
    EmulatorFixture emulator;
    emulator.login();
    const QString menu_sum = emulator.store().key_sum(QStringLiteral("s_menu"));
    const qint64 note_stamp = emulator.store().last_stamp(QStringLiteral("s_note"));
    const Fields up_to_date = {
        {"s_menu", QStringLiteral(R"({"dt_edit":"%1","hash_sum":"%2"})")
                       .arg(emulator.store().last_stamp(QStringLiteral("s_menu")))
                       .arg(menu_sum)
                       .toStdString()},
        {"s_note", QStringLiteral(R"({"dt_edit":"%1","hash_sum":"%2"})")
                       .arg(note_stamp)
                       .arg(emulator.store().key_sum(QStringLiteral("s_note")))
                       .toStdString()},
    };
    EXPECT_EQ(emulator.post(need_path, up_to_date).body, QStringLiteral("*"));

    // given: the back office edits a note and deletes a menu
    ASSERT_EQ(emulator
                  .post("/__emulator/row",
                        {{"table", "s_note"}, {"row", R"({"id":1,"itemid":0,"name":"Без лука и чеснока"})"}})
                  .status,
              200);
    // After these two changes the same fields name s_note to download, because its stamp rose, and
    // s_menu among deletions, because its key sum changed.
    ASSERT_EQ(emulator.post("/__emulator/delete_row", {{"table", "s_menu"}, {"id", "2"}}).status, 200);
    // then
    EXPECT_EQ(emulator.post(need_path, up_to_date).body, QStringLiteral("s_note;*s_menu;"));
    // Asking after the old note stamp returns the header line and the one edited row.
    const QStringList rows =
        emulator.post(data_path, {{"type", "s_note"}, {"syncDt", std::to_string(note_stamp)}}).lines();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("1;0;Без лука и чеснока;"))) << rows[1].toStdString();
    // Of menus 1 and 2, only the deleted 2 is reported as gone.
    EXPECT_EQ(emulator.post(delete_path, {{"table", "s_menu"}, {"index_array", "1,2"}}).body, QStringLiteral("2"));
    // A stamp that is not a number asks for everything; an unknown table is never offered.
    EXPECT_EQ(emulator.post(need_path, {{"s_menu", R"({"dt_edit":"abc","hash_sum":"1"})"}, {"s_bogus", "{}"}}).body,
              QStringLiteral("s_menu;*"));
    EXPECT_EQ(emulator.post(data_path, {{"type", ""}, {"syncDt", "0"}}).body, QStringLiteral("empty"));
    EXPECT_EQ(emulator.post(data_path, {{"type", "d_order"}, {"syncDt", "0"}}).body, QStringLiteral("empty"));
}

// The sqlite list holds five numbered scripts. Asking after version 3 leaves scripts 4 and 5, and
// after 5 nothing. The mysql dialect has its own text under the same number.
TEST(ChangeScripts, AfterAVersionAndPerDialect)
{
    EmulatorFixture emulator;
    emulator.login();
    const QStringList all = emulator.post(changes_path, {{"version", "-1"}, {"base_type", "sqlite"}}).lines();
    ASSERT_EQ(all.size(), 5);
    EXPECT_TRUE(all[0].startsWith(QStringLiteral("1;CREATE INDEX IF NOT EXISTS ")));
    EXPECT_EQ(emulator.post(changes_path, {{"version", "3"}, {"base_type", "sqlite"}}).lines(), all.mid(3));
    EXPECT_EQ(emulator.post(changes_path, {{"version", "5"}, {"base_type", "sqlite"}}).body, QStringLiteral("empty"));
    EXPECT_TRUE(emulator.post(changes_path, {{"version", "4"}, {"base_type", "mysql"}})
                    .body.startsWith(QStringLiteral("5;ALTER TABLE ")));

    // A script added through the emulator as version 6 is served after 5, and the structure's last
    // line becomes script_version;6.
    ASSERT_EQ(emulator
                  .post("/__emulator/change_script", {{"version", "6"},
                                                      {"base_type", "sqlite"},
                                                      {"statement", "ALTER TABLE s_note ADD COLUMN color integer"}})
                  .status,
              200);
    EXPECT_EQ(emulator.post(changes_path, {{"version", "5"}, {"base_type", "sqlite"}}).body,
              QStringLiteral("6;ALTER TABLE s_note ADD COLUMN color integer"));
    EXPECT_TRUE(emulator.post(struct_path, {{"version", "-1"}, {"base_type", "sqlite"}})
                    .body.endsWith(QStringLiteral("\nscript_version;6")));
}

// Each line must have seven ';'-separated fields. Field 0 is a positive id, field 1 a number,
// fields 2 and 6 are "1", and field 5 is a mark that rises strictly from line to line.
TEST(Remains, SevenFieldsWithMarksAfterTheLastOne)
{
    EmulatorFixture emulator;
    emulator.login();
    const QStringList lines = emulator.post(remains_path, {{"warehouseid", "1"}, {"rid", "0"}}).lines();
    ASSERT_GE(lines.size(), 10);
    qint64 last_mark = 0;
    for (const QString &line : lines) {
        const QStringList f = line.split(QLatin1Char(';'));
        ASSERT_EQ(f.size(), 7) << line.toStdString();
        EXPECT_GT(f[0].toLongLong(), 0);
        bool ok = false;
        f[1].toDouble(&ok);
        EXPECT_TRUE(ok) << "quantity " << f[1].toStdString();
        EXPECT_EQ(f[2], QStringLiteral("1"));
        EXPECT_GT(f[5].toLongLong(), last_mark);
        last_mark = f[5].toLongLong();
        EXPECT_EQ(f[6], QStringLiteral("1"));
    }
    // Asking after the last mark returns "empty", and so does warehouse 2. Adding 7.5 of item 150
    // yields exactly one new line past that mark.
    EXPECT_EQ(emulator.post(remains_path, {{"warehouseid", "1"}, {"rid", std::to_string(last_mark)}}).body,
              QStringLiteral("empty"));
    EXPECT_EQ(emulator.post(remains_path, {{"warehouseid", "2"}, {"rid", "0"}}).body, QStringLiteral("empty"));
    ASSERT_EQ(
        emulator.post("/__emulator/remains", {{"item_id", "150"}, {"quantity", "7.5"}, {"warehouseid", "1"}}).status,
        200);
    const QStringList next =
        emulator.post(remains_path, {{"warehouseid", "1"}, {"rid", std::to_string(last_mark)}}).lines();
    ASSERT_EQ(next.size(), 1);
    EXPECT_TRUE(next[0].startsWith(QStringLiteral("150;7.5;1;0;"))) << next[0].toStdString();
}

TEST(LargeVenue, GeneratedGoodsAndClientsDownload)
{
    EmulatorFixture emulator;
    const qint64 items_before = emulator.store().row_count(QStringLiteral("s_items"));
    const qint64 clients_before = emulator.store().row_count(QStringLiteral("s_clients"));
    // The venue is grown before login. The test expects 1000 items plus 10 further s_items rows
    // and 300 clients, and every downloaded row must still split into the column count plus the
    // stamp.
    generate_large_venue(emulator.store(), 1000, 300);
    EXPECT_EQ(emulator.store().row_count(QStringLiteral("s_items")), items_before + 1000 + 10);
    EXPECT_EQ(emulator.store().row_count(QStringLiteral("s_clients")), clients_before + 300);
    emulator.login();
    const TableAnswer items = parse_table_answer(emulator.post(data_path, {{"type", "s_items"}, {"syncDt", "0"}}).body);
    EXPECT_EQ(qint64(items.rows.size()), items_before + 1010);
    for (const QStringList &row : items.rows)
        ASSERT_EQ(row.size(), items.columns.size() + 1) << row.join(u';').toStdString(); // names hold ";"
}

// A store is opened once to record its structure. Its file is then edited back to an older schema
// and reopened. Every statement must keep its number and text, and the index must return with the
// next number at the end. The new s_note column must become change script 6.
TEST(StructureEvolution, NumbersStayAndNewColumnsBecomeChangeScripts)
{
    QTemporaryDir dir;
    const QString sqlite = QStringLiteral("sqlite");
    std::vector<std::pair<qint64, QString>> before;
    {
        BackOfficeStore store(dir.path());
        before = store.structure_after(-1, sqlite);
        ASSERT_EQ(store.last_change_script(), 5);
    }
    // given: a store that last saw an older schema: s_note without "name", no index on s_items.parentid yet, and
    // its own copy of s_note without the column
    {
        // The store's own SQLite file is edited directly, with no store open on it.
        Database db(QDir(dir.path()).filePath(QStringLiteral("backoffice.sqlite")));
        db.exec(QStringLiteral("UPDATE bo_schema_columns SET columns='id,itemid' WHERE name='s_note'"));
        db.exec(QStringLiteral("DELETE FROM bo_structure WHERE name='index:idx_s_items_parentid'"));
        db.exec(
            QStringLiteral("UPDATE bo_structure SET statement='CREATE TABLE s_note (id integer)' WHERE name='s_note'"));
        db.exec(QStringLiteral("ALTER TABLE s_note DROP COLUMN name"));
    }
    // when
    auto store = std::make_unique<BackOfficeStore>(dir.path());
    // then: every object keeps its number and current text; the index comes anew at the end
    const auto after = store->structure_after(-1, sqlite);
    ASSERT_EQ(after.size(), before.size());
    const auto index = std::find_if(before.begin(), before.end(), [](const auto &line) {
        return line.second.contains(QStringLiteral("idx_s_items_parentid"));
    });
    ASSERT_NE(index, before.end());
    // i walks the old list and j the new one. The index line is skipped in the old list, so every
    // other line must reappear unchanged and in the same order.
    for (size_t i = 0, j = 0; i < before.size(); ++i) {
        if (before[i] == *index)
            continue;
        EXPECT_EQ(after[j++], before[i]);
    }
    // With N old lines, the index comes back numbered N+1.
    EXPECT_EQ(after.back().first, qint64(before.size()) + 1);
    EXPECT_EQ(after.back().second, index->second);
    // The column the schema gained is a change script for local databases built before it.
    const auto scripts = store->change_scripts_after(5, sqlite);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].first, 6);
    // The script runs on a local s_note built without name. The insert naming that column succeeds
    // only once the script has added it.
    QTemporaryDir local_dir;
    Database local(local_dir.filePath(QStringLiteral("local.sqlite")));
    local.exec(QStringLiteral("CREATE TABLE s_note (id integer PRIMARY KEY, itemid integer)"));
    local.exec(scripts[0].second);
    local.exec(QStringLiteral("INSERT INTO s_note (id,itemid,name) VALUES (1,0,'Без лука')"));
    EXPECT_EQ(store->change_scripts_after(5, QStringLiteral("mysql")).at(0).second,
              QStringLiteral("ALTER TABLE `s_note` ADD COLUMN `name` varchar(255) DEFAULT NULL"));
    // The store's own table has the column again and serves it.
    store->put_row(QStringLiteral("s_note"), {{QStringLiteral("id"), Value(qint64(1))},
                                              {QStringLiteral("name"), Value(QStringLiteral("Без лука"))}});
    EXPECT_EQ(store->rows_after(QStringLiteral("s_note"), 0).rows.at(0).at(2), Value(QStringLiteral("Без лука")));
    // A third start changes nothing.
    const auto scripts_now = store->change_scripts_after(-1, sqlite);
    const auto structure_now = store->structure_after(-1, sqlite);
    store.reset();
    store = std::make_unique<BackOfficeStore>(dir.path());
    EXPECT_EQ(store->change_scripts_after(-1, sqlite), scripts_now);
    EXPECT_EQ(store->structure_after(-1, sqlite), structure_now);
}

// Skipped unless a test server is configured, and failed instead when the environment requires
// one. A fresh database is created, and every structure statement except the version line is run
// on it.
TEST(MariaDbStructure, ScriptsBuildEveryTableAndRepeatedChangesCountAsApplied)
{
    const auto server = test::mysql_server_from_environment();
    if (!server) {
        if (test::mysql_required())
            FAIL() << "VELMORA_REQUIRE_MYSQL=1 but VELMORA_TEST_MYSQL_HOST is not set";
        GTEST_SKIP() << "no MariaDB test server (run scripts/test.sh to start one)";
    }
    EmulatorFixture emulator;
    emulator.login();
    MYSQL *my = mysql_init(nullptr);
    ASSERT_NE(my, nullptr);
    const QByteArray host = server->host.toUtf8(), user = server->user.toUtf8(), pass = server->password.toUtf8();
    ASSERT_NE(mysql_real_connect(my, host.constData(), user.constData(), pass.constData(), nullptr,
                                 static_cast<unsigned>(server->port), nullptr, 0),
              nullptr)
        << mysql_error(my);
    mysql_set_character_set(my, "utf8mb4");
    const QByteArray name = test::fresh_database_name(QStringLiteral("emu")).toUtf8();
    ASSERT_EQ(mysql_query(my, QByteArray("CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4").constData()), 0);
    ASSERT_EQ(mysql_select_db(my, name.constData()), 0);

    const QStringList lines = emulator.post(struct_path, {{"version", "-1"}, {"base_type", "mysql"}}).lines();
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(mysql_query(my, lines[i].section(QLatin1Char(';'), 1).toUtf8().constData()), 0)
            << lines[i].toStdString() << ": " << mysql_error(my);
    // Change scripts already in the structure fail as duplicates, which the workstation counts as applied.
    for (const QString &line : emulator.post(changes_path, {{"version", "-1"}, {"base_type", "mysql"}}).lines()) {
        // Each change script must fail with a duplicate error, because the structure already holds
        // what the script adds.
        EXPECT_NE(mysql_query(my, line.section(QLatin1Char(';'), 1).toUtf8().constData()), 0);
        EXPECT_TRUE(QString::fromUtf8(mysql_error(my)).contains(QStringLiteral("duplicate"), Qt::CaseInsensitive))
            << mysql_error(my);
    }
    // Every schema table outside the logs database must exist exactly once in the fresh database.
    for (const schema::Table &table : schema::tables()) {
        if (table.logs_database)
            continue;
        const QByteArray sql = "SELECT count(*) FROM information_schema.tables WHERE table_schema='" + name +
                               "' AND table_name='" + table.name.toUtf8() + "'";
        ASSERT_EQ(mysql_query(my, sql.constData()), 0);
        MYSQL_RES *res = mysql_store_result(my);
        MYSQL_ROW row = mysql_fetch_row(res);
        EXPECT_EQ(QByteArray(row[0]), QByteArray("1")) << table.name.toStdString();
        mysql_free_result(res);
    }
    mysql_query(my, QByteArray("DROP DATABASE `" + name + "`").constData());
    mysql_close(my);
}

} // namespace
