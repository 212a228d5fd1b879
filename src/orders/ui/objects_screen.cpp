/*
 * Shows hall objects from s_objects as fixed-size tiles in a scroll area. With locations, a strip
 * of buttons loaded from s_location for this point sits on top, and each one reloads the tiles for
 * that location through show_location. fill rebuilds the tiles from any query that returns id,
 * name and servicepercent. Touching a tile stores its PickedObject and accepts the dialog.
 * pick_object_from_list returns a default PickedObject when the dialog is cancelled.
 */
#include "orders/ui/objects_screen.h"

#include "db/connection.h"
#include "db/tdm_base.h"
#include "ui/accessible_names.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int tile_w = 160;
constexpr int tile_h = 90;

} // namespace

TFM_OBJECTS::TFM_OBJECTS(TDM_BASE &base, bool use_location, QWidget *parent) : QDialog(parent), m_base(base)
{
    setObjectName(QStringLiteral("TFM_OBJECTS"));
    setWindowTitle(QStringLiteral("Выберите стол"));
    resize(900, 620);
    auto *root = new QVBoxLayout(this);
    auto *strip = new QHBoxLayout;
    root->addLayout(strip);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(false);
    m_area = new QWidget;
    scroll->setWidget(m_area);
    root->addWidget(scroll, 1);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setMinimumHeight(60);
    QFont f = cancel->font();
    f.setPointSize(14);
    f.setBold(true);
    cancel->setFont(f);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    root->addWidget(cancel);

    db::Connection *c = base.dbConnect();
    QList<std::pair<int, QString>> locations;
    // Without a connection, or when the query fails, there are no location buttons.
    if (use_location && c) {
        const auto r =
            c->query(QStringLiteral("SELECT id, name FROM s_location WHERE pointid=? ORDER BY name"), {base.idap()});
        for (qsizetype i = 0; r.ok && i < static_cast<qsizetype>(r.rows.size()); ++i)
            locations.append({static_cast<int>(r.value(i, u"id").toLongLong()), r.value(i, u"name").toString()});
    }
    for (const auto &[id, name] : locations) {
        auto *b = new QPushButton(name, this);
        b->setMinimumHeight(56);
        b->setFont(f);
        // The structured binding is copied into its own capture, because the binding itself cannot
        // be captured by the lambda.
        connect(b, &QPushButton::clicked, this, [this, id = id] { show_location(id); });
        strip->addWidget(b);
        m_locations.append(b);
    }
    // Without locations, all objects are shown at once. With exactly one location its objects show
    // at once. With several locations, the tile area stays empty until one is pressed.
    if (!use_location)
        fill(QStringLiteral("SELECT id, name, servicepercent FROM s_objects ORDER BY name"), {});
    else if (locations.size() == 1)
        show_location(locations.front().first);
    ui::name_controls_by_text(this);
}

void TFM_OBJECTS::show_location(int location_id)
{
    fill(QStringLiteral("SELECT id, name, servicepercent FROM s_objects WHERE locationid=? ORDER BY name"),
         {location_id});
}

void TFM_OBJECTS::fill(const QString &sql, const QVariantList &params)
{
    // The old tiles are removed before the query, so a failed query or a missing connection leaves
    // the area empty.
    qDeleteAll(m_objects);
    m_objects.clear();
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return;
    const auto r = c->query(sql, params);
    if (!r.ok)
        return;
    // Uses the width of the widget the area sits in, less 10, or 860 before it has one.
    const int width = m_area->parentWidget() ? m_area->parentWidget()->width() - 10 : 860;
    const int per_row = tiles_per_row(width, tile_w);
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        PickedObject object{r.value(i, u"name").toString(), static_cast<int>(r.value(i, u"id").toLongLong()),
                            r.value(i, u"servicepercent").isNull() ? -1 : r.value(i, u"servicepercent").toInt()};
        QFont f(QStringLiteral("Arial"), 15);
        f.setBold(true);
        // A name wider than its tile is wrapped at the space nearest its middle.
        QString caption = object.name;
        // Wrapping starts when the name is wider than 148 px. For example, "Стол у окна" has
        // spaces at 4 and 6 around its middle at 5. The tie keeps the first space, since only a
        // strictly closer one replaces it.
        if (QFontMetrics(f).horizontalAdvance(caption) > tile_w - 12) {
            qsizetype best = -1;
            for (qsizetype k = 0; k < caption.size(); ++k)
                if (caption.at(k) == u' ' &&
                    (best < 0 || std::abs(k - caption.size() / 2) < std::abs(best - caption.size() / 2)))
                    best = k;
            // A space at position 0 is never turned into a line break.
            if (best > 0)
                caption[best] = u'\n';
        }
        auto *tile = new QPushButton(caption, m_area);
        tile->setFont(f);
        tile->resize(tile_w, tile_h);
        const TilePlace place = tile_place(static_cast<int>(i), width, tile_w, tile_h);
        tile->move(place.left, place.top);
        tile->setAccessibleName(tile->text().simplified());
        // The object is copied into the handler, so each tile reports its own row.
        connect(tile, &QPushButton::clicked, this, [this, object] {
            m_result = object;
            accept();
        });
        tile->show();
        m_objects.append(tile);
    }
    // Whole rows, rounded up. For example, 7 tiles at 4 per row make 2 rows, so the area is 4·163
    // + 10 = 662 wide and 2·103 + 26 = 232 tall.
    const int rows = (static_cast<int>(m_objects.size()) + per_row - 1) / per_row;
    m_area->resize(per_row * (tile_w + 3) + 10, rows * (tile_h + 13) + 26);
}

PickedObject pick_object_from_list(TDM_BASE &base, bool use_location, QWidget *parent)
{
    // With no parent given, the dialog is centred over the window that is active.
    TFM_OBJECTS dialog(base, use_location, parent ? parent : QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.result_object();
}

} // namespace velmora
