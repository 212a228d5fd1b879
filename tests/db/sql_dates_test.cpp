// Date texts for SQL, and that both kinds read them back as the same moment.

#include "db/db_fixture.h"
#include "db/sql_dates.h"

using namespace velmora;
using velmora::test::DbTest;

namespace {

// Four texts of one moment: dots or dashes, with its time or with midnight; milliseconds are
// dropped, a three-digit year is printed without padding, and an invalid value gives empty text in
// every form.
TEST(SqlDates, FormsOfOneMoment)
{
    struct Case
    {
        QDateTime value;
        const char *datetime_dots;
        const char *date_dots;
        const char *datetime;
        const char *date;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), "2026.03.04 05:06:07", "2026.03.04 00:00:00",
         "2026-03-04 05:06:07", "2026-03-04 00:00:00"},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)), "1999.12.31 23:59:59", "1999.12.31 00:00:00",
         "1999-12-31 23:59:59", "1999-12-31 00:00:00"},
        {QDateTime(QDate(987, 1, 2), QTime(0, 0)), "987.01.02 00:00:00", "987.01.02 00:00:00", "987-01-02 00:00:00",
         "987-01-02 00:00:00"}, // the year as it is
        {QDateTime(), "", "", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(db::sql_datetime_dots(c.value), QString::fromLatin1(c.datetime_dots));
        EXPECT_EQ(db::sql_date_dots(c.value), QString::fromLatin1(c.date_dots));
        EXPECT_EQ(db::sql_datetime(c.value), QString::fromLatin1(c.datetime));
        EXPECT_EQ(db::sql_date(c.value), QString::fromLatin1(c.date));
    }
}

// sql_escape puts the given character before each quote and control character and keeps an
// existing backslash-quote pair as it is; with a double quote as the escape, each double quote is
// doubled. A newline keeps its raw character after the backslash rather than becoming n.
TEST(SqlEscape, EscapesQuotesAndControlsOnce)
{
    struct Case
    {
        QString in;
        QChar with;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("a\"b'c"), u'\\', QStringLiteral("a\\\"b\\'c")},
        {QStringLiteral("already \\\" escaped"), u'\\', QStringLiteral("already \\\" escaped")},
        {QStringLiteral("line\nbreak\ttab"), u'\\', QStringLiteral("line\\\nbreak\\\ttab")},
        {QStringLiteral("say \"hi\""), u'"', QStringLiteral("say \"\"hi\"\"")},
        {QStringLiteral("plain"), u'\\', QStringLiteral("plain")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db::sql_escape(c.in, c.with), c.out) << c.in.toStdString();
}

class SqlDatesOnDatabase : public DbTest
{
};

// Dash forms written into a datetime column must read back alike on both kinds: the date form as
// midnight, the full form with its hour and minute, and DAYOFWEEK counted as in MariaDB, where
// Sunday is 1.
TEST_P(SqlDatesOnDatabase, BothKindsReadTheDashFormsAsTheSameMoment)
{
    run(QStringLiteral("CREATE TABLE moments (id integer, dt datetime)"));
    const QDateTime moment(QDate(2026, 3, 15), QTime(21, 7, 9));
    run(QStringLiteral("INSERT INTO moments VALUES (1, ?), (2, ?)"), {db::sql_datetime(moment), db::sql_date(moment)});
    const auto r = run(QStringLiteral("SELECT HOUR(dt) AS h, MINUTE(dt) AS m, DATE(dt) AS d, DAYOFWEEK(dt) AS w "
                                      "FROM moments ORDER BY id"));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.value(0, u"h").toInt(), 21);
    EXPECT_EQ(r.value(0, u"m").toInt(), 7);
    EXPECT_EQ(r.value(0, u"d").toString(), QStringLiteral("2026-03-15"));
    EXPECT_EQ(r.value(0, u"w").toInt(), 1);
    EXPECT_EQ(r.value(1, u"h").toInt(), 0);
    // The range runs from midnight, inclusive, to one second past the full moment, exclusive, so
    // both rows fall inside and the count is 2.
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM moments WHERE dt >= ? AND dt < ?"),
                  {db::sql_date(moment), db::sql_datetime(moment.addSecs(1))})
                  .first_text(),
              QStringLiteral("2"));
}

VELMORA_ON_BOTH_KINDS(SqlDatesOnDatabase);

} // namespace
