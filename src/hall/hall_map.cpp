/*
 * Reads and edits the hall map: where each object sits (t_object_design), which orders are linked
 * to it (t_object_design_link) and which games run on it (t_order_object_tarif_link). read_state
 * gathers what the whole map needs into one MapState in a few queries; caption and status_of then
 * build each table's text and status from that state without touching the database again. The
 * editing methods return an empty string on success and an operator message otherwise. Games is
 * used for the ending rule and to bill a running game before a table is freed.
 */
#include "hall/hall_map.h"

#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "hall/games.h"
#include "orders/object_links.h"

#include <map>

namespace velmora {

namespace {

// The checks run in order, so closed == 1 wins over a prepayment: closed 0 with 150 received reads
// "Предоплата", and closed 0 with nothing received reads "Открыт" or "Распечатан" by the printed
// flag.
QString status2_of(int closed, int printed, double sum_from_client)
{
    if (closed == 1)
        return QStringLiteral("Оплачен");
    if (closed == 2 || sum_from_client > 0)
        return QStringLiteral("Предоплата");
    return printed == 0 ? QStringLiteral("Открыт") : QStringLiteral("Распечатан");
}

} // namespace

// Exact, case-sensitive match on the four mode words; any other text, the empty one included,
// gives no mode.
std::optional<MapMode> map_mode_from_text(const QString &text)
{
    if (text == u"create")
        return MapMode::create;
    if (text == u"use")
        return MapMode::use;
    if (text == u"of")
        return MapMode::of;
    if (text == u"game")
        return MapMode::game;
    return std::nullopt;
}

StatusLook status_look(ObjectStatus status)
{
    switch (status) {
    case ObjectStatus::free:
        return {QStringLiteral("Свободен"), 0x6B844A, 0x00A000, 9};
    case ObjectStatus::busy:
        return {QStringLiteral("Занят"), -1, 0xFF0000, 9};
    case ObjectStatus::ending:
        return {QStringLiteral("Завершается"), 0x000000, 0x000000, 9};
    case ObjectStatus::movable:
        return {QStringLiteral("Можно двигать"), 0x1C98CC, 0x1C98CC, 7};
    }
    // Reached only for a value outside the four enumerators; it yields a default-built look.
    return {};
}

HallMap::HallMap(TDM_BASE &base, Prompts &prompts) : m_base(base), m_prompts(prompts) {}

// Rows in id order; no connection or a failed query gives an empty list rather than an error.
std::vector<Location> HallMap::locations()
{
    std::vector<Location> rows;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return rows;
    const auto r = c->query(QStringLiteral("SELECT id, name FROM s_location ORDER BY id"));
    for (qsizetype i = 0; r.ok && i < static_cast<qsizetype>(r.rows.size()); ++i)
        rows.push_back({db::to_int(r.value(i, u"id")), r.value(i, u"name").toString()});
    return rows;
}

// The LEFT JOIN keeps objects that have no map row, so placed is false for them instead of the
// object being dropped; without a location every object is listed.
std::vector<HallMap::ListedObject> HallMap::objects_of(std::optional<int> location_id)
{
    std::vector<ListedObject> rows;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return rows;
    QString sql = QStringLiteral("SELECT o.id, o.name, tod.id as placed FROM s_objects o LEFT JOIN t_object_design tod "
                                 "ON tod.objectid = o.id");
    QVariantList params;
    if (location_id) {
        sql += QStringLiteral(" WHERE o.locationid=?");
        params << *location_id;
    }
    const auto r = c->query(sql + QStringLiteral(" ORDER BY o.id"), params);
    for (qsizetype i = 0; r.ok && i < static_cast<qsizetype>(r.rows.size()); ++i)
        rows.push_back(
            {db::to_int(r.value(i, u"id")), r.value(i, u"name").toString(), !r.value(i, u"placed").isNull()});
    return rows;
}

// Gives an empty string when the placement is done (or there is no connection) and an operator
// message otherwise; each insert runs on its own, so rows written before a failure stay.
QString HallMap::autoPlaceObjects(bool use_location)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return {};
    const std::vector<Location> places = locations();
    if (use_location && places.empty())
        return QStringLiteral("Помещения отсутствуют...");
    const auto any = c->query(QStringLiteral("SELECT count(id) FROM s_objects"));
    if (!any.ok || any.empty() || db::to_int(any.rows.front().value(0)) == 0)
        return QStringLiteral("Объекты отсутствуют...");
    // One group per location, so that each location's new objects start below that location's own
    // tables; without locations a single unfiltered group covers every object.
    std::vector<std::optional<int>> groups;
    if (use_location)
        for (const Location &l : places)
            groups.emplace_back(l.id);
    else
        groups.emplace_back(std::nullopt);
    // With locations, only objects whose locationid is one of the listed locations are placed.
    for (const std::optional<int> &location : groups) {
        QString fresh = QStringLiteral("SELECT o.id, o.name FROM s_objects o LEFT JOIN t_object_design tod ON "
                                       "tod.objectid = o.id WHERE tod.id IS NULL");
        // The lowest table on the map (largest y) of the group, so new objects are laid out
        // beneath what is already there.
        QString lowest = QStringLiteral("SELECT MAX(tod.y) FROM t_object_design tod LEFT JOIN s_objects o ON o.id = "
                                        "tod.objectid");
        QVariantList params;
        if (location) {
            fresh += QStringLiteral(" AND o.locationid=?");
            lowest += QStringLiteral(" WHERE o.locationid=?");
            params << *location;
        }
        const auto objects = c->query(fresh + QStringLiteral(" ORDER BY o.id"), params);
        const auto bottom = c->query(lowest, params);
        if (!objects.ok || !bottom.ok) {
            const QString error = objects.ok ? bottom.error : objects.error;
            m_base.log().log_line(QStringLiteral("Ошибка при размещении столов... ") + error);
            return QStringLiteral("Ошибка при размещении столов... ") + error;
        }
        // No rows counts as 0.
        const int max_y = bottom.empty() ? 0 : db::to_int(bottom.rows.front().value(0));
        int x = 10;
        // A grid of five per row, 120 apart: with max_y 200 the first five go to y 325 at x 10,
        // 130, 250, 370, 490, and the sixth starts a new row at x 10, y 445.
        int y = max_y + 125;
        for (qsizetype i = 0; i < static_cast<qsizetype>(objects.rows.size()); ++i) {
            const auto r = c->query(QStringLiteral("INSERT INTO t_object_design (name,objectid,x,y,status,object_h,"
                                                   "object_w,object_shape) VALUES (?,?,?,?,0,100,100,0)"),
                                    {objects.value(i, u"name"), objects.value(i, u"id"), x, y});
            if (!r.ok) {
                m_base.log().log_line(QStringLiteral("Ошибка при размещении столов... ") + r.error);
                return QStringLiteral("Ошибка при размещении столов... ") + r.error;
            }
            x += 120;
            if ((i + 1) % 5 == 0) {
                x = 10;
                y += 120;
            }
        }
    }
    return {};
}

