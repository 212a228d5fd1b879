/*
 * Builds the table definitions of the local database. Compact specs list each table's columns with
 * a one-letter kind; build turns a spec into the column list plus CREATE TABLE IF NOT EXISTS text
 * for SQLite and MySQL. build_all builds every spec once, substitutes the DDL constants for c_base
 * and t_workplace, and appends z_logs. tables() caches the result, and find_table and
 * front_right_columns read from that cache. with_row_id rebuilds an id-less table with an id
 * column. own_tables and indexes are separate fixed lists.
 */
#include "db/schema.h"

#include <QHash>

namespace velmora::schema {

using namespace Qt::StringLiterals;

namespace {

// Column types, written "name:kind" in the table lists below; no kind means integer.
//   r real, t short text, x long text, d date-time, a date, m time, b binary
struct ColumnSpec
{
    // The column name, with any text after the colon removed.
    QString name;
    // The letter after the colon, or 'i' when there is none. No branch below matches 'i', so it
    // falls to the integer default.
    QChar kind;
};

// A table in compact form. key is used only when the first column is not id.
struct TableSpec
{
    const char16_t *name;
    const char16_t *columns;   // comma separated; without "id" first the table has no id of its own
    const char16_t *key = u""; // natural key of a table without id (its primary key), comma separated
};

// The flags and tree links read as 0 when the back office leaves them out.
bool defaults_to_zero(const QString &column)
{
    // Only these five names get DEFAULT 0; every other non-id column gets DEFAULT NULL, apart from
    // MySQL text and blob columns.
    static const QStringList zero = {QStringLiteral("mark_deleted"), QStringLiteral("isgroup"),
                                     QStringLiteral("parentid"), QStringLiteral("closed"), QStringLiteral("printed")};
    return zero.contains(column);
}

// Any letter not listed, including 'i' and a mistyped kind, gives integer.
QString sqlite_type(QChar kind)
{
    switch (kind.unicode()) {
    case 'r':
        return QStringLiteral("real");
    case 't':
        return QStringLiteral("varchar(255)");
    case 'x':
        return QStringLiteral("text");
    case 'd':
        return QStringLiteral("datetime");
    case 'a':
        return QStringLiteral("date");
    case 'm':
        return QStringLiteral("time");
    case 'b':
        return QStringLiteral("blob");
    default:
        return QStringLiteral("integer");
    }
}

// Uses the same letters as sqlite_type. The differences are double for r, longblob for b, and
// int(11) for the default.
QString mysql_type(QChar kind)
{
    switch (kind.unicode()) {
    case 'r':
        return QStringLiteral("double");
    case 't':
        return QStringLiteral("varchar(255)");
    case 'x':
        return QStringLiteral("text");
    case 'd':
        return QStringLiteral("datetime");
    case 'a':
        return QStringLiteral("date");
    case 'm':
        return QStringLiteral("time");
    case 'b':
        return QStringLiteral("longblob");
    default:
        return QStringLiteral("int(11)");
    }
}

// "price:r" gives {"price", 'r'} and "plu" gives {"plu", 'i'}. Only the one character after the
// colon is kept, and empty parts from doubled commas are skipped.
std::vector<ColumnSpec> parse_columns(QStringView text)
{
    std::vector<ColumnSpec> out;
    for (const auto part : text.split(u',', Qt::SkipEmptyParts)) {
        const auto trimmed = part.trimmed();
        const auto colon = trimmed.indexOf(u':');
        if (colon < 0)
            out.push_back({trimmed.toString(), u'i'});
        else
            out.push_back({trimmed.left(colon).toString(), trimmed.at(colon + 1)});
    }
    return out;
}

// "empid, itemid" quoted with '"' gives "empid","itemid", trimmed and joined with a bare comma.
QString quoted_list(QStringView names, QChar quote)
{
    QStringList out;
    for (const auto name : names.split(u',', Qt::SkipEmptyParts))
        out << quote + name.trimmed().toString() + quote;
    return out.join(u',');
}

// Converts one spec into a Table. columns keeps the spec's order, id included.
Table build(const TableSpec &spec)
{
    Table table;
    table.name = QString::fromUtf16(spec.name);
    const auto columns = parse_columns(QStringView(spec.columns));
    // Only a first column named id makes the table an id table; an id column in any other position
    // would be an ordinary integer column.
    const bool has_id = !columns.empty() && columns.front().name == u"id";

    QStringList lite;
    QStringList my;
    for (const auto &column : columns) {
        table.columns << column.name;
        // In SQLite the id is an inline autoincrement primary key. In MySQL the key is added as a
        // separate clause after the columns.
        if (column.name == u"id" && has_id) {
            lite << QStringLiteral("\"id\" integer PRIMARY KEY AUTOINCREMENT NOT NULL");
            my << QStringLiteral("`id` int(11) NOT NULL AUTO_INCREMENT");
            continue;
        }
        const QString def =
            defaults_to_zero(column.name) ? QStringLiteral(" DEFAULT 0") : QStringLiteral(" DEFAULT NULL");
        // MySQL gives text and blob columns no literal default; NULL is their default anyway.
        const bool my_no_default = column.kind == u'x' || column.kind == u'b';
        lite << u'"' + column.name + u"\" "_s + sqlite_type(column.kind) + def;
        // "note:x" gives `note` text with no default in MySQL, and "note" text DEFAULT NULL in
        // SQLite.
        my << u'`' + column.name + u"` "_s + mysql_type(column.kind) + (my_no_default ? QString() : def);
    }
    const QString key = QString::fromUtf16(spec.key);
    // An id table ignores key. A table with neither id nor key, such as temp_cash or
    // d_ofd_numbers, gets no primary key at all.
    if (has_id) {
        my << QStringLiteral("PRIMARY KEY (`id`)");
    } else if (!key.isEmpty()) {
        lite << u"PRIMARY KEY ("_s + quoted_list(key, u'"') + u')';
        my << u"PRIMARY KEY ("_s + quoted_list(key, u'`') + u')';
    }

    table.sqlite_ddl = u"CREATE TABLE IF NOT EXISTS \""_s + table.name + u"\" ("_s + lite.join(u", "_s) + u')';
    // The binary utf8mb4 collation compares text by bytes, so MySQL comparisons are
    // case-sensitive.
    table.mysql_ddl = u"CREATE TABLE IF NOT EXISTS `"_s + table.name + u"` ("_s + my.join(u", "_s) +
                      u") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin"_s;
    return table;
}

// Shared by d_order and d_order_temp so the temporary and permanent order tables always have
// identical columns; ORDER_LINE_COLUMNS does the same for their lines.
#define ORDER_COLUMNS                                                                                                  \
    u"id, idout, parentid, creationdt:d, changeid, employeeid, emp_pay, clientid, objectid, discountid, "              \
    u"discountpercent:r, discountsum:r, servicepercent:r, servicesum:r, totalsum:r, sumfromclient:r, paymentid, "      \
    u"guestcount, printed, closed, dtclose:d, note:t, idautomated_point, wpid, t_certificate_id, barcode:t, "          \
    u"request_id, idlink, idlink_online"

#define ORDER_LINE_COLUMNS                                                                                             \
    u"id, orderid, parentid, itemid, quantity:r, price:r, sum:r, discountsum:r, servicesum:r, salesum:r, printerid, "  \
    u"printed, complex, note:t, dt:d, measure_id, coocked, idlink, idlink_online"

// The order here is the order of tables(). with_row_id also searches this array directly. Each
// first column decides whether a table has its own id.
const TableSpec specs[] = {
    // local configuration
    {u"c_base", u"id, key_name, key_value"},
    {u"c_key_bindings", u"id, key_name:t, key_value:t, key_system, form:t, action:t"},
    {u"t_workplace", u"id, workplaceid, login:t, password:t, isonline, lastaction, cashid, bankid, typeinoutid"},
    {u"p_interface_statistic", u"id, interface, interface_name:t, lastaction:d"},
    // reference tables
    {u"s_automated_point",
     u"id, name:t, menuid, cashid, slipid, cashclientid, slipclientid, servicepercent:r, useservicepercent, useFR, "
     u"printorder, printorderpay, printsubord, printsubordinfastfood, zreportonclose, doNotUseMenuDesign, askCount, "
     u"pwdexit:t, uselocation, usechoosetable, askguestcount, waitercantakepayment, useCumulativeSystem, "
     u"useChangePrice, delete_orders, useTableDesign, SearchInMenu, warehouseid, with_gifts, giftpaytype, "
     u"warn_about_remains, blockZeroSale, alwaysUseNote, old_price_id, jTimeStart:d, jTimeEnd:d, useURV, idpointurv, "
     u"sell_price_id, buy_price_id, rememberAboutDiscount, switchOffCompAfterClose, cash_can_change_order, "
     u"defaultFolderDuringAddClient, choose_price_type_front, not_allow_negative_remains_sale, allowdividepaytype, "
     u"cumulativeTypePay, nameForPrint:t, infostring:x, organisation:t, "
     u"pwdorderunlock:t, pwdrefuse:t, pwdDiscount:t, pwdreturn:t, pwdReportRemains:t, pwdReportMaterial:t, "
     u"pwdDivide:t, pwdStopList:t, pwdReportItogoviyReport:t, pwdservicepercent:t, pwdclient:t, "
     u"pwdDeleteFromOrder:t, pwdReportAktReal:t, pwdChangePrice:t"},
    {u"s_employee",
     u"id, name:t, password:t, isuser, mark_deleted, isonline, lastaction, e_servicepercent:r, e_itempercent:r, "
     u"e_itemservicepercent:r"},
    {u"s_interfaces", u"id, name:t, value"},
    {u"t_employee_interface", u"id, employeeid, rollid"},
    {u"t_employee_workplace", u"id, employeeid, wpid"},
    {u"t_employee_front_rights",
     u"empid, can_change_employee, can_div_order, can_move_items, can_object_design, can_print_label, can_return, "
     u"can_stop_list, can_unblock_order, can_add_money, can_take_money, view_report_cash, view_total_report, "
     u"view_x_report, can_discount, can_service, can_change_note, can_view_client, can_delete_row, can_refuse_row, "
     u"can_add_client, view_akt, view_refuse_report, view_remainder_report, view_material_report, "
     u"view_return_report, view_salon_report",
     u"empid"},
    {u"t_employee_item_service", u"empid, itemid, percent:r", u"empid, itemid"},
    {u"s_items",
     u"id, idout, parentid, isgroup, name:t, search_item_name:t, price:r, articul:t, description:x, mainShtrih:t, "
     u"plu, weight, complex, isservice, i_printer, i_useInMenu, measurement:t, cook_time, critical_min:r, discountid, "
     u"mark_deleted"},
    {u"s_items_plu", u"id, item_id, name:t"},
    {u"s_shtrih", u"id, itemid, shtrih:t, mainShtrih, measureid, price:r, menuid, idout, mark_deleted"},
    {u"s_units_of_measurement", u"id, name:t"},
    {u"s_menu", u"id, name:t"},
    {u"t_menu_items", u"id, menuid, parentid, isgroup, itemid, name:t, price:r, printer, plu, weight, mark_deleted"},
    {u"s_prices_types", u"id, name:t"},
    {u"r_prices_types", u"itemid, pricetypeid, price:r, dt:d", u"itemid, pricetypeid"},
    {u"s_prices_types_link", u"clientid, pricetypeid", u"clientid, pricetypeid"},
    {u"s_time_price", u"id, datebegin:a, dateend:a, timestart:m, timeend:m, one, two, three, four, five, six, seven"},
    {u"t_time_price_ap", u"timepriceid, idautomatedpoint", u"timepriceid, idautomatedpoint"},
    {u"t_time_price_items",
     u"id, timepriceid, itemid, menuid, menu_item_id, parentid, price:r, i_useInMenu, mark_deleted"},
    {u"s_combo_groups", u"id, itemid, name:t, price:r, mincount, maxcount, defaultitem"},
    {u"s_combo_items", u"id, idcombogroup, itemid, price:r, printer"},
    {u"s_note", u"id, itemid, name:t"},
    {u"s_subdivision", u"id, name:t, printerid"},
    {u"s_printers", u"id, name:t, sysname:t"},
    {u"s_types_of_payment", u"id, name:t"},
    {u"s_type_inout", u"id, name:t"},
    {u"s_discount",
     u"id, name:t, percentvalue:r, servicepercent:r, sumvalue:r, usesumdiscount, usePositionDiscount, "
     u"usecertificates, certificateid, useCumulativeDiscount, sumForCumulativeDiscount:r, useCumulativeSystemInCafe, "
     u"useCumulativeSystemInFastFood, usediscountsincafe, usediscountsinfastfood, useserviceincafe, "
     u"useserviceinfastfood, usegiftsincafe, usegiftsinfastfood, usebalanceincafe, usebalanceinfastfood"},
    {u"t_discount_clients", u"discountid, clientid", u"discountid, clientid"},
    {u"t_discount_ap", u"discountid, apid", u"discountid, apid"},
    {u"t_discount_items", u"id, discountid, itemid, discountpercent:r, servicepercent:r"},
    {u"t_discount_time",
     u"id, discountid, datebegin:a, dateend:a, timestart:m, timeend:m, one, two, three, four, five, six, seven"},
    {u"s_certificates", u"id, itemid, sum:r"},
    {u"s_clients",
     u"id, parentid, isgroup, name:t, phone:t, address:t, shtrih:t, info:x, birthday:a, photo:b, mark_deleted, "
     u"search_client_name:t, search_client_phone:t, search_client_address:t, idlink_online"},
    {u"r_client_sum", u"clientid, idap, summa:r", u"clientid, idap"},
    {u"s_giftlevels", u"id, name:t, leveltype, pointscount:r, itemid, itemcount:r, leveldiscountid"},
    {u"s_gifts", u"levelid, itemid, quantity:r", u"levelid, itemid"},
    {u"s_location", u"id, name:t, pointid"},
    {u"s_objects", u"id, name:t, locationid, servicepercent:r, pos_port"},
    {u"s_tarifs", u"id, itemid, dtstart:d, interval_default, price_default:r"},
    {u"t_tarifs", u"id, tarifid, timeStart_tar:m, timeEnd_tar:m, mon, tue, wed, thu, fri, sat, sun, interval, price:r"},
    {u"t_object_tarif", u"idobject, tarifid", u"idobject, tarifid"},
    {u"s_warehouse", u"id, name:t"},
    {u"s_request_status", u"id, name:t"},
    {u"s_pointurv", u"id, id_location"},
    {u"s_journal", u"id, dtstart:d, dtend:d, dt_j:d, authorid, employeeid, objectid, clientid, note:x, color:t, idap"},
    {u"s_slim_ip", u"id, ip:t, upload"},
    {u"s_email_report", u"id, name:t, email:t, mark_deleted"},
    {u"s_pictures", u"id, itemid, picture:b"},
    // documents and journals
    {u"d_changes", u"id, dtopen:d, dtclosed:d, closed, employeeid, idautomated_point, idworkplace, note:t, idlink"},
    {u"d_order", ORDER_COLUMNS},
    {u"t_order", ORDER_LINE_COLUMNS},
    {u"d_order_temp", ORDER_COLUMNS},
    {u"t_order_temp", ORDER_LINE_COLUMNS},
    {u"t_order_price_type", u"id, orderid, pricetypeid, sum:r, sum_client:r, isgroup, idlink"},
    {u"d_ofd_numbers", u"order_id, ofd_number:t, cash_type:t"},
    {u"d_cash_income", u"id, idout"},
    {u"d_balance", u"id, clientid, employeeid, orderid, points:r, deposit:r, value:r, dt:d, idlink"},
    {u"d_stop_list", u"id, employeeid, apid, menu_item_id"},
    {u"d_urv_transactions", u"id, dt:d, id_employee, id_location, id_pointurv, state"},
    {u"t_object_design", u"id, objectid, name:t, x, y, object_w, object_h, object_shape, status"},
    {u"t_object_design_link", u"id, orderid, objectid"},
    {u"t_order_object_tarif_link", u"id, object_id, order_id, dt:d, dt_stop:d"},
    {u"t_order_object_tarif_link_finished", u"orderid, objectid", u"orderid, objectid"},
    {u"df_request",
     u"id, ap_id, closed, clientid, client_name:t, phone:t, address:t, note:x, dt:d, creationdt:d, employeeid"},
    {u"tf_request", u"id, request_id, ap_id, closed, itemid, name:t, quantity:r, price:r, sum:r"},
    {u"r_print_order", u"id, orderid, status"},
    {u"chat", u"id, from_ap, from_employee, to_ap, to_employee, msg:x, dt:d, viewed"},
    {u"z_strange_actions", u"id, descr:t, orderid, itemid, dt:d, order_value:t, action, change_id, empid, idlink"},
    {u"z_manage_msg", u"id, workplace_id, change_id, title_msg:t, msg:x, dt:d, idlink"},
    // report caches
    {u"temp_remains", u"id, item_id, quantity:r, warehouseid, parentid"},
    {u"temp_cash", u"cashid, cashname:t, inout_type, inout_name:t, sum_start:r, sum_in:r, sum_out:r, sum_end:r"},
    {
        u"temp_material",
        u"item_id, warehouseid, warehousename:t, typeinoutid, typeinoutname:t, measureid, measurename:t, "
        u"before_quantity:r, before_costprice:r, before_costsum:r, after_quantity:r, after_costprice:r, "
        u"after_costsum:r, "
        u"income_quantity:r, income_costprice:r, income_costsum:r, outcome_quantity:r, outcome_costprice:r, "
        u"outcome_costsum:r",
    },
    {u"r_items_quantity", u"id, itemid, barcode:t, name:t, quantity:r"},
};

// Builds each spec in order, then appends z_logs, which is written out by hand.
std::vector<Table> build_all()
{
    std::vector<Table> out;
    for (const auto &spec : specs) {
        Table table = build(spec);
        // Only the DDL is replaced. The columns still come from the spec, so the spec must list
        // the same columns as the constant.
        if (table.name == u"c_base") {
            // The configuration and credential tables keep the layout their own code creates.
            table.sqlite_ddl = if_not_exists(c_base_sqlite_ddl);
            table.mysql_ddl = if_not_exists(c_base_mysql_ddl);
        } else if (table.name == u"t_workplace") {
            table.sqlite_ddl = if_not_exists(t_workplace_sqlite_ddl);
            table.mysql_ddl = if_not_exists(t_workplace_mysql_ddl);
        }
        out.push_back(std::move(table));
    }
    Table logs;
    logs.name = QStringLiteral("z_logs");
    // Written by hand, so this list must match z_logs_ddl's columns.
    logs.columns = QStringList{QStringLiteral("id"),   QStringLiteral("idlink"),     QStringLiteral("dt"),
                               QStringLiteral("ip"),   QStringLiteral("userid"),     QStringLiteral("usertype"),
                               QStringLiteral("type"), QStringLiteral("front_descr")};
    logs.sqlite_ddl = if_not_exists(z_logs_ddl);
    // The journal database is always SQLite; the server form exists for tools that mirror it.
    logs.mysql_ddl = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS z_logs (id int(11) NOT NULL AUTO_INCREMENT, idlink varchar(50) DEFAULT NULL, "
        "dt datetime DEFAULT NULL, ip bigint DEFAULT NULL, userid int DEFAULT NULL, usertype varchar(50) DEFAULT NULL, "
        "type int DEFAULT 0, front_descr varchar(5000) DEFAULT NULL, PRIMARY KEY (id)) ENGINE=InnoDB "
        "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin");
    // Marks the table as one that belongs to the journal database.
    logs.logs_database = true;
    out.push_back(std::move(logs));
    return out;
}

} // namespace

const std::vector<Table> &tables()
{
    // A function-local static: it is built once, on first use, and C++ makes that initialisation
    // thread-safe. The vector is never changed afterwards, so references and pointers into it stay
    // valid.
    static const std::vector<Table> all = build_all();
    return all;
}

QString if_not_exists(const QString &create_statement)
{
    QString out = create_statement;
    // 13 is the length of "CREATE TABLE ". For example, "CREATE TABLE x (...);" becomes "CREATE
    // TABLE IF NOT EXISTS x (...)". The match is case-sensitive, and only one trailing ';' is
    // removed.
    if (out.startsWith(u"CREATE TABLE "_s) && !out.startsWith(u"CREATE TABLE IF NOT EXISTS "_s))
        out.insert(13, u"IF NOT EXISTS "_s);
    if (out.endsWith(u';'))
        out.chop(1);
    return out;
}

QStringList front_right_columns()
{
    const Table *rights = find_table(u"t_employee_front_rights"_s);
    // Drops the first column, empid, and keeps the rights columns in spec order. The result is
    // empty if the table is not found.
    return rights ? rights->columns.mid(1) : QStringList{};
}

const Table *find_table(const QString &name)
{
    // A linear search over the cached list. The pointer it returns stays valid for the life of the
    // program.
    for (const auto &table : tables())
        if (table.name == name)
            return &table;
    return nullptr;
}

// Returns nothing for an unknown name or for a table that already starts with id. Otherwise it
// prepends "id, " so build gives an autoincrement id, and passes no key, so the natural primary
// key is dropped. The u16string keeps the column text alive while build copies it.
std::optional<Table> with_row_id(const QString &name)
{
    for (const auto &spec : specs) {
        if (QStringView(spec.name) != name)
            continue;
        const QString columns = QString::fromUtf16(spec.columns);
        if (parse_columns(columns).front().name == u"id")
            return std::nullopt;
        const std::u16string with_id = QString(u"id, "_s + columns).toStdU16String();
        return build(TableSpec{spec.name, with_id.c_str()});
    }
    return std::nullopt;
}

const std::vector<OwnTable> &own_tables()
{
    // Tables kept only by the workstation, with hand-written DDL for both engines and not listed
    // in specs. Each w_payments row is keyed by order_id, so an order has at most one row;
    // w_cash_moves rows get an autoincrement id.
    static const std::vector<OwnTable> list = {
        {payments_in_flight_table,
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS w_payments (order_id integer PRIMARY KEY NOT NULL, "
             "wpid integer NOT NULL DEFAULT 0, kind varchar(10) NOT NULL, step varchar(20) NOT NULL, "
             "new_order integer NOT NULL DEFAULT 0, temp_order_id integer NOT NULL DEFAULT 0, "
             "employee_id integer NOT NULL DEFAULT 0, started varchar(19) NOT NULL, "
             "id_out varchar(20) DEFAULT NULL, total_sum double NOT NULL DEFAULT 0, payment text, "
             "fiscal_kind integer NOT NULL DEFAULT 0, fiscal_before bigint NOT NULL DEFAULT -1, cloud text)"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS w_payments (order_id int NOT NULL, wpid int NOT NULL DEFAULT 0, "
                        "kind varchar(10) NOT NULL, step varchar(20) NOT NULL, new_order int NOT NULL DEFAULT 0, "
                        "temp_order_id int NOT NULL DEFAULT 0, employee_id int NOT NULL DEFAULT 0, "
                        "started varchar(19) NOT NULL, id_out varchar(20) DEFAULT NULL, "
                        "total_sum double NOT NULL DEFAULT 0, payment text, fiscal_kind int NOT NULL DEFAULT 0, "
                        "fiscal_before bigint NOT NULL DEFAULT -1, cloud text, PRIMARY KEY (order_id)) "
                        "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin")},
        {cash_moves_in_doubt_table,
         QStringLiteral("CREATE TABLE IF NOT EXISTS w_cash_moves (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, "
                        "wpid integer NOT NULL DEFAULT 0, change_id integer NOT NULL DEFAULT 0, "
                        "created varchar(19) NOT NULL, doc_type varchar(10) NOT NULL, document text NOT NULL, "
                        "amount double NOT NULL DEFAULT 0, cash_id integer NOT NULL DEFAULT 0, "
                        "type_inout integer NOT NULL DEFAULT 0, report_change_id varchar(20) DEFAULT NULL, "
                        "before_total double DEFAULT NULL)"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS w_cash_moves (id int NOT NULL AUTO_INCREMENT, "
                        "wpid int NOT NULL DEFAULT 0, change_id int NOT NULL DEFAULT 0, created varchar(19) NOT NULL, "
                        "doc_type varchar(10) NOT NULL, document text NOT NULL, amount double NOT NULL DEFAULT 0, "
                        "cash_id int NOT NULL DEFAULT 0, type_inout int NOT NULL DEFAULT 0, "
                        "report_change_id varchar(20) DEFAULT NULL, before_total double DEFAULT NULL, "
                        "PRIMARY KEY (id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin")},
    };
    return list;
}

const std::vector<Index> &indexes()
{
    // Each entry has a name, a table, a column list and a fourth field. The fourth field repeats
    // the column list in every entry except the menu search, where it is empty.
    static const std::vector<Index> list = {
        // The menu search walks the catalogue in its display order and stops at the page's worth of matches.
        {QStringLiteral("s_items_menu_search"),
         QStringLiteral("s_items"),
         QStringLiteral("isgroup DESC, name, search_item_name, articul, i_useInMenu, mark_deleted"),
         {}},
        // Scanned and typed codes: an item by its barcode, code or PLU number, and by the barcodes of its packages.
        {QStringLiteral("s_items_main_barcode"), QStringLiteral("s_items"), QStringLiteral("mainShtrih"),
         QStringLiteral("mainShtrih")},
        {QStringLiteral("s_items_idout"), QStringLiteral("s_items"), QStringLiteral("idout"), QStringLiteral("idout")},
        {QStringLiteral("s_items_plu_number"), QStringLiteral("s_items"), QStringLiteral("plu"), QStringLiteral("plu")},
        {QStringLiteral("s_shtrih_code"), QStringLiteral("s_shtrih"), QStringLiteral("shtrih"),
         QStringLiteral("shtrih")},
        // Lines of an order, and the components of a combo line.
        {QStringLiteral("t_order_orderid"), QStringLiteral("t_order"), QStringLiteral("orderid, parentid"),
         QStringLiteral("orderid, parentid")},
        {QStringLiteral("t_order_parentid"), QStringLiteral("t_order"), QStringLiteral("parentid"),
         QStringLiteral("parentid")},
        {QStringLiteral("t_order_temp_orderid"), QStringLiteral("t_order_temp"), QStringLiteral("orderid, parentid"),
         QStringLiteral("orderid, parentid")},
        // Orders of a shift (numbering, open orders).
        {QStringLiteral("d_order_changeid"), QStringLiteral("d_order"), QStringLiteral("changeid, closed"),
         QStringLiteral("changeid, closed")},
        // The next order number of a shift.
        {QStringLiteral("d_order_changeid_idout"), QStringLiteral("d_order"), QStringLiteral("changeid, idout"),
         QStringLiteral("changeid, idout")},
        {QStringLiteral("d_order_temp_changeid_idout"), QStringLiteral("d_order_temp"),
         QStringLiteral("changeid, idout"), QStringLiteral("changeid, idout")},
        // The current shift of the point.
        {QStringLiteral("d_changes_point"), QStringLiteral("d_changes"), QStringLiteral("idautomated_point, id"),
         QStringLiteral("idautomated_point, id")},
        // The payment parts of an order (the cashier's list asks for each order of the shift).
        {QStringLiteral("t_order_price_type_orderid"), QStringLiteral("t_order_price_type"), QStringLiteral("orderid"),
         QStringLiteral("orderid")},
        // The audit of an order (each line added looks for the order's earlier refusals).
        {QStringLiteral("z_strange_actions_orderid"), QStringLiteral("z_strange_actions"),
         QStringLiteral("orderid, action"), QStringLiteral("orderid, action")},
    };
    // Built once on first call, like the list in own_tables.
    return list;
}

} // namespace velmora::schema
