/*
 * Reads the kitchen's dish lines for the current shift and moves them through the cooking stages.
 * load_dishes runs one statement built by dishes_sql and fills its placeholders in the same order.
 * It turns each row into a DishRow with its elapsed and remaining minutes, then appends the
 * components of combo dishes from a second query. KitchenModel supplies the shift, the options and
 * the shown divisions for the cook and board lists, and stores per-division visibility in the
 * local settings. It advances a dish with an update that applies only while the dish is still at
 * the stage that was shown. cook_colours and board_colours turn a row's remaining time and stage
 * into display colours.
 */
#include "kitchen/kitchen_model.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "platform/settings_store.h"

#include <cmath>
#include <map>

namespace velmora::kitchen {

namespace {

// An invalid or empty value gives the fallback; every caller here passes an empty fallback.
QString text_or(const QVariant &value, const QString &none)
{
    const QString text = value.isValid() ? value.toString() : QString();
    return text.isEmpty() ? none : text;
}

// The dish rows: one per top-level kitchen line, its refusals summed in a derived table grouped by what it
// selects, so the statement stands on servers with ONLY_FULL_GROUP_BY.
QString dishes_sql(const DishQuery &query)
{
    QString sql = QStringLiteral(
        "SELECT d.id AS order_id, t.id AS tid, t.coocked, d.idout, e.name AS emp_name, o.name AS object_name, "
        "d.creationdt, i.name AS item_name, i.complex, i.cook_time, t.note AS item_note, t.printerid, "
        "sub.name AS div_name, t.quantity, r.refused, t.dt AS item_dt "
        "FROM d_order AS d "
        "INNER JOIN t_order AS t ON t.orderid = d.id "
        "LEFT JOIN s_employee AS e ON e.id = d.employeeid "
        "LEFT JOIN s_objects AS o ON o.id = d.objectid "
        "LEFT JOIN s_items AS i ON i.id = t.itemid "
        "LEFT JOIN s_subdivision AS sub ON sub.id = t.printerid "
        "LEFT JOIN (SELECT rt.orderid, rt.coocked, SUM(rt.quantity) AS refused FROM t_order AS rt "
        "INNER JOIN d_order AS rd ON rd.id = rt.orderid "
        "WHERE rd.changeid = ? AND rt.quantity < 0 AND rt.coocked < 0 GROUP BY rt.orderid, rt.coocked) AS r "
        "ON r.orderid = d.id AND r.coocked = -t.id "
        "WHERE d.changeid = ? ");
    // Stages up to stage_new select unstarted lines, whose coocked is 0 or NULL, without a
    // parameter; any later stage adds one.
    if (!query.every_stage)
        sql += query.stage <= stage_new ? QStringLiteral("AND (t.coocked = 0 OR t.coocked IS NULL) ")
                                        : QStringLiteral("AND t.coocked = ? ");
    // Correction lines of divisions, moves and returns never reach the kitchen.
    sql += QStringLiteral("AND t.printerid <> 0 AND t.quantity > 0 AND t.parentid = 0 "
                          "AND (t.printed IS NULL OR t.printed <> -1) AND d.closed = ? ");
    // One placeholder per division. With no divisions there is no division filter at all.
    if (!query.divisions.empty()) {
        QStringList marks;
        for (size_t i = 0; i < query.divisions.size(); ++i)
            marks << QStringLiteral("?");
        sql += QStringLiteral("AND t.printerid IN (") + marks.join(u',') + QStringLiteral(") ");
    }
    // Newest lines come first, so a LIMIT keeps the most recent ones.
    sql += QStringLiteral("ORDER BY t.id DESC");
    // The limit is an integer written into the text rather than passed as a parameter.
    if (query.limit > 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(query.limit);
    return sql;
}

// Reads the components of the given combo lines. count must be at least 1, because an empty IN
// list is not valid SQL; load_dishes calls this only when combos exist. Components come grouped by
// parent, in entry order.
QString component_sql(size_t count)
{
    QStringList marks;
    for (size_t i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("SELECT t.parentid, i.name FROM t_order AS t LEFT JOIN s_items AS i ON i.id = t.itemid "
                          "WHERE t.quantity > 0 AND t.parentid IN (") +
           marks.join(u',') + QStringLiteral(") ORDER BY t.parentid, t.id");
}

} // namespace

// Empty employee or table names show as "Нет".
QString DishRow::order_idout() const
{
    return QStringLiteral("СЧЕТ № ") + idout + QStringLiteral("; Сотр: ") +
           (emp_name.isEmpty() ? QStringLiteral("Нет") : emp_name) + QStringLiteral("; Стол: ") +
           (object_name.isEmpty() ? QStringLiteral("Нет") : object_name);
}

void compute_times(DishRow &row, const QDateTime &now)
{
    // A line without a readable start time counts as just started: nothing has elapsed, the whole
    // norm is left and there is no start text.
    if (!row.item_time.isValid()) {
        row.item_dt = 0;
        row.limit_time = row.cook_time;
        row.start_time.clear();
        return;
    }
    // Both results use fractional minutes before rounding, and llround rounds halves away from
    // zero. Example: cook_time 15, started 610 s ago: 10.17 minutes elapsed, so item_dt 10 and
    // limit_time round(4.83) = 5.
    const double minutes = static_cast<double>(row.item_time.secsTo(now)) / 60.0;
    row.item_dt = std::llround(minutes);
    row.limit_time = std::llround(static_cast<double>(row.cook_time) - minutes);
    row.start_time = row.item_time.toString(QStringLiteral("hh:mm"));
}

Colours cook_colours(const DishRow &row, int list_stage)
{
    // Later checks override earlier ones. A row 2 minutes late matches the five-minute check first
    // and ends red; a row with more than 5 minutes left keeps the default Colours.
    Colours colours;
    if (row.has_cook_time() && row.limit_time <= 5)
        colours = {pale_yellow, 0xFFFFFF};
    if (row.has_cook_time() && row.limit_time < 0)
        colours = {0xFF0000, 0xFFFFFF};
    if (!row.has_cook_time())
        colours = {light_grey, 0x000000};
    // Finished and handed lists are grey whatever the time.
    if (list_stage == stage_finished || list_stage == stage_handed)
        colours = {light_grey, 0x000000};
    return colours;
}

Colours board_colours(const DishRow &row)
{
    Colours colours;
    if (row.has_cook_time()) {
        // Half the norm, rounded as the display rounds (halves to even).
        const qint64 half = static_cast<qint64>(std::nearbyint(static_cast<double>(row.cook_time) / 2.0));
        // Thresholds run from weakest to strongest so the last match wins. Example: cook_time 20
        // gives half 10, so 8 minutes left is pale yellow, 4 is maroon and -1 is black. With
        // cook_time 5, half is nearbyint(2.5) = 2 under the default rounding mode.
        if (row.limit_time <= half)
            colours = {pale_yellow, 0x000000};
        if (row.limit_time <= 5)
            colours = {maroon, 0xFFFFFF};
        if (row.limit_time < 0)
            colours = {0x000000, 0xFFFFFF};
    } else {
        colours = {light_grey, 0x000000};
    }
    // Any dish with coocked above 0 shows money green, overriding every time colour.
    if (row.coocked > 0)
        colours = {money_green, 0x000000};
    return colours;
}

std::optional<std::vector<DishRow>> load_dishes(db::Connection &connection, const DishQuery &query,
                                                const QDateTime &now, QString *error)
{
    // Parameters are pushed in exactly the order dishes_sql writes its placeholders; changing
    // either means changing both.
    QVariantList params{query.shift_id, query.shift_id};
    if (!query.every_stage && query.stage > stage_new)
        params << query.stage;
    params << (query.show_closed ? 1 : 0);
    for (int division : query.divisions)
        params << division;
    const db::Result r = connection.query(dishes_sql(query), params);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    std::vector<DishRow> rows;
    rows.reserve(r.rows.size());
    std::vector<int> combos;
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i) {
        DishRow row;
        row.order_id = db::to_int(r.value(i, u"order_id"));
        row.tid = db::to_int(r.value(i, u"tid"));
        row.coocked = db::to_int(r.value(i, u"coocked"));
        row.idout = text_or(r.value(i, u"idout"), QString());
        row.emp_name = text_or(r.value(i, u"emp_name"), QString());
        row.object_name = text_or(r.value(i, u"object_name"), QString());
        row.order_dt = text_or(r.value(i, u"creationdt"), QString());
        row.item_name = text_or(r.value(i, u"item_name"), QString());
        // A negative cook time is read as 0.
        row.cook_time = std::max(0, db::to_int(r.value(i, u"cook_time")));
        row.item_note = text_or(r.value(i, u"item_note"), QString());
        row.division_id = db::to_int(r.value(i, u"printerid"));
        row.div_name = text_or(r.value(i, u"div_name"), QString());
        row.quantity = r.value(i, u"quantity").toDouble();
        const QVariant refused = r.value(i, u"refused");
        // refused is NULL when a line has no refusal rows; has_refusals keeps that case apart from
        // a sum that is 0.
        row.has_refusals = refused.isValid() && !refused.isNull();
        row.refused = row.has_refusals ? refused.toDouble() : 0;
        // An unparsable time leaves item_time invalid, which compute_times treats as no elapsed
        // time.
        if (const auto dt = parse_datetime(r.value(i, u"item_dt").toString()))
            row.item_time = *dt;
        compute_times(row, now);
        // Lines with complex = 1 are collected so their components can be fetched in one further
        // query.
        if (db::to_int(r.value(i, u"complex")) == 1)
            combos.push_back(row.tid);
        rows.push_back(row);
    }
    if (!combos.empty()) {
        QVariantList ids;
        for (int id : combos)
            ids << id;
        const db::Result parts = connection.query(component_sql(combos.size()), ids);
        // A failed component read fails the whole load and discards the rows already built.
        if (!parts.ok) {
            if (error)
                *error = parts.error;
            return std::nullopt;
        }
        std::map<int, QStringList> names;
        // Component names are grouped by parent line id, in the order the query returned them.
        for (qsizetype i = 0; i < qsizetype(parts.rows.size()); ++i)
            names[db::to_int(parts.rows[size_t(i)].value(0))].append(parts.rows[size_t(i)].value(1).toString());
        for (DishRow &row : rows) {
            const auto it = names.find(row.tid);
            if (it != names.end())
                row.item_name += QStringLiteral(": (") + it->second.join(u',') + u')';
        }
    }
    return rows;
}

KitchenModel::KitchenModel(TDM_BASE &base, SettingsStore &settings, Prompts &prompts, const Clock &clock)
    : m_base(base), m_settings(settings), m_prompts(prompts), m_clock(clock)
{
}

KitchenSettings KitchenModel::settings()
{
    KitchenSettings s;
    // Each flag is on only when the stored option is exactly "1"; a missing option reads as "0".
    s.show_closed = m_base.get_option(key_show_closed, QStringLiteral("0")) == u"1";
    s.use_stages = m_base.get_option(key_use_stages, QStringLiteral("0")) == u"1";
    s.personal_divs = m_base.get_option(key_personal_divs, QStringLiteral("0")) == u"1";
    return s;
}

bool KitchenModel::set_setting(const QString &key, bool on)
{
    // Stores the flag as "1" or "0", the form settings() reads back.
    return m_base.set_option(key, on ? QStringLiteral("1") : QStringLiteral("0"));
}

QString KitchenModel::division_key(int division_id, bool personal) const
{
    // One key per division, or per division and current employee when personal. For example,
    // division 3 for employee 17 gives "cook_division_3_17".
    QString key = QStringLiteral("cook_division_") + QString::number(division_id);
    if (personal)
        key += u'_' + QString::number(m_base.employee());
    return key;
}

bool KitchenModel::personal_divisions()
{
    return m_base.get_option(key_personal_divs, QStringLiteral("0")) == u"1";
}

std::vector<Division> KitchenModel::divisions()
{
    std::vector<Division> out;
    db::Connection *c = m_base.dbConnect();
    // No connection gives an empty list, the same result as having no divisions.
    if (!c)
        return out;
    const db::Result r = c->query(QStringLiteral("SELECT id, name FROM s_subdivision ORDER BY id"));
    if (!r.ok) {
        m_base.log().log_line(QStringLiteral("Ошибка при чтении подразделений... ") + r.error);
        return out;
    }
    const bool personal = personal_divisions();
    for (const QVariantList &row : r.rows) {
        Division d;
        d.id = db::to_int(row.value(0));
        d.name = row.value(1).toString();
        // A division counts as shown only when its key stores its own id as text; "0" or a missing
        // value hides it.
        d.shown = m_settings.get_setting(division_key(d.id, personal)) == QString::number(d.id);
        out.push_back(d);
    }
    return out;
}

void KitchenModel::set_division_shown(int division_id, bool shown)
{
    // The key follows the current personal option, so choices stored under the other option are
    // not read after a switch.
    m_settings.set_setting(division_key(division_id, personal_divisions()),
                           shown ? QString::number(division_id) : QStringLiteral("0"));
}

std::vector<int> KitchenModel::shown_divisions()
{
    std::vector<int> ids;
    // Runs the division query again on every call.
    for (const Division &d : divisions())
        if (d.shown)
            ids.push_back(d.id);
    return ids;
}

std::optional<std::vector<DishRow>> KitchenModel::cook_dishes(int stage)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    DishQuery query;
    query.shift_id = m_base.get_change_id();
    query.stage = stage;
    query.show_closed = m_base.get_option(key_show_closed, QStringLiteral("0")) == u"1";
    // When no division is shown the list is empty and dishes_sql adds no division filter, so
    // dishes of every division are listed.
    query.divisions = shown_divisions();
    // Only the handed list is capped, at handed_limit; the other stages are not limited.
    query.limit = stage == stage_handed ? handed_limit : 0;
    QString error;
    auto rows = load_dishes(*c, query, m_clock.now(), &error);
    // A failed load is logged and returns nothing. A missing connection also returns nothing, but
    // without a log line.
    if (!rows)
        m_base.log().log_line(QStringLiteral("Ошибка при получении списка блюд... ") + error);
    return rows;
}

std::optional<std::vector<DishRow>> KitchenModel::board_dishes(int stage)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    // The board rereads its options from the database on each call and applies no division filter.
    const KitchenSettings s = settings();
    QString error;
    std::optional<std::vector<DishRow>> rows;
    DishQuery query;
    query.shift_id = m_base.get_change_id();
    query.show_closed = s.show_closed;
    // Without stages the board lists every dish of the shift, whatever its stage.
    query.stage = s.use_stages ? stage : no_stages;
    query.every_stage = !s.use_stages;
    rows = load_dishes(*c, query, m_clock.now(), &error);
    if (!rows)
        m_base.log().log_line(QStringLiteral("Ошибка при получении списка готовых блюд... ") + error);
    return rows;
}

