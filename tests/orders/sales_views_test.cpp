// The sales screen's views of a stored order, on both database kinds, through its buttons: what each view shows and
// lets a finger press for an open, printed and paid order; and a paid order reopened in every view, every button a
// person can press pressed, stays exactly as it was paid.

#include "orders/sales_screen_fixture.h"
#include "orders/ui/materials_screen.h"
#include "orders/ui/menu_button.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::ScriptedPrompts;

namespace {

// An empty subclass of the shared fixture, so the parameterised tests below run under their own
// suite name; VELMORA_ON_BOTH_KINDS at the end instantiates them.
class SalesViews : public test::SalesScreenFixture
{
};

using test::State;

TEST_P(SalesViews, EachViewShowsWhatItMayChange)
{
    // One row per interface and view. Every label in pressable must be pressable and every one in
    // not_pressable must not be. A label in neither list goes unchecked for that row, as note,
    // repeat and quantity do for the hall administrator's paid order. menu says whether pnl_menu
    // is shown, which only the waiter's open order expects.
    struct Case
    {
        const char *name;
        InterfaceType interface_value;
        int view;
        State state;
        QStringList pressable;
        QStringList not_pressable;
        bool menu;
    };
    // The labels are held once so that every row names the same strings that button() looks up.
    const QString del = QStringLiteral("Удалить"), note = QStringLiteral("Примечание"),
                  repeat = QStringLiteral("Повторить"), more = QStringLiteral("..."),
                  discount = QStringLiteral("Скидка"), service = QStringLiteral("Обслуживание"),
                  table = QStringLiteral("Стол"), guests = QStringLiteral("Гости"), client = QStringLiteral("Клиент"),
                  pay = QStringLiteral("Оплата"), print = QStringLiteral("Печать счета"),
                  back = QStringLiteral("Назад"), quantity = QStringLiteral("Изм. кол-во"),
                  exit = QStringLiteral("Выход");
    // Across the waiter's three rows, pay is pressable only for the printed order, and the editing
    // buttons only for the open one.
    const Case cases[] = {
        {"the cashier's view of an open order",
         InterfaceType::cashier,
         order_view::view_only,
         State::open,
         {exit},
         {del, note, repeat, more, discount, service, table, guests, client, pay, print, back, quantity},
         false},
        {"the cashier's view of a paid order",
         InterfaceType::cashier,
         order_view::view_only,
         State::paid,
         {exit},
         {del, note, repeat, more, discount, service, table, guests, client, pay, print, back, quantity},
         false},
        {"the hall administrator's view of an open order",
         InterfaceType::hall_admin,
         order_view::limited,
         State::open,
         {del, more, discount, service, table, guests, client, print, back, exit},
         {note, repeat, quantity, pay},
         false},
        {"the hall administrator's view of a printed order",
         InterfaceType::hall_admin,
         order_view::limited,
         State::printed,
         {back, exit},
         {del, note, repeat, more, discount, service, table, guests, client, pay, print},
         false},
        {"the hall administrator's view of a paid order",
         InterfaceType::hall_admin,
         order_view::limited,
         State::paid,
         {back, exit},
         {del, more, discount, service, table, guests, client, pay, print},
         false},
        {"the waiter's open order",
         InterfaceType::waiter,
         order_view::waiter,
         State::open,
         {del, note, repeat, more, discount, service, table, guests, client, print, back, exit, quantity},
         {pay},
         true},
        {"the waiter's printed order",
         InterfaceType::waiter,
         order_view::waiter,
         State::printed,
         {pay, back, exit},
         {del, note, repeat, more, discount, service, table, guests, client, print, quantity},
         false},
        {"the waiter's paid order",
         InterfaceType::waiter,
         order_view::waiter,
         State::paid,
         {back, exit},
         {del, note, repeat, more, discount, service, table, guests, client, print, pay},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row opens its own form on a fresh order in that row's state. Each label is streamed
        // into its failure message to show which button failed.
        const auto form = open(c.interface_value, order_in(c.state), c.view);
        for (const QString &text : c.pressable)
            EXPECT_TRUE(pressable(form->button(text))) << text.toStdString();
        for (const QString &text : c.not_pressable)
            EXPECT_FALSE(pressable(form->button(text))) << text.toStdString();
        EXPECT_EQ(form->pnl_menu()->isVisible(), c.menu);
        // button() gives nullptr when the form has no button with that label, so this checks that
        // the button is absent, not just disabled.
        EXPECT_EQ(form->button(QStringLiteral("Счета смены")), nullptr) << "no button opens another order here";
    }
}

TEST_P(SalesViews, EveryButtonOfAPaidOrderLeavesItAsPaid)
{
    // The views a paid order can be reopened in. The waiter's edit view is covered here, though
    // the table above has no row for it.
    const struct
    {
        InterfaceType interface_value;
        int view;
    } views[] = {{InterfaceType::cashier, order_view::view_only},
                 {InterfaceType::hall_admin, order_view::limited},
                 {InterfaceType::waiter, order_view::waiter},
                 {InterfaceType::waiter, order_view::edit}};
    for (const auto &v : views) {
        SCOPED_TRACE(v.view);
        // Each view gets a fresh paid order, and its stored form is taken before the screen opens,
        // so the later checks compare against the order as it was paid.
        const int id = order_in(State::paid);
        const QString paid = stored(id);
        const auto form = open(v.interface_value, id, v.view);
        // The first line is selected so that buttons acting on the selected line have one to act
        // on.
        form->grid_order()->selectRow(0);
        QStringList pressed;
        // findChildren returns the list as it is at this point, so a button created by an earlier
        // press is not pressed. Back and exit are skipped because they close the form and are
        // pressed last.
        for (QPushButton *b : form->findChildren<QPushButton *>()) {
            if (!pressable(b) || b->text() == u"Выход" || b->text() == u"Назад")
                continue;
            // Whatever is asked is answered as someone trying to change the order would answer it.
            prompts().yes_no_answers = {true, true, true};
            // The answers are set again before every press, so each button meets the same full
            // queue however many answers an earlier button used up.
            prompts().value_answers = {QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("1")};
            prompts().text_answers = {QStringLiteral("после оплаты")};
            prompts().row_answers = {1, 1};
            pressed << b->text();
            b->click();
            // ASSERT ends the test at the first press that hides the form, since the remaining
            // presses would act on a closed screen.
            ASSERT_TRUE(form->isVisible()) << "pressed " << b->text().toStdString();
        }
        for (QCheckBox *box : form->findChildren<QCheckBox *>())
            if (box->isVisible() && box->isEnabled())
                box->click();
        // The pressed labels, in pressing order, go into the failure message so a change can be
        // traced to the buttons that could have made it.
        EXPECT_EQ(stored(id), paid) << "pressed: " << pressed.join(QStringLiteral(", ")).toStdString();
        // "Назад", where it closes anything, then "Выход" close it as it is.
        if (QPushButton *back = form->button(QStringLiteral("Назад")); pressable(back))
            back->click();
        // Exit is pressed only when back has not already closed the form. Either way, the order
        // must still equal its paid form once the form is gone.
        if (form->isVisible())
            form->button(QStringLiteral("Выход"))->click();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(stored(id), paid);
    }
}

TEST_P(SalesViews, AScannerAndTheLineButtonsBuildTheOrder)
{
    // Item 1 gets the barcode scanned below and code 101, and item 2 gets code 102. ASSERT stops
    // the test if either update fails, since every later step depends on them.
    ASSERT_TRUE(db().query(QStringLiteral("UPDATE s_items SET mainShtrih='4600000000015', idout=101 WHERE id=1")).ok);
    ASSERT_TRUE(db().query(QStringLiteral("UPDATE s_items SET idout=102 WHERE id=2")).ok);
    const auto form = open_new(InterfaceType::fast_sales);
    auto *field = form->findChild<QLineEdit *>(QStringLiteral("edt_barcode"));
    ASSERT_TRUE(field && field->isVisible());
    // A scanner types the code and Enter into the field.
    field->setFocus();
    // keyClicks types the code into the focused field and Return ends it. The field is then
    // expected to be empty and the order to hold one line, with item 1's name in column 1.
    QTest::keyClicks(field, QStringLiteral("4600000000015"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_EQ(form->grid_order()->rowCount(), 1);
    EXPECT_EQ(form->grid_order()->item(0, 1)->text(), QStringLiteral("Капучино"));

    // The code pad is answered with 102, the code given to item 2 above, which adds item 2 as the
    // second line.
    prompts().value_answers = {QStringLiteral("102")};
    ASSERT_TRUE(pressable(form->button(QStringLiteral("Поиск по коду"))));
    form->button(QStringLiteral("Поиск по коду"))->click();
    EXPECT_EQ(prompts().pad_requests.back().caption, QStringLiteral("Введите код"));
    ASSERT_EQ(form->grid_order()->rowCount(), 2);

    // The selected line's quantity, then a repeat of it, then it goes.
    form->grid_order()->selectRow(1);
    // The two answers are taken in order, 3 by the quantity change and 2 by the repeat, leaving
    // five of the second line as the total's message says: 220 + 5 x 240 = 1420.
    prompts().value_answers = {QStringLiteral("3"), QStringLiteral("2")};
    form->button(QStringLiteral("Изм. кол-во"))->click();
    form->button(QStringLiteral("Повторить"))->click();
    EXPECT_EQ(form->lbl_total()->text(), QStringLiteral("Итого: 1420.00")) << "220 + 5 x 240";
    form->button(QStringLiteral("Удалить"))->click();
    EXPECT_EQ(form->grid_order()->rowCount(), 1);

    // A code that names nothing says so and changes nothing.
    prompts().value_answers = {QStringLiteral("4600000000099")};
    // With the field cleared, the barcode button asks the pad, as the caption check shows. The
    // unknown code comes back quoted in the message, and the order keeps its single line.
    field->clear();
    form->button(QStringLiteral("Штрих-код"))->click();
    EXPECT_EQ(prompts().pad_requests.back().caption, QStringLiteral("Введите штрих-код"));
    EXPECT_TRUE(prompts().saw(QStringLiteral("\"4600000000099\" - товар НЕ найден!")));
    EXPECT_EQ(form->grid_order()->rowCount(), 1);

    // The cashier's view has no codes to scan.
    const auto cashier = open(InterfaceType::cashier, order_in(State::open), order_view::view_only);
    EXPECT_FALSE(pressable(cashier->button(QStringLiteral("Штрих-код"))));
    EXPECT_FALSE(pressable(cashier->button(QStringLiteral("Поиск по коду"))));
}

TEST_P(SalesViews, TheMaterialsDialogKeepsToTheServicesPrice)
{
    // The dialog is built directly over a salon-type work base, with a service line for item 2 at
    // 240. That price is the ceiling the chosen materials are held to.
    TDM_WORK_BASE &work = m_context->work_base();
    work.set_interface_type(InterfaceType::salon);
    order_header_struct header = work.new_order_header();
    order_table_struct service;
    service.pos_id = service.item_id = 2;
    service.item_name = service.prot_item_name = QStringLiteral("Латте");
    service.count = 1;
    service.price = service.sum = service.sale_sum = 240;
    service.isservice = 1;
    TFM_MATERIALS form(*m_context, header, service);
    form.resize(1000, 680);
    // The form is shown and waited on until exposed, so its tiles are laid out and their x
    // positions can be compared.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Returns the first menu tile whose text starts with the name, since a tile's text may carry
    // more after it; returns nullptr when none matches.
    const auto tile = [&](const QString &name) -> QPushButton * {
        for (QPushButton *b : form.menu_buttons())
            if (b->text().startsWith(name))
                return b;
        return nullptr;
    };
    ASSERT_TRUE(tile(QStringLiteral("Капучино")) && tile(QStringLiteral("Латте")));
    EXPECT_GT(tile(QStringLiteral("Латте"))->x(), tile(QStringLiteral("Капучино"))->x()) << "the tiles flow in rows";

    tile(QStringLiteral("Капучино"))->click();
    ASSERT_EQ(form.grid()->rowCount(), 1);
    EXPECT_EQ(form.grid()->item(0, 1)->text(), QStringLiteral("Капучино"));
    EXPECT_EQ(form.grid()->item(0, 5)->text(), QStringLiteral("*"));
    EXPECT_EQ(form.lbl_total()->text(), QStringLiteral("Итого: 220.00"));
    // A second 220 would make 440, over the service's 240, so it is refused with a message and the
    // grid keeps one row.
    tile(QStringLiteral("Капучино"))->click();
    EXPECT_TRUE(prompts().saw(QStringLiteral("Нельзя выбрать материалы больше стоимости услуги...")));
    EXPECT_EQ(form.grid()->rowCount(), 1);

    form.grid()->selectRow(0);
    // btn_ok_div_order removes the selected material row, bringing the total back to 0.00.
    form.findChild<QPushButton *>(QStringLiteral("btn_ok_div_order"))->click();
    EXPECT_EQ(form.grid()->rowCount(), 0);
    EXPECT_EQ(form.lbl_total()->text(), QStringLiteral("Итого: 0.00"));
    // 240 against a price of 240 is accepted, since only what goes over is refused, and the model
    // then holds that one chosen material.
    tile(QStringLiteral("Латте"))->click();
    EXPECT_EQ(form.lbl_total()->text(), QStringLiteral("Итого: 240.00")) << "an exact fill is taken";
    ASSERT_TRUE(form.model().chosen());
    EXPECT_EQ(form.model().chosen()->size(), 1u);
}

TEST_P(SalesViews, AStoredOrderShowsTheMenuAsChosenLast)
{
    // The menu's look chosen on one order stays for the next, new or stored; the switch names the other look.
    for (const bool list : {true, false}) {
        SCOPED_TRACE(list ? "list" : "tiles");
        // menuType 1 selects the list look and 0 the tiles; it is set before each form is opened
        // on a stored open order.
        m_context->point_config().menuType = list ? 1 : 0;
        const auto form = open(InterfaceType::waiter, order_in(State::open), order_view::edit);
        // The menu grid's parent must be the stack that switches looks. The list look means the
        // grid is current and has rows; the tile look means at least one tile is visible.
        const auto *stack = qobject_cast<QStackedWidget *>(form->grid_menu()->parentWidget());
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->currentWidget() == form->grid_menu(), list);
        EXPECT_EQ(form->grid_menu()->rowCount() > 0, list);
        const QList<QPushButton *> tiles = form->menu_buttons();
        EXPECT_EQ(std::count_if(tiles.begin(), tiles.end(), [](const QPushButton *b) { return b->isVisible(); }) > 0,
                  !list);
        EXPECT_NE(form->findChild<QPushButton *>(QStringLiteral("btn_view")), nullptr);
        // btn_view names the look it would switch to, not the one shown.
        EXPECT_EQ(form->findChild<QPushButton *>(QStringLiteral("btn_view"))->text(),
                  list ? QStringLiteral("Кнопки") : QStringLiteral("Список"));
    }
}

VELMORA_ON_BOTH_KINDS(SalesViews);

} // namespace
