// Scanned and typed items and the changes of lines on both database kinds: lookups by barcode, extra barcode, scale
// label, item code and PLU, with and without a menu; codes that must find nothing; quantity, price, repeat and
// delete on stored and unstored lines, a parked order's line deleted alone.

#include "orders/order_fixture.h"
#include "orders/sales_model.h"

using namespace velmora;
using velmora::test::OrderTest;

namespace {

// Sets up a price list the line tests share: six items in `s_items`, one extra barcode for bread
// in `s_shtrih`, no menu, and a `SalesModel` with an empty order. `journal()` reads back what the
// model logs, so tests can check the texts of repeat and delete.
class SalesLinesTest : public OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        // The base `SetUp` can skip or fail, for example when a database kind is not available.
        // Returning here keeps the inserts from running against a database that is not there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The rows cover the lookup cases. 42 is weighed (`weight` 1) and has `plu` 77. 44 is a
        // group, 45 is marked deleted but keeps a barcode, and `idout` holds the codes that the
        // "code" lookups type.
        run(QStringLiteral(
            "INSERT INTO s_items (id, parentid, isgroup, name, price, weight, complex, isservice, i_printer, "
            "i_useInMenu, mark_deleted, mainShtrih, idout, plu) VALUES "
            "(40, 0, 0, 'Молоко 1 л', 90, 0, 0, 0, 1, 1, 0, '4600000000015', 540, 0),"
            "(41, 0, 0, 'Хлеб', 45, 0, 0, 0, 1, 1, 0, NULL, 541, 0),"
            "(42, 0, 0, 'Сыр Гауда', 1500, 1, 0, 0, 1, 1, 0, NULL, 12, 77),"
            "(43, 0, 0, 'Яйцо', 12, 0, 0, 0, 1, 1, 0, NULL, 13, 78),"
            "(44, 0, 1, 'Молочное', 0, 0, 0, 0, 1, 1, 0, NULL, 14, 0),"
            "(45, 0, 0, 'Снятый товар', 10, 0, 0, 0, 1, 1, 1, '4600000000022', 545, 0)"));
        // Bread has no `mainShtrih`, so this extra barcode is the only barcode that reaches it.
        run(QStringLiteral("INSERT INTO s_shtrih (id, itemid, shtrih) VALUES (1, 41, '2000000000015')"));
        // Without a menu, prices come straight from `s_items`. This setting must be in place
        // before the model below is built, because the model takes `m_point`.
        m_point.no_menu = true;
        m_point.menu_id = 0;
        m_sales = std::make_unique<SalesModel>(*m_base, *m_work, m_point, m_prompts, m_clock);
        m_sales->init_order();
    }

    // Collects the `front_descr` of every log row of type 5 in insertion order. The texts are
    // compared whole, so the employee name at the end matters.
    QStringList journal()
    {
        QStringList out;
        const auto r =
            m_base->dbLogs()->query(QStringLiteral("SELECT front_descr FROM z_logs WHERE type=5 ORDER BY id"));
        for (const auto &row : r.rows)
            out << row.value(0).toString();
        return out;
    }

    std::unique_ptr<SalesModel> m_sales;
};

