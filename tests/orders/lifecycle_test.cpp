// The order's life on the sales screen, on both database kinds: storing and printing, refusals linked to the line
// they refuse (combos by their components' own quantities and prices), temporary orders behind the tabs, notes,
// guests and the table's links.

#include "orders/object_links.h"
#include "orders/order_fixture.h"
#include "orders/sales_model.h"

using namespace velmora;
using velmora::test::OrderTest;

namespace {

class Lifecycle : public OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Each test starts on the waiter screen; some switch interface type before their first
        // step.
        m_work->set_interface_type(InterfaceType::waiter);
        m_sales = std::make_unique<SalesModel>(*m_base, *m_work, m_point, m_prompts, m_clock);
        // Printing is replaced by a recorder: each call adds "kind:order" to m_printed and returns
        // an empty string.
        m_sales->print_document = [this](const QString &kind, int order) {
            m_printed << kind + u':' + QString::number(order);
            return QString();
        };
        // A fresh order is started and menu 0 loaded, so menu_store holds the items index_of looks
        // up.
        m_sales->init_order();
        ASSERT_TRUE(m_sales->menu_sql(0));
    }
    int index_of(const QString &name) const
    {
        for (std::size_t i = 0; i < m_sales->menu_store.size(); ++i)
            if (m_sales->menu_store[i].name == name)
                return static_cast<int>(i);
        return -1;
    }
    void add(const QString &name, int times = 1)
    {
        // Each click adds its own line, so two clicks of Капучино give two lines, which the
        // temporary-order and discount tests count on.
        for (int i = 0; i < times; ++i)
            ASSERT_TRUE(m_sales->menuClick(index_of(name))) << name.toStdString();
    }

    std::unique_ptr<SalesModel> m_sales;
    QStringList m_printed;
};

TEST_P(Lifecycle, StoringThenPrintingThePreBill)
{
    // With these flags storing prints a "sub" document and the print button adds an "order" one;
    // the table is Стол 5 with 10% service.
    m_point.printsubord = 1;
    m_point.printorder = 1;
    m_point.useTableDesign = 1;
    run(QStringLiteral("INSERT INTO s_objects (id, name, servicepercent) VALUES (5, 'Стол 5', 10)"));
    m_sales->set_object(5, 10);
    add(QStringLiteral("Капучино"), 3);
    // Button 0 stores: the order gets an id, a table link, status 1 on each line and no unsaved
    // changes.
    ASSERT_TRUE(m_sales->save_order_of_btn(0));
    const int id = m_sales->order_header.id;
    ASSERT_GT(id, 0);
    EXPECT_EQ(m_printed, QStringList{QStringLiteral("sub:") + QString::number(id)});
    EXPECT_TRUE(object_has_order_link(*m_base, 5));
    EXPECT_EQ(get_order_count_on_object(*m_base, 5), 1);
    for (const order_table_struct &line : m_sales->order_table)
        EXPECT_EQ(line.status, 1);
    EXPECT_FALSE(m_sales->has_unsaved_changes());
    // Nothing changed: storing again writes nothing.
    const QString rows = run(QStringLiteral("SELECT count(*) FROM t_order")).first_text();
    ASSERT_TRUE(m_sales->save_order_of_btn(0));
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t_order")).first_text(), rows);

    add(QStringLiteral("Сырники"));
    m_printed.clear();
    // The link is set to -1 before printing, and printing still leaves the order linked to its
    // table.
    set_object_order_link(*m_base, 5, id, -1);
    ASSERT_TRUE(m_sales->save_order_of_btn(1));
    EXPECT_TRUE(object_has_order_link(*m_base, 5)) << "a printed order sits at its table too";
    EXPECT_EQ(m_sales->order_header.printed, 1);
    EXPECT_EQ(m_printed, (QStringList{QStringLiteral("sub:") + QString::number(id),
                                      QStringLiteral("order:") + QString::number(id)}));
    const auto order = run(QStringLiteral("SELECT printed, totalsum, servicepercent FROM d_order WHERE id=?"), {id});
    EXPECT_EQ(order.value(0, u"printed").toInt(), 1);
    // Three Капучино at 450 plus Сырники at 320.5, with the table's 10% service: 770.5 × 1.1 =
    // 847.55.
    EXPECT_DOUBLE_EQ(order.value(0, u"totalsum").toDouble(), (450 + 320.5) * 1.1);
    EXPECT_TRUE(m_work->check_sum(id));
    // A link value of 0 removes the order from the table.
    set_object_order_link(*m_base, 5, id, 0);
    EXPECT_FALSE(object_has_order_link(*m_base, 5));
}

