#pragma once

// "Разбиение счета" without its widgets: quantities taken from the order's lines onto a new order, given back, the
// new order's table, and the division stored all or nothing. The stored lines stay as they are: the source gains a
// correction line (printed -1) for each quantity taken, priced by the source's own terms, and the new order gets the
// positive line at its own.

#include "orders/order_records.h"

#include <QString>

namespace velmora {

class Prompts;
class TDM_BASE;
class TDM_WORK_BASE;

class DivOrder
{
public:
    DivOrder(TDM_BASE &base, TDM_WORK_BASE &work, Prompts &prompts);

    // Reads the order; false when it cannot be read (the screen closes).
    bool open(int order_id);

    const order_header_struct &source_header() const { return m_source; }
    const order_table_type &source_lines() const { return m_source_lines; }
    const order_header_struct &new_header() const { return m_new; }
    const order_table_type &new_lines() const { return m_new_lines; }
    // "Стол: " + the object's name, "Стол: -----" without one.
    QString source_object_caption() const { return m_source_object; }

    // Moves count of source line row onto the new order. 0 does nothing; a combo line or more than the line has is
    // refused with its message. True when moved.
    bool take(int row, double count);
    // "Удалить": the last new line of the row's source line goes back to it. True when given back.
    bool give_back(int new_row);
    // The new order's table; a service percent of 0 or more becomes the new order's.
    void set_object(int object_id, int service_percent);

    // "Принять": the source rewritten with its correction lines and the new order stored, both passing the sum
    // check, the new order linked to its table when link_object; all in one transaction. False leaves the database
    // and both sides as they were (the message says why).
    bool accept(bool link_object);
    int new_order_id() const { return m_new_id; }

private:
    void recalc();

    TDM_BASE &m_base;
    TDM_WORK_BASE &m_work;
    Prompts &m_prompts;
    order_header_struct m_source;
    order_table_type m_source_lines;
    order_header_struct m_new;
    order_table_type m_new_lines;
    QString m_source_object;
    int m_new_id = 0;
};

// a - b for quantities, kept to the thousandth a scale weighs in (no 0.30000000000000004 on the screen).
double quantity_minus(double a, double b);

} // namespace velmora
