#pragma once

// The packing station (TFM_FASOFKA) without widgets: the item list with its folders and search, the weight label,
// the print list of shelf labels and the stock count into r_items_quantity. Every text the packer types or scans
// reaches SQL as a bound value.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velmora {

class Prompts;
class TDM_BASE;
class TDM_PRINT;
class TDM_WORK_BASE;
struct PointConfig;

namespace labels {

// A row of the item list, as text: the item or menu row, a folder, the ".." row or a folder of the path above.
struct PackingItem
{
    QString id;       // s_items.id, or the menu row's id when the point has a menu
    QString parentid; // "0" listed, "-1" a path row
    QString isgroup;  // "1" for a folder
    QString itemid;
    QString name;
    QString barcode;
    QString price;
    QString weight; // "1": weighed
    QString isservice;
    QString idout; // the code weight labels carry

    bool is_folder() const { return isgroup == u"1"; }
    bool is_weighed() const { return weight == u"1"; }
    bool is_path() const { return parentid == u"-1" || (is_folder() && id == u"0"); }
};

enum class SearchType { name, barcode, plu, item_code };

// A row of the shelf-label print list.
struct PrintListRow
{
    QString itemid;
    QString name;
    QString quantity; // labels to print
    QString barcode;
};

// What a shelf label is printed from: the item's own barcode ("items", the item's id) or an extra barcode
// ("shtrih", that row's id).
struct ShelfLabelSource
{
    qint64 id = 0;
    QString type;
};

// The stock count's shown row: the item (or the unknown barcode) and its counted quantity.
struct CountedRow
{
    qint64 row_id = 0;  // the r_items_quantity row of the scanned barcode
    qint64 item_id = 0; // 0 for a barcode no item has
    QString name;
    double quantity = 0; // the item's count over all its barcodes
    QString price;
    QString barcode;
};

class PackingStation
{
public:
    PackingStation(TDM_BASE &base, TDM_WORK_BASE &work, const PointConfig &point, Prompts &prompts, TDM_PRINT &print);

    // The price types to choose from: "Розничная" (0) and the point's own.
    std::vector<std::pair<qint64, QString>> price_types();

    // The list of a folder (0: the top), or the search's hits across the folders; prices of the price type when
    // it is above 0. False (the message shown, list kept) on a database error.
    bool sqlItems(qint64 parent, std::vector<PackingItem> &list, const QString &search, SearchType type,
                  qint64 price_type);

    // The weight label of an item with the quantity as typed, on the printer by name. False when refused (the
    // reason shown) or not printed.
    bool printSticker(const PackingItem &item, const QString &quantity, const QString &printer);
    // "Сумма: " of the label's quantity as the barcode carries it; empty text when the quantity is not readable.
    static QString sum_text(const PackingItem &item, const QString &quantity);

    // The label a barcode prints: an extra barcode's row wins over an item's main barcode.
    std::optional<ShelfLabelSource> shelf_label_source(const QString &barcode);
    // Prints every row with a barcode and a quantity other than 0, each error shown and the next row printed; the
    // list is empty afterwards. The number of rows printed.
    int print_shelf_labels(std::vector<PrintListRow> &list, qint64 price_type, int label_type, const QString &printer);

    // The stock count: a scanned barcode counted once more (an empty one is ignored). False on a database error
    // (shown).
    bool after_scan(const QString &barcode);
    // "+" and "-": the shown barcode's count changed by delta, never below 0; errors are ignored.
    void quantity_operation(int delta);
    const std::optional<CountedRow> &shown() const { return m_shown; }
    // Every counted row, "name (barcode): quantity", for the count's review; nothing on a database error.
    std::optional<QStringList> counted_rows();
    // The three lines the count shows.
    QString refreshlbl() const;

private:
    bool read_shown(qint64 row_id, qint64 item_id, const QString &barcode);
    std::vector<PackingItem> path_rows(qint64 folder);

    TDM_BASE &m_base;
    TDM_WORK_BASE &m_work;
    const PointConfig &m_point;
    Prompts &m_prompts;
    TDM_PRINT &m_print;
    std::optional<CountedRow> m_shown;
};

} // namespace labels
} // namespace velmora