TEST_P(Lifecycle, RefusalCancelsPartOfAStoredLineAndKeepsTheUnstoredOnes)
{
    m_point.printsubord = 1;
    add(QStringLiteral("Капучино"), 1);
    // The count is set straight on the line, so one stored line holds three.
    m_sales->order_table.back().count = 3;
    ASSERT_TRUE(m_sales->save_order_of_btn(0));
    const int id = m_sales->order_header.id;
    ASSERT_EQ(m_sales->order_table.size(), 1u);
    const int refused_row = m_sales->order_table[0].pos_id;
    add(QStringLiteral("Сырники")); // on the screen, not stored
    // The queued answers confirm the refusal and give one unit.
    m_prompts.yes_no_answers = {true};
    m_prompts.value_answers = {QStringLiteral("1")};
    m_printed.clear();
    ASSERT_TRUE(m_sales->refuse(0)) << m_prompts.message_texts().join(u'\n').toStdString();
    // Refusing prints an "unsub" document for the order.
    EXPECT_EQ(m_printed, QStringList{QStringLiteral("unsub:") + QString::number(id)});
    const auto link = run(QStringLiteral("SELECT quantity, coocked FROM t_order WHERE orderid=? AND quantity<0"), {id});
    ASSERT_EQ(link.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(link.value(0, u"quantity").toDouble(), -1);
    // The refusal is a row of quantity -1 whose coocked column holds the refused line's pos_id
    // negated, which ties it to the line it cancels.
    EXPECT_EQ(link.value(0, u"coocked").toInt(), -refused_row);
    ASSERT_EQ(m_sales->order_table.size(), 2u);
    // The stored line reads back at 3 - 1 = 2, and the unstored Сырники stay second with status 0.
    EXPECT_DOUBLE_EQ(m_sales->order_table[0].count, 2) << "the line reads back at its net quantity";
    EXPECT_EQ(m_sales->order_table[1].status, 0) << "the unstored line is still on the screen";
    EXPECT_EQ(m_sales->order_table[1].item_name, QStringLiteral("Сырники"));
    EXPECT_TRUE(m_work->check_sum(id));

    // More than the line holds is refused; a cancelled question refuses nothing.
    m_prompts.yes_no_answers = {true};
    m_prompts.value_answers = {QStringLiteral("5")};
    // Five is more than the two left, so the refusal is refused with a message; the next call has
    // no queued answers and fails too.
    EXPECT_FALSE(m_sales->refuse(0));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Нельзя отказать большее количество товара чем есть на самом деле!")));
    EXPECT_FALSE(m_sales->refuse(0)) << "no answer to the question";
}

TEST_P(Lifecycle, WeighedPortionAndComboAreRefusedExactly)
{
    // A combo line built by hand: two combos, each with one soup and two salads, so the components
    // hold 2 and 4.
    order_table_struct combo;
    combo.pos_id = 10;
    combo.item_id = 10;
    combo.item_name = QStringLiteral("Бизнес-ланч (Суп дня,Салат)");
    combo.prot_item_name = QStringLiteral("Бизнес-ланч");
    combo.complex = 1;
    combo.count = 2;
    combo.price = 300.5;
    complex_array soup;
    soup.item_id = 11;
    soup.count = 2;
    soup.price = 120.25;
    complex_array salad;
    salad.item_id = 12;
    salad.count = 4; // two portions in each combo
    salad.price = 45.0625;
    combo.complex_array = {soup, salad};
    m_sales->order_table.push_back(combo);
    // The weight 0,35 is queued for when Сыр весовой asks for its quantity.
    m_prompts.value_answers = {QStringLiteral("0,35")};
    add(QStringLiteral("Сыр весовой"));
    m_sales->was_modyfied_t = true;
    ASSERT_TRUE(m_sales->save_order_of_btn(0));
    const int id = m_sales->order_header.id;
    ASSERT_EQ(m_sales->order_table.size(), 2u);

    // A weighed portion under one unit is refused whole.
    m_prompts.pad_requests.clear();
    m_prompts.yes_no_answers = {true};
    // A weighed portion under one unit is refused whole, so no quantity is asked and item 3's
    // quantities sum to 0.
    ASSERT_TRUE(m_sales->refuse(1));
    EXPECT_TRUE(m_prompts.pad_requests.empty()) << "nothing to ask";
    EXPECT_DOUBLE_EQ(run(QStringLiteral("SELECT sum(quantity) FROM t_order WHERE orderid=? AND itemid=3"), {id})
                         .rows[0]
                         .value(0)
                         .toDouble(),
                     0);

    // One of two combos: each component gives back its own share at its own price.
    m_prompts.yes_no_answers = {true};
    m_prompts.value_answers = {QStringLiteral("1")};
    // One of two combos: the soup goes from 2 to 1 and the salad from 4 to 2, each at its own
    // price such as 45.0625.
    ASSERT_TRUE(m_sales->refuse(0));
    const auto parts = run(QStringLiteral("SELECT itemid, sum(quantity) as q, MIN(price) as p FROM t_order WHERE "
                                          "orderid=? AND parentid<>0 GROUP BY itemid ORDER BY itemid"),
                           {id});
    ASSERT_EQ(parts.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(parts.value(0, u"q").toDouble(), 1);
    EXPECT_DOUBLE_EQ(parts.value(1, u"q").toDouble(), 2) << "4 salads less the 2 of one combo";
    EXPECT_DOUBLE_EQ(parts.value(1, u"p").toDouble(), 45.0625);
    EXPECT_TRUE(m_work->check_sum(id));
}

TEST_P(Lifecycle, TemporaryOrdersBehindTheTabs)
{
    m_work->set_interface_type(InterfaceType::fast_sales);
    // In fast sales an empty new order is not put aside and the call returns 0.
    EXPECT_EQ(m_sales->save_order_to_temp(), 0) << "an empty new order is not put aside";
    add(QStringLiteral("Капучино"), 2);
    const int temp = m_sales->save_order_to_temp();
    ASSERT_GT(temp, 0);
    // Putting an order aside writes t_order_temp only; d_order stays empty.
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM d_order")).first_text(), QStringLiteral("0"));
    const auto tabs = m_sales->restoreTempOrders();
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].caption, QStringLiteral("Отложенный счет №1 Айгерим"));

    // Back to it, one more line, put aside again: the same temporary order grows.
    ASSERT_TRUE(m_sales->init_form_show(temp, QStringLiteral("temp")));
    EXPECT_TRUE(m_sales->is_temp_order());
    EXPECT_FALSE(m_sales->has_unsaved_changes());
    add(QStringLiteral("Сырники"));
    EXPECT_EQ(m_sales->save_order_to_temp(), temp);
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t_order_temp WHERE orderid=?"), {temp}).first_text(),
              QStringLiteral("3"));
    // Deleting removes its rows and its tab.
    ASSERT_TRUE(m_sales->Delete_temp_order(temp));
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t_order_temp")).first_text(), QStringLiteral("0"));
    EXPECT_TRUE(m_sales->restoreTempOrders().empty());
}

