/*
 * Turns a delivery request into a stored order and links the two. create_order_from_request reads
 * each line's division and weight from s_items, builds the order under the waiter interface,
 * computes its sums and saves it in one transaction. It then restores the previous interface and
 * hands the order id to DeliveryRequests::attach_order, whose text becomes the result.
 */
#include "delivery/request_order.h"

#include "base/diagnostic_log.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "delivery/delivery_requests.h"
#include "orders/tdm_work_base.h"

namespace velmora::delivery {

namespace {

const QString failed_text = QStringLiteral("Не удалось создать счет на основании заявки!");

} // namespace

OrderFromRequest create_order_from_request(TDM_BASE &base, TDM_WORK_BASE &work, DeliveryRequests &requests,
                                           const request_header_type &header, const std::vector<RequestLine> &lines)
{
    OrderFromRequest out;
    db::Connection *c = base.dbConnect();
    if (!c || lines.empty()) {
        out.result = failed_text;
        return out;
    }
    // The order is a waiter's, whatever interface the request list runs in.
    const InterfaceType before = work.interface_type();
    work.set_interface_type(InterfaceType::waiter);
    // The header is made after the interface switch, so it is a waiter's header.
    order_header_struct order = work.new_order_header();
    order.client_id = header.client_id;
    order.note = header.tel + u'\n' + header.adress + u'\n' + header.note;
    order_table_type table;
    for (const RequestLine &line : lines) {
        const db::Result item = c->query(
            QStringLiteral("SELECT name, i_printer, weight, measurement FROM s_items WHERE id=?"), {line.itemid});
        order_table_struct row;
        row.pos_id = line.itemid;
        row.item_id = line.itemid;
        row.item_name = line.name;
        row.prot_item_name = line.name;
        // An item missing from s_items, or a failed lookup, leaves division_id and weight at their
        // defaults instead of stopping the order.
        if (item.ok && !item.empty()) {
            row.division_id = db::to_int(item.value(0, u"i_printer"));
            row.weight = db::to_int(item.value(0, u"weight"));
        }
        row.count = line.quantity;
        row.price = line.price;
        row.sum = line.sum;
        row.note = line.note;
        table.push_back(row);
    }
    work.calc_order_sums(order, table);
    int id = 0;
    // id stays 0 when the transaction cannot start, when the save returns no id, or when the
    // commit fails; a failed save is rolled back.
    if (base.begin_transaction()) {
        id = work.save_to_base(order, table);
        if (id > 0) {
            if (!base.commit_transaction())
                id = 0;
        } else {
            base.rollback_transaction();
        }
    }
    work.set_interface_type(before);
    out.order_id = id;
    // attach_order is called even when id is 0, and then returns the failure text; the interface
    // is already restored by this point.
    out.result = requests.attach_order(id, header.request_id);
    return out;
}

} // namespace velmora::delivery