TEST_P(SalesLinesTest, CodesFindTheirItemsAndNothingElse)
{
    // One lookup per case. `search_by_plu` is copied into the point config before the lookup.
    // `quantity` is checked only when an item is expected.
    struct Case
    {
        const char *code;
        const char *type;
        int search_by_plu;
        const char *item; // nullptr: nothing added
        double quantity;
        const char *message; // the message shown, when one is
    };
    // Padded codes are trimmed and leading zeros in a code are ignored. Folders, deleted items and
    // unknown codes, including quoted text, find nothing. A scale label with a bad check digit, a
    // letter, or a zero quantity is refused with its own message. The same label finds the cheese
    // only while `search_by_plu` is 1.
    const Case cases[] = {
        {"4600000000015", "barcode", 0, "Молоко 1 л", 1, nullptr},
        {"2000000000015", "barcode", 0, "Хлеб", 1, nullptr},
        {" 4600000000015 ", "barcode", 0, "Молоко 1 л", 1, nullptr},
        {"2200012012345", "barcode", 0, "Сыр Гауда", 1.234, nullptr},
        {"2200077005009", "barcode", 1, "Сыр Гауда", 0.5, nullptr},
        {"2200077005009", "barcode", 0, nullptr, 0, "\"2200077005009\" - товар НЕ найден!"},
        {"2100013000030", "barcode", 0, "Яйцо", 3, nullptr},
        {"540", "code", 0, "Молоко 1 л", 1, nullptr},
        {"00540", "code", 0, "Молоко 1 л", 1, nullptr},
        {"14", "code", 0, nullptr, 0, "\"14\" - товар НЕ найден!"},                          // a folder is not sold
        {"4600000000022", "barcode", 0, nullptr, 0, "\"4600000000022\" - товар НЕ найден!"}, // deleted
        {"2200099012344", "barcode", 0, nullptr, 0, "\"2200099012344\" - товар НЕ найден!"},
        {"abc", "code", 0, nullptr, 0, "\"abc\" - товар НЕ найден!"},
        {"mainShtrih", "barcode", 0, nullptr, 0, "\"mainShtrih\" - товар НЕ найден!"},
        {"1\" or \"1\"=\"1", "barcode", 0, nullptr, 0, "товар НЕ найден!"},
        {"1' or '1'='1", "code", 0, nullptr, 0, "товар НЕ найден!"},
        {"460000000001*", "barcode", 0, nullptr, 0,
         "В штрихкоде \"460000000001*\", присутствуют специальные символы! Проверьте правильность штрих-кода!"},
        {"2200012123455", "barcode", 0, nullptr, 0,
         "Ошибка при считывании штрих-кода для супермаркета неверная контрольная цифра"},
        {"22000A2012345", "barcode", 0, nullptr, 0, "Ошибка при считывании штрих-кода для супермаркета "},
        {"2200012000007", "barcode", 0, nullptr, 0, "Нельзя добавить нулевое количество товара!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        m_point.search_by_plu = c.search_by_plu;
        // Each case starts from an empty order and no messages, so a line or message left by an
        // earlier case cannot pass or fail this one.
        m_sales->init_order();
        m_prompts.messages.clear();
        const bool added = m_sales->item_bar_code(QString::fromUtf8(c.code), QString::fromLatin1(c.type));
        EXPECT_EQ(added, c.item != nullptr);
        if (c.item) {
            ASSERT_EQ(m_sales->order_table.size(), 1u);
            EXPECT_EQ(m_sales->order_table[0].item_name, QString::fromUtf8(c.item));
            EXPECT_DOUBLE_EQ(m_sales->order_table[0].count, c.quantity);
            // Status 0 marks a line not yet stored.
            EXPECT_EQ(m_sales->order_table[0].status, 0);
        } else {
            EXPECT_TRUE(m_sales->order_table.empty());
        }
        // Where no message is expected, none at all may appear. The joined texts are printed to
        // show what was said instead.
        if (c.message)
            EXPECT_TRUE(m_prompts.saw(QString::fromUtf8(c.message)))
                << m_prompts.message_texts().join(u'|').toStdString();
        else
            EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'|').toStdString();
    }
}

TEST_P(SalesLinesTest, TheMenuAndThePriceTypeSetThePrice)
{
    // With a menu only what the menu holds sells, at the menu's price.
    run(QStringLiteral(
        "INSERT INTO t_menu_items (id, menuid, parentid, isgroup, itemid, name, price, printer, "
        "mark_deleted) VALUES (1, 1, 0, 0, 40, 'Молоко 1 л', 95, 3, 0), (2, 2, 0, 0, 41, 'Хлеб', 40, 3, 0)"));
    // Menu 1 holds only milk, at 95 and printer 3. That printer becomes the line's `division_id`,
    // and the menu row id becomes `pos_id`. Bread is only on menu 2, so its barcode is refused.
    m_point.no_menu = false;
    m_point.menu_id = 1;
    EXPECT_TRUE(m_sales->item_bar_code(QStringLiteral("4600000000015"), QStringLiteral("barcode")));
    ASSERT_EQ(m_sales->order_table.size(), 1u);
    EXPECT_DOUBLE_EQ(m_sales->order_table[0].price, 95);
    EXPECT_EQ(m_sales->order_table[0].pos_id, 1) << "the menu row's id";
    EXPECT_EQ(m_sales->order_table[0].division_id, 3);
    EXPECT_FALSE(m_sales->item_bar_code(QStringLiteral("2000000000015"), QStringLiteral("barcode")))
        << "bread is on another menu";

    // The header's price type gives its price when it has one in force; one from the future does not count.
    m_point.no_menu = true;
    m_point.menu_id = 0;
    // Price type 2 gives milk 80. Bread's row is dated in the future, so bread keeps its `s_items`
    // price of 45, and the total is 80 + 45 = 125.
    run(QStringLiteral("INSERT INTO r_prices_types (itemid, pricetypeid, price, dt) VALUES "
                       "(40, 2, 80, '2026-01-01 00:00:00'), (41, 2, 30, '2099-01-01 00:00:00')"));
    m_sales->init_order();
    m_sales->order_header.type_price_id = 2;
    ASSERT_TRUE(m_sales->item_bar_code(QStringLiteral("4600000000015"), QStringLiteral("barcode")));
    ASSERT_TRUE(m_sales->item_bar_code(QStringLiteral("2000000000015"), QStringLiteral("barcode")));
    EXPECT_DOUBLE_EQ(m_sales->order_table[0].price, 80);
    EXPECT_DOUBLE_EQ(m_sales->order_table[1].price, 45);
    EXPECT_DOUBLE_EQ(m_sales->order_header.total_sum, 125);
}