TEST_P(Lifecycle, NotesGuestsAndTheOrderNote)
{
    run(QStringLiteral("INSERT INTO s_note (id, itemid, name) VALUES (1, 1, 'Без сахара'), (2, 0, 'С собой'), "
                       "(3, 2, 'Чужое')"));
    add(QStringLiteral("Капучино"));
    // Each note click takes the next queued row: 1 is the item's own note, 2 the general note, 0
    // the clearing row.
    m_prompts.row_answers = {1, 2, 0};
    ASSERT_TRUE(m_sales->btn_noteClick());
    ASSERT_EQ(m_prompts.row_choices.size(), 1u);
    // The note of item 2 is not offered for Капучино.
    EXPECT_EQ(m_prompts.row_choices[0].rows.size(), 3u) << "the clearing row, the item's note and the general one";
    EXPECT_EQ(m_sales->order_table[0].item_name, QStringLiteral("Капучино (Без сахара)"));
    ASSERT_TRUE(m_sales->btn_noteClick());
    // A second note is added after the first, separated by ", ".
    EXPECT_EQ(m_sales->order_table[0].note, QStringLiteral("Без сахара, С собой"));
    ASSERT_TRUE(m_sales->btn_noteClick());
    EXPECT_EQ(m_sales->order_table[0].item_name, QStringLiteral("Капучино"));
    // A typed note keeps its quotes, on the name and later in t_order.
    m_prompts.text_answers = {QStringLiteral("очень \"горячий\"")};
    ASSERT_TRUE(m_sales->btn_manual_noteClick());
    EXPECT_EQ(m_sales->order_table[0].item_name, QStringLiteral("Капучино (очень \"горячий\")"));

    // A guest count that is not a number is refused.
    EXPECT_FALSE(m_sales->set_guest_count(QStringLiteral("два")));
    ASSERT_TRUE(m_sales->set_guest_count(QStringLiteral("4")));
    m_sales->set_order_note(QStringLiteral("к окну"));
    ASSERT_TRUE(m_sales->save_order_of_btn(0));
    const auto order =
        run(QStringLiteral("SELECT guestcount, note FROM d_order WHERE id=?"), {m_sales->order_header.id});
    EXPECT_EQ(order.value(0, u"guestcount").toInt(), 4);
    EXPECT_EQ(order.value(0, u"note").toString(), QStringLiteral("к окну"));
    EXPECT_EQ(run(QStringLiteral("SELECT note FROM t_order")).first_text(), QStringLiteral("очень \"горячий\""));
    // Once stored, the line takes no note.
    m_sales->selected_line = 0;
    EXPECT_FALSE(m_sales->btn_noteClick());
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Позиция сохранена, установить примечание невозможно!")));
}

