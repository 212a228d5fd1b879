#pragma once

// The document request of fast sales ("Заявка"): the order sent to the back office as a request for goods, which
// answers with the request's number.

#include "orders/order_records.h"

#include <QString>

namespace velmora {

class Prompts;
class TDM_BASE;
class TDM_HTTP;

struct DocRequestResult
{
    bool ok = false;
    QString number; // the back office's number of the request
};

// The form fields of the request: head_data (client_id, total_sum, emp_id, warehouse), item0..itemN (item_id,
// quantity, price, sum) and item_count; the JSON objects keep their members in that order, every value as text.
QList<QPair<QString, QString>> doc_request_fields(const order_header_struct &header, const order_table_type &lines,
                                                  qint64 employee_id, qint64 warehouse_id);

DocRequestResult create_doc_request(TDM_BASE &base, TDM_HTTP &http, Prompts &prompts, const order_header_struct &header,
                                    const order_table_type &lines, qint64 warehouse_id);

} // namespace velmora