TEST_P(SalesLinesTest, AskedQuantitiesAndStock)
{
    // A weighed item from its plain barcode asks its weight; a cancelled question sells one, a huge one nothing.
    run(QStringLiteral("UPDATE s_items SET mainShtrih='4600000000039' WHERE id=42"));
    // Answers are used in order. 0.75 is sold as typed; the cancelled question (`nullopt`) sells
    // one; 1000001 is refused and adds no line, which leaves two lines.
    m_prompts.value_answers = {QStringLiteral("0.75"), std::nullopt, QStringLiteral("1000001")};
    EXPECT_TRUE(m_sales->item_bar_code(QStringLiteral("4600000000039"), QStringLiteral("barcode")));
    ASSERT_FALSE(m_prompts.pad_requests.empty());
    EXPECT_TRUE(m_prompts.pad_requests.back().weighed);
    EXPECT_TRUE(m_sales->item_bar_code(QStringLiteral("4600000000039"), QStringLiteral("barcode")));
    EXPECT_FALSE(m_sales->item_bar_code(QStringLiteral("4600000000039"), QStringLiteral("barcode")));
    ASSERT_EQ(m_sales->order_table.size(), 2u);
    EXPECT_DOUBLE_EQ(m_sales->order_table[0].count, 0.75);
    EXPECT_DOUBLE_EQ(m_sales->order_table[1].count, 1);

    // Stock from the remains of the item: the point refuses, and the order stays as it was.
    m_point.warn_about_remains = 1;
    m_point.not_allow_negative_remains_sale = 1;
    // Two eggs are in stock, and the scale label sells three (see the code cases above). With
    // negative sales forbidden the line is refused. With only the warning on, a yes to the
    // question sells it and records the remaining 2.
    run(QStringLiteral("INSERT INTO temp_remains (id, item_id, quantity, warehouseid) VALUES (1, 43, 2, 1)"));
    EXPECT_FALSE(m_sales->item_bar_code(QStringLiteral("2100013000030"), QStringLiteral("barcode")));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("\"Яйцо\" нехватает на складе!")));
    EXPECT_EQ(m_sales->order_table.size(), 2u);
    m_point.not_allow_negative_remains_sale = 0;
    m_prompts.yes_no_answers = {true};
    EXPECT_TRUE(m_sales->item_bar_code(QStringLiteral("2100013000030"), QStringLiteral("barcode")));
    EXPECT_DOUBLE_EQ(m_sales->order_table.back().remain_count, 2);

    // Two items behind one code: the operator picks.
    m_point.warn_about_remains = 0;
    // Bread's extra barcode now also points at milk. Answer 1 picks the second row. The row order
    // is the model's, so the test compares against whatever that row names, not a fixed item.
    run(QStringLiteral("INSERT INTO s_shtrih (id, itemid, shtrih) VALUES (2, 40, '2000000000015')"));
    m_prompts.row_answers = {1};
    EXPECT_TRUE(m_sales->item_bar_code(QStringLiteral("2000000000015"), QStringLiteral("barcode")));
    ASSERT_EQ(m_prompts.row_choices.size(), 1u);
    EXPECT_EQ(m_prompts.row_choices[0].headers, (QStringList{QStringLiteral("Товар"), QStringLiteral("Цена")}));
    EXPECT_EQ(m_sales->order_table.back().item_name, m_prompts.row_choices[0].rows[1][0]);
    EXPECT_EQ(m_prompts.row_choices[0].rows.size(), 2u);
}

