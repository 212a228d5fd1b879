#include "base/dates.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(Dates, SqlAndScreenTexts)
{
    const QDateTime t(QDate(2026, 3, 7), QTime(9, 5, 1));
    EXPECT_EQ(sql_datetime(t), QStringLiteral("2026-03-07 09:05:01"));
    EXPECT_EQ(screen_datetime(t), QStringLiteral("07.03.2026 09:05:01"));
    EXPECT_EQ(sql_date(t.date()), QStringLiteral("2026-03-07"));
    EXPECT_EQ(screen_date(t.date()), QStringLiteral("07.03.2026"));
}

TEST(Dates, ParsesTheFormsWeStoreAndNothingElse)
{
    const QDateTime expected(QDate(2026, 12, 14), QTime(13, 45, 0));
    for (const char *text : {"2026-12-14 13:45:00", "2026-12-14T13:45:00", "2026-12-14 13:45", "14.12.2026 13:45:00"})
        EXPECT_EQ(parse_datetime(QString::fromUtf8(text)), expected) << text;
    EXPECT_EQ(parse_datetime(QStringLiteral("2026-12-14")), QDateTime(QDate(2026, 12, 14), QTime(0, 0)));
    for (const char *text : {"", "garbage", "2026-13-40 10:00:00", "0000-00-00 00:00:00"})
        EXPECT_FALSE(parse_datetime(QString::fromUtf8(text)).has_value()) << text;
}

TEST(Dates, WholeMinutesDropFractions)
{
    const QDateTime base(QDate(2026, 1, 1), QTime(12, 0, 0));
    EXPECT_EQ(whole_minutes_between(base, base.addSecs(359)), 5);
    EXPECT_EQ(whole_minutes_between(base, base.addSecs(360)), 6);
    EXPECT_EQ(whole_minutes_between(base.addSecs(359), base), -5);
}
