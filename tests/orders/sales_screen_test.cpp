// The sales screen driven through its controls, offscreen: opened from the main screen by a fast-sales sign-in,
// menu buttons add lines, folders and search redraw the page, the order is stored on leaving and reopens.

#include "app/screens.h"
#include "db/passwords.h"
#include "db/schema_setup.h"
#include "fakes/fake_services.h"
#include "fakes/scripted_prompts.h"
#include "orders/ui/sales_screen.h"
#include "shell/app_context.h"
#include "shell/ui/main_window.h"
#include "support/accessibility.h"
#include "support/top_level.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::ScriptedPrompts;

namespace {

// Typed as a keyboard types it, one key event a character (QTest's key clicks know only ASCII).
void type_text(QWidget *target, const QString &text)
{
    // Each character goes as a press and a release with key code 0 and the character as text, so
    // the widget has only the text to go by. sendEvent delivers each event at once, without an
    // event loop.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &release);
    }
}

// Builds an AppContext in a temporary directory with scripted prompts and fake services. It opens
// a SQLite database with a fresh schema and seeds a café point, one employee with an open shift, a
// folder of two drinks and a weighed kebab.
class SalesScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ContextParts parts;
        parts.settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings")));
        // prompts() casts back to ScriptedPrompts, so this must stay that type.
        parts.prompts = std::make_unique<ScriptedPrompts>();
        parts.make_services = [](Prompts &) { return std::make_unique<velmora::testing::FakeServices>(); };
        parts.program_dir = m_dir.path();
        m_context = std::make_unique<AppContext>(std::move(parts));
        // Set before the base connects, so that connection uses SQLite.
        m_context->settings().set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
        TDM_BASE &base = m_context->base();
        base.set_location(m_dir.path(), QStringLiteral("velmora_DB"));
        ASSERT_TRUE(base.try_connect(base.stored_fields()));
        ASSERT_TRUE(db::create_schema(*base.dbConnect()));
        auto run = [&](const QString &sql) {
            const auto r = base.dbConnect()->query(sql);
            ASSERT_TRUE(r.ok) << r.error.toStdString();
        };
        run(QStringLiteral("INSERT INTO s_automated_point (id, name, menuid, cashclientid, SearchInMenu) VALUES "
                           "(1, 'Кафе', 0, 3, 1)"));
        run(QStringLiteral("INSERT INTO s_clients (id, name) VALUES (3, 'Гость (наличные)')"));
        run(QStringLiteral("INSERT INTO s_employee (id, name, isuser, mark_deleted) VALUES (4, 'Ким Алина', 1, 0)"));
        run(QStringLiteral("INSERT INTO d_changes (id, dtopen, closed, employeeid, idautomated_point) VALUES "
                           "(1, '2026-12-14 08:00:00', 0, 4, 1)"));
        run(QStringLiteral(
            "INSERT INTO s_items (id, parentid, isgroup, name, search_item_name, price, weight, i_printer, "
            "i_useInMenu, mark_deleted) VALUES (20, 0, 1, 'Горячие напитки', 'ГОРЯЧИЕ НАПИТКИ', 0, 0, 1, "
            "1, 0), (1, 20, 0, 'Капучино', 'КАПУЧИНО', 220, 0, 1, 1, 0), (2, 20, 0, 'Латте', 'ЛАТТЕ', "
            "240, 0, 1, 1, 0), (3, 0, 0, 'Шашлык из свинины', 'ШАШЛЫК ИЗ СВИНИНЫ', 2890, 1, 2, 1, 0)"));
        // These ids match the point and employee rows above; new orders take their point and
        // employee from here.
        base.set_idap(1);
        base.set_employee(4);
        PointConfig &point = m_context->point_config();
        point.no_menu = true;
        point.cash_client_id = 3;
        point.search_in_menu = 1;
        // few_orders turns on the order tabs that the first test steps through.
        point.few_orders = 1;
    }

    ScriptedPrompts &prompts() { return static_cast<ScriptedPrompts &>(m_context->prompts()); }

    // Returns the first visible button whose accessible name starts with the text, or null if none
    // does. Item names are followed by their price, hence a prefix match.
    static QPushButton *menu_button(TFM_SALES &form, const QString &starts)
    {
        for (QPushButton *b : form.menu_buttons())
            if (b->isVisible() && b->accessibleName().startsWith(starts))
                return b;
        return nullptr;
    }

    // Holds the settings and the database file for the fixture's lifetime.
    QTemporaryDir m_dir;
    std::unique_ptr<AppContext> m_context;
};

