// The combo dialog's model on both database kinds: defaults chosen at opening, a group of one swaps its item, a
// full group refuses more, the minimum is checked with the groups named, the count reaches every component.

#include "orders/combo_model.h"
#include "orders/order_fixture.h"

using namespace velmora;
using velmora::test::OrderTest;

namespace {

class Combo : public OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Бизнес-ланч (10): a soup (one of two, Суп дня by default), up to two sides, a drink that must be chosen.
        run(QStringLiteral("INSERT INTO s_items (id, parentid, isgroup, name, price, i_useInMenu, mark_deleted) VALUES "
                           "(13, 0, 0, 'Борщ', 0, 1, 0), (14, 0, 0, 'Рис', 0, 1, 0), (15, 0, 0, 'Пюре', 0, 1, 0), "
                           "(16, 0, 0, 'Овощи;гриль', 0, 1, 0), (17, 0, 0, 'Морс', 0, 1, 0)"));
        // Each group has a surcharge, a minimum and maximum count and a default row of
        // s_combo_items; 101 puts item 11 in the soup group, 201 puts Рис in the sides, and 0
        // leaves the drink empty.
        run(QStringLiteral("INSERT INTO s_combo_groups (id, itemid, name, price, mincount, maxcount, defaultitem) "
                           "VALUES (1, 10, 'Суп', 50, 1, 1, 101), (2, 10, 'Гарнир', 0, 1, 2, 201), "
                           "(3, 10, 'Напиток', 0, 1, 1, 0)"));
        // Each row's price is what the component costs inside the combo, and its printer column
        // becomes the component's division.
        run(QStringLiteral("INSERT INTO s_combo_items (id, idcombogroup, itemid, price, printer) VALUES "
                           "(101, 1, 11, 300.5, 2), (102, 1, 13, 350, 2), (201, 2, 14, 150, 2), (202, 2, 15, 160, 2), "
                           "(203, 2, 16, 170.25, 2), (301, 3, 17, 120, 3)"));
        m_combo = std::make_unique<ComboModel>(*m_base, m_prompts);
    }

    QStringList names() const
    {
        QStringList out;
        // Names in store order, which is the order the components were chosen in.
        for (const complex_array &c : m_combo->store())
            out << c.item_name;
        return out;
    }
    int row_of(const QString &name) const
    {
        // Position of the name in items(), the rows choose_item() takes; -1 when the name is
        // absent.
        for (std::size_t i = 0; i < m_combo->items().size(); ++i)
            if (m_combo->items()[i].item_name == name)
                return static_cast<int>(i);
        return -1;
    }

    std::unique_ptr<ComboModel> m_combo;
};

TEST_P(Combo, DefaultsThenSwapsRefusalsAndTheMinimum)
{
    // auto_fill puts each group's default in, leaving the first soup and Рис chosen and the soup
    // group current.
    ASSERT_TRUE(m_combo->select_combo_groups(10));
    m_combo->auto_fill();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Суп дня"), QStringLiteral("Рис")}));
    EXPECT_EQ(m_combo->current_group(), 1);
    EXPECT_EQ(m_combo->caption_need(), QStringLiteral("Необходимо: 1"));
    EXPECT_EQ(m_combo->caption_chosen(), QStringLiteral("Выбрано: 1"));
    // the soup group holds one: another soup takes its place, with the group's surcharge
    ASSERT_TRUE(m_combo->choose_item(row_of(QStringLiteral("Борщ"))));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Рис"), QStringLiteral("Борщ")}));
    EXPECT_DOUBLE_EQ(m_combo->store().back().price, 400);
    EXPECT_EQ(m_combo->get_group_count(1), 1);
    // sides: two at most
    m_combo->set_current_group(2);
    ASSERT_TRUE(m_combo->choose_item(row_of(QStringLiteral("Овощи;гриль"))));
    // Two sides are already chosen, which is the group's maximum.
    EXPECT_FALSE(m_combo->choose_item(row_of(QStringLiteral("Пюре"))));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Нельзя выбрать товара больше чем доступное количество!")));
    EXPECT_EQ(m_combo->get_group_count(2), 2);
    // the drink has no default and must be chosen
    EXPECT_FALSE(m_combo->accept());
    EXPECT_TRUE(
        m_prompts.saw(QStringLiteral("Не выбраны товары в группе(ах) на минимальное количество\n\"Напиток\" : 0 "
                                     "из 1\n")));
    // set_count is refused while any group is under its minimum.
    EXPECT_FALSE(m_combo->set_count(2));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("В какой то из групп не выбрано товара на минимальное количество!")));
    m_combo->set_current_group(3);
    ASSERT_TRUE(m_combo->choose_item(row_of(QStringLiteral("Морс"))));
    ASSERT_TRUE(m_combo->accept());
    // Рис 150 + Борщ 350 + 50 + Овощи 170.25 + Морс 120, kopecks kept
    EXPECT_DOUBLE_EQ(m_combo->unit_price(), 840.25);
    EXPECT_DOUBLE_EQ(m_combo->get_store_sum_C(), 840.25);
    const complex_array_type result = m_combo->result_components();
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[2].item_name, QStringLiteral("Овощигриль")) << "the first \";\" of a name is dropped";
    EXPECT_EQ(result[3].division_id, 3) << "the component goes to its own kitchen printer";
    EXPECT_EQ(result[3].group_id, 3);
}

