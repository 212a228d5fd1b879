/*
 * Reads a fiscal receipt from the stored order through parametrised queries: the header, the
 * top-level lines with their combo contents, and the parts of a split payment. read_receipt_lines
 * runs two queries and maps each parent line id to its component names. It then merges lines that
 * share item, contents, note and price, and drops lines whose count adds up to zero. Failures
 * reach the caller only through error; an empty result by itself does not mean failure.
 */
#include "fiscal/receipt_data.h"

#include "db/connection.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// clear_sum is the sum before discount and service: a total of 1000 with a discount of 100 and a
// service of 50 gives 1050. type_pay is -1 also when the order has no payment type, because a NULL
// comparison falls through to ELSE.
const QString header_query = QStringLiteral(
    "SELECT d.idout as id_out, d.creationdt as dt_open, ap.infostring as info_string, d.totalsum as total_sum, "
    "d.sumfromclient as sum_from_client, (d.totalsum + d.discountsum - d.servicesum) as clear_sum, "
    "d.servicepercent as service_percent, d.servicesum as service_sum, d.discountpercent as discount_percent, "
    "d.discountsum as discount_sum, "
    "(CASE WHEN tp.id = ap.cashid THEN 0 WHEN tp.id = ap.slipid THEN 1 ELSE -1 END) as type_pay "
    "FROM d_order d LEFT JOIN s_types_of_payment tp ON tp.id = d.paymentid "
    "LEFT JOIN s_automated_point ap ON ap.id = d.idautomated_point WHERE d.id = ?");

// Only top-level lines (parentid 0), in order of entry by id.
const QString lines_query =
    QStringLiteral("SELECT t.id, t.itemid, i.name as name, t.note, t.price, t.quantity, t.sum, t.discountsum, "
                   "t.servicesum FROM t_order t "
                   "LEFT JOIN s_items i ON i.id = t.itemid WHERE t.orderid = ? AND t.parentid = 0 ORDER BY t.id");

// Component lines, ordered by id so that each combo lists its contents in order of entry.
const QString contents_query =
    QStringLiteral("SELECT t.parentid, i.name FROM t_order t LEFT JOIN s_items i ON i.id = t.itemid "
                   "WHERE t.orderid = ? AND t.parentid <> 0 ORDER BY t.id");

const QString parts_query = QStringLiteral(
    "SELECT topt.pricetypeid as price_type, topt.sum as sum, stp.name, topt.isgroup FROM t_order_price_type as topt "
    "LEFT JOIN s_types_of_payment as stp ON stp.id = topt.pricetypeid WHERE orderid = ? ORDER BY topt.id");

double number(const db::Result &r, qsizetype row, const char16_t *column)
{
    return r.value(row, QStringView(column)).toDouble();
}

QString text(const db::Result &r, qsizetype row, const char16_t *column)
{
    return r.value(row, QStringView(column)).toString();
}

} // namespace

// A query failure sets error. A missing order returns nothing and leaves error untouched. Only the
// first row is read.
std::optional<ReceiptHeader> read_receipt_header(db::Connection &connection, qint64 order_id, QString *error)
{
    const db::Result r = connection.query(header_query, {order_id});
    if (!r.ok) {
        *error = r.error;
        return std::nullopt;
    }
    if (r.empty())
        return std::nullopt;
    ReceiptHeader h;
    h.id_out = text(r, 0, u"id_out");
    h.dt_open = text(r, 0, u"dt_open");
    h.info_string = text(r, 0, u"info_string");
    h.total_sum = number(r, 0, u"total_sum");
    h.sum_from_client = number(r, 0, u"sum_from_client");
    h.clear_sum = number(r, 0, u"clear_sum");
    h.service_percent = number(r, 0, u"service_percent");
    h.service_sum = number(r, 0, u"service_sum");
    h.discount_percent = number(r, 0, u"discount_percent");
    h.discount_sum = number(r, 0, u"discount_sum");
    h.type_pay = r.value(0, u"type_pay").toInt();
    return h;
}

