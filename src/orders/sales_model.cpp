/*
 * Keeps the state of one order on a sales screen (header, lines, selected line) together with the
 * menu page the cashier picks goods from. menu_sql loads a folder's entries or a search result
 * into menu_store, and the layout, recount_pages and page_down/page_up calls turn that list into
 * numbered pages of buttons. menuClick turns a press into an order line through
 * add_to_order_table, after change_refusal and the stop-list, certificate, combo, specification,
 * quantity and stock checks. store_order writes the unrefused lines in one transaction and reloads
 * the order through init_form_show, so the screen then shows what the database holds. Screen-side
 * steps (combo choice, certificate sale, line note, customer display, total refresh) are optional
 * callbacks; each is tested before it is called.
 */
#include "orders/sales_model.h"

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"

#include <QDateTime>
#include <set>

namespace velmora {

using db::to_int;

namespace {

// Caps used further down: the number of folders folder_path climbs, the buttons
// layout_menu_buttons places, and the largest quantity menuClick accepts.
constexpr int max_folder_depth = 32;
constexpr int max_buttons = 1025;
constexpr double max_count = 1000000;

// The time price list columns by ISO weekday (Monday = 1).
const char *weekday_column(int day)
{
    // Out-of-range days are clamped rather than rejected: 0 reads column "one", 9 reads column
    // "seven".
    static const char *columns[] = {"one", "two", "three", "four", "five", "six", "seven"};
    return columns[std::clamp(day, 1, 7) - 1];
}

// The text anywhere in the value; a typed "%" or "_" means itself (the server's LIKE escapes with a backslash).
QString like_pattern(QString text)
{
    // The backslash is doubled before the other escapes are added, otherwise their own backslashes
    // would be doubled too; "5%_a" becomes "%5\%\_a%".
    text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
    return u'%' + text + u'%';
}

} // namespace

// Places buttons row by row, left to right, until a row would cross the bottom edge. Example: a
// 400×200 area with 100×50 buttons gives (400-5+3)/103 = 3 columns and rows at tops 5, 60 and 115
// (the next, 170, ends at 220 > 200), so 9 places and step_menu 8.
MenuLayout layout_menu_buttons(int area_width, int area_height, int btn_w, int btn_h)
{
    MenuLayout layout;
    // A zero or negative button size yields a layout with no places; set_layout still counts at
    // least one button per page.
    if (btn_w <= 0 || btn_h <= 0)
        return layout;
    // Tiles 3 px apart from a 5 px margin: a column counts only when its tile ends inside the panel.
    const int columns = std::max(1, (area_width - 5 + 3) / (btn_w + 3));
    for (int n = 0; n < max_buttons; ++n) {
        const int column = n % columns;
        const int row = n / columns;
        const int left = columns == 1 ? 5 : 5 + column * (btn_w + 3);
        // Rows are 5 px apart, while columns are 3 px apart.
        const int top = 5 + row * (btn_h + 5);
        // Places go in row order, so once one row overflows every later index would too.
        if (top + btn_h > area_height)
            break;
        layout.places.push_back({left, top});
    }
    // A screen too small for a single button still gets one, or nothing could be sold.
    if (layout.places.empty())
        layout.places.push_back({5, 5});
    // One button that fits must still page: the step never reaches 0.
    layout.step_menu = std::max(1, static_cast<int>(layout.places.size()) - 1);
    return layout;
}

// Only references are kept; the base, workplace, point settings, prompts and clock must outlive
// the model.
SalesModel::SalesModel(TDM_BASE &base, TDM_WORK_BASE &work, const PointConfig &point, Prompts &prompts,
                       const Clock &clock)
    : m_base(base), m_work(work), m_point(point), m_prompts(prompts), m_clock(clock)
{
}

// Returns an empty string when the change is allowed, otherwise the message to show. The checks go
// in this order: a payment in progress, closed, view-only, printed (only a payment passes, and not
// in limited view), then the limited view, which blocks line changes and payment.
QString SalesModel::change_refusal(OrderChange change)
{
    const QString paid = QStringLiteral("Счет оплачен!");
    const QString printed = QStringLiteral("Счет распечатан!");
    const QString view_only = QStringLiteral("Счет открыт только для просмотра!");
    int closed = order_header.closed;
    int is_printed = order_header.printed;
    // The stored row decides: the screen's copy may be older than a payment or a pre-bill at another desk.
    if (order_header.id != 0 && !m_temp) {
        if (db::Connection *c = m_base.dbConnect()) {
            const auto r = c->query(QStringLiteral("SELECT d.closed, d.printed, (SELECT count(*) FROM w_payments as w "
                                                   "WHERE w.order_id=d.id) as paying FROM d_order as d WHERE d.id=?"),
                                    {order_header.id});
            if (r.ok && !r.empty()) {
                closed = r.value(0, u"closed").toInt();
                is_printed = r.value(0, u"printed").toInt();
                // Any payment row refuses every kind of change, before the closed and printed
                // flags are looked at.
                if (r.value(0, u"paying").toInt() > 0)
                    return QStringLiteral("Счет уже оплачивается!");
            }
        }
    }
    if (closed == 1)
        return paid;
    if (view_flag == order_view::view_only)
        return view_only;
    if (is_printed == 1)
        return change == OrderChange::pay && view_flag != order_view::limited ? QString() : printed;
    if (view_flag == order_view::limited && (change == OrderChange::line_change || change == OrderChange::pay))
        return view_only;
    return {};
}

// Shows the refusal with the warning sound; callers only ever get the bool back.
bool SalesModel::may_change(OrderChange change)
{
    const QString refusal = change_refusal(change);
    if (refusal.isEmpty())
        return true;
    m_prompts.show_message(refusal, {}, false, sound_warning);
    return false;
}

// An out-of-range index returns false without any prompt. A line whose status is not 0 cannot be
// deleted, only refused through refuse(), which has its own right and password.
bool SalesModel::delete_line(int line_index)
{
    if (line_index < 0 || line_index >= static_cast<int>(order_table.size()))
        return false;
    if (order_table[static_cast<std::size_t>(line_index)].status != 0) {
        // The order is asked first, so that a paid order never asks for the refusal's password.
        if (!may_change(OrderChange::refuse) || !check_right(m_base, m_work, QStringLiteral("can_refuse_row"),
                                                             QStringLiteral("pwdrefuse"), QStringLiteral("\"Отказа\"")))
            return false;
        return refuse(line_index);
    }
    if (!may_change(OrderChange::delete_line) ||
        !check_right(m_base, m_work, QStringLiteral("can_delete_row"), QStringLiteral("pwdDeleteFromOrder"),
                     QStringLiteral("\"удаления из счета\"")))
        return false;
    // A line of a parked order goes from the parked order's tables at once.
    const order_table_struct &line = order_table[static_cast<std::size_t>(line_index)];
    // Only lines marked temp in a parked order are removed from the database here. If that removal
    // fails, the line stays on the screen.
    if (m_temp && line.temp == 1 && !Delete_item_row(order_header.id, line))
        return false;
    delete_from_order_store(line_index);
    // The selection stays on the same index, moves to the new last line, or becomes -1 when the
    // order is now empty.
    selected_line = std::min(line_index, static_cast<int>(order_table.size()) - 1);
    return true;
}

// Starts a new, unsaved order from the workplace's default header. recalc runs so the total
// display is refreshed at once.
void SalesModel::init_order()
{
    view_flag = order_view::edit;
    order_header = m_work.new_order_header();
    order_table.clear();
    before_refuse.clear();
    id_out.clear();
    creation_dt.clear();
    m_temp = false;
    was_modyfied_h = false;
    was_modyfied_t = false;
    selected_line = -1;
    recalc();
}

// An empty type_ loads a stored order; any other value loads a parked one and sets m_temp. Returns
// false, leaving the current order untouched, when the header cannot be loaded; otherwise it
// writes a journal entry for the viewing first.
bool SalesModel::init_form_show(int order_id, const QString &type_)
{
    OrderCaption caption;
    order_header_struct header;
    if (!m_work.load_order_header(order_id, header, type_, &caption))
        return false;
    m_base.journal(QStringLiteral("Просмотр счета №") + caption.id_out + QStringLiteral(" - ") + caption.emp_name, 3);
    // The price type is not stored with the order: a reopened order keeps selling at the workplace's.
    header.type_price_id = m_work.new_order_header().type_price_id;
    order_header = header;
    id_out = caption.id_out;
    creation_dt = caption.dt;
    order_table = m_work.load_order_lines(order_id, {}, type_);
    m_temp = !type_.isEmpty();
    before_refuse.clear();
    was_modyfied_h = false;
    was_modyfied_t = false;
    // A reloaded order selects its first line, or none when it has no lines.
    selected_line = order_table.empty() ? -1 : 0;
    recalc();
    return true;
}

// Sums are worked out by the workplace from the header and lines; the callback lets the screen
// redraw the totals.
void SalesModel::recalc()
{
    m_work.calc_order_sums(order_header, order_table);
    if (on_total_changed)
        on_total_changed();
}

// Returns the id of the time price list in force for this point now, or 0 when none applies, there
// is no connection or the query fails. That id is bound as the first parameter of every menu and
// price query.
int SalesModel::active_time_price_list()
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return 0;
    // The weekday comes from the program's clock; dates and times from the database's NOW() (on SQLite the
    // program's clock too). A list is valid through its whole last day.
    const int day = m_clock.now().date().dayOfWeek();
    // The day's column name is spliced into the SQL text, and it always comes from the fixed
    // seven-name table above.
    const auto r = c->query(
        QStringLiteral("SELECT stp.id as id FROM s_time_price as stp LEFT JOIN t_time_price_ap as tpap ON "
                       "tpap.timepriceid=stp.id WHERE tpap.idautomatedpoint=? and DATE(stp.datebegin)<=DATE(NOW()) "
                       "and DATE(stp.dateend)>=DATE(NOW()) and stp.timestart<=TIME(NOW()) and "
                       "stp.timeend>=TIME(NOW()) and stp.") +
            QLatin1String(weekday_column(day)) + QStringLiteral("=1 ORDER BY stp.id"),
        {m_base.idap()});
    if (!r.ok) {
        m_base.log().log_line(QStringLiteral("Ошибка выполнения запроса при выборе меню! ") + r.error);
        return 0;
    }
    // When several lists overlap, ORDER BY stp.id makes the lowest id win.
    return r.empty() ? 0 : to_int(r.rows.front().value(0));
}

