#pragma once

// The order as the sales screen holds it: one header, a dynamic array of lines, and for a combo line the array of
// its components. Every order screen, the store, printing and the registers work on these records.

#include <QString>
#include <vector>

namespace velmora {

// One part of a split payment. cash_pay is the change given on this part, negated; 0 when none.
struct pay_type_sum
{
    int id_pay = 0;
    double sum_pay = 0;
    double cash_pay = 0;
};
using arr_pay_type = std::vector<pay_type_sum>;

struct order_header_struct
{
    int id = 0;            // d_order.id; 0 while not stored
    int parent_id = 0;     // the returned order of a return; the source's value on a division
    int change_id = 0;     // the cash shift current when the header was made
    int employee_id = 0;   // waiter or cashier owning the order
    int payment_id = 0;    // pay type set at payment
    int discount_id = 0;   // chosen discount, 0 = none
    int type_price_id = 0; // price type of the order
    int use_position_discount = 0;
    int use_sum_discount = 0; // 1: the fixed sum sum_value is taken off the order
    double sum_value = 0;
    int use_certificates = 0;
    int certificate_id = 0;
    double certificate_sum = 0;
    int t_certificate_id = 0; // the sold certificate used on this order
    int client_id = 0;
    int object_id = 0; // hall object (table)
    int guest_count = 1;
    int printed = 0;
    int closed = 0; // 0 open, 1 paid, 2 prepaid (in memory)
    int service_percent = 0;
    int discount_percent = 0;
    double service_sum = 0;
    double discount_sum = 0;
    double total_sum = 0;       // amount to pay
    double sum_from_client = 0; // money handed over; before payment, the prepayment made
    int idap = 0;
    int wpid = 0;
    QString note;
    int gift_count = 0;
    arr_pay_type payTypes;
};

// One component of a combo line.
struct complex_array
{
    int pos_id = 0; // index within the combo
    int item_id = 0;
    int parent_id = 0;
    int division_id = 0;
    int printed = 0;
    QString item_name;
    QString prot_item_name;
    double count = 0;
    double price = 0;
    double sum = 0;
    int new_service = 0;
    int service_percent = 0;
    double service_sum = 0;
    int new_discount = 0;
    int discount_percent = 0;
    double discount_sum = 0;
    double sale_sum = 0;
    int status = 0;
    int weight = 0;
    QString note;
    int complex = 0;
    int group_id = 0; // the combo group it was chosen in
    int measure_id = 0;
};
using complex_array_type = std::vector<complex_array>;

// One order line.
struct order_table_struct
{
    int pos_id = 0;  // stored line: t_order.id; new line: the menu entry's pos_id
    int item_id = 0; // 0: the item no longer exists
    int parent_id = 0;
    int parent_itemid_combo = 0;
    int division_id = 0;    // stored as t_order.printerid (kitchen printer routing)
    int printed = 0;        // 1: already sent to the kitchen
    QString item_name;      // display name with the composition, unit or note in parentheses
    QString prot_item_name; // the plain menu name
    double count = 0;       // negative on a refusal line
    double price = 0;
    double sum = 0;
    int new_service = 0; // 1: the line keeps its own service_percent
    int service_percent = 0;
    double service_sum = 0;
    int new_discount = 0; // 1: the line keeps its own discount_percent
    int discount_percent = 0;
    double discount_sum = 0;
    double sale_sum = 0;    // sum - discount_sum + service_sum
    int status = 0;         // 1: stored in the order tables
    int temp = 0;           // 1: loaded from the temporary tables
    int temp_status = 0;    // 1 temporary tables, -1 order tables, 0 new
    int weight = 0;         // weighed item
    QString note;           // kitchen remark
    int complex = 0;        // combo set line
    int certificate_id = 0; // certificate sold on this line
    complex_array_type complex_array;
    int source_return_table_pos_id = 0;
    int gift_level_id = 0;
    double remain_count = 0; // stock left when the line was added
    int isservice = 0;
    int tarif_id = 0;
    int object_id = 0;
    int measure_id = 0;
    int coocked = 0; // refusal line: -(t_order.id of the refused line); otherwise the kitchen state
};
using order_table_type = std::vector<order_table_struct>;

// One button of the sales menu.
struct menu_struct
{
    int pos_id = 0; // the menu row id, or the item id without a menu
    int item_id = 0;
    int in_stop_list = 0;
    QString name;
    double price = 0;
    int isgroup = 0;
    int division_id = 0;
    int weight = 0;
    int complex = 0;
    int certificate = 0;
    int certificate_id = 0;
    double remain_count = 0;
    int isservice = 0;
    int has_specification = 0;
    int measure_id = 0;
};
using menu_store_type = std::vector<menu_struct>;

} // namespace velmora
