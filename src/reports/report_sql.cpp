/*
 * Builds the SQL text for the shift reports. Every query filters on d.changeid=?, and the caller
 * binds the shift id to each placeholder; payment_dataset and clients_dataset have two
 * placeholders each. The sqlite flag chooses string joining with || for SQLite or CONCAT
 * otherwise. Most item queries count only top-level lines (t.parentid=0), leaving out lines that
 * have a parent line. Several share the lines_of_shift joins, so each line is read with its item,
 * unit and division.
 */
#include "reports/tdm_reports.h"

namespace velmora::report_sql {

namespace {

// "name (unit)" when the line has a unit of measurement.
QString name_with_unit(bool sqlite)
{
    return sqlite ? QStringLiteral("i.name || CASE WHEN um.name IS NULL THEN '' ELSE ' (' || um.name || ')' END")
                  : QStringLiteral("CONCAT(i.name, CASE WHEN um.name IS NULL THEN '' ELSE CONCAT(' (', um.name, ')') "
                                   "END)");
}

// The shift's orders come first (by their shift's index), then their lines (by order): "CROSS JOIN" keeps SQLite
// from walking every line of the year when it guesses wrong; for MariaDB it is the inner join it always was.
const QString lines_of_shift = QStringLiteral(" FROM d_order d CROSS JOIN t_order t ON t.orderid=d.id"
                                              " LEFT JOIN s_items i ON i.id=t.itemid"
                                              " LEFT JOIN s_units_of_measurement um ON um.id=t.measure_id"
                                              " LEFT JOIN s_subdivision dv ON dv.id=t.printerid"
                                              " WHERE d.changeid=?");

} // namespace

QString payment_dataset(bool sqlite)
{
    // Sales and returns of one payment type land in separate rows. Each order group's sum is
    // computed per parentid, and ret marks a negative group with -1. That flag both adds
    // "(Возврат)" to the name and is part of the outer GROUP BY.
    const QString name = sqlite
                             ? QStringLiteral("MAX(p.name) || CASE WHEN u.ret=-1 THEN ' (Возврат)' ELSE '' END")
                             : QStringLiteral("CONCAT(MAX(p.name), CASE WHEN u.ret=-1 THEN ' (Возврат)' ELSE '' END)");
    // Orders with paymentid 0 are split by their t_order_price_type rows, counting sum plus
    // sum_client; orders with a paymentid are taken whole by totalsum. ORDER BY u.ret DESC puts
    // each type's sales (0) before its returns (-1).
    return QStringLiteral("SELECT   1 as group_field, ") + name +
           QStringLiteral(" as typepayname, round(sum(u.summa),2) as summa FROM ("
                          "SELECT topt.pricetypeid as paytype, d.parentid as parentid, "
                          "round(sum(topt.sum+topt.sum_client),2) as summa, "
                          "CASE WHEN sum(topt.sum+topt.sum_client)<0 THEN -1 ELSE 0 END as ret "
                          "FROM d_order d CROSS JOIN t_order_price_type topt ON topt.orderid=d.id "
                          "WHERE d.changeid=? AND d.paymentid=0 GROUP BY topt.pricetypeid, d.parentid "
                          "UNION ALL "
                          "SELECT d.paymentid as paytype, d.parentid as parentid, round(sum(d.totalsum),2) as summa, "
                          "CASE WHEN sum(d.totalsum)<0 THEN -1 ELSE 0 END as ret "
                          "FROM d_order d WHERE d.changeid=? AND d.paymentid>0 GROUP BY d.paymentid, d.parentid"
                          ") u LEFT JOIN s_types_of_payment p ON p.id=u.paytype "
                          "GROUP BY u.paytype, u.ret ORDER BY u.paytype, u.ret DESC");
}

QString employee_dataset()
{
    return QStringLiteral(
        "SELECT MAX(e.name) as waitername, COUNT(d.id) as billcount, round(SUM(d.totalsum),2) as summa, "
        "round(SUM(d.servicesum),2) as handsum FROM d_order d "
        "LEFT JOIN s_employee e ON e.id=d.employeeid WHERE d.changeid=? "
        "GROUP BY d.employeeid ORDER BY waitername");
}

QString divisions_dataset()
{
    // Lines without a division are gathered under 'Отсутствует', since the GROUP BY uses dv.id,
    // which is NULL for all of them.
    return QStringLiteral("SELECT COALESCE(MAX(dv.name),'Отсутствует') as category, SUM(t.quantity) as quantity, "
                          "round(SUM(t.salesum),2) as avgsum, round(SUM(t.servicesum),2) as servicesum "
                          "FROM d_order d CROSS JOIN t_order t ON t.orderid=d.id "
                          "LEFT JOIN s_subdivision dv ON dv.id=t.printerid "
                          "WHERE d.changeid=? AND t.parentid=0 GROUP BY dv.id ORDER BY category");
}

QString clients_dataset()
{
    // The subquery sums top-level quantities per order of the same shift, so the statement needs
    // the shift id twice; an order without such lines counts 0 through COALESCE. summa2 is
    // totalsum plus discountsum.
    return QStringLiteral(
        "SELECT MAX(c.name) as clientname, COUNT(d.id) as billcount, SUM(COALESCE(q.poscount,0)) as poscount, "
        "round(SUM(d.totalsum),2) as summa, round(SUM(d.totalsum+d.discountsum),2) as summa2 FROM d_order d "
        "LEFT JOIN s_clients c ON c.id=d.clientid "
        "LEFT JOIN (SELECT t.orderid as orderid, SUM(t.quantity) as poscount FROM d_order o CROSS JOIN t_order t "
        "ON t.orderid=o.id WHERE o.changeid=? AND t.parentid=0 GROUP BY t.orderid) q "
        "ON q.orderid=d.id WHERE d.changeid=? GROUP BY d.clientid ORDER BY clientname");
}

QString act_dataset(bool sqlite, bool by_division)
{
    const QString group =
        by_division ? QStringLiteral("COALESCE(dv.name,'Без подразделения')") : QStringLiteral("'Без группировки'");
    // Rows split by item, listed price and unit, so one item sold at two prices gives two rows.
    // price is the average actually charged: 3 units for 150 in total show 50. With by_division,
    // the division name also leads the grouping.
    return QStringLiteral("SELECT ") + group + QStringLiteral(" as group_field, t.itemid as itemid, MAX(") +
           name_with_unit(sqlite) +
           QStringLiteral(") as name, SUM(t.quantity) as quantity, round(SUM(t.salesum)/SUM(t.quantity),2) as price, "
                          "round(SUM(t.salesum),2) as avgsum") +
           lines_of_shift + QStringLiteral(" AND t.parentid=0 GROUP BY ") +
           (by_division ? group + QStringLiteral(", ") : QString()) +
           QStringLiteral("t.itemid, t.price, t.measure_id ORDER BY group_field, name");
}

QString big_act_dataset(bool sqlite)
{
    // Adds discount, service and planned figures: plan_price is the largest absolute listed price,
    // and profit is the sale sum less the planned sum t.sum.
    return QStringLiteral("SELECT 1 as group_field, t.itemid as itemid, MAX(") + name_with_unit(sqlite) +
           QStringLiteral(") as name, SUM(t.quantity) as quantity, round(SUM(t.salesum)/SUM(t.quantity),2) as price, "
                          "round(SUM(t.salesum),2) as avgsum, round(SUM(t.discountsum),2) as discountsum, "
                          "round(SUM(t.servicesum),2) as servicesum, MAX(ABS(t.price)) as plan_price, "
                          "round(SUM(t.sum),2) as plan_sum, round(SUM(t.salesum)-SUM(t.sum),2) as profit") +
           lines_of_shift + QStringLiteral(" AND t.parentid=0 GROUP BY t.itemid, t.price, t.measure_id ORDER BY name");
}

QString return_dataset(bool sqlite)
{
    const QString name = sqlite ? QStringLiteral("i.name || CASE WHEN t.salesum<0 THEN ' (возврат)' ELSE '' END")
                                : QStringLiteral("CONCAT(i.name, CASE WHEN t.salesum<0 THEN ' (возврат)' ELSE '' END)");
    // Only lines of orders with parentid above 0 are read. Grouping by t.salesum gives each
    // distinct line sum its own row. price is shown as a positive per-unit amount even for
    // negative lines, which also get '(возврат)' added to the name.
    return QStringLiteral("SELECT 1 as group_field, t.itemid as itemid, MAX(") + name +
           QStringLiteral(") as name, SUM(t.quantity) as quantity, "
                          "MAX(CASE WHEN t.salesum<0 THEN ABS(round(t.salesum/t.quantity,2)) "
                          "ELSE round(t.salesum/t.quantity,2) END) as price, "
                          "round(SUM(t.salesum),2) as avgsum, round(SUM(t.discountsum),2) as discountsum, "
                          "round(SUM(t.servicesum),2) as servicesum, MAX(ABS(t.price)) as plan_price, "
                          "round(SUM(t.sum),2) as plan_sum") +
           lines_of_shift +
           QStringLiteral(" AND t.parentid=0 AND d.parentid>0 GROUP BY t.itemid, t.salesum ORDER BY name");
}

// Lists lines with negative quantity and printed above -1 in orders without a parentid. It gives
// one row per order, item and listed price, ordered by the smallest line id in each row.
QString refuse_dataset(bool sqlite)
{
    Q_UNUSED(sqlite)
    return QStringLiteral("SELECT 1 as group_field, MAX(d.idout) as idout, MAX(t.dt) as dt, MAX(i.name) as name, "
                          "SUM(t.quantity) as count, round(SUM(t.salesum)/SUM(t.quantity),2) as price, "
                          "round(SUM(t.salesum),2) as sum") +
           lines_of_shift +
           QStringLiteral(" AND t.quantity<0 AND t.printed>-1 AND d.parentid=0 "
                          "GROUP BY d.id, t.itemid, t.price ORDER BY MIN(t.id)");
}

// Unlike the other item queries, this one keeps lines that have a parent and returns sums
// unaggregated. item_override is NULL unless t_employee_item_service has a row for that employee
// and item.
QString salon_dataset()
{
    // One row a line of the shift, with what the salary needs; the sums are made in C++.
    return QStringLiteral(
        "SELECT d.employeeid as employeeid, e.name as emp_name, t.id as line_id, t.parentid as parentid, "
        "t.salesum as salesum, COALESCE(i.isservice,0) as isservice, e.e_itemservicepercent as service_percent, "
        "e.e_itempercent as item_percent, o.percent as item_override "
        "FROM d_order d CROSS JOIN t_order t ON t.orderid=d.id LEFT JOIN s_items i ON i.id=t.itemid "
        "LEFT JOIN s_employee e ON e.id=d.employeeid "
        "LEFT JOIN t_employee_item_service o ON o.empid=d.employeeid AND o.itemid=t.itemid "
        "WHERE d.changeid=? ORDER BY e.name, d.employeeid, t.id");
}

QString hours_dataset()
{
    // Only closed orders count, bucketed by the hour of creationdt.
    return QStringLiteral("SELECT HOUR(d.creationdt) as hour, round(SUM(d.totalsum),2) as summa FROM d_order d "
                          "WHERE d.changeid=? AND d.closed=1 GROUP BY HOUR(d.creationdt) ORDER BY hour");
}

} // namespace velmora::report_sql