// The inner join skips map rows whose object no longer exists; a failed query is shown to the
// operator and gives an empty list.
std::vector<PlacedObject> HallMap::placed_objects(std::optional<int> location_id)
{
    std::vector<PlacedObject> rows;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return rows;
    QString sql = QStringLiteral("SELECT tod.objectid, tod.name, tod.x, tod.y, tod.status, tod.object_h, tod.object_w, "
                                 "tod.object_shape FROM t_object_design tod JOIN s_objects obj ON obj.id = "
                                 "tod.objectid");
    QVariantList params;
    if (location_id) {
        sql += QStringLiteral(" WHERE obj.locationid=?");
        params << *location_id;
    }
    const auto r = c->query(sql + QStringLiteral(" ORDER BY tod.id"), params);
    if (!r.ok) {
        m_prompts.show_message(QStringLiteral("Ошибка при отображении карты ресторана... ") + r.error);
        return rows;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        PlacedObject o;
        o.object_id = db::to_int(r.value(i, u"objectid"));
        o.name = r.value(i, u"name").toString();
        o.x = db::to_int(r.value(i, u"x"));
        o.y = db::to_int(r.value(i, u"y"));
        o.height = db::to_int(r.value(i, u"object_h"));
        o.width = db::to_int(r.value(i, u"object_w"));
        o.shape = db::to_int(r.value(i, u"object_shape"));
        rows.push_back(o);
    }
    return rows;
}

