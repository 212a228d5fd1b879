#pragma once

// The label printing screen (TFM_PRINT_STICKER) without widgets: items found by name or barcode with the price of
// the chosen price type, an item's barcodes (its own and the extra ones) and the shelf label of one of them.

#include <QString>
#include <optional>
#include <vector>

namespace velmora {

class TDM_BASE;
struct PointConfig;

namespace labels {

struct StickerItem
{
    qint64 id = 0;
    QString name;
    QString descr;
    QString price;
};

struct StickerBarcode
{
    QString barcode;
    QString table_type; // "items" or "shtrih"
    qint64 b_id = 0;
};

class LabelPrinting
{
public:
    LabelPrinting(TDM_BASE &base, const PointConfig &point);

    // "Карточка товара" (0) and the point's selling price type.
    std::vector<std::pair<qint64, QString>> price_types();
    // Up to 50 items, by name; the search text also finds barcodes containing it. With a price type above 0 only
    // the items priced in it. Nothing on a database error (in error).
    std::optional<std::vector<StickerItem>> show_items(const QString &search, qint64 price_type,
                                                       QString *error = nullptr);
    std::optional<std::vector<StickerBarcode>> show_barcodes(qint64 item_id, QString *error = nullptr);

private:
    TDM_BASE &m_base;
    const PointConfig &m_point;
};

} // namespace labels
} // namespace velmora
