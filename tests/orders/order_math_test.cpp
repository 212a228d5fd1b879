// The order arithmetic against sums worked out by hand: percentages, position and own-line discounts, a fixed
// discount sum spread over the lines, round_sale, combo components.

#include "orders/order_math.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Tests calc_order_sums and share_sum_discount against hand-worked numbers. Each test builds an
// order_header_struct and lines with the local line helper, which sets sum to the unrounded count
// times price. It then runs calc_order_sums with default OrderMathOptions, or with options
// carrying a position-discount lookup or round_sale. Finally it compares each line's sum,
// discount_sum, service_sum and sale_sum, and the header's totals. No state is shared between
// tests: each one builds its own header and lines.
order_table_struct line(double count, double price, int item_id = 1)
{
    order_table_struct l;
    l.item_id = item_id;
    l.count = count;
    l.price = price;
    l.sum = count * price;
    return l;
}

// One line's expected money in the order sum, discount, service, sale, so a case is a braced
// quadruple. In the cases here sale is sum less discount plus service, e.g. 300 - 30 + 15 = 285.
struct Expected
{
    double sum;
    double discount;
    double service;
    double sale;
};

// ASSERT_EQ returns from this helper, not from the calling test, so the loop never indexes past
// either vector when the counts differ. EXPECT_DOUBLE_EQ allows only a few units in the last
// place, so expected values must be exactly what the rounding yields.
void expect_lines(const order_table_type &lines, const std::vector<Expected> &expected)
{
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i);
        EXPECT_DOUBLE_EQ(lines[i].sum, expected[i].sum);
        EXPECT_DOUBLE_EQ(lines[i].discount_sum, expected[i].discount);
        EXPECT_DOUBLE_EQ(lines[i].service_sum, expected[i].service);
        EXPECT_DOUBLE_EQ(lines[i].sale_sum, expected[i].sale);
    }
}

} // namespace

TEST(OrderSums, PercentagesRoundHalfToEvenPerLine)
{
    order_header_struct h;
    h.discount_percent = 10;
    h.service_percent = 5;
    order_table_type lines = {line(2, 150), line(0.333, 99.99), line(1, 12.5)};
    calc_order_sums(h, lines, {});
    // 0.333 x 99.99 = 33.29667 -> 33.30; 10% -> 3.33; 5% of 33.30 -> 1.665 -> 1.66 (below the half at this precision)
    // 12.50: 10% -> 1.25; 5% -> 0.625 -> 0.62 (an exact half goes to the even neighbour)
    expect_lines(lines, {{300, 30, 15, 285}, {33.3, 3.33, 1.66, 31.63}, {12.5, 1.25, 0.62, 11.87}});
    // Header totals are sums of the rounded line amounts: 30 + 3.33 + 1.25 = 34.58, 15 + 1.66 +
    // 0.62 = 17.28, and 285 + 31.63 + 11.87 = 328.5.
    EXPECT_DOUBLE_EQ(h.discount_sum, 34.58);
    EXPECT_DOUBLE_EQ(h.service_sum, 17.28);
    EXPECT_DOUBLE_EQ(h.total_sum, 328.5);
    // Each line ends up carrying the header's own percentages.
    for (const auto &l : lines) {
        EXPECT_EQ(l.discount_percent, 10);
        EXPECT_EQ(l.service_percent, 5);
    }
}

TEST(OrderSums, EmptyOrderHasZeroTotals)
{
    order_header_struct h;
    // Non-zero starting totals show that an order with no lines has its totals reset rather than
    // left as they were.
    h.total_sum = 99;
    h.discount_sum = 1;
    h.service_sum = 2;
    order_table_type lines;
    calc_order_sums(h, lines, {});
    EXPECT_EQ(h.total_sum, 0);
    EXPECT_EQ(h.discount_sum, 0);
    EXPECT_EQ(h.service_sum, 0);
}

TEST(OrderSums, OwnLinePercentagesWinOverPositionAndOrder)
{
    order_header_struct h;
    h.discount_id = 3;
    h.discount_percent = 5;
    h.use_position_discount = 1;
    int lookups = 0;
    OrderMathOptions options;
    // The lookup counts its calls and checks that it receives the header's discount_id 3. It
    // returns a row only for item 7; item 8 falls back to the header's 5%.
    options.find_position_discount = [&](int item, int discount) -> std::optional<PositionDiscount> {
        ++lookups;
        EXPECT_EQ(discount, 3);
        if (item == 7)
            return PositionDiscount{0, 20};
        return std::nullopt;
    };
    order_table_type lines = {line(1, 100, 7), line(1, 100, 8), line(1, 100, 7)};
    // new_discount with its own 50% keeps the third line at that percentage, although its item 7
    // also has a position row.
    lines[2].new_discount = 1;
    lines[2].discount_percent = 50;
    calc_order_sums(h, lines, options);
    // At least two lookups, not exactly three, so the test does not depend on whether the line
    // with its own percentage is looked up.
    EXPECT_GE(lookups, 2);
    // item 7 by its position row, item 8 by the order, the third by its own percentage
    expect_lines(lines, {{100, 20, 0, 80}, {100, 5, 0, 95}, {100, 50, 0, 50}});
    // 80 + 95 + 50 = 225.
    EXPECT_DOUBLE_EQ(h.total_sum, 225);
}