std::vector<ReceiptLine> read_receipt_lines(db::Connection &connection, qint64 order_id, ReceiptLineFlags flags,
                                            QString *error)
{
    const db::Result lines = connection.query(lines_query, {order_id});
    // The second query runs only after the first one succeeds. Otherwise children is a copy of the
    // failed result, so the test below reports lines.error.
    const db::Result children = lines.ok ? connection.query(contents_query, {order_id}) : lines;
    if (!lines.ok || !children.ok) {
        *error = lines.ok ? children.error : lines.error;
        return {};
    }
    // A combo's contents: the names of its component lines, separated so the receipt stays readable.
    QHash<qint64, QString> contents;
    for (qsizetype i = 0; i < qsizetype(children.rows.size()); ++i) {
        QString &names = contents[children.value(i, u"parentid").toLongLong()];
        if (!names.isEmpty())
            names += QStringLiteral(", ");
        names += text(children, i, u"name");
    }

    // Lines merge only when all four fields are equal; price is compared exactly, as a double.
    struct Key
    {
        qint64 item;
        QString contents;
        QString note;
        double price;
    };
    std::vector<Key> keys;
    std::vector<ReceiptLine> out;
    for (qsizetype i = 0; i < qsizetype(lines.rows.size()); ++i) {
        const Key key{lines.value(i, u"itemid").toLongLong(), contents.value(lines.value(i, u"id").toLongLong()),
                      text(lines, i, u"note"), number(lines, i, u"price")};
        const double count = number(lines, i, u"quantity");
        const double sum = number(lines, i, u"sum");
        auto found = std::find_if(keys.begin(), keys.end(), [&key](const Key &k) {
            return k.item == key.item && k.contents == key.contents && k.note == key.note && k.price == key.price;
        });
        // keys and out are always pushed together, so the same index finds the merged line. Merged
        // counts can cancel, for example 2 and -2, which leaves a line with a count of zero.
        if (found != keys.end()) {
            ReceiptLine &line = out[std::size_t(found - keys.begin())];
            line.count += count;
            line.summa += sum;
            line.discount += number(lines, i, u"discountsum");
            line.service += number(lines, i, u"servicesum");
            continue;
        }
        QString name = text(lines, i, u"name");
        // The note is added whenever print_note_in_order is set, even when it is empty: "Tea"
        // becomes "Tea - ". A combo joins with "-" and then adds its contents, giving "Set-note
        // (A, B)".
        const bool combo = !key.contents.isEmpty() && !flags.not_print_combo_staff;
        if (flags.print_note_in_order)
            name += (combo ? QStringLiteral("-") : QStringLiteral(" - ")) + key.note;
        if (combo)
            name += QStringLiteral(" (") + key.contents + u')';
        keys.push_back(key);
        out.push_back({name, key.price, count, sum, number(lines, i, u"discountsum"), number(lines, i, u"servicesum")});
    }
    // A line refused in full sells nothing; a register would refuse a sale of zero and fail the whole receipt.
    std::erase_if(out, [](const ReceiptLine &line) { return std::fabs(line.count) < 1e-9; });
    return out;
}

// Parts come in order of entry. A NULL isgroup becomes -1, and a query failure gives an empty list
// with error set.
std::vector<PaymentPart> read_payment_parts(db::Connection &connection, qint64 order_id, QString *error)
{
    const db::Result r = connection.query(parts_query, {order_id});
    if (!r.ok) {
        *error = r.error;
        return {};
    }
    std::vector<PaymentPart> out;
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i)
        out.push_back({r.value(i, u"price_type").toLongLong(), number(r, i, u"sum"), text(r, i, u"name"),
                       r.value(i, u"isgroup").isNull() ? -1 : r.value(i, u"isgroup").toInt()});
    return out;
}

} // namespace velmora