TEST_P(SalesLinesTest, LineChangesOnStoredAndUnstoredLines)
{
    ASSERT_TRUE(m_sales->item_bar_code(QStringLiteral("4600000000015"), QStringLiteral("barcode")));
    ASSERT_GT(m_sales->store_order(), 0);
    ASSERT_TRUE(m_sales->item_bar_code(QStringLiteral("2000000000015"), QStringLiteral("barcode")));
    ASSERT_EQ(m_sales->order_table.size(), 2u);
    const int order_id = m_sales->order_header.id;

    // Quantity: the unstored line takes it, the stored one refuses.
    m_sales->selected_line = 1;
    m_prompts.value_answers = {QStringLiteral("3")};
    EXPECT_TRUE(m_sales->btn_change_countClick());
    EXPECT_EQ(m_prompts.pad_requests.back().caption, QStringLiteral("Введите кол-во"));
    // The pad opens with the line's current count.
    EXPECT_EQ(m_prompts.pad_requests.back().initial, QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(m_sales->order_table[1].count, 3);
    m_sales->selected_line = 0;
    EXPECT_FALSE(m_sales->btn_change_countClick());
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Нельзя изменит количество у сохраненного товара!")));

    // Price: only where the point allows it, only on unstored lines, behind the point's password.
    EXPECT_FALSE(m_sales->btn_change_priceClick());
    // With the point's setting off, the first attempt is refused before anything else. With it on,
    // a stored line is still refused with a message.
    m_point.useChangePrice = 1;
    EXPECT_FALSE(m_sales->btn_change_priceClick());
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Нельзя изменить цену у сохраненного товара!")));
    m_sales->selected_line = 1;
    m_prompts.value_answers = {QStringLiteral("42.50")};
    EXPECT_TRUE(m_sales->btn_change_priceClick());
    EXPECT_EQ(m_prompts.pad_requests.back().caption, QStringLiteral("Введите цену"));
    EXPECT_DOUBLE_EQ(m_sales->order_table[1].price, 42.5);
    // Milk 90 plus three bread at 42.50 gives 217.50.
    EXPECT_DOUBLE_EQ(m_sales->order_header.total_sum, 90 + 3 * 42.5);

    // Repeat: an unstored line grows, a stored one gets a new unstored line and a journal record; zero does nothing.
    m_prompts.value_answers = {QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("4")};
    EXPECT_TRUE(m_sales->btn_repeatClick());
    EXPECT_DOUBLE_EQ(m_sales->order_table[1].count, 5);
    EXPECT_FALSE(m_sales->btn_repeatClick());
    EXPECT_EQ(m_sales->order_table.size(), 2u);
    m_sales->selected_line = 0;
    EXPECT_TRUE(m_sales->btn_repeatClick());
    ASSERT_EQ(m_sales->order_table.size(), 3u);
    const order_table_struct &repeated = m_sales->order_table[2];
    EXPECT_EQ(repeated.status, 0);
    EXPECT_EQ(repeated.item_id, 40);
    EXPECT_DOUBLE_EQ(repeated.count, 4);
    EXPECT_DOUBLE_EQ(repeated.price, 90);
    EXPECT_EQ(m_sales->selected_line, 2);
    EXPECT_EQ(journal(), (QStringList{QStringLiteral("Повтор позиции Молоко 1 л в количестве 4 в счете №") +
                                      QString::number(order_id) + QStringLiteral(" - Айгерим")}));

    // Delete: the unstored line goes with its journal record; the stored one is refused into a refusal.
    m_sales->selected_line = 1;
    // Removing the unstored bread line leaves milk 90 plus the repeated 4 × 90, which totals 450.
    EXPECT_TRUE(m_sales->delete_line(1));
    EXPECT_EQ(m_sales->order_table.size(), 2u);
    EXPECT_EQ(journal().back(), QStringLiteral("Удаление позиции Хлеб в счете №") + QString::number(order_id) +
                                    QStringLiteral(" - Айгерим"));
    EXPECT_DOUBLE_EQ(m_sales->order_header.total_sum, 90 + 4 * 90);

    // A paid order takes none of it, whatever asks.
    run(QStringLiteral("UPDATE d_order SET closed=1 WHERE id=?"), {order_id});
    m_sales->selected_line = 1;
    const order_table_type before = m_sales->order_table;
    m_prompts.value_answers = {QStringLiteral("9"), QStringLiteral("9"), QStringLiteral("9")};
    EXPECT_FALSE(m_sales->btn_change_countClick());
    EXPECT_FALSE(m_sales->btn_change_priceClick());
    EXPECT_FALSE(m_sales->btn_repeatClick());
    EXPECT_FALSE(m_sales->item_bar_code(QStringLiteral("4600000000015"), QStringLiteral("barcode")));
    EXPECT_FALSE(m_sales->delete_line(1));
    EXPECT_EQ(m_sales->order_table.size(), before.size());
    EXPECT_DOUBLE_EQ(m_sales->order_table[1].count, 4);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Счет оплачен!")));
}

TEST_P(SalesLinesTest, ComboAndEmptyOrdersAreRefused)
{
    // With an empty order nothing is selected, so both actions stop at "Не выбрана позиция!".
    EXPECT_FALSE(m_sales->btn_change_countClick());
    EXPECT_FALSE(m_sales->btn_repeatClick());
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Не выбрана позиция!")));
    // A combo line refuses a count change with its own message. Repeat is refused too, and the
    // count stays 1.
    order_table_struct combo = menu_line(10, 1, 500);
    combo.complex = 1;
    m_sales->order_table.push_back(combo);
    m_sales->selected_line = 0;
    EXPECT_FALSE(m_sales->btn_change_countClick());
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Нельзя изменять количество у комбо блюда! Количество выбирается при "
                                             "формировании кобмо-заказа с помощью кнопки \"Количество\"")));
    EXPECT_FALSE(m_sales->btn_repeatClick());
    EXPECT_DOUBLE_EQ(m_sales->order_table[0].count, 1);
    // The cashier and the hall administrator do not repeat.
    m_sales->order_table[0].complex = 0;
    // In the cashier interface repeat is refused even on a plain line with an answer ready.
    m_work->set_interface_type(InterfaceType::cashier);
    m_prompts.value_answers = {QStringLiteral("2")};
    EXPECT_FALSE(m_sales->btn_repeatClick());
    EXPECT_DOUBLE_EQ(m_sales->order_table[0].count, 1);
}