TEST_P(Combo, CountReachesEveryComponentAndDeletingFreesTheGroup)
{
    ASSERT_TRUE(m_combo->select_combo_groups(10));
    m_combo->auto_fill();
    m_combo->set_current_group(3);
    ASSERT_TRUE(m_combo->choose_item(0));
    // Picking row 0 of the drink group fills the last minimum, so the count can be set; each
    // component's count becomes 3 and its sum its price times 3.
    ASSERT_TRUE(m_combo->set_count(3));
    for (const complex_array &c : m_combo->store()) {
        EXPECT_DOUBLE_EQ(c.count, 3);
        EXPECT_DOUBLE_EQ(c.sum, c.price * 3);
    }
    // 350.5 is item 11's 300.5 plus the soup's 50 surcharge, giving 620.5 per combo and 1861.5 for
    // three.
    EXPECT_DOUBLE_EQ(m_combo->unit_price(), 350.5 + 150 + 120);
    EXPECT_DOUBLE_EQ(m_combo->get_store_sum_C(), (350.5 + 150 + 120) * 3);

    // Index 1 of the store is Рис, so the sides group becomes current with nothing chosen.
    m_combo->delete_from_combo_store(1);
    EXPECT_EQ(m_combo->current_group(), 2) << "the deleted component's group becomes current";
    EXPECT_EQ(m_combo->get_group_count(2), 0);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Суп дня"), QStringLiteral("Морс")}));
}

TEST_P(Combo, NotesStopListAndACombowithoutGroups)
{
    // The soup is offered the note of item 11 and the general note of item 0; the note of item 12
    // is not offered.
    run(QStringLiteral("INSERT INTO s_note (id, itemid, name) VALUES (1, 11, 'Без сметаны'), (2, 0, 'С собой'), "
                       "(3, 12, 'Чужое')"));
    ASSERT_TRUE(m_combo->select_combo_groups(10));
    m_combo->auto_fill();
    EXPECT_EQ(m_combo->notes_for(0), (QStringList{QStringLiteral("Без сметаны"), QStringLiteral("С собой")}));
    // The note is kept on its own and also appended to the name in brackets.
    m_combo->set_note(0, QStringLiteral("Без сметаны"));
    EXPECT_EQ(m_combo->store()[0].item_name, QStringLiteral("Суп дня(Без сметаны)"));
    EXPECT_EQ(m_combo->store()[0].note, QStringLiteral("Без сметаны"));

    // A stop-list row for item 15 makes the model refuse Пюре with a message naming it.
    run(QStringLiteral("INSERT INTO d_stop_list (id, employeeid, apid, menu_item_id) VALUES (1, 7, 4, 15)"));
    m_combo->set_current_group(2);
    EXPECT_FALSE(m_combo->choose_item(row_of(QStringLiteral("Пюре"))));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("\"Пюре\" находится в стоп-листе!")));

    // Combo 1 has no groups, so selecting it fails and asks for the combo to be set up.
    EXPECT_FALSE(m_combo->select_combo_groups(1));
    EXPECT_TRUE(
        m_prompts.saw(QStringLiteral("Данный комбо товар не настроен, настройте товары входящие в это комбо или "
                                     "снимите флаг \"комбо-товар\".")));
}

VELMORA_ON_BOTH_KINDS(Combo);

} // namespace
