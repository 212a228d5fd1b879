/*
 * Keeps the t_object_design_link rows that tie orders to hall objects, and works out where each
 * tile of the plain object list goes. A local helper runs one statement and logs it if it fails.
 * set_object_order_link inserts a link only after a lookup finds none, or deletes one link or
 * every link of an object. Two queries report whether an object has links and how many. The tile
 * functions are plain arithmetic and never touch the database.
 */
#include "orders/object_links.h"

#include "base/diagnostic_log.h"
#include "db/connection.h"
#include "db/tdm_base.h"

#include <algorithm>

namespace velmora {

namespace {

// Runs one statement and returns whether it worked. With no connection it returns false and logs
// nothing; a failed statement logs its error after the fixed message.
bool run(TDM_BASE &base, const QString &sql, const QVariantList &params)
{
    db::Connection *c = base.dbConnect();
    if (!c)
        return false;
    const auto r = c->query(sql, params);
    if (!r.ok)
        base.log().log_line(QStringLiteral("Ошибка при установке статуса для стола! ") + r.error);
    return r.ok;
}

} // namespace

bool set_object_order_link(TDM_BASE &base, int object_id, int order_id, int mode)
{
    // Object 0 means no table, so there is nothing to link or unlink and the call counts as done.
    if (object_id == 0)
        return true;
    if (mode == 1) {
        const auto found = base.dbConnect()->query(
            QStringLiteral("SELECT id FROM t_object_design_link WHERE orderid=? AND objectid=?"),
            {order_id, object_id});
        if (!found.ok) {
            base.log().log_line(QStringLiteral("Ошибка при установке статуса для стола! ") + found.error);
            return false;
        }
        // An existing link is left alone, so repeating the call adds no second row for the same
        // pair.
        if (!found.empty())
            return true;
        return run(base, QStringLiteral("INSERT INTO t_object_design_link (orderid, objectid) VALUES (?, ?)"),
                   {order_id, object_id});
    }
    if (mode == 0)
        return run(base, QStringLiteral("DELETE FROM t_object_design_link WHERE orderid=? AND objectid=?"),
                   {order_id, object_id});
    // Any mode other than 1 or 0, such as -1, drops every order's link to the object whatever
    // order_id is.
    return run(base, QStringLiteral("DELETE FROM t_object_design_link WHERE objectid=?"), {object_id});
}

bool clear_object_order_links(TDM_BASE &base)
{
    return run(base, QStringLiteral("DELETE FROM t_object_design_link"), {});
}

bool object_has_order_link(TDM_BASE &base, int object_id)
{
    const auto r =
        base.dbConnect()->query(QStringLiteral("SELECT id FROM t_object_design_link WHERE objectid=?"), {object_id});
    // A failed query counts as no link.
    return r.ok && !r.empty();
}

int get_order_count_on_object(TDM_BASE &base, int object_id)
{
    const auto r = base.dbConnect()->query(
        QStringLiteral("SELECT count(id) as quantity FROM t_object_design_link WHERE objectid=?"), {object_id});
    // count(id) returns one row even with no links, so 0 comes from the data; a failed query also
    // gives 0.
    return r.ok && !r.empty() ? r.rows.front().value(0).toInt() : 0;
}

int tiles_per_row(int area_width, int tile_width)
{
    // Example: area 250 and tile 100 give 2 per row; area 80 gives max(1, 0) = 1; a tile width of
    // 0 or less gives 1 and skips the division.
    return tile_width > 0 ? std::max(1, area_width / tile_width) : 1;
}

TilePlace tile_place(int index, int area_width, int tile_width, int tile_height)
{
    const int per_row = tiles_per_row(area_width, tile_width);
    TilePlace place;
    place.top = (index / per_row) * (tile_height + 13) + 13;
    // Example: index 5, 2 per row, tile 100×60: top (5/2)×73+13 = 159, left (5%2)×103+5 = 108.
    place.left = per_row > 1 ? (index % per_row) * (tile_width + 3) + 5 : 5;
    return place;
}

} // namespace velmora
