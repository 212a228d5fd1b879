#pragma once

// What a fiscal receipt is made of, read from the stored order: the receipt header (numbers, sums, payment class)
// and the receipt lines (top-level lines grouped by item, combo contents, note and price, in order of entry).

#include <QString>
#include <optional>
#include <vector>

namespace velmora {

namespace db {
class Connection;
}

struct ReceiptHeader
{
    QString id_out;
    QString dt_open;
    QString info_string;
    double total_sum = 0;
    double sum_from_client = 0;
    double clear_sum = 0;
    double service_percent = 0;
    double service_sum = 0;
    double discount_percent = 0;
    double discount_sum = 0;
    // 0: the single payment type is the point's cash type, 1: its card type, -1 otherwise
    int type_pay = -1;
};

struct ReceiptLine
{
    QString item_name;
    double price = 0;
    double count = 0;
    double summa = 0;
    double discount = 0; // d_inf: the line's discount sum
    double service = 0;  // s_inf: the line's service sum
};

// The flags of the point configuration that shape item_name.
struct ReceiptLineFlags
{
    bool print_note_in_order = false;
    bool not_print_combo_staff = false;
};

// Nothing when the order does not exist; error gets the database's text when the query failed.
std::optional<ReceiptHeader> read_receipt_header(db::Connection &connection, qint64 order_id, QString *error);
std::vector<ReceiptLine> read_receipt_lines(db::Connection &connection, qint64 order_id, ReceiptLineFlags flags,
                                            QString *error);

// One payment part of a split payment, with the name of its type.
struct PaymentPart
{
    qint64 price_type = 0;
    double sum = 0;
    QString name;
    int isgroup = -1; // 0 the cash type, 1 the card type, -1 any other
};
std::vector<PaymentPart> read_payment_parts(db::Connection &connection, qint64 order_id, QString *error);

} // namespace velmora
