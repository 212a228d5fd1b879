#pragma once

// "Создать счет": a request's lines become a waiter's order of this shift, with the request's client and a note of
// its phone, address and note; the order remembers its request and the request becomes processed.

#include "delivery/request_wire.h"

namespace velmora {

class TDM_BASE;
class TDM_WORK_BASE;

namespace delivery {

class DeliveryRequests;

struct OrderFromRequest
{
    int order_id = 0; // 0 when no order was stored
    QString result;   // "ok", or what to show
};

OrderFromRequest create_order_from_request(TDM_BASE &base, TDM_WORK_BASE &work, DeliveryRequests &requests,
                                           const request_header_type &header, const std::vector<RequestLine> &lines);

} // namespace delivery
} // namespace velmora
