/*
 * Shared base for order tests. SetUp connects the database, sets the point, workplace and employee
 * ids, builds a TDM_WORK_BASE in fast-sales mode, and seeds an open shift, an employee, a cash
 * client, units and six items. menu_line builds an order line from an item's stored name. store
 * totals an order and saves it in one transaction, committing on a positive id and rolling back
 * otherwise.
 */
#include "orders/order_fixture.h"

namespace velmora::test {

void OrderTest::SetUp()
{
    BaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    connect_base();
    m_base->set_idap(point_id);
    m_base->set_wpid(workplace_id);
    m_base->set_employee(employee_id);
    m_point.cash_client_id = cash_client_id;
    // Built only after connect_base, since it is given *m_base.
    m_work = std::make_unique<TDM_WORK_BASE>(*m_base, m_prompts, *m_settings);
    m_work->set_point_config(&m_point);
    m_work->set_interface_type(InterfaceType::fast_sales);
    // An open shift (closed 0) for this point and employee.
    run(QStringLiteral("INSERT INTO d_changes (id, dtopen, closed, employeeid, idautomated_point) VALUES "
                       "(?, '2026-03-14 08:00:00', 0, ?, ?)"),
        {shift_id, employee_id, point_id});
    run(QStringLiteral("INSERT INTO s_employee (id, name, isuser, mark_deleted) VALUES (?, 'Айгерим', 1, 0)"),
        {employee_id});
    run(QStringLiteral("INSERT INTO s_clients (id, name) VALUES (?, 'Гость')"), {cash_client_id});
    run(QStringLiteral("INSERT INTO s_units_of_measurement (id, name) VALUES (1, 'шт'), (2, 'порция 250 г')"));
    // The items cover a fractional price (320.5), a weighed item (weight 1) and a combo (item 10,
    // complex 1).
    run(QStringLiteral("INSERT INTO s_items (id, parentid, isgroup, name, price, weight, complex, isservice, "
                       "i_printer, i_useInMenu, mark_deleted) VALUES "
                       "(1, 0, 0, 'Капучино', 150, 0, 0, 0, 1, 1, 0),"
                       "(2, 0, 0, 'Сырники', 320.5, 0, 0, 0, 2, 1, 0),"
                       "(3, 0, 0, 'Сыр весовой', 1200, 1, 0, 0, 2, 1, 0),"
                       "(10, 0, 0, 'Бизнес-ланч', 0, 0, 1, 0, 2, 1, 0),"
                       "(11, 0, 0, 'Суп дня', 0, 0, 0, 0, 2, 1, 0),"
                       "(12, 0, 0, 'Салат', 0, 0, 0, 0, 2, 1, 0)"));
}

void OrderTest::TearDown()
{
    // Released before the base is torn down, since it was built on *m_base.
    m_work.reset();
    BaseTest::TearDown();
}

order_table_struct OrderTest::menu_line(int item_id, double count, double price)
{
    const QString name = run(QStringLiteral("SELECT name FROM s_items WHERE id=?"), {item_id}).first_text();
    order_table_struct line;
    line.pos_id = item_id;
    line.item_id = item_id;
    line.item_name = name;
    line.prot_item_name = name;
    line.division_id = 2;
    line.count = count;
    line.price = price;
    // For example, count 2 at price 150 gives sum 300. division_id is fixed at 2 for every line.
    line.sum = count * price;
    return line;
}

int OrderTest::store(order_header_struct &header, order_table_type &lines, const QString &type_)
{
    // Sums are computed first, so the saved header totals match the lines.
    m_work->calc_order_sums(header, lines);
    EXPECT_TRUE(m_base->begin_transaction());
    const int id = m_work->save_to_base(header, lines, type_);
    if (id > 0) {
        EXPECT_TRUE(m_base->commit_transaction());
    } else {
        m_base->rollback_transaction();
    }
    return id;
}

} // namespace velmora::test