// Each query that fails simply adds nothing, so the state can be partial but never blocks the map.
MapState HallMap::read_state(MapMode mode, int employee_id, qint64 shift_id, qint64 cash_client_id,
                             const QDateTime &now)
{
    MapState state;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return state;
    // The whole map in a few statements, whatever the number of tables.
    const auto links = c->query(QStringLiteral("SELECT DISTINCT objectid FROM t_object_design_link"));
    for (qsizetype i = 0; links.ok && i < static_cast<qsizetype>(links.rows.size()); ++i)
        state.linked.insert(db::to_int(links.value(i, u"objectid")));
    // Open orders of the shift, one row per object and employee, the order numbers joined by
    // GROUP_CONCAT.
    const auto orders = c->query(
        QStringLiteral("SELECT topt.objectid, e.id as emp_id, MAX(e.name) as emp_name, GROUP_CONCAT(d.idout) as orders "
                       "FROM d_order d LEFT JOIN s_employee e ON e.id = d.employeeid JOIN t_object_design_link topt ON "
                       "topt.orderid = d.id WHERE d.changeid = ? and d.closed = 0 GROUP BY topt.objectid, e.id "
                       "ORDER BY topt.objectid, e.id"),
        {shift_id});
    for (qsizetype i = 0; orders.ok && i < static_cast<qsizetype>(orders.rows.size()); ++i) {
        QString &text = state.order_texts[db::to_int(orders.value(i, u"objectid"))];
        // The operator's own orders show their numbers, sorted as numbers so "12,3,7" becomes "(№
        // 3,7,12)"; another employee's orders show only that employee's name.
        if (db::to_int(orders.value(i, u"emp_id")) == employee_id) {
            QStringList numbers = orders.value(i, u"orders").toString().split(u',', Qt::SkipEmptyParts);
            std::sort(numbers.begin(), numbers.end(),
                      [](const QString &a, const QString &b) { return a.toLongLong() < b.toLongLong(); });
            text += QStringLiteral("(№ ") + numbers.join(u',') + QStringLiteral(")\n");
        } else {
            text += u'(' + orders.value(i, u"emp_name").toString() + QStringLiteral(")\n");
        }
    }
    // Game rows and game texts are read only for the game map; in other modes state.games stays
    // empty, so status_of never sees a game there.
    if (mode != MapMode::game)
        return state;
    // All game rows, not only those of this shift.
    const auto games =
        c->query(QStringLiteral("SELECT topt.id, topt.object_id, topt.order_id, topt.dt, topt.dt_stop FROM "
                                "t_order_object_tarif_link topt ORDER BY topt.id"));
    for (qsizetype i = 0; games.ok && i < static_cast<qsizetype>(games.rows.size()); ++i) {
        GameRow g;
        g.id = db::to_int(games.value(i, u"id"));
        g.object_id = db::to_int(games.value(i, u"object_id"));
        g.order_id = db::to_int(games.value(i, u"order_id"));
        g.start = parse_datetime(games.value(i, u"dt").toString()).value_or(QDateTime());
        const QVariant stop = games.value(i, u"dt_stop");
        // An empty or null dt_stop leaves planned_end unset, i.e. an open-ended game.
        if (!stop.isNull() && !stop.toString().isEmpty())
            g.planned_end = parse_datetime(stop.toString());
        state.games.emplace(g.object_id, g);
    }
    // For every open order of the shift that has a game, the operator's own ones get the bill
    // number and client, others only the employee's name.
    const auto texts = c->query(
        QStringLiteral("SELECT topt.object_id, d.idout, e.id as emp_id, e.name as emp_name, d.clientid, d.note as "
                       "dnote, cl.name as client_name, topt.dt_stop FROM d_order d LEFT JOIN s_employee e ON e.id = "
                       "d.employeeid LEFT JOIN s_clients cl ON cl.id = d.clientid JOIN t_order_object_tarif_link topt "
                       "ON topt.order_id = d.id WHERE d.changeid = ? and d.closed = 0 ORDER BY topt.object_id, d.id"),
        {shift_id});
    for (qsizetype i = 0; texts.ok && i < static_cast<qsizetype>(texts.rows.size()); ++i) {
        QString &text = state.game_texts[db::to_int(texts.value(i, u"object_id"))];
        if (db::to_int(texts.value(i, u"emp_id")) != employee_id) {
            text += u'(' + texts.value(i, u"emp_name").toString() + QStringLiteral(")\n");
            continue;
        }
        text += QStringLiteral("(СЧЕТ: №") + texts.value(i, u"idout").toString();
        // For the cash client the order note is shown instead of a client name; another client
        // with no name shows "НЕ ВЫБРАНО".
        if (texts.value(i, u"clientid").toLongLong() == cash_client_id) {
            const QString note = texts.value(i, u"dnote").toString();
            text += note.isEmpty() ? QStringLiteral(")") : QStringLiteral(" : \"") + note + QStringLiteral("\")");
        } else {
            const QString client = texts.value(i, u"client_name").toString();
            text += QStringLiteral(" : ") + (client.isEmpty() ? QStringLiteral("НЕ ВЫБРАНО") : client) + u')';
        }
        text += u'\n';
        const QVariant stop = texts.value(i, u"dt_stop");
        // A planned end that is null or does not parse adds no remaining-time line.
        if (const auto end = stop.isNull() ? std::nullopt : parse_datetime(stop.toString())) {
            // Clamped at 0 so an overdue game reads 0: an end 95 minutes away gives " Ост: 1ч. :
            // 35м.".
            const qint64 left = std::max<qint64>(0, whole_minutes_between(now, *end));
            text += QStringLiteral(" Ост: ") + QString::number(left / 60) + QStringLiteral("ч. : ") +
                    QString::number(left % 60) + QStringLiteral("м.\n");
        }
    }
    return state;
}

