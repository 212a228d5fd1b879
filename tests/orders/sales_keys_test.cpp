// The sales screen's keyboard and what it shows the buyer, on both database kinds: every default hot key reaches a
// handler of its screen; a key acts exactly as its button does (and not where the button is hidden or disabled);
// typing into a field keeps its keys; Escape leaves by the interface's rules. The customer display follows the
// order and the payment. A new order opened at a table takes the table's service percent.

#include "cash/ui/cash_screen.h"
#include "cash/ui/open_orders_screen.h"
#include "db/passwords.h"
#include "orders/sales_screen_fixture.h"
#include "orders/ui/pay_screen.h"
#include "orders/ui/select_employee_screen.h"
#include "print/devices.h"
#include "shell/sign_in.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <map>

using namespace velmora;
using test::State;

namespace {

class SalesKeys : public test::SalesScreenFixture
{
protected:
    void SetUp() override
    {
        test::SalesScreenFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(fill_default_key_bindings(db(), m_context->base()), 27);
    }

    // A key as a person presses it: to the control that has the focus, or to the screen.
    static void press(QWidget *form, Qt::Key key)
    {
        QWidget *target = QApplication::focusWidget();
        if (!target || target->window() != form)
            target = form;
        QTest::keyClick(target, key);
    }

    static void add(TFM_SALES &form, const QString &name)
    {
        const menu_store_type &menu = form.model().menu_store;
        for (std::size_t i = 0; i < menu.size(); ++i) {
            if (menu[i].name == name) {
                form.menuClick(static_cast<int>(i));
                return;
            }
        }
        ADD_FAILURE() << "no " << name.toStdString() << " in the menu";
    }

    // The pay form, counted and cancelled.
    int count_payments(TFM_SALES &form)
    {
        form.model().show_pay_form = [this](order_header_struct &, const QString &) {
            ++m_pay_forms;
            return false;
        };
        return m_pay_forms;
    }

