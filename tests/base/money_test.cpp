#include "base/money.h"

#include <cfenv>
#include <gtest/gtest.h>

using namespace velmora;

TEST(Money, WholeUnitsRoundsTenfoldThenCutsTowardZero)
{
    struct Case
    {
        double x;
        long long expected;
    };
    const Case cases[] = {
        {12.96, 13},
        {12.94, 12},
        {12.5, 12},
        {12.95, 12}, // the double nearest 12.95 times 10 lies just below
                     // 129.5 at extended precision
        {-12.96, -13},
        {-12.94, -12},
        {0.0, 0},
        {0.04, 0},
        {0.96, 1},
        {99.99, 100},
        {-0.96, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(whole_units(c.x), c.expected) << c.x;
}

TEST(Money, RoundHalfEvenToWholeUnits)
{
    struct Case
    {
        long double x;
        long long expected;
    };
    const Case cases[] = {
        {100.5L, 100}, {101.5L, 102}, {0.5L, 0},      {1.5L, 2},      {2.5L, 2},
        {-2.5L, -2},   {-3.5L, -4},   {100.49L, 100}, {100.51L, 101},
    };
    for (const Case &c : cases)
        EXPECT_EQ(round_half_even(c.x), c.expected) << static_cast<double>(c.x);
}

TEST(Money, RoundToPlacesGoesToEvenOnExactHalves)
{
    struct Case
    {
        double x;
        int places;
        double expected;
    };
    const Case cases[] = {
        // exact binary halves go to even
        {0.125, 2, 0.12},
        {0.375, 2, 0.38},
        {2.5, 0, 2.0},
        {-0.125, 2, -0.12},
        {150.0, 2, 150.0},
        {10.0 / 3.0, 2, 3.33},
        // decimal "halves" are not halves in binary: the double's true value decides at extended precision
        {1234.565, 2, 1234.57}, // stored as 1234.56500000000005...
        {0.005, 2, 0.01},       // stored as 0.00500000000000000010...
        {0.015, 2, 0.01},       // stored as 0.01499999999999999944...
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(round_to(c.x, c.places), c.expected) << c.x << " to " << c.places;
}

TEST(Money, SaleArithmeticKeepsKopecks)
{
    // 3 x 33.33 = 99.99 exactly to the kopeck, and 0.1 kg at 1234.5 = 123.45.
    EXPECT_DOUBLE_EQ(round_money(3.0L * 33.33L * 1.0L), 99.99);
    EXPECT_DOUBLE_EQ(round_money(static_cast<long double>(0.1) * 1234.5L), 123.45);
}

TEST(Money, TruncateCutsTowardZero)
{
    EXPECT_DOUBLE_EQ(truncate_to(0.99999L, 4), 0.9999);
    EXPECT_DOUBLE_EQ(truncate_to(-0.99999L, 4), -0.9999);
    EXPECT_DOUBLE_EQ(truncate_to(1.0L, 4), 1.0);
}

TEST(Money, EqualWithinTolerance)
{
    EXPECT_TRUE(money_equal(100.0, 100.004));
    EXPECT_FALSE(money_equal(100.0, 100.01));
    EXPECT_TRUE(money_equal(500.4, 501.3, 1.0));
}

TEST(Money, HalvesGoToEvenWhateverTheRoundingModeWasLeftAt)
{
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, FE_TONEAREST}) {
        std::fesetround(mode);
        EXPECT_EQ(round_half_even(2.5L), 2) << mode;
        EXPECT_EQ(round_half_even(3.5L), 4) << mode;
        EXPECT_EQ(round_half_even(-2.5L), -2) << mode;
        EXPECT_EQ(round_half_even(2.4999L), 2) << mode;
        EXPECT_EQ(std::fegetround(), mode) << "the caller's mode is left as it was";
    }
    std::fesetround(FE_TONEAREST);
}