TEST_P(Lifecycle, SalonMasterIsChosenAmongTheWorkplacesMasters)
{
    m_work->set_interface_type(InterfaceType::salon);
    // The workplace is set so the employees linked to it are the ones listed.
    m_base->set_wpid(workplace_id);
    run(QStringLiteral("INSERT INTO s_employee (id, name, isuser, mark_deleted) VALUES (20, 'Мастер Алия', 1, 0), "
                       "(21, 'Кассир', 1, 0), (22, 'Уволенный мастер', 1, 1)"));
    // All three employees are linked to the workplace; 20 has two t_employee_interface rows, 21
    // has one other role and 22 is marked deleted.
    run(QStringLiteral("INSERT INTO t_employee_workplace (employeeid, wpid) VALUES (20, ?), (21, ?), (22, ?)"),
        {workplace_id, workplace_id, workplace_id});
    run(QStringLiteral("INSERT INTO t_employee_interface (employeeid, rollid) VALUES (20, 6), (20, 7), (21, 2), "
                       "(22, 6)"));
    m_sales->init_order();
    // A new salon order starts with no master.
    EXPECT_EQ(m_sales->order_header.employee_id, 0);
    m_prompts.row_answers = {1};
    ASSERT_TRUE(m_sales->btn_employeeClick());
    ASSERT_EQ(m_prompts.row_choices.size(), 1u);
    const auto &rows = m_prompts.row_choices[0].rows;
    // Row 0 is "БЕЗ СОТРУДНИКА", so answer 1 picks employee 20.
    ASSERT_EQ(rows.size(), 2u) << "nobody, and the one master (once, whatever his interfaces)";
    EXPECT_EQ(rows[0][0], QStringLiteral("БЕЗ СОТРУДНИКА"));
    EXPECT_EQ(m_sales->order_header.employee_id, 20);
}