// Builds the SELECT up to the start of the WHERE clause; menu_sql adds every further condition
// with " and". Its first placeholder is always the time price list id, and with a menu the second
// is the menu id. A time-list price replaces the item's or the menu's own price, and in_stop_list
// is 1 when the item has a stop-list row.
QString SalesModel::menu_select(bool with_menu, int time_list, bool searching, bool list_search_barcode) const
{
    Q_UNUSED(time_list);
    Q_UNUSED(searching);
    QString sql;
    if (!with_menu) {
        sql = QStringLiteral(
            "SELECT (CASE WHEN sl.menu_item_id IS NULL THEN 0 ELSE 1 END) AS in_stop_list,si.id as pos_id,"
            "si.id as item_id,si.isgroup as isgroup,si.name as item_name,"
            "(CASE WHEN tpi.id IS NULL THEN si.price ELSE tpi.price END) as price,si.i_printer as division_id,"
            "si.weight as weight,si.complex as complex,"
            " (CASE WHEN sc.id IS NULL THEN 0 ELSE 1 END) as certificate, (CASE WHEN sc.id IS NULL THEN 0 ELSE sc.id "
            "END) as certificate_id, si.isservice as isservice FROM s_items as si "
            " LEFT JOIN s_certificates as sc ON sc.itemid=si.id "
            " LEFT JOIN (SELECT timepriceid as id,itemid,price as price FROM t_time_price_items WHERE timepriceid=?) "
            "AS tpi ON tpi.itemid = si.id LEFT JOIN d_stop_list as sl on sl.menu_item_id=si.id ");
        // The barcode join can return one row per barcode of an item; menu_sql keeps the first row
        // of each pos_id.
        if (list_search_barcode)
            sql += QStringLiteral(" LEFT JOIN s_shtrih as sh on sh.itemid=si.id ");
        sql += QStringLiteral(" WHERE si.i_useInMenu=1");
    } else {
        sql = QStringLiteral(
            "SELECT (CASE WHEN sl.menu_item_id IS NULL THEN 0 ELSE 1 END) AS in_stop_list,tmi.id as pos_id,"
            "tmi.itemid as item_id,tmi.isgroup as isgroup,COALESCE(NULLIF(si.name,''),tmi.name) as item_name,"
            "(CASE WHEN tpi.id IS NULL THEN tmi.price ELSE tpi.price END) as price,tmi.printer as division_id,"
            "si.weight as weight,si.complex as complex,"
            " (CASE WHEN sc.id IS NULL THEN 0 ELSE 1 END) as certificate,(CASE WHEN sc.id IS NULL THEN 0 ELSE sc.id "
            "END) as certificate_id, si.isservice as isservice FROM t_menu_items as tmi "
            " LEFT JOIN s_items as si ON si.id=tmi.itemid LEFT JOIN s_certificates as sc ON sc.itemid=si.id "
            " LEFT JOIN (SELECT timepriceid as id,itemid,price as price FROM t_time_price_items WHERE timepriceid=?) "
            "AS tpi ON tpi.itemid = tmi.itemid  LEFT JOIN d_stop_list as sl on sl.menu_item_id=tmi.itemid ");
        if (list_search_barcode)
            sql += QStringLiteral(" LEFT JOIN s_shtrih as sh on sh.itemid=tmi.itemid ");
        sql += QStringLiteral(" WHERE tmi.menuid=? ");
    }
    return sql;
}