// The name on the first line, then in game mode the game text, then the order text; an object
// missing from either map just lacks that part.
QString HallMap::caption(const PlacedObject &object, MapMode mode, const MapState &state)
{
    QString text = object.name + u'\n';
    if (mode == MapMode::game)
        if (const auto it = state.game_texts.find(object.object_id); it != state.game_texts.end())
            text += it->second;
    if (const auto it = state.order_texts.find(object.object_id); it != state.order_texts.end())
        text += it->second;
    return text;
}

// Builds the whole map state for one caption, so it costs all the map's queries; for many tables
// read_state once and use the other overload.
QString HallMap::caption(const PlacedObject &object, MapMode mode, int employee_id, qint64 shift_id,
                         qint64 cash_client_id, const QDateTime &now)
{
    return caption(object, mode, read_state(mode, employee_id, shift_id, cash_client_id, now));
}

// Design mode on the create map overrides everything. "Ending" needs the game map, a game, no
// order link and a planned end 0 to 5 minutes away; a table with both a game and an order link
// stays busy.
ObjectStatus HallMap::status_of(int object_id, MapMode mode, bool design_mode, const MapState &state,
                                const QDateTime &now)
{
    if (mode == MapMode::create && design_mode)
        return ObjectStatus::movable;
    const bool linked = state.linked.count(object_id) > 0;
    const auto game = state.games.find(object_id);
    const bool playing = game != state.games.end();
    if (mode == MapMode::game && playing && !linked && Games::is_ending(game->second, now))
        return ObjectStatus::ending;
    return linked || playing ? ObjectStatus::busy : ObjectStatus::free;
}

bool HallMap::has_order_link(int object_id)
{
    return object_has_order_link(m_base, object_id);
}

bool HallMap::object_has_session(int object_id)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    const auto r =
        c->query(QStringLiteral("SELECT id FROM t_order_object_tarif_link WHERE object_id=? LIMIT 1"), {object_id});
    return r.ok && !r.empty();
}

// Builds a one-object state from the given game, so here a game counts as busy even outside the
// game map, where read_state would have left games empty.
ObjectStatus HallMap::status_of(int object_id, MapMode mode, bool design_mode, const std::optional<GameRow> &game,
                                const QDateTime &now)
{
    MapState state;
    if (has_order_link(object_id))
        state.linked.insert(object_id);
    if (game)
        state.games.emplace(object_id, *game);
    return status_of(object_id, mode, design_mode, state, now);
}

// Deletes the map row, the order links and any game row in one transaction, so either all three go
// or none does.
QString HallMap::remove_object(int object_id)
{
    // A table with an order, or with a game still running, stays: its time would be lost unbilled.
    if (has_order_link(object_id) || object_has_session(object_id))
        return QStringLiteral("Стол занят и не может быть удален...");
    db::Connection *c = m_base.dbConnect();
    if (!c || !m_base.begin_transaction())
        return QStringLiteral("Ошибка при удалении стола...");
    for (const QString &sql : {QStringLiteral("DELETE FROM t_object_design WHERE objectid=?"),
                               QStringLiteral("DELETE FROM t_object_design_link WHERE objectid=?"),
                               QStringLiteral("DELETE FROM t_order_object_tarif_link WHERE object_id=?")}) {
        const auto r = c->query(sql, {object_id});
        if (!r.ok) {
            m_base.rollback_transaction();
            return QStringLiteral("Ошибка при удалении стола... ") + r.error;
        }
    }
    return m_base.commit_transaction() ? QString() : QStringLiteral("Ошибка при удалении стола...");
}

