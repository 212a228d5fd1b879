/*
 * Keeps the materials chosen for one salon service line and prices them as that line's combo
 * components. A private SalesModel loads and re-prices the menu. btn_materialMouseUp turns a
 * touched entry into a quantity, add_to_material_store checks it against service_price in kopecks
 * and appends it, and every change to the store calls retotal so the sale sums the limit reads
 * stay current.
 */
#include "orders/materials_model.h"

#include "base/money.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/point_config.h"
#include "orders/order_math.h"

namespace velmora {

namespace {

// Typed quantities above one million are refused.
constexpr double max_count = 1000000;

// Money compared in whole kopecks: a material that exactly fills the room left is taken, one kopeck more is not.
std::int64_t kopecks(long double amount)
{
    // Rounding each side to whole kopecks makes sums that differ by less than half a kopeck
    // compare equal.
    return round_half_even(amount * 100.0L);
}

} // namespace

MaterialsModel::MaterialsModel(TDM_BASE &base, TDM_WORK_BASE &work, const PointConfig &point, Prompts &prompts,
                               const Clock &clock, const order_header_struct &header,
                               const order_table_struct &service_line)
    : service_price(service_line.sale_sum), m_work(work), m_point(point), m_prompts(prompts), m_header(header),
      m_line(service_line), m_menu(std::make_unique<SalesModel>(base, work, point, prompts, clock))
{
    // The menu model gets its own copy of the order header.
    m_menu->order_header = header;
}

void MaterialsModel::load(int parent_id, const QString &text)
{
    m_menu->menu_sql(parent_id, text);
    // Prices are reset to the order's price type after every load, searches included.
    m_menu->reprice_menu(m_menu->menu_store, m_header.type_price_id);
}

void MaterialsModel::init_m_form()
{
    m_menu->first_no = 0;
    m_store.clear();
    load(0);
}

void MaterialsModel::search(const QString &text)
{
    load(0, text);
}

bool MaterialsModel::btn_materialMouseUp(int index)
{
    if (index < 0 || index >= static_cast<int>(m_menu->menu_store.size()))
        return false;
    // Copied, because the load below replaces menu_store.
    const menu_struct entry = m_menu->menu_store[static_cast<std::size_t>(index)];
    if (entry.in_stop_list == 1)
        return false;
    if (entry.isgroup == 1) {
        // Folders, "Все" and the path entries open as on the sales screen.
        load(entry.pos_id);
        return false;
    }
    if (entry.complex == 1) {
        m_prompts.show_message(QStringLiteral("Нельзя выбрать комбо..."));
        return false;
    }
    if (entry.certificate == 1) {
        m_prompts.show_message(QStringLiteral("Нельзя выбрать сертификат..."));
        return false;
    }
    // Without askCount or a weighed item the quantity is 1.
    double count = 1;
    if (m_point.askCount == 1 || entry.weight == 1) {
        const auto typed =
            m_prompts.ask_value(QStringLiteral("0"), false, QStringLiteral("Введите количество"), entry.weight == 1);
        if (!typed)
            return false;
        bool ok = false;
        count = parse_decimal(*typed, &ok);
        // A typed 0 passes here and is refused by the check below.
        if (!ok || count > max_count)
            return false;
    }
    if (count <= 0)
        return false;
    return add_to_material_store(index, count);
}

bool MaterialsModel::add_to_material_store(int index, double count)
{
    if (index < 0 || index >= static_cast<int>(m_menu->menu_store.size()))
        return false;
    const menu_struct &entry = m_menu->menu_store[static_cast<std::size_t>(index)];
    const long double cost = static_cast<long double>(count) * entry.price;
    // Example: service 1000.00, store total 800.00, entry 2 × 100.00 gives 20000 + 80000 = 100000,
    // not above 100000, so it is taken; one kopeck more is refused. The store total is sale sums
    // after retotal, while cost is count × menu price.
    if (kopecks(cost) + kopecks(show_total_sum_label()) > kopecks(service_price)) {
        m_prompts.show_message(QStringLiteral("Нельзя выбрать материалы больше стоимости услуги..."));
        return false;
    }
    complex_array material;
    material.item_id = entry.item_id;
    material.division_id = entry.division_id;
    material.item_name = entry.name;
    material.prot_item_name = entry.name;
    material.count = count;
    material.price = entry.price;
    // sale_sum is left for retotal to set.
    material.sum = static_cast<double>(cost);
    material.weight = entry.weight;
    m_store.push_back(material);
    retotal();
    return true;
}

bool MaterialsModel::remove(int row)
{
    if (row < 0 || row >= static_cast<int>(m_store.size()))
        return false;
    m_store.erase(m_store.begin() + row);
    retotal();
    return true;
}

void MaterialsModel::retotal()
{
    // As combo components of a line of item 0: the order's percentages, or its fixed-sum discount's shares.
    order_table_struct line = m_line;
    // Changed on a copy; m_line keeps the service's own item.
    line.item_id = 0;
    distribute_to_components(m_header, line, m_store, m_work.math_options());
}

double MaterialsModel::show_total_sum_label() const
{
    long double total = 0;
    for (const complex_array &m : m_store)
        total += m.sale_sum;
    return static_cast<double>(total);
}

std::optional<complex_array_type> MaterialsModel::chosen() const
{
    if (m_store.empty())
        return std::nullopt;
    // The copy is changed, so the store keeps its own values.
    complex_array_type out = m_store;
    for (complex_array &m : out) {
        m.complex = -1;
        m.pos_id = 0;
    }
    return out;
}

} // namespace velmora
