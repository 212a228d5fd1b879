#pragma once

// The materials a salon service uses, chosen for one service line: menu items recorded as the line's components so
// that their consumption is reported, within the line's own sale sum and never on top of what the client pays. The
// menu is the sales screen's (its own SalesModel: folders, search, prices of the order's price type); the chosen
// materials are totalled against the order's header as combo components are.

#include "orders/sales_model.h"

#include <memory>

namespace velmora {

class MaterialsModel
{
public:
    // header: the sales screen's order header (its percentages, fixed-sum discount and price type); service_line:
    // the line the materials are for (its sale sum is the limit).
    MaterialsModel(TDM_BASE &base, TDM_WORK_BASE &work, const PointConfig &point, Prompts &prompts, const Clock &clock,
                   const order_header_struct &header, const order_table_struct &service_line);

    double service_price = 0; // the limit: the service line's sale sum
    // The menu as the dialog shows it (folders, path entries, items) and its paging values.
    SalesModel &menu() { return *m_menu; }
    const menu_store_type &menu_store() const { return m_menu->menu_store; }
    const complex_array_type &material_store() const { return m_store; }

    // Showing and resizing: the store emptied, the menu's top loaded and re-priced for the order's price type.
    void init_m_form();
    // The search field changed: the menu of the text (the top when it is empty).
    void search(const QString &text);
    // A menu entry touched: a folder opens; an item asks its quantity where it must and goes into the store.
    // True when a material was added.
    bool btn_materialMouseUp(int index);
    // Appends the entry with the quantity unless it would pass the limit (the message says so). True when added.
    bool add_to_material_store(int index, double count);
    // "Удалить": the entry at row goes; later ones move up. True when one was removed.
    bool remove(int row);
    // Σ sale sums of the store.
    double show_total_sum_label() const;
    // "Выбрать": the store as the line takes it (complex -1, pos_id 0), when it holds anything.
    std::optional<complex_array_type> chosen() const;

private:
    void load(int parent_id, const QString &text = {});
    void retotal();

    TDM_WORK_BASE &m_work;
    const PointConfig &m_point;
    Prompts &m_prompts;
    const order_header_struct m_header;
    const order_table_struct m_line;
    std::unique_ptr<SalesModel> m_menu;
    complex_array_type m_store;
};

} // namespace velmora
