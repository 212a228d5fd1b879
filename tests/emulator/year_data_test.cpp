// The year generator at a tiny scale, on a real SQLite file and on the MariaDB server: the rows it promises are
// there, every reference points at a row that exists, and the money of each order adds up.

#include "db/db_fixture.h"
#include "year_data.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

class YearData : public test::DbTest
{
protected:
    qint64 number(const QString &sql, const QVariantList &params = {})
    {
        return run(sql, params).first_text(QStringLiteral("-1")).toLongLong();
    }
};

TEST_P(YearData, WritesTheScaleWithConsistentReferencesAndSums)
{
    bench::YearOptions options;
    options.scale = bench::YearScale::scaled(0.002);
    const bench::YearScale &s = options.scale;
    ASSERT_GT(s.open_orders, 0);
    ASSERT_GT(s.lines, s.orders);
    ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    db::ConnectionSpec logs_spec;
    logs_spec.sqlite_file = m_dir.filePath(QStringLiteral("year.sqlitelog"));
    auto logs = db::open_connection(logs_spec, clock);
    ASSERT_TRUE(logs);

    bench::YearCounts counts;
    QString error;
    ASSERT_TRUE(bench::generate_year(conn(), logs.get(), options, clock, &counts, &error)) << error.toStdString();

    // What it reports is what the tables hold, and what the scale asked for.
    EXPECT_EQ(counts.items, s.items);
    EXPECT_EQ(counts.clients, s.clients);
    EXPECT_EQ(counts.shifts, s.shifts);
    EXPECT_EQ(counts.orders, s.orders);
    EXPECT_EQ(counts.lines, s.lines);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM s_items")), counts.items);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM s_clients")), counts.clients);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM d_changes")), counts.shifts);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM d_order")), counts.orders);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM t_order")), counts.lines);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM t_order_price_type")), counts.payment_parts);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM z_strange_actions")), counts.audit);
    EXPECT_GT(counts.payment_parts, 0);
    EXPECT_GT(counts.audit, 0);
    EXPECT_EQ(logs->query(QStringLiteral("SELECT COUNT(*) FROM z_logs")).first_text().toLongLong(), counts.journal);
    // One journal row for each order and one more for each paid one.
    EXPECT_EQ(counts.journal, 2 * counts.orders - s.open_orders);

    // Only the last shift is open, and it holds the open orders.
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM d_changes WHERE closed=0")), 1);
    EXPECT_EQ(number(QStringLiteral("SELECT MAX(id) FROM d_changes WHERE closed=0")),
              number(QStringLiteral("SELECT MAX(id) FROM d_changes")));
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM d_order d JOIN d_changes c ON c.id=d.changeid "
                                    "WHERE d.closed=0 AND c.closed=0")),
              s.open_orders);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM d_order WHERE closed=0")), s.open_orders);

    // No reference points nowhere.
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM t_order t LEFT JOIN d_order d ON d.id=t.orderid "
                                    "WHERE d.id IS NULL")),
              0);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM t_order t LEFT JOIN s_items i ON i.id=t.itemid "
                                    "WHERE i.id IS NULL OR i.isgroup=1")),
              0);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM d_order d LEFT JOIN d_changes c ON c.id=d.changeid "
                                    "WHERE c.id IS NULL")),
              0);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM d_order d LEFT JOIN s_clients c ON c.id=d.clientid "
                                    "WHERE d.clientid<>0 AND c.id IS NULL")),
              0);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM d_order d LEFT JOIN s_employee e ON e.id=d.employeeid "
                                    "WHERE e.id IS NULL")),
              0);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM t_order_price_type p LEFT JOIN d_order d "
                                    "ON d.id=p.orderid WHERE d.id IS NULL OR d.paymentid<>0 OR d.closed<>1")),
              0);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM z_strange_actions a LEFT JOIN d_order d ON d.id=a.orderid "
                                    "WHERE d.id IS NULL OR d.changeid<>a.change_id")),
              0);
    // Everything before the last day was uploaded long ago; the last day's documents wait for the upload.
    EXPECT_EQ(
        number(QStringLiteral("SELECT COUNT(*) FROM d_order d JOIN d_changes c ON c.id=d.changeid "
                              "WHERE (c.closed=1 AND d.idlink IS NULL) OR (c.closed=0 AND d.idlink IS NOT NULL)")),
        0);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM d_changes WHERE (closed=1) <> (idlink IS NOT NULL)")), 0);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM z_strange_actions a JOIN d_changes c ON c.id=a.change_id "
                                    "WHERE (c.closed=1) <> (a.idlink IS NOT NULL)")),
              0);
    EXPECT_GT(logs->query(QStringLiteral("SELECT COUNT(*) FROM z_logs WHERE idlink IS NULL")).first_text().toLongLong(),
              0);
    EXPECT_GT(
        logs->query(QStringLiteral("SELECT COUNT(*) FROM z_logs WHERE idlink IS NOT NULL")).first_text().toLongLong(),
        0);
    // Each shift numbers its orders from 1 without a gap.
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM (SELECT changeid FROM d_order GROUP BY changeid "
                                    "HAVING MIN(idout)<>1 OR MAX(idout)<>COUNT(*)) g")),
              0);

    // The money adds up: an order's total is its lines', a paid order is paid in full by one type or its parts.
    EXPECT_EQ(
        number(QStringLiteral("SELECT COUNT(*) FROM d_order d JOIN (SELECT orderid, SUM(salesum) as s "
                              "FROM t_order GROUP BY orderid) t ON t.orderid=d.id WHERE ABS(d.totalsum-t.s)>0.005")),
        0);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM d_order d WHERE d.closed=1 AND d.paymentid=0 AND "
                                    "ABS(d.totalsum-(SELECT SUM(p.sum) FROM t_order_price_type p "
                                    "WHERE p.orderid=d.id))>0.005")),
              0);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM d_order WHERE closed=1 AND "
                                    "(ABS(sumfromclient-totalsum)>0.005 OR dtclose IS NULL)")),
              0);
}