    int m_pay_forms = 0;
};

TEST_P(SalesKeys, EveryDefaultBindingReachesAHandlerOfItsScreen)
{
    auto sales = open_new(InterfaceType::fast_sales);
    order_header_struct header = m_context->work_base().new_order_header();
    header.total_sum = 100;
    ASSERT_TRUE(db().query(QStringLiteral("INSERT INTO s_types_of_payment (id, name) VALUES (1, 'Наличные')")).ok);
    PayFormModel model(m_context->base(), m_context->point_config(), m_context->prompts(), nullptr,
                       InterfaceType::fast_sales);
    ASSERT_TRUE(model.load(header, QStringLiteral("pay")));
    TFM_PAY_FORM pay(model, header, m_context->prompts(), model.pay_types, 1);

    const std::map<QString, const QObject *> screens = {{QStringLiteral("sales_form"), sales.get()},
                                                        {QStringLiteral("pay_form"), &pay}};
    const std::map<QString, const QMetaObject *> classes = {
        {QStringLiteral("cash_form"), &TFM_CASH::staticMetaObject},
        {QStringLiteral("waiter_form"), &TFM_OF::staticMetaObject},
        {QStringLiteral("employee_form"), &TFM_SELECT_EMPLOYEE::staticMetaObject}};
    const std::map<QString, Qt::Key> keys = {{QStringLiteral("ENTER"), Qt::Key_Return},
                                             {QStringLiteral("ESC"), Qt::Key_Escape},
                                             {QStringLiteral("BACKSPACE"), Qt::Key_Backspace},
                                             {QStringLiteral("HOME"), Qt::Key_Home},
                                             {QStringLiteral("DEL"), Qt::Key_Delete},
                                             {QStringLiteral("INS"), Qt::Key_Insert},
                                             {QStringLiteral("SHIFT"), Qt::Key_Shift},
                                             {QStringLiteral("F1"), Qt::Key_F1},
                                             {QStringLiteral("F2"), Qt::Key_F2},
                                             {QStringLiteral("F3"), Qt::Key_F3},
                                             {QStringLiteral("F4"), Qt::Key_F4},
                                             {QStringLiteral("F5"), Qt::Key_F5}};

    const db::Result rows =
        db().query(QStringLiteral("SELECT form, action, key_value, key_system FROM c_key_bindings"));
    ASSERT_TRUE(rows.ok);
    int checked = 0;
    for (qsizetype i = 0; i < static_cast<qsizetype>(rows.rows.size()); ++i) {
        const QString form = rows.value(i, u"form").toString();
        const QString action = rows.value(i, u"action").toString();
        const QString label = rows.value(i, u"key_value").toString();
        SCOPED_TRACE(QString(form + u' ' + action + u' ' + label).toStdString());
        // The key named on the row is the key whose code the row keeps; the waiter's "Просмотр счета" is labelled
        // F3 and bound to Enter's code, as the table has always had it.
        ASSERT_TRUE(keys.count(label));
        if (!(form == u"waiter_form" && action == u"btn_show_order_ofClick")) {
            EXPECT_EQ(QString::number(key_binding_code(keys.at(label))), rows.value(i, u"key_system").toString());
        }
        if (form == u"client_form")
            continue; // the client list arrives with the clients' screens
        const QByteArray signature = action.toLatin1() + "()";
        bool reached = false;
        if (const auto screen = screens.find(form); screen != screens.end()) {
            reached = screen->second->metaObject()->indexOfMethod(signature.constData()) >= 0;
            for (const QObject *child : screen->second->findChildren<QObject *>())
                reached = reached || child->property(key_action_property).toString() == action;
        } else {
            ASSERT_TRUE(classes.count(form));
            reached = classes.at(form)->indexOfMethod(signature.constData()) >= 0;
        }
        EXPECT_TRUE(reached) << "nothing on the screen answers this key";
        ++checked;
    }
    EXPECT_EQ(checked, 25);
}

TEST_P(SalesKeys, KeysActAsTheButtonsAndTypingKeepsItsKeys)
{
    m_context->point_config().few_orders = 0;
    auto form = open_new(InterfaceType::fast_sales);
    count_payments(*form);
    add(*form, QStringLiteral("Капучино"));
    add(*form, QStringLiteral("Латте"));
    ASSERT_EQ(form->grid_order()->rowCount(), 2);

    // DEL is "Удалить": the selected line, not yet stored, goes.
    press(form.get(), Qt::Key_Delete);
    ASSERT_EQ(form->grid_order()->rowCount(), 1);
    EXPECT_EQ(form->grid_order()->item(0, 1)->text(), QStringLiteral("Капучино"));

    // HOME is "Повторить": the selected line grows by the quantity typed.
    prompts().value_answers = {QStringLiteral("2")};
    press(form.get(), Qt::Key_Home);
    ASSERT_FALSE(prompts().pad_requests.empty());
    EXPECT_EQ(prompts().pad_requests.back().caption, QStringLiteral("Введите повторяемое количество"));
    EXPECT_EQ(form->grid_order()->rowCount(), 1);
    EXPECT_EQ(form->lbl_total()->text(), QStringLiteral("Итого: 660.00")) << "three cappuccinos";

    // While the search has text, the keys edit it: BACKSPACE is not "Назад", DEL deletes no line.
    form->edt_search()->setFocus();
    form->edt_search()->setText(QStringLiteral("Лат"));
    press(form.get(), Qt::Key_Backspace);
    EXPECT_EQ(form->edt_search()->text(), QStringLiteral("Ла"));
    press(form.get(), Qt::Key_Delete);
    press(form.get(), Qt::Key_Return);
    EXPECT_EQ(form->grid_order()->rowCount(), 1);
    EXPECT_EQ(m_pay_forms, 0);
    // F5 is bound but typed into the field too; emptied, the keys are the screen's again.
    form->edt_search()->clear();

    // ENTER is "Оплата".
    press(form.get(), Qt::Key_Return);
    EXPECT_EQ(m_pay_forms, 1);

    // ESC is "Выход" with its rules: an unpaid order asks first, and "Нет" keeps the screen.
    press(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(prompts().saw(QStringLiteral("Счет не оплачен! Выйти без сохранения?")));
    EXPECT_TRUE(form->isVisible());
    prompts().yes_no_answers = {true};
    press(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), sales_closed);
}

TEST_P(SalesKeys, AKeyNeverReachesWhatTheViewHides)
{
    const int id = order_in(State::open);
    const QString before = stored(id);
    auto form = open(InterfaceType::cashier, id, order_view::view_only);
    count_payments(*form);
    form->grid_order()->selectRow(0);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Delete, Qt::Key_Insert, Qt::Key_Home, Qt::Key_Backspace})
        press(form.get(), key);
    EXPECT_EQ(m_pay_forms, 0);
    EXPECT_EQ(form->grid_order()->rowCount(), 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(stored(id), before);
}

