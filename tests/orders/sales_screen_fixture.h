#pragma once

// The sales screen on both database kinds, as a person meets it: an application context on a real database with a
// small café (two drinks, a table with its own service percent, a cashier with every right, an open shift), and the
// screen opened for a stored order in a view, or for a new order.

#include "db/point_config.h"
#include "orders/ui/sales_screen.h"
#include "support/context_fixture.h"

#include <QPushButton>
#include <QTest>
#include <memory>

namespace velmora::test {

enum class State { open, printed, paid };

class SalesScreenFixture : public ContextFixture
{
protected:
    void SetUp() override
    {
        make_context();
        if (HasFatalFailure() || IsSkipped())
            return;
        TDM_BASE &base = m_context->base();
        for (const QString &sql :
             {QStringLiteral("INSERT INTO s_automated_point (id, name, menuid, cashclientid, SearchInMenu) VALUES "
                             "(1, 'Кафе', 0, 3, 1)"),
              QStringLiteral("INSERT INTO s_clients (id, name) VALUES (3, 'Гость (наличные)')"),
              QStringLiteral("INSERT INTO s_employee (id, name, isuser, mark_deleted) VALUES (4, 'Ким Алина', 1, 0)"),
              QStringLiteral("INSERT INTO d_changes (id, dtopen, closed, employeeid, idautomated_point) VALUES "
                             "(1, '2026-12-14 08:00:00', 0, 4, 1)"),
              QStringLiteral("INSERT INTO s_objects (id, name, servicepercent) VALUES (5, 'Стол 5', 10)"),
              QStringLiteral(
                  "INSERT INTO s_items (id, parentid, isgroup, name, search_item_name, price, weight, "
                  "i_printer, i_useInMenu, mark_deleted) VALUES (1, 0, 0, 'Капучино', 'КАПУЧИНО', 220, 0, 1, "
                  "1, 0), (2, 0, 0, 'Латте', 'ЛАТТЕ', 240, 0, 1, 1, 0)"),
              // Every right, so that nothing below is stopped by a missing right instead of by the order's state.
              QStringLiteral("INSERT INTO t_employee_front_rights (empid, can_discount, can_service, can_refuse_row, "
                             "can_change_note, can_view_client, can_delete_row) VALUES (4, 1, 1, 1, 1, 1, 1)")}) {
            const auto r = base.dbConnect()->query(sql);
            ASSERT_TRUE(r.ok) << r.error.toStdString();
        }
        base.set_idap(1);
        base.set_employee(4);
        PointConfig &point = m_context->point_config();
        point.no_menu = true;
        point.cash_client_id = 3;
        point.search_in_menu = 1;
        point.waitercantakepayment = 1;
    }

    int order_in(State state)
    {
        TDM_WORK_BASE &work = m_context->work_base();
        work.set_interface_type(InterfaceType::waiter);
        order_header_struct header = work.new_order_header();
        order_table_struct line;
        line.pos_id = line.item_id = 1;
        line.item_name = line.prot_item_name = QStringLiteral("Капучино");
        line.division_id = 1;
        line.count = 2;
        line.price = 220;
        order_table_type lines{line};
        const int id = save_order(header, lines);
        if (state != State::open) {
            EXPECT_TRUE(db().query(QStringLiteral("UPDATE d_order SET printed=1 WHERE id=?"), {id}).ok);
        }
        if (state == State::paid) {
            EXPECT_TRUE(db().query(QStringLiteral("UPDATE d_order SET closed=1, paymentid=1, sumfromclient=440 WHERE "
                                                  "id=?"),
                                   {id})
                            .ok);
        }
        return id;
    }

    QString stored(int id)
    {
        const auto h = db().query(QStringLiteral("SELECT totalsum, discountpercent, servicepercent, guestcount, "
                                                 "objectid, clientid, note, printed, closed, paymentid FROM d_order "
                                                 "WHERE id=?"),
                                  {id});
        const auto l = db().query(QStringLiteral("SELECT count(*), sum(quantity) FROM t_order WHERE orderid=?"), {id});
        QStringList parts;
        for (const QVariant &v : h.rows.front())
            parts << v.toString();
        for (const QVariant &v : l.rows.front())
            parts << QString::number(v.toDouble());
        return parts.join(u'|');
    }

    // The screen as the cashier's "Просмотр", the hall administrator's view or the waiter's board opens it.
    std::unique_ptr<TFM_SALES> open(InterfaceType interface_value, int order_id, int view)
    {
        m_context->work_base().set_interface_type(interface_value);
        auto form = std::make_unique<TFM_SALES>(*m_context, interface_value);
        EXPECT_TRUE(form->init_form_show(order_id, view));
        form->resize(1280, 800);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    // The screen with a new order, as the main screen opens it for the interface.
    std::unique_ptr<TFM_SALES> open_new(InterfaceType interface_value)
    {
        m_context->work_base().set_interface_type(interface_value);
        auto form = std::make_unique<TFM_SALES>(*m_context, interface_value);
        form->init_form(false);
        form->restore_tabs();
        form->resize(1280, 800);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    static bool pressable(QPushButton *b) { return b && b->isVisible() && b->isEnabled(); }
};

} // namespace velmora::test