TEST_F(SalesScreen, ButtonsAddLinesAndLeavingStoresTheOrder)
{
    m_context->work_base().set_interface_type(InterfaceType::fast_sales);
    TFM_SALES form(*m_context, InterfaceType::fast_sales);
    // Constructing the screen already marks it open on the work base.
    EXPECT_TRUE(m_context->work_base().sales_screen_open());
    form.init_form(true);
    form.resize(1280, 800);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.lbl_caption()->text(), QStringLiteral("Новый счет"));
    // Fast sales shows payment and hides bill printing.
    EXPECT_TRUE(form.button(QStringLiteral("Оплата"))->isVisible());
    EXPECT_FALSE(form.button(QStringLiteral("Печать счета"))->isVisible());

    QPushButton *folder = menu_button(form, QStringLiteral("Горячие напитки"));
    ASSERT_NE(folder, nullptr);
    // The folder click redraws the page with Все, the path and the folder's drinks.
    folder->click();
    ASSERT_NE(menu_button(form, QStringLiteral("Все")), nullptr);
    QPushButton *cappuccino = menu_button(form, QStringLiteral("Капучино"));
    ASSERT_NE(cappuccino, nullptr);
    EXPECT_EQ(cappuccino->accessibleName(), QStringLiteral("Капучино 220.00"));
    cappuccino->click();
    cappuccino->click();
    // Two clicks give two rows, not one row with quantity 2.
    ASSERT_EQ(form.grid_order()->rowCount(), 2);
    EXPECT_EQ(form.grid_order()->item(1, 1)->text(), QStringLiteral("Капучино"));
    // Column 5 holds * on lines not yet stored.
    EXPECT_EQ(form.grid_order()->item(1, 5)->text(), QStringLiteral("*")) << "not stored yet";
    EXPECT_EQ(form.grid_order()->currentRow(), 1) << "the new line is selected";
    EXPECT_EQ(form.lbl_total()->text(), QStringLiteral("Итого: 440.00"));

    // Search from the field, Cyrillic in lower case; a weighed item asks its weight.
    type_text(form.edt_search(), QStringLiteral("шаш"));
    // Typing lower-case Cyrillic into the search field redraws the page with the match.
    QPushButton *kebab = menu_button(form, QStringLiteral("Шашлык"));
    ASSERT_NE(kebab, nullptr);
    // Scripted answer for the weight pad; the comma is the decimal point.
    prompts().value_answers = {QStringLiteral("0,45")};
    kebab->click();
    ASSERT_EQ(form.grid_order()->rowCount(), 3);
    EXPECT_EQ(form.grid_order()->item(2, 2)->text(), QStringLiteral("0.45"));
    // 0.45 x 2890 = 1300.50.
    EXPECT_EQ(form.grid_order()->item(2, 4)->text(), QStringLiteral("1300.50"));
    // Every control must carry an accessible name; menu_button relies on those names.
    EXPECT_TRUE(velmora::testing::unnamed_controls(&form).isEmpty())
        << velmora::testing::unnamed_controls(&form).join(u'\n').toStdString();

    // Leaving fast sales with tabs puts the order aside as a temporary order.
    form.button(QStringLiteral("Выход"))->click();
    EXPECT_FALSE(form.isVisible());
    const auto stored = m_context->base().dbConnect()->query(
        QStringLiteral("SELECT d.id, sum(t.salesum), count(*) FROM d_order_temp as d JOIN t_order_temp as t ON "
                       "t.orderid=d.id GROUP BY d.id"));
    // One put-aside order with all three rows: 440 + 1300.5 = 1740.5.
    ASSERT_EQ(stored.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(stored.rows[0].value(1).toDouble(), 1740.5);
    EXPECT_EQ(stored.rows[0].value(2).toInt(), 3);

    // The next opening shows it in its tab, then "+" starts a new order beside it.
    TFM_SALES again(*m_context, InterfaceType::fast_sales);
    again.init_form(true);
    // restore_tabs reopens put-aside orders as tabs and adds one more tab that starts a new order.
    again.restore_tabs();
    ASSERT_EQ(again.tab_orders()->count(), 2);
    EXPECT_TRUE(again.tab_orders()->tabText(0).startsWith(QStringLiteral("Отложенный счет №1 Ким Алина")));
    ASSERT_EQ(again.grid_order()->rowCount(), 2) << "the two Капучино rows read back as one line";
    EXPECT_EQ(again.grid_order()->item(0, 2)->text(), QStringLiteral("2"));
    EXPECT_EQ(again.grid_order()->item(0, 5)->text(), QStringLiteral("*")) << "a put-aside order is not stored yet";
    // Selecting the extra tab places a new order tab before it, so the count grows to 3.
    again.tab_orders()->setCurrentIndex(1);
    EXPECT_EQ(again.tab_orders()->count(), 3);
    EXPECT_EQ(again.tab_orders()->tabText(1), QStringLiteral("Новый счет"));
    EXPECT_EQ(again.grid_order()->rowCount(), 0);
    // An empty new order left for the other tab stores nothing.
    again.tab_orders()->setCurrentIndex(0);
    EXPECT_EQ(again.grid_order()->rowCount(), 2);
    EXPECT_EQ(m_context->base().dbConnect()->query(QStringLiteral("SELECT count(*) FROM d_order_temp")).first_text(),
              QStringLiteral("1"));

    // "Выход" on one of several tabs closes that tab only; the put-aside order is deleted when confirmed.
    prompts().yes_no_answers = {true};
    again.button(QStringLiteral("Выход"))->click();
    // Closing one tab among several does not end the screen with the exit result.
    EXPECT_NE(again.result(), 8) << "the screen stays";
    EXPECT_EQ(again.tab_orders()->count(), 2);
    EXPECT_EQ(again.tab_orders()->tabText(0), QStringLiteral("Новый счет"));
    EXPECT_EQ(m_context->base().dbConnect()->query(QStringLiteral("SELECT count(*) FROM d_order_temp")).first_text(),
              QStringLiteral("0"));
}