// A running game is closed first so its time is billed; if that close is refused nothing else
// changes and its message is returned. quiet keeps the refusal from being shown by close_game
// itself.
QString HallMap::free_object(int object_id, Games &games)
{
    if (object_has_session(object_id)) {
        const Games::Closed closed = games.close_game(object_id, std::nullopt, true);
        if (!closed.ok)
            return QStringLiteral("Ошибка при попытке освободить стол... ") + closed.message;
    }
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return QStringLiteral("Ошибка при попытке освободить стол... ");
    // These two statements run outside a transaction, so a failure of the second leaves the status
    // already reset.
    for (const QString &sql : {QStringLiteral("UPDATE t_object_design SET status=0 WHERE objectid=?"),
                               QStringLiteral("DELETE FROM t_object_design_link WHERE objectid=?")}) {
        const auto r = c->query(sql, {object_id});
        if (!r.ok)
            return QStringLiteral("Ошибка при попытке освободить стол... ") + r.error;
    }
    return {};
}

bool HallMap::is_placed(int object_id)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    const auto r = c->query(QStringLiteral("SELECT id FROM t_object_design WHERE objectid=?"), {object_id});
    return r.ok && !r.empty();
}

// The object's name is copied into the map row. A missing object gives the prefix with an empty
// error text, and an object already on the map is refused by name.
QString HallMap::add_object(int object_id, const ObjectSize &size)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return QStringLiteral("Ошибка при добавлении стола на карту... ");
    const auto name = c->query(QStringLiteral("SELECT name FROM s_objects WHERE id=?"), {object_id});
    if (!name.ok || name.empty())
        return QStringLiteral("Ошибка при добавлении стола на карту... ") + name.error;
    if (is_placed(object_id))
        return QStringLiteral("Стол \"") + name.first_text() + QStringLiteral("\" уже в карте ресторана!");
    // A new table lands at 15,15 with status 0, to be dragged into place.
    const auto r = c->query(QStringLiteral("INSERT INTO t_object_design (name,objectid,x,y,status,object_h,object_w,"
                                           "object_shape) VALUES (?,?,15,15,0,?,?,?)"),
                            {name.first_text(), object_id, size.height, size.width, size.stored_shape()});
    // The port is written only after the insert succeeds; otherwise the insert's result is carried
    // on, so its error is the one reported.
    const auto port =
        r.ok ? c->query(QStringLiteral("UPDATE s_objects SET pos_port=? WHERE id=?"), {size.channel(), object_id}) : r;
    if (!port.ok)
        return QStringLiteral("Ошибка при добавлении стола на карту... ") + port.error;
    return {};
}

// Refreshes the name from s_objects and moves the table back to 15,15 along with the new size and
// shape.
QString HallMap::change_object(int object_id, const ObjectSize &size)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return QStringLiteral("Ошибка при изменении стола на карте... ");
    const auto r = c->query(QStringLiteral("UPDATE t_object_design SET name=(SELECT name FROM s_objects WHERE id=?), "
                                           "object_h=?, object_w=?, object_shape=?, x=15, y=15 WHERE objectid=?"),
                            {object_id, size.height, size.width, size.stored_shape(), object_id});
    const auto port =
        r.ok ? c->query(QStringLiteral("UPDATE s_objects SET pos_port=? WHERE id=?"), {size.channel(), object_id}) : r;
    if (!port.ok)
        return QStringLiteral("Ошибка при изменении стола на карте... ") + port.error;
    return {};
}

std::optional<ObjectSize> HallMap::stored_size(int object_id)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    const auto r = c->query(QStringLiteral("SELECT tod.object_h, tod.object_w, tod.object_shape, o.pos_port FROM "
                                           "t_object_design tod LEFT JOIN s_objects o ON o.id = tod.objectid WHERE "
                                           "tod.objectid=?"),
                            {object_id});
    if (!r.ok || r.empty())
        return std::nullopt;
    ObjectSize s;
    s.height = db::to_int(r.value(0, u"object_h"));
    s.width = db::to_int(r.value(0, u"object_w"));
    s.round = db::to_int(r.value(0, u"object_shape")) > 0;
    // pos_port is read back shifted by one, 0 meaning none: a stored 3 gives port 4, and a null
    // gives 0.
    s.port = r.value(0, u"pos_port").isNull() ? 0 : db::to_int(r.value(0, u"pos_port")) + 1;
    return s;
}

QString HallMap::move_object(int object_id, int x, int y)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return {};
    const auto r = c->query(QStringLiteral("UPDATE t_object_design SET x=?, y=? WHERE objectid=?"), {x, y, object_id});
    return r.ok ? QString() : QStringLiteral("Ошибка при изменении стола на карте... ") + r.error;
}

