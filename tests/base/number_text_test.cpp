#include "base/number_text.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace velmora;

TEST(NumberText, ShortestTextWithPointSeparator)
{
    struct Case
    {
        double value;
        const char *expected;
    };
    const Case cases[] = {
        {150.0, "150"},
        {1234.5, "1234.5"},
        {0.1, "0.1"},
        {-12.25, "-12.25"},
        {0.0, "0"},
        {-0.0, "0"},
        {1e15, "1000000000000000"},
        {0.00001, "0.00001"},
        {99.99, "99.99"},
        {0.1 + 0.2, "0.3"},
        {123456789.12, "123456789.12"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(number_text(c.value), QString::fromUtf8(c.expected)) << c.value;
}

TEST(NumberText, IgnoresTheProcessLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(number_text(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(number_text_fixed(1234.5, 2), QStringLiteral("1234.50"));
    QLocale::setDefault(saved);
}

TEST(NumberText, FixedAndGrouped)
{
    EXPECT_EQ(number_text_fixed(150.0, 2), QStringLiteral("150.00"));
    EXPECT_EQ(number_text_fixed(-0.001, 2), QStringLiteral("0.00"));
    EXPECT_EQ(grouped_integer_text(3000000000LL), QStringLiteral("3 000 000 000"));
    EXPECT_EQ(grouped_integer_text(999), QStringLiteral("999"));
    EXPECT_EQ(grouped_integer_text(-1234), QStringLiteral("-1 234"));
}

TEST(NumberText, ParseDecimalAcceptsCommaAndPoint)
{
    struct Case
    {
        const char *text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"12,5", true, 12.5}, {"12.5", true, 12.5}, {" 7 ", true, 7.0},    {"-0,25", true, -0.25},
        {"", false, 0.0},     {"abc", false, 0.0},  {"1,2,3", false, 0.0},
    };
    for (const Case &c : cases) {
        bool ok = false;
        const double value = parse_decimal(QString::fromUtf8(c.text), &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
}
