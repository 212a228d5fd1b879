/*
 * Turns counts, prices and percentages into line, component and order sums. calc_order_sums first
 * builds a SumDiscountShare from the stored line sums when a fixed discount sum applies. It then
 * prices each line through calc_line_sums, adds the results into the header, and last hands each
 * combo line's own discount down to its components, which get a share computed from it.
 * Percentages come from the header, then a position-discount row from the optional lookup, then
 * the line's own flagged values, each overriding the one before. Amounts are rounded to
 * hundredths, half to even; round_sale rounds the header totals and the component amounts to whole
 * units.
 */
#include "orders/order_math.h"

#include "base/money.h"

#include <cmath>

namespace velmora {

namespace {

long double round2(long double value)
{
    // Rounds to hundredths through round_half_even on the value × 100. Example: 0.125 becomes
    // 12.5, then 12, so 0.12; 0.375 becomes 37.5, then 38, so 0.38.
    return static_cast<long double>(round_half_even(value * 100.0L)) / 100.0L;
}

struct Percents
{
    int service = 0;
    int discount = 0;
};

// The line's own percentages win; a position-discount row replaces the order's.
Percents choose_percents(const order_header_struct &header, int item_id, int new_service, int service_percent,
                         int new_discount, int discount_percent, const OrderMathOptions &options)
{
    // Example: the order has 10% service and 5% discount, a position row gives 0/15, and the line
    // has new_discount=1 with 20. The result is service 0 and discount 20.
    Percents chosen{header.service_percent, header.discount_percent};
    if (header.use_position_discount == 1 && options.find_position_discount) {
        if (const auto row = options.find_position_discount(item_id, header.discount_id)) {
            chosen.service = row->service_percent;
            chosen.discount = row->discount_percent;
        }
    }
    if (new_service == 1)
        chosen.service = service_percent;
    if (new_discount == 1)
        chosen.discount = discount_percent;
    return chosen;
}

long double sum_discount_part(long double sum, const SumDiscountShare &share, double sum_value, bool last)
{
    long double discount;
    // When the fixed sum is larger than the whole order, each line's discount is its full sum, so
    // the sale sum keeps only the service. Otherwise the last line takes the remainder the other
    // lines left, so the parts add up to sum_value, and every other line takes ratio × sum. All
    // three results go through whole_units.
    if (share.total < sum_value)
        discount = sum;
    else if (last)
        discount = share.remainder;
    else
        discount = sum * static_cast<long double>(share.ratio);
    return static_cast<long double>(whole_units(static_cast<double>(discount)));
}

} // namespace

// Example: 100 spread over sums 300 and 200 gives total 500 and ratio 0.2. The first part is
// 0.2×300 = 60, already whole, so the last line gets remainder 40. The ratio is truncated to four
// places; the last line absorbs whatever truncation and whole_units took off the others.
SumDiscountShare share_sum_discount(double sum_value, const std::vector<double> &sums)
{
    SumDiscountShare share;
    for (double s : sums)
        share.total += s;
    // With no amounts, or amounts that add up to 0, the ratio is 0 and no division takes place.
    // Any positive sum_value then exceeds the total, so sum_discount_part gives every line its
    // whole sum.
    if (share.total == 0) {
        share.ratio = 0;
    } else {
        share.ratio = truncate_to(static_cast<long double>(sum_value) / share.total, 4);
    }
    share.remainder = sum_value;
    // i + 1 < size leaves out the last amount. With an empty list the loop does not run, instead
    // of wrapping size()-1.
    for (std::size_t i = 0; i + 1 < sums.size(); ++i)
        share.remainder -= whole_units(static_cast<double>(static_cast<long double>(share.ratio) * sums[i]));
    return share;
}

void calc_line_sums(const order_header_struct &header, order_table_struct &line, const SumDiscountShare &share,
                    bool last_line, const OrderMathOptions &options)
{
    // The line sum is rounded before anything else, so service and discount are taken from the
    // amount that is stored.
    const long double sum = round2(static_cast<long double>(line.count) * line.price);
    line.sum = static_cast<double>(sum);
    long double service;
    long double discount;
    if (header.use_sum_discount == 1) {
        discount = sum_discount_part(sum, share, header.sum_value, last_line);
        // Under a fixed sum the line's percentages are left as they are, and service is the
        // order's percent of the line.
        service = static_cast<long double>(header.service_percent) * sum / 100.0L;
    } else {
        const Percents chosen = choose_percents(header, line.item_id, line.new_service, line.service_percent,
                                                line.new_discount, line.discount_percent, options);
        // The chosen percentages are written back into the line; its new_* flags stay set, so its
        // own values win on the next pass too.
        line.service_percent = chosen.service;
        line.discount_percent = chosen.discount;
        service = static_cast<long double>(chosen.service) * sum / 100.0L;
        discount = static_cast<long double>(chosen.discount) * sum / 100.0L;
    }
    const long double service_sum = round2(service);
    const long double discount_sum = round2(discount);
    line.service_sum = static_cast<double>(service_sum);
    line.discount_sum = static_cast<double>(discount_sum);
    // Example: 3 × 150 = 450, 10% service = 45, 5% discount = 22.5, so sale = 450 − 22.5 + 45 =
    // 472.5.
    line.sale_sum = static_cast<double>(sum - discount_sum + service_sum);
}

void calc_component_sums(const order_header_struct &header, complex_array &component, int combo_item_id,
                         const SumDiscountShare &share, bool last_component, const OrderMathOptions &options)
{
    const long double sum = static_cast<long double>(component.count) * component.price;
    component.sum = static_cast<double>(sum);
    long double service;
    long double discount;
    if (header.use_sum_discount == 1) {
        discount = sum_discount_part(sum, share, header.sum_value, last_component);
        service = static_cast<long double>(header.service_percent) * sum / 100.0L;
    } else {
        const Percents chosen = choose_percents(header, combo_item_id, component.new_service, component.service_percent,
                                                component.new_discount, component.discount_percent, options);
        component.service_percent = chosen.service;
        component.discount_percent = chosen.discount;
        // The flags are cleared after use, so a later pass takes the component's percentages from
        // the order or the position row again.
        component.new_service = 0;
        component.new_discount = 0;
        service = static_cast<long double>(chosen.service) * sum / 100.0L;
        discount = static_cast<long double>(chosen.discount) * sum / 100.0L;
    }
    // With round_sale, service and discount go to whole units half to even (12.5 → 12, 13.5 → 14);
    // otherwise to hundredths.
    if (options.round_sale) {
        service = static_cast<long double>(round_half_even(service));
        discount = static_cast<long double>(round_half_even(discount));
    } else {
        service = round2(service);
        discount = round2(discount);
    }
    component.service_sum = static_cast<double>(service);
    component.discount_sum = static_cast<double>(discount);
    component.sale_sum = static_cast<double>(sum - discount + service);
}

void distribute_to_components(const order_header_struct &header, const order_table_struct &combo_line,
                              complex_array_type &components, const OrderMathOptions &options)
{
    if (components.empty())
        return;
    // A fixed discount sum reaches the components as the part the combo line received, never the order's whole sum.
    order_header_struct own = header;
    SumDiscountShare share;
    if (header.use_sum_discount == 1) {
        // Example: the combo line got 30 of the order's fixed sum, and its components have sums
        // 100 and 50. The ratio is 30/150 = 0.2, so the first component gets 20 and the last the
        // remainder 10.
        own.sum_value = combo_line.discount_sum;
        std::vector<double> sums;
        sums.reserve(components.size());
        for (const complex_array &c : components)
            sums.push_back(c.sum);
        share = share_sum_discount(own.sum_value, sums);
    }
    for (std::size_t i = 0; i < components.size(); ++i)
        calc_component_sums(own, components[i], combo_line.item_id, share, i + 1 == components.size(), options);
}

void calc_order_sums(order_header_struct &header, order_table_type &lines, const OrderMathOptions &options)
{
    // An empty order zeroes the three totals and leaves every other header field untouched.
    if (lines.empty()) {
        header.service_sum = 0;
        header.discount_sum = 0;
        header.total_sum = 0;
        return;
    }
    SumDiscountShare share;
    {
        std::vector<double> sums;
        sums.reserve(lines.size());
        for (const order_table_struct &line : lines)
            sums.push_back(line.sum);
        if (header.use_sum_discount == 1) {
            share = share_sum_discount(header.sum_value, sums);
        } else {
            // Without a fixed sum only the total is filled in; ratio stays 1 and remainder 0, and
            // the percentage branch never reads them.
            for (double s : sums)
                share.total += s;
        }
    }
    long double service = 0;
    long double discount = 0;
    long double total = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The last index tells calc_line_sums which line takes the fixed sum's remainder.
        calc_line_sums(header, lines[i], share, i + 1 == lines.size(), options);
        service += lines[i].service_sum;
        discount += lines[i].discount_sum;
        total += lines[i].sale_sum;
    }
    // The totals add up the already rounded line amounts. round_sale then rounds each total to
    // whole units on its own, so total_sum can differ from the sum of the line sale sums by up to
    // half a unit.
    if (options.round_sale) {
        service = static_cast<long double>(round_half_even(service));
        discount = static_cast<long double>(round_half_even(discount));
        total = static_cast<long double>(round_half_even(total));
    }
    header.service_sum = static_cast<double>(service);
    header.discount_sum = static_cast<double>(discount);
    header.total_sum = static_cast<double>(total);
    // Components are spread after the totals, from each combo line's freshly computed sums, so
    // they never change the header.
    for (order_table_struct &line : lines) {
        if (line.complex == 1 && !line.complex_array.empty())
            distribute_to_components(header, line, line.complex_array, options);
    }
}

} // namespace velmora