// The year belongs to the point asked for and ends on the clock's day when no day is given.
TEST_P(YearData, BelongsToThePointAskedForAndEndsOnTheClocksDay)
{
    bench::YearOptions options;
    options.scale = bench::YearScale::scaled(0.0001);
    options.point_id = 7;
    ManualClock clock(QDateTime(QDate(2027, 3, 1), QTime(8, 30)));
    QString error;
    ASSERT_TRUE(bench::generate_year(conn(), nullptr, options, clock, nullptr, &error)) << error.toStdString();

    EXPECT_EQ(run(QStringLiteral("SELECT key_value FROM c_base WHERE key_name='idap'")).first_text(),
              QStringLiteral("7"));
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM s_automated_point WHERE id=7")), 1);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM s_automated_point")), 1);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM d_changes WHERE idautomated_point<>7")), 0);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM d_order WHERE idautomated_point<>7")), 0);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM s_location WHERE pointid<>7")), 0);
    // The open shift is the clock's day; the first shift as many days before as there are shifts.
    EXPECT_EQ(run(QStringLiteral("SELECT dtopen FROM d_changes WHERE closed=0")).first_text().left(10),
              QStringLiteral("2027-03-01"));
    EXPECT_EQ(run(QStringLiteral("SELECT MIN(dtopen) FROM d_changes")).first_text().left(10),
              QDate(2027, 3, 1).addDays(1 - options.scale.shifts).toString(Qt::ISODate));

    options.point_id = 0;
    EXPECT_FALSE(bench::generate_year(conn(), nullptr, options, clock, nullptr, &error));
}

TEST(YearScale, KeepsEveryKindOfRowAtTheSmallestScale)
{
    const bench::YearScale full;
    EXPECT_EQ(bench::YearScale::scaled(1.0).lines, full.lines);
    EXPECT_EQ(bench::YearScale::scaled(1.0).orders, full.orders);
    const bench::YearScale tiny = bench::YearScale::scaled(0.000001);
    EXPECT_GE(tiny.shifts, 2);
    EXPECT_GE(tiny.orders, 2 * tiny.shifts);
    EXPECT_GE(tiny.lines, tiny.orders);
    EXPECT_GT(tiny.open_orders, 0);
    EXPECT_LT(tiny.open_orders, tiny.orders);
}

VELMORA_ON_BOTH_KINDS(YearData);

} // namespace
