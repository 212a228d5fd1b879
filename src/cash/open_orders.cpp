/*
 * Builds the open-orders board's SQL for SQLite or for the other database kind, which uses CONCAT
 * and CONVERT, and reads its rows. open_orders_sql returns only text. fill_of_grid binds the
 * values in the order of the placeholders: an extra shift id comes first in full mode, because the
 * items subquery's join precedes the WHERE. Each row then maps into an OpenOrderRow. The
 * extended-mode flag is a stored option read and written through TDM_BASE.
 */
#include "cash/open_orders.h"

#include "db/connection.h"
#include "db/tdm_base.h"

namespace velmora {

using namespace Qt::StringLiterals;

QString open_orders_sql(db::Kind kind, bool full, bool more_data)
{
    const bool sqlite = kind == db::Kind::sqlite;
    // Outside full mode the column is an empty literal and no join is added, so the statement has
    // only two placeholders.
    QString items = u"'' as item_name"_s;
    QString items_join;
    if (full) {
        // The quantity is a whole number of the line ("2 x", never "2.0 x"); combo components and modifiers
        // (parentid above 0) are left out.
        const QString quantity =
            sqlite ? u"CAST(ROUND(t.quantity) AS INTEGER)"_s : u"CONVERT(CAST(ROUND(t.quantity) AS SIGNED), char)"_s;
        // Readiness is shown only with more_data. It is empty when coocked is null and printerid
        // is 0, "Готово" when coocked is 1, "Не готово" when coocked is null with a printer, and
        // empty otherwise.
        const QString mark = more_data ? u"CASE WHEN t.coocked IS NULL AND t.printerid=0 THEN '' "
                                         "WHEN t.coocked=1 THEN ' <FONT color=\"clGreen\">Готово</FONT>' "
                                         "WHEN t.coocked IS NULL THEN ' <FONT color=\"clRed\">Не готово</FONT>' "
                                         "ELSE '' END"_s
                                       : u"''"_s;
        const QString separator = more_data ? u"'<BR>'"_s : u"'<br>'"_s;
        // For example, quantity 2.0, item "Капучино" and coocked 1 give "2 x Капучино" followed by
        // the green mark.
        const QString line = sqlite ? QString(quantity + u" || ' x ' || i.name || "_s + mark)
                                    : QString(u"CONCAT("_s + quantity + u", ' x ', i.name, "_s + mark + u')');
        // This subquery holds the first placeholder, the shift. The parentid=0 condition inside
        // the items join drops components and modifiers.
        const QString lines = u"SELECT t.id, t.orderid, "_s + line +
                              u" as line FROM t_order t JOIN d_order dd ON dd.id=t.orderid AND dd.changeid=? "
                              "JOIN s_items i ON i.id=t.itemid AND t.parentid=0"_s;
        // SQLite sorts the inner rows by line id before concatenating; the other kind uses
        // GROUP_CONCAT's ORDER BY and SEPARATOR. The LEFT JOIN keeps orders that have no top-level
        // lines; their item_name is null.
        items_join = sqlite ? QString(u" LEFT JOIN (SELECT l.orderid, GROUP_CONCAT(l.line, "_s + separator +
                                      u") as item_name FROM ("_s + lines +
                                      u" ORDER BY t.id) l GROUP BY l.orderid) it ON it.orderid=d.id"_s)
                            : QString(u" LEFT JOIN (SELECT l.orderid, GROUP_CONCAT(l.line ORDER BY l.id SEPARATOR "_s +
                                      separator + u") as item_name FROM ("_s + lines +
                                      u") l GROUP BY l.orderid) it ON it.orderid=d.id"_s);
        items = u"it.item_name"_s;
    }
    return u"SELECT c.name as client_name, d.id, d.idout as visible_id, d.printed, o.name as table_name, "
           "d.totalsum as total_sum, e.name as emp_name, "_s +
           items +
           u" FROM d_order d LEFT JOIN s_objects o ON o.id=d.objectid LEFT JOIN s_clients c ON c.id=d.clientid "
           "LEFT JOIN s_employee e ON e.id=d.employeeid"_s +
           items_join + u" WHERE d.changeid=? AND d.employeeid=? AND d.closed=0 ORDER BY d.idout DESC"_s;
}

std::optional<std::vector<OpenOrderRow>> fill_of_grid(TDM_BASE &base, bool full, bool more_data, QString *error)
{
    db::Connection *c = base.dbConnect();
    // The error text is written only when the caller passed a pointer.
    if (!c) {
        if (error)
            *error = u"нет подключения к базе"_s;
        return std::nullopt;
    }
    const qint64 shift = base.get_change_id();
    QVariantList params;
    if (full)
        params << shift;
    params << shift << base.employee();
    const auto r = c->query(open_orders_sql(c->kind(), full, more_data), params);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    std::vector<OpenOrderRow> rows;
    rows.reserve(r.rows.size());
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        OpenOrderRow row;
        row.client_name = r.value(i, u"client_name").toString();
        row.id = r.value(i, u"id").toLongLong();
        row.visible_id = r.value(i, u"visible_id").toString();
        // A printed value of 0 means "Открыт"; any other value means "Распечатан".
        row.status = r.value(i, u"printed").toInt() == 0 ? u"Открыт"_s : u"Распечатан"_s;
        row.table_name = r.value(i, u"table_name").toString();
        row.total_sum = r.value(i, u"total_sum").toDouble();
        row.emp_name = r.value(i, u"emp_name").toString();
        row.item_name = r.value(i, u"item_name").toString();
        rows.push_back(std::move(row));
    }
    return rows;
}

bool of_full_mode(TDM_BASE &base)
{
    // Any stored value other than "1" counts as off, and a missing option reads as "0".
    return base.get_option(u"of_full_mode"_s, u"0"_s) == u"1";
}

void set_of_full_mode(TDM_BASE &base, bool on)
{
    base.set_option(u"of_full_mode"_s, on ? u"1"_s : u"0"_s);
}

} // namespace velmora
