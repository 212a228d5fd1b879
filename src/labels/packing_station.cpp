/*
 * Backs the packing station: browsing the menu or item tree by folder, searching by name, barcode,
 * PLU or item code, printing weight and shelf labels, and counting scanned barcodes in
 * r_items_quantity. All queries go through TDM_BASE's connection. Errors reach the operator
 * through Prompts, prices of another price type come from TDM_WORK_BASE, and printing goes to
 * TDM_PRINT. after_scan and quantity_operation keep one counted row in m_shown, which read_shown
 * refills from the database and refreshlbl turns into the screen text.
 */
#include "labels/packing_station.h"

#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "labels/weight_label.h"
#include "orders/tdm_work_base.h"
#include "print/print_fields.h"
#include "print/tdm_print.h"

#include <set>

namespace velmora::labels {

using print_fields::text_of;

namespace {

// Caps how many folders path_rows walks up, so a longer parent chain is cut short.
constexpr int max_folder_depth = 64;

QString column(const db::Result &r, qsizetype row, QStringView name)
{
    return text_of(r.value(row, name));
}

} // namespace

PackingStation::PackingStation(TDM_BASE &base, TDM_WORK_BASE &work, const PointConfig &point, Prompts &prompts,
                               TDM_PRINT &print)
    : m_base(base), m_work(work), m_point(point), m_prompts(prompts), m_print(print)
{
}

std::vector<std::pair<qint64, QString>> PackingStation::price_types()
{
    // Entry 0 always comes first. On a query error only it is returned, and the error is logged
    // rather than shown.
    std::vector<std::pair<qint64, QString>> out{{0, QStringLiteral("Розничная")}};
    const db::Result r = m_base.dbConnect()->query(QStringLiteral("SELECT id,name FROM s_prices_types ORDER BY id"));
    if (!r.ok) {
        m_base.log().log_line(QStringLiteral("Ошибка при чтении типов цен: ") + r.error);
        return out;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
        out.emplace_back(r.value(i, u"id").toLongLong(), column(r, i, u"name"));
    return out;
}

std::vector<PackingItem> PackingStation::path_rows(qint64 folder)
{
    // The folders above, walked up to the top and shown from the top down; a broken tree stops at the guard.
    std::vector<PackingItem> path;
    db::Connection *c = m_base.dbConnect();
    const bool with_menu = !m_point.no_menu && m_point.menu_id != 0;
    std::set<qint64> seen;
    qint64 current = folder;
    // The walk stops at the top (parent 0), after 64 folders, or at an id already seen, which ends
    // a loop in the parent links. Example: folder 7 whose parent is 3, whose parent is 0, gives
    // rows 3 then 7.
    while (current != 0 && static_cast<int>(path.size()) < max_folder_depth && seen.insert(current).second) {
        const db::Result r =
            with_menu ? c->query(QStringLiteral("SELECT tmi.parentid as parentid,tmi.itemid as item_id,"
                                                "COALESCE(NULLIF(si.name,''),tmi.name) as item_name FROM t_menu_items "
                                                "as tmi LEFT JOIN s_items as si ON si.id=tmi.itemid "
                                                "WHERE tmi.menuid=? and tmi.id=?"),
                                 {m_point.menu_id, current})
                      : c->query(QStringLiteral("SELECT si.parentid as parentid,si.id as item_id,si.name as item_name "
                                                "FROM s_items as si WHERE si.i_useInMenu=1 and si.id=?"),
                                 {current});
        // A missing or failed row ends the path there, keeping the folders already found below it.
        if (!r.ok || r.empty())
            break;
        PackingItem row;
        row.id = QString::number(current);
        // Path rows are marked as folders with parentid -1, which sets them apart from listed
        // rows, whose parentid is 0.
        row.parentid = QStringLiteral("-1");
        row.isgroup = QStringLiteral("1");
        row.itemid = column(r, 0, u"item_id");
        row.name = column(r, 0, u"item_name");
        path.insert(path.begin(), row);
        current = r.value(0, u"parentid").toLongLong();
    }
    return path;
}

// Fills list with one screen of rows. It returns false only when the query fails, after showing
// the error.
bool PackingStation::sqlItems(qint64 parent, std::vector<PackingItem> &list, const QString &search, SearchType type,
                              qint64 price_type)
{
    const bool mysql = m_base.base_kind() == db::Kind::mysql;
    const bool with_menu = !m_point.no_menu && m_point.menu_id != 0;
    QString condition;
    QVariantList condition_params;
    // A search ignores parent and spans the whole tree, capped at 60 rows. Without one, the
    // parent's direct children are listed with no cap.
    if (!search.isEmpty()) {
        switch (type) {
        case SearchType::name: {
            // Names are compared in capitals: SQLite's upper() knows only Latin letters, so there the upper-cased
            // copy of the name is read.
            condition = mysql ? QStringLiteral(" and (upper(si.name) LIKE ? OR upper(si.articul) LIKE ?)")
                              : QStringLiteral(" and (upper(si.search_item_name) LIKE ? OR upper(si.articul) LIKE ?)");
            const QString pattern = QStringLiteral("%") + search.toUpper() + QStringLiteral("%");
            condition_params << pattern << pattern;
            break;
        }
        // Barcode and PLU must match the whole text exactly; item_code matches only a non-folder
        // with that id.
        case SearchType::barcode:
            condition = QStringLiteral(" and (si.mainShtrih=? or sh.shtrih=?)");
            condition_params << search << search;
            break;
        case SearchType::plu:
            condition = QStringLiteral(" and (si.plu=? or sip.name=?)");
            condition_params << search << search;
            break;
        case SearchType::item_code:
            condition = QStringLiteral(" and (si.id=? and si.isgroup=0)");
            condition_params << search;
            break;
        }
    }
    QString sql;
    QVariantList params;
    if (!with_menu) {
        sql = QStringLiteral("SELECT si.id as pos_id,si.id as item_id,si.isgroup as isgroup, si.mainShtrih as barcode, "
                             "si.idout as idout,si.name as item_name, si.price as price, (CASE WHEN si.weight IS NULL "
                             "THEN 0 ELSE si.weight END) as weight, si.isservice as isservice FROM s_items as si "
                             " LEFT JOIN s_shtrih as sh ON sh.itemid=si.id LEFT JOIN s_items_plu as sip ON "
                             "sip.item_id=si.id WHERE si.i_useInMenu=1 ");
        if (!condition.isEmpty()) {
            sql += QStringLiteral(" and si.mark_deleted=0 ") + condition +
                   QStringLiteral(" ORDER BY si.isgroup DESC,si.name LIMIT 60");
            params = condition_params;
        } else {
            sql += QStringLiteral(" and si.parentid=? and si.mark_deleted=0  ORDER BY si.isgroup DESC,si.name");
            params << parent;
        }
    } else {
        // A menu row and its item both carry mark_deleted: the menu row decides, and a deleted item leaves too.
        sql = QStringLiteral("SELECT tmi.id as pos_id, tmi.itemid as item_id, si.mainShtrih as barcode, si.idout as "
                             "idout, tmi.isgroup as isgroup, COALESCE(NULLIF(si.name,''),tmi.name) as item_name, "
                             "tmi.price as price,(CASE WHEN si.weight IS NULL THEN 0 ELSE si.weight END) as weight, "
                             "si.isservice as isservice FROM t_menu_items as tmi  LEFT JOIN s_items as si ON "
                             "si.id=tmi.itemid LEFT JOIN s_shtrih as sh ON sh.itemid=tmi.itemid LEFT JOIN "
                             "s_items_plu as sip ON sip.item_id=tmi.itemid WHERE tmi.menuid=? ");
        params << m_point.menu_id;
        const QString deleted = QStringLiteral(" and tmi.mark_deleted=0 and (si.id IS NULL or si.mark_deleted=0) ");
        if (!condition.isEmpty()) {
            // In both branches folders sort before items (isgroup DESC), then by name.
            sql += deleted + condition + QStringLiteral(" ORDER BY tmi.isgroup DESC,tmi.name LIMIT 60");
            params += condition_params;
        } else {
            sql += QStringLiteral(" and tmi.parentid=? ") + deleted +
                   QStringLiteral(" ORDER BY tmi.isgroup DESC,tmi.name");
            params << parent;
        }
    }
    const db::Result r = m_base.dbConnect()->query(sql, params);
    if (!r.ok) {
        m_prompts.show_message(QStringLiteral("Ошибка выполнения запроса при выборе меню! ") + r.error);
        return false;
    }

    std::vector<PackingItem> rows;
    // Inside a folder the list starts with a .. row with id 0, followed by the folders of the path
    // from the top down to this one.
    if (parent != 0) {
        PackingItem up;
        up.id = QStringLiteral("0");
        up.parentid = QStringLiteral("0");
        up.isgroup = QStringLiteral("1");
        up.name = QStringLiteral("..");
        rows.push_back(up);
        for (const PackingItem &p : path_rows(parent))
            rows.push_back(p);
    }
    // Index of the first row from the query; the .. and path rows before it are skipped when
    // prices are reassigned.
    const std::size_t first_listed = rows.size();
    // An item with several barcodes or PLU numbers comes once per join row: it is listed once.
    std::set<QString> listed;
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        PackingItem row;
        row.id = column(r, i, u"pos_id");
        if (!listed.insert(row.id).second)
            continue;
        row.parentid = QStringLiteral("0");
        row.isgroup = r.value(i, u"isgroup").toInt() == 1 ? QStringLiteral("1") : QStringLiteral("0");
        row.itemid = column(r, i, u"item_id");
        row.name = column(r, i, u"item_name");
        row.barcode = column(r, i, u"barcode");
        // Folders carry no price; items show their price formatted by number_text.
        row.price = row.is_folder() ? QString() : number_text(r.value(i, u"price").toDouble());
        row.weight = r.value(i, u"weight").toInt() == 1 ? QStringLiteral("1") : QStringLiteral("0");
        row.isservice = column(r, i, u"isservice");
        row.idout = column(r, i, u"idout");
        rows.push_back(row);
    }
    // For another price type, each item's list index goes in pos_id, so the prices
    // reAssignMenuStorePrice returns are written back to the same rows. For example, rows ..,
    // folder A, item X give X pos_id 2. When it returns false the source prices stay.
    if (price_type > 0) {
        menu_store_type menu;
        for (std::size_t i = first_listed; i < rows.size(); ++i) {
            if (rows[i].is_folder())
                continue;
            menu_struct entry;
            entry.pos_id = static_cast<int>(i);
            entry.item_id = rows[i].itemid.toInt();
            entry.price = rows[i].price.toDouble();
            menu.push_back(entry);
        }
        if (!menu.empty() && m_work.reAssignMenuStorePrice(menu, static_cast<int>(price_type))) {
            for (const menu_struct &entry : menu)
                rows[static_cast<std::size_t>(entry.pos_id)].price = number_text(entry.price);
        }
    }
    // list is replaced only on success; after a query error it keeps what it held.
    list = std::move(rows);
    return true;
}

QString PackingStation::sum_text(const PackingItem &item, const QString &quantity)
{
    // Gives empty text when label_quantity_units gives nothing for the quantity text.
    const std::optional<long long> units = label_quantity_units(quantity, item.is_weighed(), nullptr);
    if (!units)
        return {};
    return number_text(weight_label_sum(*units, item.is_weighed(), item.price.toDouble()));
}

bool PackingStation::printSticker(const PackingItem &item, const QString &quantity, const QString &printer)
{
    // Checked first so that an empty field gets its own prompt instead of the barcode error.
    if (quantity.trimmed().isEmpty()) {
        m_prompts.show_message(QStringLiteral("Введите вес или количество!"));
        return false;
    }
    QString error;
    // The label barcode is built from idout, the quantity and the point's weighed or piece prefix.
    // On failure the reason comes back in error and is shown.
    const QString barcode =
        weight_label_barcode(item.idout, item.is_weighed(), quantity, m_point.prefix_w, m_point.prefix_c, &error);
    if (barcode.isEmpty()) {
        m_prompts.show_message(error);
        return false;
    }
    const QString printed = m_print.print_weight_label(item.name, item.price, quantity.trimmed(),
                                                       sum_text(item, quantity), barcode, printer);
    // True only when print_weight_label gives back empty text.
    return printed.isEmpty();
}

std::optional<ShelfLabelSource> PackingStation::shelf_label_source(const QString &barcode)
{
    db::Connection *c = m_base.dbConnect();
    std::optional<ShelfLabelSource> out;
    const db::Result item = c->query(QStringLiteral("SELECT id FROM s_items WHERE mainShtrih=?"), {barcode});
    // Both tables are looked up. When the barcode is in both, the s_shtrih row, found second, is
    // the one returned.
    if (item.ok && !item.empty())
        out = ShelfLabelSource{item.rows.front().value(0).toLongLong(), QStringLiteral("items")};
    const db::Result extra = c->query(QStringLiteral("SELECT id FROM s_shtrih WHERE shtrih=?"), {barcode});
    if (extra.ok && !extra.empty())
        out = ShelfLabelSource{extra.rows.front().value(0).toLongLong(), QStringLiteral("shtrih")};
    return out;
}

int PackingStation::print_shelf_labels(std::vector<PrintListRow> &list, qint64 price_type, int label_type,
                                       const QString &printer)
{
    int printed = 0;
    for (const PrintListRow &row : list) {
        bool ok = false;
        // Rows with no barcode, a quantity that does not parse, or 0 copies are passed over. The
        // copy count is truncated, so 2.7 prints 2.
        const double copies = parse_decimal(row.quantity, &ok);
        if (row.barcode.isEmpty() || !ok || copies == 0)
            continue;
        const std::optional<ShelfLabelSource> source = shelf_label_source(row.barcode);
        if (!source) {
            m_prompts.show_message(QStringLiteral("Штрих-код не найден: ") + row.barcode);
            continue;
        }
        // print_sticker's result is not read; each row handed to it is counted.
        m_print.print_sticker(source->id, source->type, price_type, static_cast<int>(copies), label_type, printer);
        ++printed;
    }
    // The list is emptied even when some rows were skipped.
    list.clear();
    return printed;
}

bool PackingStation::after_scan(const QString &scanned)
{
    const QString barcode = scanned.trimmed();
    // An empty scan is ignored and counts as success.
    if (barcode.isEmpty())
        return true;
    db::Connection *c = m_base.dbConnect();
    const db::Result item = c->query(QStringLiteral("SELECT i.id, i.name FROM s_items as i LEFT JOIN s_shtrih as sh "
                                                    "ON sh.itemid=i.id WHERE i.mainShtrih=? or sh.shtrih=?"),
                                     {barcode, barcode});
    if (!item.ok) {
        m_prompts.show_message(item.error);
        return false;
    }
    // The first matching item is taken. With no match, the row is stored with a null itemid and
    // counted by barcode alone.
    const qint64 item_id = item.empty() ? 0 : item.rows.front().value(0).toLongLong();
    const QVariant item_value = item_id > 0 ? QVariant(item_id) : QVariant(QMetaType(QMetaType::LongLong));
    // One row per barcode: an item counted under two barcodes keeps both rows and shows their sum.
    const db::Result row =
        c->query(QStringLiteral("SELECT id,quantity FROM r_items_quantity WHERE barcode=?"), {barcode});
    if (!row.ok) {
        m_prompts.show_message(row.error);
        return false;
    }
    db::Result written;
    qint64 row_id = 0;
    // A new barcode starts at quantity 1. A known one gains 1 and has its itemid set again, so a
    // barcode later added to an item gets linked on its next scan.
    if (row.empty()) {
        written = c->query(QStringLiteral("INSERT INTO r_items_quantity (itemid,barcode,quantity)VALUES(?,?,1)"),
                           {item_value, barcode});
        if (written.ok)
            row_id =
                c->query(QStringLiteral("SELECT id FROM r_items_quantity WHERE barcode=? ORDER BY id DESC"), {barcode})
                    .first_text()
                    .toLongLong();
    } else {
        row_id = row.rows.front().value(0).toLongLong();
        written = c->query(QStringLiteral("UPDATE r_items_quantity SET quantity=quantity+1, itemid=? WHERE id=?"),
                           {item_value, row_id});
    }
    if (!written.ok) {
        m_prompts.show_message(written.error);
        return false;
    }
    // The counted row is shown only after the write succeeds.
    return read_shown(row_id, item_id, barcode);
}

bool PackingStation::read_shown(qint64 row_id, qint64 item_id, const QString &barcode)
{
    db::Connection *c = m_base.dbConnect();
    CountedRow shown;
    shown.row_id = row_id;
    shown.item_id = item_id;
    shown.barcode = barcode;
    // With a known item, the shown quantity is the sum over all of that item's rows. With none, it
    // is only this barcode's row, named by the barcode.
    if (item_id > 0) {
        const db::Result r =
            c->query(QStringLiteral("SELECT (CASE WHEN i.name IS NULL THEN 'Товар не найден' ELSE i.name END) as name,"
                                    "i.price as price,(SELECT sum(rq.quantity) FROM r_items_quantity as rq WHERE "
                                    "rq.itemid=i.id) as quantity FROM s_items as i WHERE i.id=?"),
                     {item_id});
        if (!r.ok || r.empty()) {
            m_prompts.show_message(r.ok ? QStringLiteral("Товар не найден") : r.error);
            return false;
        }
        shown.name = column(r, 0, u"name");
        shown.price = column(r, 0, u"price");
        shown.quantity = r.value(0, u"quantity").toDouble();
    } else {
        const db::Result r =
            c->query(QStringLiteral("SELECT barcode,quantity FROM r_items_quantity WHERE id=?"), {row_id});
        if (!r.ok || r.empty()) {
            m_prompts.show_message(r.ok ? QStringLiteral("Товар не найден") : r.error);
            return false;
        }
        shown.name = column(r, 0, u"barcode");
        shown.quantity = r.value(0, u"quantity").toDouble();
    }
    // m_shown changes only when the read succeeds; a failed read leaves the previous row shown.
    m_shown = shown;
    return true;
}

void PackingStation::quantity_operation(int delta)
{
    // Nothing happens until a scan has filled m_shown.
    if (!m_shown)
        return;
    // The scanned barcode's own row changes, never below 0; the shown quantity is the item's sum again after.
    const db::Result r = m_base.dbConnect()->query(
        QStringLiteral("UPDATE r_items_quantity SET quantity=quantity+? WHERE id=? and quantity+?>=0"),
        {delta, m_shown->row_id, delta});
    // A change that would go below 0 matches no row but is not an error, so the reread below still
    // runs and shows the same count.
    if (!r.ok)
        return;
    // read_shown takes the barcode by reference and replaces m_shown, so its arguments come from a
    // copy.
    const CountedRow was = *m_shown;
    read_shown(was.row_id, was.item_id, was.barcode);
}

std::optional<QStringList> PackingStation::counted_rows()
{
    const db::Result r = m_base.dbConnect()->query(QStringLiteral(
        "SELECT rq.barcode as barcode,rq.quantity as quantity,i.name as name FROM r_items_quantity as rq "
        "LEFT JOIN s_items as i ON i.id=rq.itemid ORDER BY rq.id"));
    if (!r.ok) {
        m_prompts.show_message(r.error);
        return std::nullopt;
    }
    QStringList out;
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        const QString name = column(r, i, u"name");
        // Gives one line per counted barcode in the order they were scanned; rows with no matching
        // item read "Товар не найден" in place of a name.
        out << (name.isEmpty() ? QStringLiteral("Товар не найден") : name) + QStringLiteral(" (") +
                   column(r, i, u"barcode") + QStringLiteral("): ") + number_text(r.value(i, u"quantity").toDouble());
    }
    return out;
}

QString PackingStation::refreshlbl() const
{
    if (!m_shown)
        return {};
    // Empty until a scan has been shown; otherwise three lines joined by CR LF.
    return QStringLiteral("Название товара: ") + m_shown->name + QStringLiteral("\r\nОтсканированное количество: ") +
           number_text(m_shown->quantity) + QStringLiteral("\r\nШтрихкод товара: ") + m_shown->barcode;
}

} // namespace velmora::labels
