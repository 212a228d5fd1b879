#include "base/money.h"

#include <cfenv>
#include <cmath>

namespace velmora {

namespace {

long double power_of_ten(int places)
{
    long double p = 1.0L;
    for (int i = 0; i < places; ++i)
        p *= 10.0L;
    return p;
}

} // namespace

std::int64_t round_half_even(long double value)
{
    // The default floating-point environment rounds to nearest, ties to even; we do not rely on a caller's mode.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double r = std::nearbyintl(value);
    std::fesetround(saved);
    return static_cast<std::int64_t>(r);
}

double round_to(long double value, int places)
{
    if (places <= 0)
        return static_cast<double>(round_half_even(value));
    const long double p = power_of_ten(places);
    return static_cast<double>(static_cast<long double>(round_half_even(value * p)) / p);
}

std::int64_t whole_units(double x)
{
    const long double tenfold = static_cast<long double>(x) * 10.0L;
    return round_half_even(tenfold) / 10; // integer division truncates toward zero
}

double truncate_to(long double value, int places)
{
    const long double p = power_of_ten(places);
    return static_cast<double>(std::truncl(value * p) / p);
}

bool money_equal(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

} // namespace velmora
