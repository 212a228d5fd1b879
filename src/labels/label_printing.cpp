/*
 * Reads from the database what the shelf-label screen lists: the price types to choose from, up to
 * 50 items matching a search with the price of the chosen type, and the barcodes of one item. Each
 * method runs one query through TDM_BASE's connection. The point's configuration decides the
 * selling price type and whether prices come from the point's menu. A failed query gives
 * std::nullopt with the database's text in the optional error out-parameter, except in
 * price_types, which then keeps only its fixed first entry.
 */
#include "labels/label_printing.h"

#include "base/number_text.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "print/print_fields.h"

#include <set>

namespace velmora::labels {

LabelPrinting::LabelPrinting(TDM_BASE &base, const PointConfig &point) : m_base(base), m_point(point) {}

std::vector<std::pair<qint64, QString>> LabelPrinting::price_types()
{
    // The fixed entry 0 always comes first; on a query error or no match it is the only one.
    // Because of WHERE id=?, at most the point's own selling price type is added.
    std::vector<std::pair<qint64, QString>> out{{0, QStringLiteral("Карточка товара")}};
    const db::Result r = m_base.dbConnect()->query(QStringLiteral("SELECT id,name FROM s_prices_types WHERE id=?"),
                                                   {m_point.sell_price_id});
    if (r.ok) {
        for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
            out.emplace_back(r.value(i, u"id").toLongLong(), print_fields::text_of(r.value(i, u"name")));
    }
    return out;
}

std::optional<std::vector<StickerItem>> LabelPrinting::show_items(const QString &search, qint64 price_type,
                                                                  QString *error)
{
    const bool mysql = m_base.base_kind() == db::Kind::mysql;
    const bool with_menu = !m_point.no_menu && m_point.menu_id != 0;
    QString sql;
    QVariantList params;
    // There are three sources of price. Above 0 it is the chosen price type, and the NOT rp.price
    // IS NULL test drops every item with no price in it. Otherwise it is the item card's own
    // price, or, with a menu, the menu row's price, which is empty when the item is not in that
    // menu.
    if (price_type > 0) {
        sql = QStringLiteral("SELECT i.id as id,i.name as item_name,i.description as descr,rp.price as price,"
                             "i.mainShtrih as m_shtrih,sh.shtrih as s_shtrih  FROM s_items as i  LEFT JOIN s_shtrih "
                             "as sh ON sh.itemid=i.id  LEFT JOIN r_prices_types as rp ON rp.itemid=i.id and "
                             "rp.pricetypeid=?  WHERE i.isgroup=0 and NOT rp.price IS NULL ");
        params << price_type;
    } else if (!with_menu) {
        sql = QStringLiteral("SELECT i.id as id,i.name as item_name,i.description as descr,i.price as price,"
                             "i.mainShtrih as m_shtrih,sh.shtrih as s_shtrih  FROM s_items as i  LEFT JOIN s_shtrih "
                             "as sh ON sh.itemid=i.id  WHERE i.isgroup=0 ");
    } else {
        // One menu row per item: the point's menu, so another menu's price is never shown.
        sql = QStringLiteral("SELECT i.id as id,i.name as item_name,i.description as descr,tmi.price as price,"
                             "i.mainShtrih as m_shtrih,sh.shtrih as s_shtrih  FROM s_items as i  LEFT JOIN s_shtrih "
                             "as sh ON sh.itemid=i.id  LEFT JOIN t_menu_items as tmi ON tmi.itemid=i.id and "
                             "tmi.menuid=?  WHERE i.isgroup=0 ");
        params << m_point.menu_id;
    }
    if (!search.isEmpty()) {
        const QString name = QStringLiteral("%") + search.toUpper() + QStringLiteral("%");
        const QString code = QStringLiteral("%") + search + QStringLiteral("%");
        // On MySQL the name is upper-cased in the query; otherwise the stored search_item_name
        // column is compared with the upper-cased pattern. Barcodes use the text as typed and
        // match anywhere in either the main or an extra barcode.
        sql += mysql
                   ? QStringLiteral("  and (UPPER(i.name) LIKE ? OR i.mainShtrih LIKE ? OR sh.shtrih LIKE ?)")
                   : QStringLiteral("  and ((i.search_item_name LIKE ?) OR (i.mainShtrih LIKE ? OR sh.shtrih LIKE ?))");
        params << name << code << code;
    }
    // The limit counts join rows, so an item with three extra barcodes uses three of the 50. Fewer
    // than 50 items may come back once the duplicates are dropped.
    sql += QStringLiteral(" ORDER BY i.name LIMIT 50");
    const db::Result r = m_base.dbConnect()->query(sql, params);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    std::vector<StickerItem> out;
    std::set<qint64> listed;
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        StickerItem item;
        item.id = r.value(i, u"id").toLongLong();
        // Each item id is kept once, at its first row, since the barcode join repeats it.
        if (!listed.insert(item.id).second)
            continue;
        item.name = print_fields::text_of(r.value(i, u"item_name"));
        item.descr = print_fields::text_of(r.value(i, u"descr"));
        item.price = r.value(i, u"price").isNull() ? QString() : number_text(r.value(i, u"price").toDouble());
        out.push_back(item);
    }
    return out;
}

std::optional<std::vector<StickerBarcode>> LabelPrinting::show_barcodes(qint64 item_id, QString *error)
{
    const db::Result r = m_base.dbConnect()->query(
        QStringLiteral(
            "SELECT mainShtrih as barcode,'items' as table_type, id as b_id FROM s_items WHERE id=? "
            "UNION SELECT shtrih as barcode,'shtrih' as table_type, id as b_id FROM s_shtrih WHERE itemid=?"),
        {item_id, item_id});
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    std::vector<StickerBarcode> out;
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        StickerBarcode b;
        b.barcode = print_fields::text_of(r.value(i, u"barcode"));
        b.table_type = print_fields::text_of(r.value(i, u"table_type"));
        b.b_id = r.value(i, u"b_id").toLongLong();
        if (!b.barcode.isEmpty())
            out.push_back(b);
    }
    return out;
}

} // namespace velmora::labels
