/*
 * Draws one entry of a sales menu on a push button. Two labels that let mouse events through show
 * a wrapped caption and a corner badge. The button's own text is kept invisible and serves only as
 * its name. show_menu_entry turns a menu entry and the point's settings into caption, badge and
 * colours and passes them to show_entry. show_entry fits the caption font to the button's current
 * size, so the button must be resized before an entry is shown.
 */
#include "orders/ui/menu_button.h"

#include "base/number_text.h"
#include "db/point_config.h"
#include "ui/touch.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace velmora {

MenuButton::MenuButton(QWidget *parent) : QPushButton(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(0);
    m_caption = new QLabel(this);
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignCenter);
    // Touches on the labels fall through to the button, so clicked still fires.
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge = new QLabel(this);
    m_badge->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_caption, 1);
    layout->addWidget(m_badge, 0, Qt::AlignRight);
    setFocusPolicy(Qt::NoFocus);
}

void MenuButton::show_entry(const QString &caption, const QString &badge, const QColor &background,
                            const QColor &badge_bg, const QFont &font)
{
    m_caption->setText(caption);
    m_caption->setFont(fitting_font(caption, font, !badge.isEmpty()));
    // Light text on dark backgrounds. For example, path_colour has HSL lightness (204 + 28) / 2 =
    // 116, so it gets white text, while the 250-grey item background gets black.
    const bool dark = background.lightness() < 160;
    m_caption->setStyleSheet(dark ? QStringLiteral("color: white;") : QStringLiteral("color: black;"));
    m_badge->setText(badge);
    m_badge->setVisible(!badge.isEmpty());
    // The badge is one point smaller than the menu font, but never below 8.
    m_badge->setFont(ui::sized(font, std::max(8, font.pointSize() - 1), true));
    m_badge->setStyleSheet(
        QStringLiteral("color: white; background: %1; padding: 1px 5px; border-radius: 3px;").arg(badge_bg.name()));
    // The button's own text is what it is called; the labels above it draw it wrapped and with the badge.
    setText(badge.isEmpty() ? caption : caption + u' ' + badge);
    // "color: transparent" hides the button's own text, so only the labels are seen.
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: transparent; border: 1px solid "
                                 "rgb(120,120,120); border-radius: 6px; } QPushButton:pressed { background: "
                                 "rgb(28,152,204); }")
                      .arg(background.name()));
    setAccessibleName(text().simplified());
}

void MenuButton::show_menu_entry(const menu_struct &entry, const PointConfig &point, const QFont &font)
{
    // Stop-listed entries are disabled, so they cannot be pressed at all.
    setEnabled(entry.in_stop_list != 1);
    if (entry.isgroup == 1) {
        // Groups with division_id −1 or pos_id 0 take path_colour, and all other groups take
        // folder_colour. Groups have no badge.
        show_entry(entry.name, {}, entry.division_id == -1 || entry.pos_id == 0 ? path_colour : folder_colour,
                   badge_colour, font);
        return;
    }
    // Item captions are cut to 50 characters before any stock prefix is added.
    QString caption = entry.name.left(50);
    // Services and combos are not stock (a combo's components are).
    const bool stocked = entry.isservice != 1 && entry.complex != 1;
    if (point.warn_about_remains == 1 && stocked)
        caption = point.warehouseid == 0
                      ? QString(QStringLiteral("(Склад не выбран) ") + caption)
                      : QString(u'(' + number_text(entry.remain_count) + QStringLiteral(") ") + caption);
    // An item at zero or negative stock keeps its price badge, but the badge turns black.
    const bool tracked_out = point.warn_about_remains == 1 && stocked && entry.remain_count <= 0;
    if (entry.in_stop_list == 1)
        show_entry(caption, QStringLiteral("В СТОП ЛИСТЕ"), QColor(200, 200, 200), QColor(90, 90, 90), font);
    else
        show_entry(caption, number_text_fixed(entry.price, 2), QColor(250, 250, 250),
                   tracked_out ? QColor(0, 0, 0) : badge_colour, font);
}

QFont MenuButton::fitting_font(const QString &caption, QFont font, bool with_badge) const
{
    // The 12 and 8 px match the layout's 6 + 6 and 4 + 4 margins. A visible badge takes another 22
    // px of height.
    const int width = std::max(20, this->width() - 12);
    const int height = std::max(12, this->height() - 8 - (with_badge ? 22 : 0));
    // Steps down one point at a time from the given size and stops at the first size that fits. If
    // none does, the font ends at 8. A font whose point size is already 7 or less, or −1 for
    // pixel-sized fonts, is returned unchanged.
    for (int size = font.pointSize(); size > 7; --size) {
        font.setPointSize(size);
        const QRect need =
            QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap | Qt::AlignCenter, caption);
        if (need.height() <= height && need.width() <= width)
            break;
    }
    return font;
}

} // namespace velmora
