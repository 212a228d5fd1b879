#pragma once

// TFM_COMBO without its widgets: the groups of a combo item, the items each group offers, the components chosen
// (at least mincount and at most maxcount per group, the default items pre-selected), their notes and the count.

#include "orders/order_records.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velmora {

class Prompts;
class TDM_BASE;

// How many components are chosen in a group.
struct r_group_inf
{
    int group_id = 0;
    int count = 0;
};

struct ComboGroup
{
    int group_id = 0;
    QString group_name;
    double price = 0; // surcharge on every item chosen in the group
    int min_count = 0;
    int max_count = 0;
    int default_item = 0; // the s_combo_items row chosen at opening
};

struct ComboItem
{
    int default_id = 0; // s_combo_items.id
    int item_id = 0;
    QString item_name;
    double price = 0;
    int printer = 0;
    int group_id = 0;
};

class ComboModel
{
public:
    ComboModel(TDM_BASE &base, Prompts &prompts);

    // -- opening
    // Loads the groups of the combo item; false (with the message) when the item has none.
    bool select_combo_groups(int item_id);
    std::vector<ComboItem> select_combo_items(int group_id);
    void auto_fill();

    // -- choosing
    const std::vector<ComboGroup> &groups() const { return m_groups; }
    const std::vector<ComboItem> &items() const { return m_items; }
    const complex_array_type &store() const { return m_store; }
    int current_group() const { return m_current; }
    void set_current_group(int group_id);
    int get_group_count(int group_id) const;
    const ComboGroup *group(int group_id) const;
    // Touching an item row of the current group; false when refused (with the message).
    bool choose_item(int row);
    void delete_from_combo_store(int index);
    // The notes that may go on a component: item's own, general ones (0, -2) and its folder's.
    QStringList notes_for(int index);
    void set_note(int index, const QString &note);
    // "Итого": the sum of the components at their count.
    double get_store_sum_C();

    // -- closing
    // The message naming the groups short of their minimum; empty when every group has enough.
    QString short_groups_message() const;
    // "Принять": the combo with count 1; nothing (with the message) when a group is short.
    std::optional<double> accept();
    // "Количество": every component takes the count; false when a group is short or the count is not a number.
    bool set_count(double count);
    double count() const { return m_count; }
    // The components as the order line takes them, and the combo's unit price.
    complex_array_type result_components() const;
    double unit_price() const;

    QString caption_need() const;
    QString caption_may() const;
    QString caption_chosen() const;

private:
    void add_component(const ComboItem &item, const ComboGroup &group);
    void add_to_group_count(int group_id, int delta);

    TDM_BASE &m_base;
    Prompts &m_prompts;
    std::vector<ComboGroup> m_groups;
    std::vector<r_group_inf> list_of_r_group_inf;
    std::vector<ComboItem> m_items;
    complex_array_type m_store;
    int m_current = 0;
    double m_count = 1;
};

} // namespace velmora