// Returns a condition fragment whose placeholders all take the same search text, or an empty
// string when the text is empty. Upper-case comparisons rely on menu_sql having upper-cased the
// text.
QString SalesModel::search_condition(bool with_menu, const QString &text) const
{
    Q_UNUSED(with_menu);
    if (text.isEmpty())
        return {};
    const bool sqlite = m_base.base_kind() == db::Kind::sqlite;
    // The name search reads the upper-cased copy of the name on SQLite, whose upper() knows only Latin letters, and
    // looks for the text with instr(), several times quicker there than LIKE over a large catalogue. Articles are
    // kept in capitals by the back office, so they are compared as stored: upper() on every row would double the
    // cost of a keystroke.
    const QString by_name = sqlite ? QStringLiteral(" and (instr(si.search_item_name, ?)>0 OR instr(si.articul, ?)>0)")
                                   : QStringLiteral(" and (upper(si.name) LIKE ? OR upper(si.articul) LIKE ?)");
    // Outside the list view the name search is used whatever search_type holds.
    if (!list_view)
        return by_name;
    switch (search_type) {
    case SearchType::name:
        return by_name;
    case SearchType::barcode:
        return QStringLiteral(" and (si.mainShtrih=? or sh.shtrih=?)");
    case SearchType::plu:
        return QStringLiteral(" and (si.plu=?)");
    case SearchType::code:
        // A code must match exactly and never finds a group.
        return QStringLiteral(" and (si.idout=? and si.isgroup=0)");
    case SearchType::article:
        return sqlite ? QStringLiteral(" and (instr(si.articul, ?)>0 and si.isgroup=0)")
                      : QStringLiteral(" and (upper(si.articul) LIKE ? and si.isgroup=0)");
    }
    return {};
}