TEST(OrderSums, FixedSumIsSpreadInWholeUnitsWithTheRemainderOnTheLastLine)
{
    struct Case
    {
        const char *name;
        double sum_value;
        std::vector<double> prices;
        std::vector<double> discounts;
    };
    // Each line gets the fixed sum times its share, cut to whole units, and the last line gets
    // what is left. For 25 over 100/50 the ratio 25/150 cut to 0.1666 gives line one 16 and the
    // last 25 - 16 = 9. When the sum exceeds the total, each line's discount equals its own sum.
    const Case cases[] = {
        {"100 over 30/30/40", 100, {30, 30, 40}, {30, 30, 40}},
        {"10 over 33.33 x 3", 10, {33.33, 33.33, 33.33}, {3, 3, 4}},
        {"larger than the total", 500, {120, 30}, {120, 30}},
        {"25 over 100/50", 25, {100, 50}, {16, 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        order_header_struct h;
        h.use_sum_discount = 1;
        h.sum_value = c.sum_value;
        order_table_type lines;
        for (double p : c.prices)
            lines.push_back(line(1, p));
        calc_order_sums(h, lines, {});
        double total_discount = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_DOUBLE_EQ(lines[i].discount_sum, c.discounts[i]) << "line " << i;
            EXPECT_DOUBLE_EQ(lines[i].sale_sum, lines[i].sum - c.discounts[i]) << "line " << i;
            total_discount += c.discounts[i];
        }
        // The header shows the sum actually spread, so the 500 case reports 150, not 500.
        EXPECT_DOUBLE_EQ(h.discount_sum, total_discount);
    }
}

TEST(OrderSums, RoundSaleRoundsTheTotalsToWholeUnits)
{
    struct Case
    {
        double price;
        double total;
    };
    // Halves go to the even neighbour.
    for (const Case c : {Case{10.5, 10}, Case{11.5, 12}, Case{11.49, 11}, Case{11.51, 12}}) {
        order_header_struct h;
        order_table_type lines = {line(1, c.price)};
        OrderMathOptions options;
        // round_sale belongs to the call's options, not to the header.
        options.round_sale = true;
        calc_order_sums(h, lines, options);
        EXPECT_DOUBLE_EQ(h.total_sum, c.total) << c.price;
        EXPECT_DOUBLE_EQ(lines[0].sale_sum, c.price) << "lines keep their kopecks";
    }
}

TEST(OrderSums, ComboComponentsAddUpToTheirLine)
{
    // A combo line of 133.33 whose components, 2 x 50 = 100 and 33.33, add up exactly to it. It is
    // built fresh for each block because calc_order_sums writes into the lines.
    auto combo = [] {
        order_table_struct l = line(1, 133.33, 50);
        l.complex = 1;
        complex_array a;
        a.item_id = 51;
        a.count = 2;
        a.price = 50;
        a.sum = 100;
        complex_array b;
        b.item_id = 52;
        b.count = 1;
        b.price = 33.33;
        b.sum = 33.33;
        l.complex_array = {a, b};
        return l;
    };
    {
        SCOPED_TRACE("percent");
        order_header_struct h;
        h.discount_percent = 10;
        order_table_type lines = {combo()};
        calc_order_sums(h, lines, {});
        const auto &c = lines[0].complex_array;
        // 10% is taken per component, 10 and 3.33, and the line's discount 13.33 is their sum;
        // sale 30 is 33.33 - 3.33.
        EXPECT_DOUBLE_EQ(c[0].discount_sum, 10);
        EXPECT_DOUBLE_EQ(c[0].sale_sum, 90);
        EXPECT_DOUBLE_EQ(c[1].discount_sum, 3.33);
        EXPECT_DOUBLE_EQ(c[1].sale_sum, 30);
        EXPECT_DOUBLE_EQ(lines[0].discount_sum, 13.33);
    }
    {
        SCOPED_TRACE("fixed sum");
        order_header_struct h;
        h.use_sum_discount = 1;
        h.sum_value = 20;
        order_table_type lines = {combo(), line(1, 66.67)};
        calc_order_sums(h, lines, {});
        // ratio 0.1: the combo line gets 13, the last line the remaining 7
        EXPECT_DOUBLE_EQ(lines[0].discount_sum, 13);
        EXPECT_DOUBLE_EQ(lines[1].discount_sum, 7);
        // the combo's 13 over 100 and 33.33: ratio 0.0975, 9.75 -> 9, the last component the remaining 4
        const auto &c = lines[0].complex_array;
        EXPECT_DOUBLE_EQ(c[0].discount_sum, 9);
        EXPECT_DOUBLE_EQ(c[1].discount_sum, 4);
        // Together the components carry the whole line discount and sale, so the combo's parts
        // agree with its row.
        EXPECT_DOUBLE_EQ(c[0].discount_sum + c[1].discount_sum, lines[0].discount_sum);
        EXPECT_DOUBLE_EQ(c[0].sale_sum + c[1].sale_sum, lines[0].sale_sum);
    }
}

TEST(OrderSums, ShareOfAFixedSum)
{
    // 10 / 99.99 is 0.10001, cut to 0.1. Each of the first two lines gets floor(33.33 x 0.1) = 3,
    // leaving the remainder 10 - 6 = 4 for the last.
    const SumDiscountShare share = share_sum_discount(10, {33.33, 33.33, 33.33});
    EXPECT_DOUBLE_EQ(share.ratio, 0.1);
    EXPECT_DOUBLE_EQ(static_cast<double>(share.remainder), 4);
    // A zero total gives ratio 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(share_sum_discount(10, {0, 0}).ratio, 0) << "nothing to spread over";
    // 2/3 cut (not rounded) to four places
    EXPECT_DOUBLE_EQ(share_sum_discount(2, {3}).ratio, 0.6666);
}
