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
    // rintl rounds in the current mode, which is to nearest, ties to even, unless somebody changed it; only then is
    // the mode switched for the call (switching it costs far more than the rounding itself).
    const int saved = std::fegetround();
    if (saved == FE_TONEAREST)
        return static_cast<std::int64_t>(std::rintl(value));
    std::fesetround(FE_TONEAREST);
    const long double r = std::rintl(value);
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
