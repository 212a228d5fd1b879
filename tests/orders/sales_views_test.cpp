// The sales screen's views of a stored order, on both database kinds, through its buttons: what each view shows and
// lets a finger press for an open, printed and paid order; and a paid order reopened in every view, every button a
// person can press pressed, stays exactly as it was paid.

#include "db/db_fixture.h"
#include "db/schema_setup.h"
#include "fakes/fake_services.h"
#include "fakes/scripted_prompts.h"
#include "orders/ui/sales_screen.h"
#include "shell/app_context.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::ScriptedPrompts;

namespace {

enum class State { open, printed, paid };

class SalesViews : public ::testing::TestWithParam<db::Kind>
{
protected:
    void SetUp() override
    {
        const test::Prepared prepared = test::prepare_spec(GetParam(), m_dir, m_spec, m_clock);
        if (prepared.state == test::Prepared::skip)
            GTEST_SKIP() << prepared.why;
        ASSERT_EQ(prepared.state, test::Prepared::ready) << prepared.why;
        {
            SettingsStore settings(m_dir.filePath(QStringLiteral("settings")));
            const auto set = [&](const QString &name, const QString &value) { settings.set_setting(name, value); };
            if (GetParam() == db::Kind::mysql) {
                set(QStringLiteral("base_type"), QStringLiteral("mysql"));
                set(QStringLiteral("base_name"), m_spec.database);
                set(QStringLiteral("base_user_name"), m_spec.user);
                set(QStringLiteral("base_user_pass"), m_spec.password);
                set(QStringLiteral("server"), m_spec.host);
                set(QStringLiteral("server_port"), QString::number(m_spec.port));
            } else {
                set(QStringLiteral("base_type"), QStringLiteral("sqlite"));
            }
        }
        ContextParts parts;
        parts.settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings")));
        parts.prompts = std::make_unique<ScriptedPrompts>();
        parts.make_services = [](Prompts &) { return std::make_unique<velmora::testing::FakeServices>(); };
        parts.program_dir = m_dir.path();
        m_context = std::make_unique<AppContext>(std::move(parts));
        TDM_BASE &base = m_context->base();
        base.set_location(m_dir.path(), QStringLiteral("velmora_DB"));
        ASSERT_TRUE(base.try_connect(base.stored_fields()));
        ASSERT_TRUE(db::create_schema(*base.dbConnect()));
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
                             "can_change_note, can_view_client) VALUES (4, 1, 1, 1, 1, 1)")}) {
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

    void TearDown() override
    {
        m_context.reset();
        test::drop_spec(m_spec, m_clock);
    }

    ScriptedPrompts &prompts() { return static_cast<ScriptedPrompts &>(m_context->prompts()); }
    db::Connection &db() { return *m_context->base().dbConnect(); }

    int order_in(State state)
    {
        TDM_WORK_BASE &work = m_context->work_base();
        work.set_interface_type(interface_type::waiter);
        order_header_struct header = work.new_order_header();
        order_table_struct line;
        line.pos_id = line.item_id = 1;
        line.item_name = line.prot_item_name = QStringLiteral("Капучино");
        line.division_id = 1;
        line.count = 2;
        line.price = 220;
        order_table_type lines{line};
        work.calc_order_sums(header, lines);
        EXPECT_TRUE(m_context->base().begin_transaction());
        const int id = work.save_to_base(header, lines);
        EXPECT_TRUE(m_context->base().commit_transaction());
        EXPECT_GT(id, 0);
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
    std::unique_ptr<TFM_SALES> open(int interface_value, int order_id, int view)
    {
        m_context->work_base().set_interface_type(interface_value);
        auto form = std::make_unique<TFM_SALES>(*m_context, interface_value);
        EXPECT_TRUE(form->init_form_show(order_id, view));
        form->resize(1280, 800);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    static bool pressable(QPushButton *b) { return b && b->isVisible() && b->isEnabled(); }

    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime(QDate(2026, 12, 14), QTime(9, 0))};
    db::ConnectionSpec m_spec;
    std::unique_ptr<AppContext> m_context;
};

TEST_P(SalesViews, EachViewShowsWhatItMayChange)
{
    struct Case
    {
        const char *name;
        int interface_value;
        int view;
        State state;
        QStringList pressable;
        QStringList not_pressable;
        bool menu;
    };
    const QString del = QStringLiteral("Удалить"), note = QStringLiteral("Примечание"),
                  repeat = QStringLiteral("Повторить"), more = QStringLiteral("..."),
                  discount = QStringLiteral("Скидка"), service = QStringLiteral("Обслуживание"),
                  table = QStringLiteral("Стол"), guests = QStringLiteral("Гости"), client = QStringLiteral("Клиент"),
                  pay = QStringLiteral("Оплата"), print = QStringLiteral("Печать счета"),
                  back = QStringLiteral("Назад"), quantity = QStringLiteral("Изм. кол-во"),
                  exit = QStringLiteral("Выход");
    const Case cases[] = {
        {"the cashier's view of an open order",
         interface_type::cashier,
         order_view::view_only,
         State::open,
         {exit},
         {del, note, repeat, more, discount, service, table, guests, client, pay, print, back, quantity},
         false},
        {"the cashier's view of a paid order",
         interface_type::cashier,
         order_view::view_only,
         State::paid,
         {exit},
         {del, note, repeat, more, discount, service, table, guests, client, pay, print, back, quantity},
         false},
        {"the hall administrator's view of an open order",
         interface_type::hall_admin,
         order_view::limited,
         State::open,
         {del, more, discount, service, table, guests, client, print, back, exit},
         {note, repeat, quantity, pay},
         false},
        {"the hall administrator's view of a printed order",
         interface_type::hall_admin,
         order_view::limited,
         State::printed,
         {back, exit},
         {del, note, repeat, more, discount, service, table, guests, client, pay, print},
         false},
        {"the hall administrator's view of a paid order",
         interface_type::hall_admin,
         order_view::limited,
         State::paid,
         {back, exit},
         {del, more, discount, service, table, guests, client, pay, print},
         false},
        {"the waiter's open order",
         interface_type::waiter,
         order_view::waiter,
         State::open,
         {del, note, repeat, more, discount, service, table, guests, client, print, back, exit, quantity},
         {pay},
         true},
        {"the waiter's printed order",
         interface_type::waiter,
         order_view::waiter,
         State::printed,
         {pay, back, exit},
         {del, note, repeat, more, discount, service, table, guests, client, print, quantity},
         false},
        {"the waiter's paid order",
         interface_type::waiter,
         order_view::waiter,
         State::paid,
         {back, exit},
         {del, note, repeat, more, discount, service, table, guests, client, print, pay},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto form = open(c.interface_value, order_in(c.state), c.view);
        for (const QString &text : c.pressable)
            EXPECT_TRUE(pressable(form->button(text))) << text.toStdString();
        for (const QString &text : c.not_pressable)
            EXPECT_FALSE(pressable(form->button(text))) << text.toStdString();
        EXPECT_EQ(form->pnl_menu()->isVisible(), c.menu);
        EXPECT_EQ(form->button(QStringLiteral("Счета смены")), nullptr) << "no button opens another order here";
    }
}

TEST_P(SalesViews, EveryButtonOfAPaidOrderLeavesItAsPaid)
{
    const struct
    {
        int interface_value;
        int view;
    } views[] = {{interface_type::cashier, order_view::view_only},
                 {interface_type::hall_admin, order_view::limited},
                 {interface_type::waiter, order_view::waiter},
                 {interface_type::waiter, order_view::edit}};
    for (const auto &v : views) {
        SCOPED_TRACE(v.view);
        const int id = order_in(State::paid);
        const QString paid = stored(id);
        const auto form = open(v.interface_value, id, v.view);
        form->grid_order()->selectRow(0);
        QStringList pressed;
        for (QPushButton *b : form->findChildren<QPushButton *>()) {
            if (!pressable(b) || b->text() == u"Выход" || b->text() == u"Назад")
                continue;
            // Whatever is asked is answered as someone trying to change the order would answer it.
            prompts().yes_no_answers = {true, true, true};
            prompts().value_answers = {QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("1")};
            prompts().text_answers = {QStringLiteral("после оплаты")};
            prompts().row_answers = {1, 1};
            pressed << b->text();
            b->click();
            ASSERT_TRUE(form->isVisible()) << "pressed " << b->text().toStdString();
        }
        for (QCheckBox *box : form->findChildren<QCheckBox *>())
            if (box->isVisible() && box->isEnabled())
                box->click();
        EXPECT_EQ(stored(id), paid) << "pressed: " << pressed.join(QStringLiteral(", ")).toStdString();
        // "Назад", where it closes anything, then "Выход" close it as it is.
        if (QPushButton *back = form->button(QStringLiteral("Назад")); pressable(back))
            back->click();
        if (form->isVisible())
            form->button(QStringLiteral("Выход"))->click();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(stored(id), paid);
    }
}

VELMORA_ON_BOTH_KINDS(SalesViews);

} // namespace
