#pragma once

// A button of the sales menu: the caption wrapped over the button, the price on a badge in its corner. The sales
// screen and the materials dialog draw their menus with it.

#include "orders/order_records.h"

#include <QColor>
#include <QPushButton>

class QLabel;

namespace velmora {

struct PointConfig;

inline const QColor folder_colour(148, 148, 148);
inline const QColor path_colour(28, 152, 204);
inline const QColor badge_colour(192, 80, 77);

class MenuButton : public QPushButton
{
public:
    explicit MenuButton(QWidget *parent);

    void show_entry(const QString &caption, const QString &badge, const QColor &background, const QColor &badge_bg,
                    const QFont &font);
    // A menu entry as the menu shows it: folders and path entries in their colours, items with their price (and
    // their stock where the point tracks it), stop-listed items greyed and untouchable.
    void show_menu_entry(const menu_struct &entry, const PointConfig &point, const QFont &font);

private:
    // The largest size up to the configured one at which the whole wrapped caption fits above the badge.
    QFont fitting_font(const QString &caption, QFont font, bool with_badge) const;

    QLabel *m_caption;
    QLabel *m_badge;
};

} // namespace velmora
