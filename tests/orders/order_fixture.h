#pragma once

// The order store on a real database of the parameter's kind, with a small café: a shift, a point, an employee,
// a cash client, plain, weighed and combo items, units of measure.

#include "db/base_fixture.h"
#include "db/point_config.h"
#include "orders/tdm_work_base.h"

namespace velmora::test {

class OrderTest : public BaseTest
{
protected:
    static constexpr int shift_id = 5;
    static constexpr int point_id = 4;
    static constexpr int workplace_id = 31;
    static constexpr int employee_id = 7;
    static constexpr int cash_client_id = 100;

    void SetUp() override;
    void TearDown() override;

    // A line as the sales screen adds it from the menu.
    order_table_struct menu_line(int item_id, double count, double price);
    // Header and lines re-totalled, then stored in one transaction; the new order id.
    int store(order_header_struct &header, order_table_type &lines, const QString &type_ = {});

    PointConfig m_point;
    std::unique_ptr<TDM_WORK_BASE> m_work;
};

} // namespace velmora::test