TEST_P(SalesKeys, DeletingAnUnsentLineAsksItsRightOrThePointPassword)
{
    struct Case
    {
        const char *name;
        const char *rights; // the employee's rights row, or none
        QString password;   // the point's password for deleting, typed right
        bool deleted;
        QString asked;
    };
    const Case cases[] = {
        {"the right given", "1", {}, true, {}},
        {"the right withheld", "0", {}, false, {}},
        {"no rights row, no password set", nullptr, {}, true, {}},
        {"no rights row, the password typed", nullptr, QStringLiteral("1234"), true,
         QStringLiteral("Введите пароль для \"удаления из счета\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db().query(QStringLiteral("DELETE FROM t_employee_front_rights")).ok);
        if (c.rights) {
            ASSERT_TRUE(db().query(QStringLiteral("INSERT INTO t_employee_front_rights (empid, can_delete_row) "
                                                  "VALUES (4, ?)"),
                                   {QString::fromLatin1(c.rights)})
                            .ok);
        }
        const QString hash = c.password.isEmpty()
                                 ? QString()
                                 : passwords::point_password_hash(c.password, m_context->work_base().point_salt());
        ASSERT_TRUE(
            db().query(QStringLiteral("UPDATE s_automated_point SET pwdDeleteFromOrder=? WHERE id=1"), {hash}).ok);
        prompts().messages.clear();
        prompts().asked_texts.clear();
        if (!c.password.isEmpty())
            prompts().text_answers = {c.password};
        auto form = open_new(InterfaceType::fast_sales);
        add(*form, QStringLiteral("Капучино"));
        form->button(QStringLiteral("Удалить"))->click();
        EXPECT_EQ(form->grid_order()->rowCount(), c.deleted ? 0 : 1);
        EXPECT_EQ(prompts().saw(QStringLiteral("Нет прав!")), QString::fromLatin1(c.rights ? c.rights : "") == u"0");
        EXPECT_EQ(prompts().asked_texts, c.asked.isEmpty() ? QStringList() : QStringList{c.asked});
        form->model().order_table.clear();
        form->close_form(sales_closed);
    }
}

TEST_P(SalesKeys, TheCustomerDisplayFollowsTheOrderAndThePayment)
{
    m_context->point_config().displ_b = 1;
    m_context->settings().set_setting(QStringLiteral("up_default_display"), QStringLiteral("Добро пожаловать"));
    m_context->settings().set_setting(QStringLiteral("down_default_display"), QStringLiteral("Кофейня у парка"));
    print::EmulatedCustomerDisplay &display = m_context->customer_display();
    auto form = open_new(InterfaceType::fast_sales);
    EXPECT_EQ(display.row(1), QStringLiteral("Добро пожаловать"));
    EXPECT_EQ(display.row(2), QStringLiteral("Кофейня у парка"));

    add(*form, QStringLiteral("Латте"));
    EXPECT_EQ(display.row(1), QStringLiteral("Латте"));
    EXPECT_EQ(display.row(2), QStringLiteral("1.00x240=240.00"));

    // Before the pay form the buyer sees what is due; a cancelled payment leaves it there.
    QString shown_during_payment;
    form->model().show_pay_form = [&](order_header_struct &, const QString &) {
        shown_during_payment = display.row(1) + u'|' + display.row(2);
        return false;
    };
    form->button(QStringLiteral("Оплата"))->click();
    EXPECT_EQ(shown_during_payment, QStringLiteral("Сумма к оплате:|240.00"));
}

TEST_P(SalesKeys, ANewOrderAtATableTakesTheTablesServicePercent)
{
    m_context->work_base().set_interface_type(InterfaceType::waiter);
    TFM_SALES form(*m_context, InterfaceType::waiter);
    form.init_form(false);
    form.model().preset_object(5);
    EXPECT_EQ(form.model().order_header.object_id, 5);
    EXPECT_EQ(form.model().order_header.service_percent, 10);
    EXPECT_EQ(form.model().table_caption(), QStringLiteral("Стол 5"));
    // The waiter's guest count is asked when the point wants it; a table opened from the hall map is not asked.
    m_context->point_config().ask_guset_count = 1;
    m_context->point_config().use_choose_table = 1;
    prompts().value_answers = {QStringLiteral("3")};
    form.ask_at_opening(true);
    EXPECT_EQ(form.model().order_header.guest_count, 3);
    ASSERT_EQ(prompts().pad_requests.size(), 1u);
    EXPECT_EQ(prompts().pad_requests[0].caption, QStringLiteral("Введите кол-во гостей"));
    form.model().order_table.clear();
}

VELMORA_ON_BOTH_KINDS(SalesKeys);

} // namespace