bool KitchenModel::mark_dish(const DishRow &row, bool use_stages)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    const QString dish = u'"' + row.item_name + u'"';
    int next = stage_handed;
    QString failure;
    if (use_stages) {
        // A dish at the last stage cannot move further.
        if (row.coocked >= stage_handed) {
            m_prompts.show_message(QStringLiteral("Товар ") + dish + QStringLiteral(" находится в последней стадии!"));
            return false;
        }
        if (!m_prompts.ask_yes_no(QStringLiteral("Переместить ") + dish + QStringLiteral(" в следующую стадию?")))
            return false;
        // With stages a dish moves one stage at a time; without them it goes straight to
        // stage_handed.
        next = row.coocked + 1;
        failure = QStringLiteral("Ошибка при запросе на перенос блюда в следующаю стадию... \r\n");
    } else {
        if (!m_prompts.ask_yes_no(QStringLiteral("Приготовить ") + dish + QStringLiteral("?")))
            return false;
        failure = QStringLiteral("Ошибка при запросе на готовку блюда... \r\n");
    }
    // Only from the stage the cook saw: a dish another kitchen station moved meanwhile is not moved twice.
    const db::Result r =
        c->query(QStringLiteral("UPDATE t_order SET coocked=? WHERE id=? AND quantity>0 AND COALESCE(coocked,0)=?"),
                 {next, row.tid, row.coocked});
    // The update's guard compares against the stage held in row, with a NULL stage counting as 0
    // through COALESCE.
    if (!r.ok) {
        m_prompts.show_message(failure + r.error);
        return false;
    }
    // No changed row means the line's stage differed from the one shown, or its quantity was no
    // longer positive. The cook is told the dish was already moved at another workstation.
    if (r.affected == 0) {
        m_prompts.show_message(failure + QStringLiteral("Блюдо уже перенесено на другом рабочем месте."));
        return false;
    }
    return true;
}

} // namespace velmora::kitchen