TEST_F(SalesScreen, FastSalesSignInOpensTheSalesScreen)
{
    TFM_MAIN main_screen(*m_context);
    register_working_screens(main_screen, *m_context);
    db::Connection &c = *m_context->base().dbConnect();
    // Workplace 2 with no one signed in, so the password alone decides who signs in.
    m_context->base().set_wpid(2);
    m_context->base().set_employee(0);
    // The stored password is the key derived from the code with the default salts.
    const QString key =
        passwords::employee_code_key(QStringLiteral("4444"), default_point_pwd_salt, default_employee_pwd_salt);
    for (const auto &[sql, params] : std::initializer_list<std::pair<QString, QVariantList>>{
             {QStringLiteral("UPDATE s_employee SET password=? WHERE id=4"), {key}},
             {QStringLiteral("INSERT INTO s_interfaces (id, name, value) VALUES (40, 'Быстрые продажи', 4)"), {}},
             {QStringLiteral("INSERT INTO t_employee_interface (employeeid, rollid) VALUES (4, 40)"), {}},
             {QStringLiteral("INSERT INTO t_employee_workplace (employeeid, wpid) VALUES (4, 2)"), {}}}) {
        const auto r = c.query(sql, params);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    }
    bool seen = false;
    int lines = -1;
    // The queued call runs only once an event loop turns. The test expects that to happen while
    // checkPassword has the sales screen open, so the lambda drives the screen from inside and
    // leaves by Выход.
    QTimer::singleShot(0, [&] {
        TFM_SALES *form = velmora::testing::top_level<TFM_SALES>();
        // With no sales screen up, seen and lines keep their starting values and the checks below
        // fail.
        if (!form)
            return;
        seen = form->isVisible();
        if (QPushButton *b = menu_button(*form, QStringLiteral("Горячие напитки")))
            b->click();
        if (QPushButton *b = menu_button(*form, QStringLiteral("Латте")))
            b->click();
        lines = form->grid_order()->rowCount();
        form->button(QStringLiteral("Выход"))->click();
    });
    EXPECT_TRUE(main_screen.checkPassword(QStringLiteral("4444")));
    EXPECT_TRUE(seen);
    EXPECT_EQ(lines, 1);
    EXPECT_FALSE(m_context->work_base().sales_screen_open());
    // Leaving the screen resets the interface type to none.
    EXPECT_EQ(m_context->work_base().interface_type(), InterfaceType::none);
    const auto order = c.query(QStringLiteral("SELECT employeeid, totalsum FROM d_order_temp"));
    ASSERT_EQ(order.rows.size(), 1u);
    EXPECT_EQ(order.value(0, u"employeeid").toInt(), 4) << "the order belongs to who signed in";
    // One Латте at 240.
    EXPECT_DOUBLE_EQ(order.value(0, u"totalsum").toDouble(), 240);
}

} // namespace
