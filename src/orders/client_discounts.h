#pragma once

// The discounts a client gets at this point at a moment, for the sales screen's client choice and the client list:
// those given to him, to every client or to his folder; without a time rule or with one in force at that moment
// (the application clock's, passed as values, so the rule is the same on both database kinds); not cumulative, or
// the highest cumulative level his purchases at the discounts' points reach.

#include "orders/sales_model.h"

#include <QDateTime>
#include <optional>
#include <vector>

namespace velmora {

class TDM_BASE;

// The client's purchases at the points of the discounts given to him or his folder; never below nothing.
double client_purchase_sum(TDM_BASE &base, int client_id, int folder_id);

// Nothing when a query failed (its text in error).
std::optional<std::vector<discount_struct>> discounts_for_client(TDM_BASE &base, int client_id, int folder_id,
                                                                 const QDateTime &now, QString *error = nullptr);

} // namespace velmora
