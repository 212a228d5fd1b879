#pragma once

// The one place where money is rounded. Every product and quotient is formed in long double (64-bit mantissa),
// the way the order arithmetic has always been computed, and halves go to the even neighbour.

#include <cstdint>

namespace velmora {

// Rounds to the nearest integer, halves to even (100.5 -> 100, 101.5 -> 102).
std::int64_t round_half_even(long double value);

// Round(value * 10^places) / 10^places, halves to even: 0.125 -> 0.12 at two places.
double round_to(long double value, int places);

// Money to two places.
inline double round_money(long double value)
{
    return round_to(value, 2);
}

// Round(x * 10) divided by 10 toward zero: 12.96 -> 13, 12.94 -> 12, 12.5 -> 12, -12.96 -> -13.
// The double nearest 12.95 times 10 lies just below 129.5 at extended precision, so it gives 12.
std::int64_t whole_units(double x);

// Trunc toward zero, as the ratio of a sum discount is cut to four places.
double truncate_to(long double value, int places);

// Two amounts are the same money when they differ by no more than the tolerance (a kopeck by default).
bool money_equal(double a, double b, double tolerance = 0.005);

} // namespace velmora