TEST_P(Lifecycle, DiscountAndServiceOnTheOrderAndItsLines)
{
    // Without a right or a point password a discount is refused.
    m_sales->selected_line = -1;
    // No line selected and no rights yet, so the order discount is refused.
    EXPECT_FALSE(m_sales->btn_discountClick());
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Для скидки необходимо установить пароль!")));
    run(QStringLiteral("INSERT INTO t_employee_front_rights (empid, can_discount, can_service) VALUES (?, 1, 1)"),
        {employee_id});
    add(QStringLiteral("Капучино"), 2);
    m_sales->selected_line = 1;
    struct Step
    {
        bool line;
        bool discount;
        QString typed;
        bool applied;
        const char *message;
    };
    // A line discount of 150 is over 100 and refused; a line discount of 50 and a line service of
    // 10 apply; an order service of 101 reports an error yet the call returns true.
    const Step steps[] = {
        {true, true, QStringLiteral("150"), false, "Неправильно ввели скидку..."},
        {true, true, QStringLiteral("50"), true, nullptr},
        {true, false, QStringLiteral("10"), true, nullptr},
        {false, false, QStringLiteral("101"), true, "Неправильно ввели сервис..."},
    };
    for (const Step &step : steps) {
        m_prompts.messages.clear();
        m_prompts.value_answers = {step.typed};
        const bool done =
            step.line ? (step.discount ? m_sales->btn_manual_discountClick() : m_sales->btn_manual_serviceClick())
                      : (step.discount ? m_sales->btn_discountClick() : m_sales->btn_serviceClick());
        EXPECT_EQ(done, step.applied) << step.typed.toStdString();
        if (step.message) {
            EXPECT_TRUE(m_prompts.saw(QString::fromUtf8(step.message))) << step.message;
        }
    }
    // The order's service over 100 became 0 and cleared the line's own percentages.
    EXPECT_EQ(m_sales->order_header.service_percent, 0);
    EXPECT_EQ(m_sales->order_table[1].new_discount, 0);
    // With those percentages cleared, the two Капучино at 150 each total 300.
    EXPECT_DOUBLE_EQ(m_sales->order_header.total_sum, 300);
    // A line's own discount, then the order's: the line keeps its own until the order's is set.
    m_prompts.value_answers = {QStringLiteral("50")};
    ASSERT_TRUE(m_sales->btn_manual_discountClick());
    // 50% on the second line: 150 + 75 = 225.
    EXPECT_DOUBLE_EQ(m_sales->order_header.total_sum, 225);
    m_prompts.value_answers = {QStringLiteral("10")};
    ASSERT_TRUE(m_sales->btn_discountClick());
    // The order's 10% replaces the line's own 50%: 300 × 0.9 = 270.
    EXPECT_DOUBLE_EQ(m_sales->order_header.total_sum, 270);
    // Stored lines take no percentages of their own.
    ASSERT_TRUE(m_sales->save_order_of_btn(0));
    m_sales->selected_line = 0;
    m_prompts.value_answers = {QStringLiteral("5")};
    // After storing, the first line takes no discount of its own.
    EXPECT_FALSE(m_sales->btn_manual_discountClick());
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("На сохраненную позицию нельзя установить скидку!")));
}

VELMORA_ON_BOTH_KINDS(Lifecycle);

} // namespace