// A value of zero or below, or no connection, does nothing and reports no error. The column name
// comes from one of two fixed names, never from input; without a location every table on the map
// is resized.
QString HallMap::apply_default_size(bool height, int value, std::optional<int> location_id)
{
    db::Connection *c = m_base.dbConnect();
    if (!c || value <= 0)
        return {};
    const QString column = height ? QStringLiteral("object_h") : QStringLiteral("object_w");
    QString sql = QStringLiteral("UPDATE t_object_design SET ") + column + QStringLiteral("=?");
    QVariantList params{value};
    if (location_id) {
        sql += QStringLiteral(" WHERE objectid IN (SELECT id FROM s_objects WHERE locationid=?)");
        params << *location_id;
    }
    const auto r = c->query(sql, params);
    return r.ok ? QString() : QStringLiteral("Ошибка при изменении стола на карте... ") + r.error;
}

// The operator's open orders of the shift. The game map links orders through game rows (object_id,
// order_id), the other maps through order links (objectid, orderid), hence the two spellings of
// the join.
std::vector<MapOrderRow> HallMap::orders(MapMode mode, int employee_id, qint64 shift_id, int object_id,
                                         const QString &barcode)
{
    std::vector<MapOrderRow> rows;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return rows;
    const bool game = mode == MapMode::game;
    QString sql = QStringLiteral("SELECT d.id as order_id, MAX(d.objectid) as objectid, MAX(d.note) as note, "
                                 "MAX(cl.name) as client_name, MAX(d.idout) as status, MAX(d.printed) as printed, "
                                 "MAX(d.closed) as closed, MAX(d.sumfromclient) as sumfromclient, "
                                 "MAX(tootl.") +
                  (game ? QStringLiteral("object_id") : QStringLiteral("objectid")) +
                  QStringLiteral(") as link_object, MAX(f.orderid) as finished FROM d_order d ") +
                  (game ? QStringLiteral("LEFT JOIN t_order_object_tarif_link tootl ON tootl.order_id=d.id ")
                        : QStringLiteral("LEFT JOIN t_object_design_link tootl ON tootl.orderid=d.id ")) +
                  QStringLiteral("LEFT JOIN t_order_object_tarif_link_finished f ON f.orderid=d.id "
                                 "LEFT JOIN s_clients cl ON cl.id=d.clientid WHERE d.changeid=? AND d.closed=0");
    sql += QStringLiteral(" AND d.employeeid=?");
    QVariantList params{shift_id, employee_id};
    // The object filter also matches an order's own objectid, so an order placed on the table but
    // not linked to it is listed as well.
    if (object_id > 0) {
        sql += game ? QStringLiteral(" AND (tootl.object_id=? OR d.objectid=?)")
                    : QStringLiteral(" AND (tootl.objectid=? OR d.objectid=?)");
        params << object_id << object_id;
    }
    // The barcode filter applies only on the game map; elsewhere the barcode is ignored.
    if (game && !barcode.isEmpty()) {
        sql += QStringLiteral(" AND d.barcode=?");
        params << barcode;
    }
    // The joins can give one order several rows; grouping by d.id with MAX keeps one row per
    // order, the highest idout first.
    sql += QStringLiteral(" GROUP BY d.id ORDER BY MAX(d.idout) DESC, d.id DESC");
    const auto r = c->query(sql, params);
    if (!r.ok) {
        m_base.log().log_line(QStringLiteral("Ошибка при получении списка счетов... ") + r.error);
        return rows;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        MapOrderRow row;
        row.order_id = db::to_int(r.value(i, u"order_id"));
        // The linked object is preferred and the order's own objectid used only when there is no
        // link.
        row.object_id = r.value(i, u"link_object").isNull() ? db::to_int(r.value(i, u"objectid"))
                                                            : db::to_int(r.value(i, u"link_object"));
        row.id_out = r.value(i, u"status").toString();
        row.client_name = r.value(i, u"client_name").toString();
        row.note = r.value(i, u"note").toString();
        row.status2 = status2_of(db::to_int(r.value(i, u"closed")), db::to_int(r.value(i, u"printed")),
                                 r.value(i, u"sumfromclient").toDouble());
        // Only on the game map can an order be marked as having a finished game, from its row in
        // the finished list.
        row.finished = game && !r.value(i, u"finished").isNull();
        rows.push_back(row);
    }
    return rows;
}

} // namespace velmora