// Returns the folders from the top down to folder, each shown as a group entry with division -1.
// Example: folder 7 whose parent is 3, whose parent is 0, is collected as [7, 3] and returned as
// [3, 7].
menu_store_type SalesModel::folder_path(int folder)
{
    menu_store_type path;
    db::Connection *c = m_base.dbConnect();
    const bool with_menu = !m_point.no_menu && m_point.menu_id != 0;
    std::set<int> seen;
    // Walk up to the top; the path is shown from the top folder down. A broken tree (a cycle, an endless
    // chain) stops at the guard instead of hanging the screen.
    int current = folder;
    while (current != 0 && static_cast<int>(path.size()) < max_folder_depth && seen.insert(current).second) {
        const auto r =
            with_menu
                ? c->query(QStringLiteral(
                               "SELECT tmi.parentid as parentid,tmi.id as pos_id,tmi.itemid as "
                               "item_id,tmi.isgroup as isgroup,COALESCE(NULLIF(si.name,''),tmi.name) as item_name FROM "
                               "t_menu_items as tmi LEFT JOIN s_items as si ON si.id=tmi.itemid "
                               "WHERE tmi.menuid=? and tmi.id=?"),
                           {m_point.menu_id, current})
                : c->query(QStringLiteral("SELECT si.parentid as parentid,si.id as pos_id,si.id as item_id,"
                                          "si.isgroup as isgroup,si.name as item_name FROM s_items as si "
                                          "WHERE si.i_useInMenu=1 and si.id=?"),
                           {current});
        // A missing row ends the path quietly; a failed query is also logged. Either way the
        // folders collected so far are still returned.
        if (!r.ok || r.empty()) {
            if (!r.ok)
                m_base.log().log_line(QStringLiteral("Ошибка выполнения запроса при выборе меню! ") + r.error);
            break;
        }
        menu_struct entry;
        entry.pos_id = to_int(r.value(0, u"pos_id"));
        entry.item_id = to_int(r.value(0, u"item_id"));
        entry.isgroup = 1;
        entry.name = r.value(0, u"item_name").toString();
        entry.division_id = -1;
        path.push_back(entry);
        // The folder's own parent becomes the next id to look up; 0 ends the walk at the top.
        current = to_int(r.value(0, u"parentid"));
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// Fills menu_store with one folder's entries, or with search matches when item_name is not blank,
// and resets paging to page 1. menu_store is cleared first, so a missing connection or a failed
// query leaves an empty menu and returns false.
bool SalesModel::menu_sql(int parent_id, const QString &item_name)
{
    db::Connection *c = m_base.dbConnect();
    menu_store.clear();
    if (!c)
        return false;
    const bool with_menu = !m_point.no_menu && m_point.menu_id != 0;
    // The text is trimmed and upper-cased so it matches the upper() expressions and the upper-case
    // stored copies used by search_condition.
    const QString text = item_name.trimmed().toUpper();
    const bool searching = !text.isEmpty();
    const bool barcode_join = searching && list_view && search_type == SearchType::barcode;
    const int time_list = active_time_price_list();

    QString sql = menu_select(with_menu, time_list, searching, barcode_join);
    // Parameters are bound in the order the placeholders appear: time list, menu id when a menu is
    // used, then the parent folder or the search texts.
    QVariantList params{time_list};
    if (with_menu)
        params << m_point.menu_id;
    const QString deleted = with_menu ? QStringLiteral(" and tmi.mark_deleted=0 and (si.mark_deleted IS NULL or "
                                                       "si.mark_deleted=0) ")
                                      : QStringLiteral(" and si.mark_deleted=0 ");
    // A search ignores the current folder and looks through the whole menu or catalogue.
    if (!searching) {
        sql += with_menu ? QStringLiteral(" and tmi.parentid=?") : QStringLiteral("  and si.parentid=?");
        params << parent_id;
    }
    sql += deleted;
    const QString condition = search_condition(with_menu, text);
    sql += condition;
    if (searching) {
        // LIKE takes the text between wildcards; instr() and "=" the text itself.
        const int marks = static_cast<int>(condition.count(u'?'));
        const bool like = condition.contains(QStringLiteral("LIKE"));
        for (int i = 0; i < marks; ++i)
            params << (like ? like_pattern(text) : text);
    }
    sql += with_menu ? QStringLiteral(" ORDER BY tmi.isgroup DESC,tmi.name")
                     : QStringLiteral(" ORDER BY si.isgroup DESC,si.name");
    if (searching)
        sql += QStringLiteral(" LIMIT 60");
    const auto r = c->query(sql, params);
    if (!r.ok) {
        m_base.log().log_line(QStringLiteral("Ошибка выполнения запроса при выборе меню! ") + r.error);
        // Paging counters are zeroed so the captions show no pages for the empty menu.
        proto_menu_store.clear();
        now_page = 0;
        total_page = 0;
        return false;
    }
    // Inside a folder, the page begins with the "all" group entry and the folder path from the
    // top. These entries take buttons and count for paging like the items do.
    if (!searching && parent_id != 0) {
        menu_struct all;
        all.name = QStringLiteral("Все");
        all.isgroup = 1;
        all.division_id = -1;
        menu_store.push_back(all);
        for (const menu_struct &entry : folder_path(parent_id))
            menu_store.push_back(entry);
    }
    // A second barcode or stop-list row of the same entry must not show it twice.
    std::set<int> shown;
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        menu_struct entry;
        entry.pos_id = to_int(r.value(i, u"pos_id"));
        // Rows are deduplicated by pos_id, so only the first row of each entry fills it.
        if (!shown.insert(entry.pos_id).second)
            continue;
        entry.item_id = to_int(r.value(i, u"item_id"));
        entry.in_stop_list = to_int(r.value(i, u"in_stop_list"));
        entry.isgroup = to_int(r.value(i, u"isgroup"));
        entry.name = r.value(i, u"item_name").toString();
        // A NULL price (no item and no time-list price) shows as 0.
        entry.price = r.value(i, u"price").isNull() ? 0 : r.value(i, u"price").toDouble();
        entry.division_id = to_int(r.value(i, u"division_id"));
        entry.weight = to_int(r.value(i, u"weight"));
        entry.complex = to_int(r.value(i, u"complex"));
        entry.certificate = to_int(r.value(i, u"certificate"));
        entry.certificate_id = to_int(r.value(i, u"certificate_id"));
        entry.isservice = to_int(r.value(i, u"isservice"));
        // Groups get no stock figure; each item costs one get_remain_count call.
        entry.remain_count = entry.isgroup ? 0 : get_remain_count(entry.item_id);
        menu_store.push_back(entry);
    }
    // When the order has a price type, the menu prices are replaced through reprice_menu before
    // the copy below is taken.
    if (order_header.type_price_id > 0)
        reprice_menu(menu_store, order_header.type_price_id);
    // proto_menu_store keeps a copy of the list as loaded and repriced.
    proto_menu_store = menu_store;
    now_page = menu_store.empty() ? 0 : 1;
    first_no = 0;
    cur_parent_id = parent_id;
    recount_pages();
    return true;
}

// Applies a new button layout and returns to the first page of the current list. There is always
// at least one button per page.
void SalesModel::set_layout(const MenuLayout &layout)
{
    m_buttons_per_page = std::max(1, static_cast<int>(layout.places.size()));
    step_menu = layout.step_menu;
    first_no = 0;
    now_page = menu_store.empty() ? 0 : 1;
    recount_pages();
}

// Sets last_no from first_no and counts the pages: the first page holds m_buttons_per_page
// entries, and each further page adds step_menu new ones. Example: 20 entries, 9 per page and a
// step of 8 give 1 + (11 + 7) / 8 = 3 pages, starting at entries 0, 8 and 16.
void SalesModel::recount_pages()
{
    m_stepped_up = false;
    last_no = first_no + m_buttons_per_page - 1;
    const int count = static_cast<int>(menu_store.size());
    if (count == 0)
        total_page = 0;
    else if (count <= m_buttons_per_page)
        total_page = 1;
    else
        total_page = 1 + (count - m_buttons_per_page + step_menu - 1) / step_menu;
}

bool SalesModel::page_down()
{
    // Only when entries remain beyond this page: "down" never opens an empty page.
    if (static_cast<int>(menu_store.size()) <= last_no + 1)
        return false;
    first_no += step_menu;
    last_no += step_menu;
    ++now_page;
    m_stepped_up = false;
    return true;
}

bool SalesModel::page_up()
{
    if (now_page <= 1)
        return false;
    // first_no never goes below 0, and last_no is worked out again from it rather than stepped
    // back.
    first_no = std::max(0, first_no - step_menu);
    last_no = first_no + m_buttons_per_page - 1;
    --now_page;
    // Set after a step up and cleared by recount_pages and page_down; it only changes the spacing
    // of down_caption's text.
    m_stepped_up = true;
    return true;
}

QString SalesModel::up_caption() const
{
    return QStringLiteral("Вверх ↑ ") + QString::number(now_page) + QStringLiteral(" из ") +
           QString::number(total_page);
}

QString SalesModel::down_caption() const
{
    return (m_stepped_up ? QStringLiteral("Вниз ↓ ") : QStringLiteral("Вниз ↓")) + QString::number(now_page) +
           QStringLiteral(" из ") + QString::number(total_page);
}

// Returns the half-open range of entries on the current page, cut to the list's size. Example: 20
// entries, first_no 16 and last_no 24 give {16, 20}.
std::pair<int, int> SalesModel::page_range() const
{
    const int count = static_cast<int>(menu_store.size());
    return {std::min(first_no, count), std::min(last_no + 1, count)};
}

// Returns std::nullopt when there is no connection or the query fails, and 0.0 when no row
// matches, for example a deleted item or one no longer on the menu. The time-list price wins over
// the menu or item price, as in menu_select.
std::optional<double> SalesModel::get_item_price(int item_id, int pos_id)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    const int time_list = active_time_price_list();
    const bool with_menu = !m_point.no_menu && m_point.menu_id != 0;
    const auto r =
        with_menu
            ? c->query(QStringLiteral("SELECT (CASE WHEN tpi.id IS NULL THEN tmi.price ELSE tpi.price END) as price "
                                      "FROM t_menu_items as tmi  LEFT JOIN s_items as si ON si.id=tmi.itemid  LEFT "
                                      "JOIN (SELECT timepriceid as id,itemid,price as price FROM t_time_price_items "
                                      "WHERE timepriceid=?) AS tpi ON tpi.itemid = tmi.itemid  WHERE tmi.menuid=? and "
                                      "tmi.itemid=? and tmi.id=? and tmi.mark_deleted=0 ORDER BY tmi.isgroup "
                                      "DESC,tmi.name"),
                       {time_list, m_point.menu_id, item_id, pos_id})
            : c->query(QStringLiteral("SELECT (CASE WHEN tpi.id IS NULL THEN si.price ELSE tpi.price END) as price "
                                      "FROM s_items as si  LEFT JOIN (SELECT timepriceid as id,itemid,price as price "
                                      "FROM t_time_price_items WHERE timepriceid=?) AS tpi ON tpi.itemid = si.id "
                                      "WHERE si.id=? and si.mark_deleted=0 ORDER BY si.isgroup DESC,si.name"),
                       {time_list, item_id});
    if (!r.ok) {
        m_base.log().log_line(QStringLiteral("Ошибка выполнения запроса при выборе цены! ") + r.error);
        return std::nullopt;
    }
    if (r.empty())
        return 0.0;
    return r.rows.front().value(0).toDouble();
}