TEST_P(SalesLinesTest, DeletingOneLineOfAParkedOrderKeepsTheOther)
{
    // Two lines of one item told apart by their notes, parked.
    order_table_struct plain = menu_line(1, 1, 150);
    order_table_struct noted = menu_line(1, 2, 150);
    noted.note = QStringLiteral("без сахара");
    noted.item_name = QStringLiteral("Капучино (без сахара)");
    m_sales->order_table = {plain, noted};
    m_sales->was_modyfied_t = true;
    const int parked = m_sales->save_order_to_temp();
    ASSERT_GT(parked, 0);
    ASSERT_TRUE(m_sales->init_form_show(parked, QStringLiteral("temp")));
    ASSERT_EQ(m_sales->order_table.size(), 2u);
    // The reloaded order of lines is not fixed, so the noted line is found by its note.
    const int noted_index = m_sales->order_table[0].note.isEmpty() ? 1 : 0;

    EXPECT_TRUE(m_sales->delete_line(noted_index));
    // Exactly one parked row must stay, with quantity 1. A delete keyed on the item alone would
    // remove both.
    const auto left = run(QStringLiteral("SELECT quantity, note FROM t_order_temp WHERE orderid=?"), {parked});
    ASSERT_EQ(left.rows.size(), 1u) << "the other line of the item stays parked";
    EXPECT_DOUBLE_EQ(left.rows.front().value(0).toDouble(), 1);
    ASSERT_EQ(m_sales->order_table.size(), 1u);
    EXPECT_TRUE(m_sales->order_table[0].note.isEmpty());
}

// Runs every test of this fixture on both database kinds.
VELMORA_ON_BOTH_KINDS(SalesLinesTest);

} // namespace
