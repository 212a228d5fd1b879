/*
 * Holds the state of choosing a combo's components. select_combo_groups must run first: it clears
 * everything, loads the groups, starts a zero counter per group in list_of_r_group_inf and makes
 * the first group current, which loads its items into m_items. auto_fill, choose_item and
 * delete_from_combo_store then add or remove components in m_store, keeping the counters in step
 * through add_component and add_to_group_count. accept or set_count check each group's minimum and
 * set the count, after which result_components and unit_price give what the order line takes.
 */
#include "orders/combo_model.h"

#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/tdm_base.h"

namespace velmora {

using db::to_int;

ComboModel::ComboModel(TDM_BASE &base, Prompts &prompts) : m_base(base), m_prompts(prompts) {}

// The count and every list are reset before the load, so even a failed open leaves no components
// from an earlier combo.
bool ComboModel::select_combo_groups(int item_id)
{
    m_groups.clear();
    list_of_r_group_inf.clear();
    m_store.clear();
    m_items.clear();
    m_count = 1;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    // The max_count column is aliased as max_cont here and read under that alias below, so both
    // must change together.
    const auto r = c->query(QStringLiteral("SELECT id as group_id,name as group_name,price as price,mincount as "
                                           "min_count,maxcount as max_cont,defaultitem as default_item FROM "
                                           "s_combo_groups WHERE itemid=? ORDER BY id"),
                            {item_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        m_prompts.show_message(r.error);
        return false;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        ComboGroup g;
        g.group_id = to_int(r.value(i, u"group_id"));
        g.group_name = r.value(i, u"group_name").toString();
        g.price = r.value(i, u"price").toDouble();
        g.min_count = to_int(r.value(i, u"min_count"));
        g.max_count = to_int(r.value(i, u"max_cont"));
        g.default_item = to_int(r.value(i, u"default_item"));
        m_groups.push_back(g);
        list_of_r_group_inf.push_back({g.group_id, 0});
    }
    // Without groups the combo cannot be filled, so it is refused and m_current is left untouched.
    if (m_groups.empty()) {
        m_prompts.show_message(QStringLiteral("Данный комбо товар не настроен, настройте товары входящие в это комбо "
                                              "или снимите флаг \"комбо-товар\"."));
        return false;
    }
    set_current_group(m_groups.front().group_id);
    return true;
}

// Returns the items of one group in s_combo_items order. The list is empty when there is no
// connection or the query fails, and a failure is only logged.
std::vector<ComboItem> ComboModel::select_combo_items(int group_id)
{
    std::vector<ComboItem> items;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return items;
    const auto r = c->query(QStringLiteral("SELECT ci.id as default_id,si.id as item_id,si.name as item_name,ci.price "
                                           "as price,ci.printer as printer,idcombogroup as group_id FROM "
                                           "s_combo_items as ci LEFT JOIN s_items as si ON si.id=ci.itemid WHERE "
                                           "idcombogroup=? ORDER BY ci.id"),
                            {group_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return items;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
        items.push_back({to_int(r.value(i, u"default_id")), to_int(r.value(i, u"item_id")),
                         r.value(i, u"item_name").toString(), r.value(i, u"price").toDouble(),
                         to_int(r.value(i, u"printer")), to_int(r.value(i, u"group_id"))});
    return items;
}

// Replaces m_items with this group's items, so the rows passed to choose_item index the current
// group.
void ComboModel::set_current_group(int group_id)
{
    m_current = group_id;
    m_items = select_combo_items(group_id);
}

const ComboGroup *ComboModel::group(int group_id) const
{
    for (const ComboGroup &g : m_groups)
        if (g.group_id == group_id)
            return &g;
    return nullptr;
}

int ComboModel::get_group_count(int group_id) const
{
    for (const r_group_inf &g : list_of_r_group_inf)
        if (g.group_id == group_id)
            return g.count;
    return 0;
}

// Counters never drop below zero, and an unknown group id changes nothing.
void ComboModel::add_to_group_count(int group_id, int delta)
{
    for (r_group_inf &g : list_of_r_group_inf)
        if (g.group_id == group_id)
            g.count = std::max(0, g.count + delta);
}

// Each component takes the current combo count, so items added after set_count carry that count
// too.
void ComboModel::add_component(const ComboItem &item, const ComboGroup &group)
{
    complex_array component;
    component.item_id = item.item_id;
    component.item_name = item.item_name;
    component.prot_item_name = item.item_name;
    component.division_id = item.printer;
    component.count = m_count;
    // The item's price in the combo and the group's surcharge, kopecks kept.
    component.price = static_cast<double>(static_cast<long double>(item.price) + group.price);
    // Example: an item at 150.00 with a 20.50 group surcharge gets price 170.50, and at count 2
    // its sum is 341.00.
    component.sum = static_cast<double>(static_cast<long double>(component.price) * component.count);
    component.group_id = group.group_id;
    component.complex = -1;
    m_store.push_back(component);
    add_to_group_count(group.group_id, 1);
}

// For each group, adds the first item whose s_combo_items id equals the group's default. A group
// whose default matches no item gets nothing. Each group's items are queried afresh, and the first
// group's items are reloaded at the end.
void ComboModel::auto_fill()
{
    for (const ComboGroup &g : m_groups) {
        for (const ComboItem &item : select_combo_items(g.group_id)) {
            if (item.default_id == g.default_item) {
                add_component(item, g);
                break;
            }
        }
    }
    if (!m_groups.empty())
        set_current_group(m_groups.front().group_id);
}

bool ComboModel::choose_item(int row)
{
    if (row < 0 || row >= static_cast<int>(m_items.size()))
        return false;
    const ComboItem item = m_items[static_cast<std::size_t>(row)];
    const ComboGroup *g = group(item.group_id);
    if (!g)
        return false;
    db::Connection *c = m_base.dbConnect();
    // An item on the stop list cannot be chosen, but a failed stop-list query does not block the
    // choice.
    const auto stop = c->query(QStringLiteral("SELECT id FROM d_stop_list WHERE menu_item_id=?"), {item.item_id});
    if (stop.ok && !stop.empty()) {
        m_prompts.show_message(u'"' + item.item_name + QStringLiteral("\" находится в стоп-листе!"));
        return false;
    }
    const int chosen = get_group_count(g->group_id);
    // While the group is below its maximum, the item is added alongside the earlier choices.
    if (chosen < g->max_count) {
        add_component(item, *g);
        return true;
    }
    if (g->max_count == 1) {
        // One to choose: the new item takes the place of the one chosen before.
        for (auto it = m_store.rbegin(); it != m_store.rend(); ++it) {
            if (it->group_id == g->group_id) {
                // std::next(it).base() is the forward iterator to the element that it points at,
                // so this removes the group's most recently added component.
                m_store.erase(std::next(it).base());
                add_to_group_count(g->group_id, -1);
                break;
            }
        }
        add_component(item, *g);
        return true;
    }
    // The item is refused when the group is full and its maximum is above one, or when its maximum
    // is zero.
    m_prompts.show_message(QStringLiteral("Нельзя выбрать товара больше чем доступное количество!"));
    return false;
}

// Decrements the group's counter and makes that group current so its items show again, then erases
// the component. Out-of-range indexes do nothing.
void ComboModel::delete_from_combo_store(int index)
{
    if (index < 0 || index >= static_cast<int>(m_store.size()))
        return;
    const int group_id = m_store[static_cast<std::size_t>(index)].group_id;
    add_to_group_count(group_id, -1);
    set_current_group(group_id);
    m_store.erase(m_store.begin() + index);
}

QStringList ComboModel::notes_for(int index)
{
    QStringList notes;
    if (index < 0 || index >= static_cast<int>(m_store.size()))
        return notes;
    const int item = m_store[static_cast<std::size_t>(index)].item_id;
    // Returns the notes for the component's item, the general ones under itemid 0 and -2, and
    // those of the item's parent in s_items.
    const auto r = m_base.dbConnect()->query(
        QStringLiteral("SELECT name FROM s_note WHERE itemid=? or itemid=0 or itemid=-2 or itemid=(SELECT parentid "
                       "FROM s_items WHERE id=? ORDER by id DESC LIMIT 1) ORDER BY id"),
        {item, item});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return notes;
    }
    for (const auto &row : r.rows)
        notes << row.value(0).toString();
    return notes;
}

void ComboModel::set_note(int index, const QString &note)
{
    if (index < 0 || index >= static_cast<int>(m_store.size()))
        return;
    complex_array &c = m_store[static_cast<std::size_t>(index)];
    c.note = note;
    // The name is rebuilt from prot_item_name, so a new note replaces the old one instead of
    // stacking. For example, "Tea" with note "hot" becomes "Tea(hot)", and an empty note restores
    // "Tea".
    c.item_name = note.isEmpty() ? c.prot_item_name : c.prot_item_name + QStringLiteral("(") + note + u')';
}

// Recomputes and stores each component's sum from its price and count before totalling, so the
// sums stay current after the count changes.
double ComboModel::get_store_sum_C()
{
    long double total = 0;
    for (complex_array &c : m_store) {
        c.sum = static_cast<double>(static_cast<long double>(c.price) * c.count);
        total += c.sum;
    }
    return static_cast<double>(total);
}

QString ComboModel::short_groups_message() const
{
    QString lines;
    for (const ComboGroup &g : m_groups) {
        const int chosen = get_group_count(g.group_id);
        // Example: a group "Drinks" with a minimum of 2 and one item chosen adds the line "Drinks"
        // : 1 из 2.
        if (chosen < g.min_count)
            lines += u'"' + g.group_name + QStringLiteral("\" : ") + QString::number(chosen) + QStringLiteral(" из ") +
                     QString::number(g.min_count) + u'\n';
    }
    return lines.isEmpty() ? QString()
                           : QStringLiteral("Не выбраны товары в группе(ах) на минимальное количество\n") + lines;
}

std::optional<double> ComboModel::accept()
{
    const QString shortage = short_groups_message();
    if (!shortage.isEmpty()) {
        m_prompts.show_message(shortage);
        return std::nullopt;
    }
    // Accepting sets the count back to 1 for the combo and every component and recomputes the
    // sums. The returned value is that count.
    m_count = 1;
    for (complex_array &c : m_store)
        c.count = 1;
    get_store_sum_C();
    return m_count;
}

bool ComboModel::set_count(double count)
{
    // The minimum is checked before the count, so a short group is reported even for a count of
    // zero or less. Such a count is otherwise refused without a message.
    if (!short_groups_message().isEmpty()) {
        m_prompts.show_message(QStringLiteral("В какой то из групп не выбрано товара на минимальное количество!"));
        return false;
    }
    if (count <= 0)
        return false;
    m_count = count;
    for (complex_array &c : m_store)
        c.count = count;
    get_store_sum_C();
    return true;
}

complex_array_type ComboModel::result_components() const
{
    // Works on a copy, so m_store keeps its names, and only the first ';' is removed from each
    // name.
    complex_array_type out = m_store;
    for (complex_array &c : out) {
        const qsizetype semicolon = c.item_name.indexOf(u';');
        if (semicolon >= 0)
            c.item_name.remove(semicolon, 1);
    }
    return out;
}

// Gives the price of one combo: the sum of the component prices (item price plus surcharge),
// whatever the count.
double ComboModel::unit_price() const
{
    long double total = 0;
    for (const complex_array &c : m_store)
        total += c.price;
    return static_cast<double>(total);
}

QString ComboModel::caption_need() const
{
    // The captions show 0 when the current group id matches no loaded group.
    const ComboGroup *g = group(m_current);
    return QStringLiteral("Необходимо: ") + QString::number(g ? g->min_count : 0);
}

QString ComboModel::caption_may() const
{
    const ComboGroup *g = group(m_current);
    return QStringLiteral("Возможно: ") + QString::number(g ? g->max_count : 0);
}

QString ComboModel::caption_chosen() const
{
    return QStringLiteral("Выбрано: ") + QString::number(get_group_count(m_current));
}

} // namespace velmora