// Reads the item's barcode rows whose barcode is empty or NULL; each one is a unit of measure with
// its own price. On a query error the error is logged and an empty list comes back.
std::vector<ItemSpecification> SalesModel::get_item_specifications(int item_id)
{
    std::vector<ItemSpecification> specs;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return specs;
    const auto r = c->query(QStringLiteral("SELECT i.id,i.name as item_name,um.name as measure_name,sh.price,um.id as "
                                           "mid \nFROM s_shtrih as sh \nLEFT JOIN s_items as i ON i.id=sh.itemid \n"
                                           "LEFT JOIN s_units_of_measurement as um ON um.id=sh.measureid \n"
                                           "WHERE (i.id=?) and ((Length(sh.shtrih)=0) or (sh.shtrih IS NULL)) "
                                           "ORDER BY sh.id"),
                            {item_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return specs;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
        specs.push_back(
            {r.value(i, u"measure_name").toString(), r.value(i, u"price").toDouble(), to_int(r.value(i, u"mid"))});
    return specs;
}

// The first choice is always the menu price under the item-card label, followed by one entry per
// price type in type-id order. add_to_order_table asks only when there are at least two choices.
std::vector<PriceChoice> SalesModel::price_choices(int item_id, double menu_price)
{
    std::vector<PriceChoice> choices{{QStringLiteral("[Карточка товара]"), menu_price}};
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return choices;
    const auto r = c->query(QStringLiteral(" SELECT rpt.price,spt.name FROM r_prices_types as rpt  LEFT JOIN "
                                           "s_prices_types as spt ON spt.id=rpt.pricetypeid WHERE rpt.itemid=? "
                                           "ORDER BY spt.id"),
                            {item_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return choices;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
        choices.push_back({r.value(i, u"name").toString(), r.value(i, u"price").toDouble()});
    return choices;
}

QString SalesModel::remains_warning() const
{
    if (m_point.warn_about_remains == 1 && m_point.is_remains_actual == 0)
        return QStringLiteral("Остатки не актуальны! Восстановите последовательность.");
    return {};
}

// Returns true only when a line was added. A stop-listed entry is ignored silently, and a group
// opens that folder but still returns false.
bool SalesModel::menuClick(int index)
{
    if (index < 0 || index >= static_cast<int>(menu_store.size()))
        return false;
    const menu_struct entry = menu_store[static_cast<std::size_t>(index)];
    if (entry.in_stop_list == 1)
        return false;
    if (entry.isgroup == 1) {
        menu_sql(entry.pos_id);
        return false;
    }
    if (!may_change(OrderChange::add_line))
        return false;
    // Any certificate already in the order blocks every further line.
    for (const order_table_struct &line : order_table) {
        if (line.certificate_id >= 1) {
            m_prompts.show_message(QStringLiteral("В счете можно продать только один сертификат..."), {}, false,
                                   sound_warning);
            return false;
        }
    }
    // A combo needs the choose_combo callback; without it the user is told the feature is not
    // available. The combo's own count, components and price go straight to add_to_order_table.
    if (entry.complex == 1) {
        if (!choose_combo) {
            m_prompts.show_later_version(QStringLiteral("Выбор комбо-набора"), Prompts::Agreement::masculine);
            return false;
        }
        const auto combo = choose_combo(entry);
        if (!combo)
            return false;
        if (combo->count <= 0) {
            m_prompts.show_message(QStringLiteral("Нельзя добавить нулевое количество товара!"), {}, false,
                                   sound_warning);
            return false;
        }
        return add_to_order_table(index, combo->count, combo->components, combo->price, 0, 0, {});
    }
    // A certificate is sold alone, only in the fast_sales or salon interfaces, and as exactly one
    // unit. The value sell_certificate returns is stored as the line's certificate id.
    if (entry.certificate == 1) {
        if (!order_table.empty()) {
            m_prompts.show_message(QStringLiteral("Нельзя продать сертификат если в счете имеются другие позиции..."),
                                   {}, false, sound_warning);
            return false;
        }
        const InterfaceType type = m_work.interface_type();
        if (type != InterfaceType::fast_sales && type != InterfaceType::salon) {
            m_prompts.show_message(QStringLiteral("Сертификат нельзя продать в текущем интерфейсе..."), {}, false,
                                   sound_warning);
            return false;
        }
        if (!sell_certificate) {
            m_prompts.show_later_version(QStringLiteral("Продажа сертификатов"), Prompts::Agreement::feminine);
            return false;
        }
        const auto sold = sell_certificate(entry.certificate_id);
        if (!sold)
            return false;
        return add_to_order_table(index, 1, {}, entry.price, *sold, 0, {});
    }

    double price = entry.price;
    int measure_id = 0;
    QString measure_name;
    const std::vector<ItemSpecification> specs = get_item_specifications(entry.item_id);
    if (!specs.empty()) {
        // This mark makes add_to_order_table skip the price-type choice for this entry. If the
        // unit prompt is cancelled, the menu price is kept with no unit.
        menu_store[static_cast<std::size_t>(index)].has_specification = 1;
        Prompts::RowChoice choice;
        choice.caption = entry.name;
        choice.headers = {QStringLiteral("Ед. Изм"), QStringLiteral("Цена")};
        for (const ItemSpecification &spec : specs)
            choice.rows.push_back({spec.measure_name, number_text_fixed(spec.price, 2)});
        if (const auto picked = m_prompts.choose_row(choice)) {
            // The specification's own price, kopecks included.
            const ItemSpecification &spec = specs[static_cast<std::size_t>(*picked)];
            price = spec.price;
            measure_id = spec.measure_id;
            measure_name = spec.measure_name;
        }
    }

    double count = 1;
    // Quantity is asked when the point always asks, or when the item is sold by weight. A
    // cancelled prompt or unparsable text abandons the click.
    if (m_point.askCount == 1 || entry.weight == 1) {
        const auto typed =
            m_prompts.ask_value(QString(), false, QStringLiteral("Введите количество"), entry.weight == 1);
        if (!typed)
            return false;
        bool ok = false;
        count = parse_decimal(*typed, &ok);
        if (!ok)
            return false;
    }
    // Only quantities in the range (0, 1000000] are accepted.
    if (count > max_count || count <= 0)
        return false;

    // Services, and points that do not warn about stock, skip the stock check.
    if (entry.isservice != 1 && m_point.warn_about_remains == 1 &&
        !stock_allows(entry.name, count, get_remain_count(entry.item_id)))
        return false;
    return add_to_order_table(index, count, {}, price, 0, measure_id, measure_name);
}

// Adds one line built from menu_store[index]. It repeats the change check because the combo and
// certificate paths also land here. A cancelled price-type choice adds nothing; on success the new
// line is selected and echoed to the customer display.
bool SalesModel::add_to_order_table(int index, double count, const complex_array_type &complex_p, double price,
                                    int t_certificate_id, int measure_id, const QString &measure_name)
{
    if (index < 0 || index >= static_cast<int>(menu_store.size()))
        return false;
    if (!may_change(OrderChange::add_line))
        return false;
    const menu_struct &entry = menu_store[static_cast<std::size_t>(index)];
    // Combos pass even at a price of exactly 0, since their price comes from the combo choice.
    if (m_point.block_zero_sale == 1 && price == 0 && entry.complex != 1) {
        m_prompts.show_message(QStringLiteral("Нельзя совершить продажу по цене НОЛЬ (0)!"), {}, false, sound_warning);
        return false;
    }
    double sell_price = price;
    // Combos and items sold by a unit of measure keep the price they arrived with.
    if (entry.complex != 1 && entry.has_specification != 1 && m_point.choose_price_type_front == 1) {
        const std::vector<PriceChoice> choices = price_choices(entry.item_id, price);
        if (choices.size() >= 2) {
            Prompts::RowChoice choice;
            choice.caption = entry.name;
            choice.headers = {QStringLiteral("Тип цены"), QStringLiteral("Цена")};
            for (const PriceChoice &p : choices)
                choice.rows.push_back({p.name, number_text_fixed(p.price, 2)});
            const auto picked = m_prompts.choose_row(choice);
            if (!picked)
                return false;
            sell_price = choices[static_cast<std::size_t>(*picked)].price;
        }
    }

    order_table_struct line;
    line.pos_id = entry.pos_id;
    line.item_id = entry.item_id;
    line.prot_item_name = entry.name;
    if (entry.complex == 1 && !complex_p.empty()) {
        QStringList names;
        for (const complex_array &c : complex_p)
            names << c.item_name;
        // Example: a combo "Lunch" with components "Soup" and "Tea" is named "Lunch (Soup,Tea)".
        line.item_name = entry.name + QStringLiteral(" (") + names.join(u',') + u')';
    } else if (!measure_name.isEmpty()) {
        line.item_name = entry.name + QStringLiteral(" (") + measure_name + u')';
    } else {
        line.item_name = entry.name;
    }
    line.division_id = entry.division_id;
    line.weight = entry.weight;
    line.complex = entry.complex;
    line.isservice = entry.isservice;
    line.count = count;
    line.price = sell_price;
    // The product is taken in long double and rounded to double once.
    line.sum = static_cast<double>(static_cast<long double>(count) * sell_price);
    line.certificate_id = t_certificate_id;
    line.remain_count = get_remain_count(entry.item_id);
    line.measure_id = measure_id >= 1 ? measure_id : 0;
    // Components are renumbered from 0 and their parent, printed, complex and unit fields are
    // reset, whatever the caller passed.
    for (std::size_t i = 0; i < complex_p.size(); ++i) {
        complex_array component = complex_p[i];
        component.pos_id = static_cast<int>(i);
        component.parent_id = 0;
        component.printed = 0;
        component.complex = 0;
        component.measure_id = 0;
        line.complex_array.push_back(component);
    }
    // The note prompt is skipped for combos and certificates and when no callback is set.
    if (m_point.alwaysUseNote == 1 && entry.complex != 1 && t_certificate_id == 0 && ask_line_note)
        ask_line_note(line);
    order_table.push_back(std::move(line));
    recalc();
    // Logged after recalc, so the audit row carries the total that includes the new line.
    m_base.audit(6, order_header.id, entry.item_id, number_text(order_header.total_sum));
    was_modyfied_t = true;
    selected_line = static_cast<int>(order_table.size()) - 1;
    const order_table_struct &added = order_table.back();
    show_on_display(added.item_name, number_text_fixed(added.count, 2) + u'x' + number_text(added.price) + u'=' +
                                         number_text_fixed(added.sum, 2));
    return true;
}

// Does nothing unless the point has a customer display switched on and the callback is set.
void SalesModel::show_on_display(const QString &line1, const QString &line2)
{
    if (m_point.displ_b == 1 && customer_display)
        customer_display(line1, line2);
}

// Writes the lines whose status is 0 in one transaction: new orders through save_to_base, stored
// ones through update_to_base. Returns the order id, or 0 when there was nothing to store, the
// change was refused, or any step failed. A failed save rolls back; a failed commit also returns
// 0.
int SalesModel::store_order()
{
    // Totalled first, so the lines stored carry the sums the header does.
    recalc();
    order_table_type fresh;
    for (const order_table_struct &line : order_table) {
        if (line.status == 0)
            fresh.push_back(line);
    }
    // A new order with no unrefused lines is not created, and no refusal message is shown.
    if (order_header.id == 0 && fresh.empty())
        return 0;
    if (!may_change(OrderChange::store))
        return 0;
    if (!m_base.begin_transaction())
        return 0;
    const int id = order_header.id == 0 ? m_work.save_to_base(order_header, fresh)
                                        : m_work.update_to_base(order_header, fresh, 0, 1);
    if (id == 0) {
        m_base.rollback_transaction();
        return 0;
    }
    if (!m_base.commit_transaction())
        return 0;
    // Reloading makes the screen show the stored lines and ids, and clears the modified flags.
    init_form_show(id);
    return id;
}

// The name of the order's client, or the fallback text when none is found; the next three captions
// work the same way for the table, the employee and the price type.
QString SalesModel::client_caption()
{
    return m_work.get_value_by_id(QStringLiteral("name"), QStringLiteral("s_clients"), order_header.client_id,
                                  QStringLiteral("НЕ ВЫБРАНО"));
}

QString SalesModel::table_caption()
{
    return m_work.get_value_by_id(QStringLiteral("name"), QStringLiteral("s_objects"), order_header.object_id,
                                  QStringLiteral("Нет"));
}

QString SalesModel::employee_caption()
{
    return m_work.get_value_by_id(QStringLiteral("name"), QStringLiteral("s_employee"), order_header.employee_id,
                                  QStringLiteral("НЕ ВЫБРАНО"));
}

QString SalesModel::price_type_caption()
{
    return QStringLiteral("Тип цены: ") +
           m_work.get_value_by_id(QStringLiteral("name"), QStringLiteral("s_prices_types"), order_header.type_price_id,
                                  QStringLiteral("[Карточка товаров]"));
}

// A new order shows a fixed title. A stored one shows its outside number and creation time, turned
// from the database's "yyyy-MM-dd hh:mm:ss" form into day.month.year, with a placeholder when it
// cannot be parsed. The note is appended when there is one.
QString SalesModel::order_caption() const
{
    if (order_header.id == 0)
        return QStringLiteral("Новый счет");
    QString when = QStringLiteral("БЕЗДАТЫ");
    const QDateTime dt = QDateTime::fromString(creation_dt, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (dt.isValid())
        when = dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    QString text = QStringLiteral("Счет № ") + id_out + u'\n' + QStringLiteral("От: ") + when;
    if (!order_header.note.isEmpty())
        text += QStringLiteral(" Прим.:") + order_header.note;
    return text;
}

} // namespace velmora
