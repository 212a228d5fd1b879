#pragma once

// The kitchen display and the ready-dish board without widgets: the dishes of the current shift sent to kitchen
// divisions, with their refusals and combo components, how long each has waited against its cooking norm (worked
// out here from the line's time and the application clock, the same on both database kinds), the colour rules of
// both screens, the stages a dish moves through, and the settings (configuration keys and the divisions shown).

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace velmora {

class Clock;
class Prompts;
class SettingsStore;
class TDM_BASE;

namespace db {
class Connection;
}

namespace kitchen {

// The kitchen stage of a dish (`coocked` on a line with a positive quantity); no_stages lists as stage 0 does.
enum Stage : int { no_stages = -1, stage_new = 0, stage_cooking = 1, stage_finished = 2, stage_handed = 3 };

inline const QString key_show_closed = QStringLiteral("showClosedOrdersInCook");
inline const QString key_use_stages = QStringLiteral("statusInCook");
inline const QString key_personal_divs = QStringLiteral("personalDivs");
inline constexpr int handed_limit = 30; // "Отданные" shows the latest dishes only

struct KitchenSettings
{
    bool show_closed = false;   // paid fast-sales orders instead of open ones
    bool use_stages = false;    // the four stages
    bool personal_divs = false; // each cook has his own divisions
};

struct Division
{
    int id = 0;
    QString name;
    bool shown = false;
};

struct DishRow
{
    int order_id = 0;
    int tid = 0; // the line
    int coocked = 0;
    QString idout;
    QString emp_name;
    QString object_name;
    QString order_dt;
    QString item_name; // a combo's with its components
    int cook_time = 0; // the norm in minutes; 0: none
    QString item_note;
    int division_id = 0;
    QString div_name;
    double quantity = 0; // as ordered
    double refused = 0;  // the sum of its refusal lines (negative)
    bool has_refusals = false;
    QDateTime item_time; // when the line was added
    // worked out at loading
    qint64 item_dt = 0;    // minutes since the line was added
    qint64 limit_time = 0; // minutes left of the norm, negative when overdue
    QString start_time;    // hh:mm of the line

    bool has_cook_time() const { return cook_time > 0; }
    double total_quantity() const { return quantity + refused; }
    // "СЧЕТ № 12; Сотр: Айгерим; Стол: Стол 3", the group of the row.
    QString order_idout() const;
};

// The time columns of a row at the given moment.
void compute_times(DishRow &row, const QDateTime &now);

// A colour pair, 0xRRGGBB.
struct Colours
{
    unsigned int background = 0xFFFFFF;
    unsigned int text = 0x000000;
    bool operator==(const Colours &) const = default;
};

inline constexpr Colours group_colours{0x808080, 0xFFFFFF};
inline constexpr unsigned int pale_yellow = 0xFFFFE1; // the system's tooltip background
inline constexpr unsigned int light_grey = 0xE4E4E4;
inline constexpr unsigned int maroon = 0x800000;
inline constexpr unsigned int money_green = 0xC0DCC0;

// The kitchen display's dish colours on the list's stage; later rules win.
Colours cook_colours(const DishRow &row, int list_stage);
// The ready-dish board's dish colours; a dish without a norm is never "overdue".
Colours board_colours(const DishRow &row);

// The dishes of a shift as one of the screens lists them, newest first.
struct DishQuery
{
    qint64 shift_id = 0;
    int stage = no_stages;
    bool every_stage = false; // the board without stages: the stage is not asked
    bool show_closed = false;
    std::vector<int> divisions; // empty: every division
    int limit = 0;              // 0: all
};
// Nothing when the database refused (error says why).
std::optional<std::vector<DishRow>> load_dishes(db::Connection &connection, const DishQuery &query,
                                                const QDateTime &now, QString *error = nullptr);

class KitchenModel
{
public:
    KitchenModel(TDM_BASE &base, SettingsStore &settings, Prompts &prompts, const Clock &clock);

    KitchenSettings settings();
    // Writes one of the three keys as "1" or "0".
    bool set_setting(const QString &key, bool on);

    // Every division with whether this cook (or this workstation) shows it.
    std::vector<Division> divisions();
    void set_division_shown(int division_id, bool shown);
    std::vector<int> shown_divisions();

    // The kitchen display's list on a stage (no_stages without stages); nothing after logging a database error.
    std::optional<std::vector<DishRow>> cook_dishes(int stage);
    // The ready-dish board's list: the stage filter only with stages.
    std::optional<std::vector<DishRow>> board_dishes(int stage);

    // A double click on a dish: asks, then moves it on (with stages) or to the last stage (without). True when the
    // dish moved.
    bool mark_dish(const DishRow &row, bool use_stages);

private:
    QString division_key(int division_id, bool personal) const;
    bool personal_divisions();

    TDM_BASE &m_base;
    SettingsStore &m_settings;
    Prompts &m_prompts;
    const Clock &m_clock;
};

} // namespace kitchen
} // namespace velmora
