#pragma once

// The gift dialog without its widgets: the gift levels a client may take (bought with his points, or earned by
// the items of a paid order), the items of a level, the chosen gifts, and storing them as a paid gift order. The
// points are debited by the back office; the local copy of the debit is committed with the gift order.

#include "orders/order_records.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace velmora {

class Clock;
class FiscalRegisters;
class Prompts;
class TDM_BASE;
class TDM_HTTP;
class TDM_WORK_BASE;
struct PointConfig;

struct GiftLevel
{
    int id = 0;
    QString levelname;
    int points_count = 0; // the price in points; 1 for a level earned by buying
};

struct GiftItem
{
    int item_id = 0;
    QString item_name;
    double quantity = 0;
    int level_id = 0;
};

class GiftModel
{
public:
    GiftModel(TDM_BASE &base, TDM_WORK_BASE &work, TDM_HTTP &http, FiscalRegisters *fiscal, const PointConfig &point,
              Prompts &prompts, const Clock &clock);

    // Order id 0 spends points; a paid order's id offers the gifts its items earned. False (after the message) when
    // there is nothing to open.
    bool open(int client_id, int discount_id, int order_id);
    bool spending_points() const { return m_order_id == 0; }

    const std::vector<GiftLevel> &levels() const { return m_levels; }
    const std::vector<GiftItem> &items() const { return m_items; }
    const order_table_type &chosen() const { return m_chosen; }
    int current_level() const { return m_current; }
    int points_at_opening() const { return m_points_at_opening; }
    int points_remaining() const { return m_points_remaining; }
    int gifts_remaining(int level_id) const;
    QString panel_text() const { return m_panel; }

    // A click on a level: its items are shown.
    void show_level(int index);
    // A click on an item of the current level: taken when affordable. False when not.
    bool take(int item_index);
    // "Удалить": the chosen line removed, what it took given back.
    void remove(int chosen_index);
    // "Выбрать": the gift order stored, paid and registered; true when the dialog closes with OK.
    bool save();

    // Who the gift order is for when nobody is signed in: the employee picker; nothing when cancelled.
    std::function<std::optional<int>()> choose_employee;
    // The pay document with its point text; an empty result or the error text.
    std::function<QString(int order_id, const QString &point_text)> print_ord_pay;

private:
    bool load_levels();
    const GiftLevel *level(int level_id) const;
    // What is left behind in the back office when a later step fails.
    void report_left_debit(const QString &movement, int spent, const QString &why);

    TDM_BASE &m_base;
    TDM_WORK_BASE &m_work;
    TDM_HTTP &m_http;
    FiscalRegisters *m_fiscal;
    const PointConfig &m_point;
    Prompts &m_prompts;
    const Clock &m_clock;

    int m_client_id = 0;
    int m_discount_id = 0;
    int m_order_id = 0;
    int m_points_at_opening = 0;
    int m_points_remaining = 0;
    std::vector<GiftLevel> m_levels;
    std::vector<GiftItem> m_items;
    std::map<int, int> m_remaining; // bought items: level id → gifts left
    order_table_type m_chosen;
    int m_current = 0; // index into m_levels
    QString m_panel;
};

} // namespace velmora
