#pragma once

// The order arithmetic: quantities, prices, discount and service percentages or a fixed discount sum become line
// and order sums. Every operation that changes an order calls calc_order_sums. Pure code on the money module:
// products and quotients are formed in long double and halves round to even.

#include "orders/order_records.h"

#include <functional>
#include <optional>

namespace velmora {

// A row of the position discounts (per item or per folder) of a discount.
struct PositionDiscount
{
    int service_percent = 0;
    int discount_percent = 0;
};

// find_position_discount as the arithmetic needs it: the row of discount_id for the item (or its folder).
using PositionDiscountLookup = std::function<std::optional<PositionDiscount>(int item_id, int discount_id)>;

struct OrderMathOptions
{
    bool round_sale = false;                       // the local setting: order totals and component sums to whole units
    PositionDiscountLookup find_position_discount; // may be empty: no position discounts
};

// The ratio and the last line's remainder of a fixed discount sum spread over amounts (the stored sums).
struct SumDiscountShare
{
    long double total = 0;
    double ratio = 1;
    long double remainder = 0;
};
SumDiscountShare share_sum_discount(double sum_value, const std::vector<double> &sums);

// One line: its sum, its service and discount, its sale sum (index and count tell the last line of a sum discount).
void calc_line_sums(const order_header_struct &header, order_table_struct &line, const SumDiscountShare &share,
                    bool last_line, const OrderMathOptions &options);

// One combo component, priced for the combo line's item.
void calc_component_sums(const order_header_struct &header, complex_array &component, int combo_item_id,
                         const SumDiscountShare &share, bool last_component, const OrderMathOptions &options);

// Spreads the combo line's discount and service over its components. A fixed discount sum is spread from the
// combo line's own discount, so the components always add up to their line.
void distribute_to_components(const order_header_struct &header, const order_table_struct &combo_line,
                              complex_array_type &components, const OrderMathOptions &options);

// The whole order: every line, the header totals and the combo components.
void calc_order_sums(order_header_struct &header, order_table_type &lines, const OrderMathOptions &options);

} // namespace velmora
