#pragma once

#include <optional>

namespace velmora {

// The working screens an employee signs in to. The values are those the back office stores in an employee's
// interface list and the main screen's buttons carry.
enum class InterfaceType : int {
    none = 0,
    cashier = 2,
    waiter = 3,
    fast_sales = 4,
    hall_admin = 5,
    salon = 6,
    receipt_registration = 7,
    cook = 8,
    tariff = 11,
    requests = 12,
    packing = 14,
};

// The interface a stored value names; nothing for a value no working screen has.
inline std::optional<InterfaceType> interface_type_from_value(int value)
{
    switch (value) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 11:
    case 12:
    case 14:
        return static_cast<InterfaceType>(value);
    default:
        return std::nullopt;
    }
}

inline int interface_number(InterfaceType type)
{
    return static_cast<int>(type);
}

} // namespace velmora
