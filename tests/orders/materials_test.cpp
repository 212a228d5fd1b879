// The materials of a salon service on both database kinds: the limit in exact money against the line's sale sum,
// the order's discount spread over the materials, the line taking them as its components, refusals, storage.

#include "orders/materials_model.h"
#include "orders/order_fixture.h"

using namespace velmora;
using velmora::test::OrderTest;

namespace {

// Builds on the order fixture: adds one service and a folder of priced materials, then opens a
// fast-sales order that the service line and every materials dialog share.
class MaterialsTest : public OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Item 50 is the only service (isservice 1, price 1000). Items 51 to 56 sit under folder
        // 60 at 600, 360, 361, 0, 100.10 and 0.01. With these prices the limit checks land exactly
        // on the service sum or one kopeck past it: 600·0.9 + 360 = 900, and 100.10·2 = 200.20.
        run(QStringLiteral("INSERT INTO s_items (id, parentid, isgroup, name, search_item_name, price, weight, "
                           "complex, isservice, i_printer, "
                           "i_useInMenu, mark_deleted) VALUES "
                           "(50, 0, 0, 'Стрижка', 'СТРИЖКА', 1000, 0, 0, 1, 1, 1, 0), (51, 60, 0, 'Шампунь', "
                           "'ШАМПУНЬ', 600, 0, 0, 0, 1, 1, 0),"
                           "(52, 60, 0, 'Краска', 'КРАСКА', 360, 0, 0, 0, 1, 1, 0), (53, 60, 0, 'Бальзам', 'БАЛЬЗАМ', "
                           "361, 0, 0, 0, 1, 1, 0),"
                           "(54, 60, 0, 'Перчатки', 'ПЕРЧАТКИ', 0, 0, 0, 0, 1, 1, 0), (55, 60, 0, 'Лак', 'ЛАК', "
                           "100.10, 0, 0, 0, 1, 1, 0),"
                           "(56, 60, 0, 'Воск', 'ВОСК', 0.01, 0, 0, 0, 1, 1, 0), (60, 0, 1, 'Расходники', "
                           "'РАСХОДНИКИ', 0, 0, 0, 0, 1, 1, 0)"));
        // Set on m_point before the sales model is built, because the model receives m_point.
        m_point.no_menu = true;
        m_point.menu_id = 0;
        m_sales = std::make_unique<SalesModel>(*m_base, *m_work, m_point, m_prompts, m_clock);
        // Gives the order a header, whose discount the tests set and whose totals service()
        // recomputes.
        m_sales->init_order();
    }

    // A materials model for a line, with the menu opened at the materials' folder.
    std::unique_ptr<MaterialsModel> materials_for(const order_table_struct &line)
    {
        // The model is handed the order header as well as the line, so the header's discount
        // reaches the dialog.
        auto model = std::make_unique<MaterialsModel>(*m_base, *m_work, m_point, m_prompts, m_clock,
                                                      m_sales->order_header, line);
        model->init_m_form();
        // Materials are not at the top of the menu. Clicking the "Расходники" folder opens it, so
        // index_of can find them. Without the folder no click happens, and every later lookup
        // fails.
        const auto &top = model->menu_store();
        for (std::size_t i = 0; i < top.size(); ++i)
            if (top[i].name == u"Расходники")
                model->btn_materialMouseUp(static_cast<int>(i));
        return model;
    }
    int index_of(const MaterialsModel &model, const QString &name)
    {
        const auto &menu = model.menu_store();
        for (std::size_t i = 0; i < menu.size(); ++i)
            if (menu[i].name == name)
                return static_cast<int>(i);
        // This failure is non-fatal, so the test goes on and hands -1 to the model, which should
        // refuse it.
        ADD_FAILURE() << "no entry " << name.toStdString();
        return -1;
    }
    // The service line of the order, re-totalled.
    order_table_struct service(double price)
    {
        // menu_line reads the name from s_items. isservice must be set by hand, because
        // btn_materialsClick refuses lines that are not services.
        order_table_struct line = menu_line(50, 1, price);
        line.isservice = 1;
        // Replaces the whole order with this one line. recalc then applies the header's discount,
        // and the line returned is a copy taken after re-totalling.
        m_sales->order_table = {line};
        m_sales->selected_line = 0;
        m_sales->recalc();
        return m_sales->order_table[0];
    }

    std::unique_ptr<SalesModel> m_sales;
};

TEST_P(MaterialsTest, TheLimitIsTheLinesSaleSumInExactMoney)
{
    // Discount 10 %: the service of 1000 sells for 900; materials count at their price and their sale sum.
    m_sales->order_header.discount_percent = 10;
    auto model = materials_for(service(1000));
    // 1000 less 10 % gives 900.
    ASSERT_DOUBLE_EQ(model->service_price, 900);
    EXPECT_TRUE(model->add_to_material_store(index_of(*model, QStringLiteral("Шампунь")), 1));
    ASSERT_EQ(model->material_store().size(), 1u);
    // Sale sum 600 less 10 % gives 540.
    EXPECT_DOUBLE_EQ(model->material_store()[0].sale_sum, 540);
    // The new material counts at its price against the sale sums already chosen: 361 + 540 = 901,
    // one over the 900 limit. Краска at 360 reaches 900 exactly and passes.
    EXPECT_FALSE(model->add_to_material_store(index_of(*model, QStringLiteral("Бальзам")), 1)) << "361 + 540 > 900";
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Нельзя выбрать материалы больше стоимости услуги...")));
    EXPECT_TRUE(model->add_to_material_store(index_of(*model, QStringLiteral("Краска")), 1)) << "360 + 540 = 900";
    EXPECT_EQ(model->material_store().size(), 2u);

    // Kopecks: a fill to the kopeck passes, one kopeck more does not.
    m_sales->order_header.discount_percent = 0;
    // No discount now, so the limit is the full 200.20. Two touches of Лак at 100.10 fill it
    // exactly, and Воск's 0.01 would make 200.21.
    auto exact = materials_for(service(200.20));
    EXPECT_TRUE(exact->add_to_material_store(index_of(*exact, QStringLiteral("Лак")), 1));
    EXPECT_TRUE(exact->add_to_material_store(index_of(*exact, QStringLiteral("Лак")), 1)) << "two touches, two entries";
    EXPECT_FALSE(exact->add_to_material_store(index_of(*exact, QStringLiteral("Воск")), 1));
    // The label shows the sum of the chosen entries.
    EXPECT_DOUBLE_EQ(exact->show_total_sum_label(), 200.20);

    // A free service takes only free materials.
    auto free = materials_for(service(0));
    EXPECT_FALSE(free->add_to_material_store(index_of(*free, QStringLiteral("Воск")), 1));
    EXPECT_TRUE(free->add_to_material_store(index_of(*free, QStringLiteral("Перчатки")), 3));

    // "Удалить" takes the entry out and the room comes back.
    EXPECT_TRUE(model->remove(0));
    ASSERT_EQ(model->material_store().size(), 1u);
    EXPECT_EQ(model->material_store()[0].item_name, QStringLiteral("Краска"));
    // An index past the end is refused and the store is left unchanged.
    EXPECT_FALSE(model->remove(5));
    // After Шампунь is removed, only Краска's 324 (360 less 10 %) is counted: 361 + 324 = 685,
    // which fits within 900.
    EXPECT_TRUE(model->add_to_material_store(index_of(*model, QStringLiteral("Бальзам")), 1)) << "361 + 324 <= 900";
}

TEST_P(MaterialsTest, TheServiceLineTakesItsMaterialsAndTheTotalStays)
{
    service(1000);
    // Taken before materials are attached, so it can be compared after.
    const double total = m_sales->order_header.total_sum;
    // Stands in for the dialog: it picks two materials and hands back the model's chosen
    // components.
    m_sales->choose_materials = [this](const order_table_struct &line) {
        auto model = materials_for(line);
        model->add_to_material_store(index_of(*model, QStringLiteral("Шампунь")), 1);
        model->add_to_material_store(index_of(*model, QStringLiteral("Краска")), 1);
        return model->chosen();
    };
    ASSERT_TRUE(m_sales->btn_materialsClick());
    const order_table_struct &line = m_sales->order_table[0];
    EXPECT_EQ(line.complex, 1);
    // The service name gets the material names in the order they were chosen, in parentheses.
    EXPECT_EQ(line.item_name, QStringLiteral("Стрижка(Шампунь,Краска)"));
    ASSERT_EQ(line.complex_array.size(), 2u);
    EXPECT_EQ(line.complex_array[1].pos_id, 1);
    EXPECT_EQ(line.complex_array[1].complex, 0);
    // Materials become components of the service line and do not add to the order's total.
    EXPECT_DOUBLE_EQ(m_sales->order_header.total_sum, total);
    EXPECT_TRUE(m_sales->was_modyfied_t);

    // The line has its materials now: a second choice is refused as for a combo.
    EXPECT_FALSE(m_sales->btn_materialsClick());
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Вы пытаетесь добавить материалы в комбо позицию...")));

    // Stored: the line's row and one row per material under it; the order still costs the service alone.
    const int id = m_sales->store_order();
    ASSERT_GT(id, 0);
    // Two child rows, one per material, stored with a nonzero parentid under the service row.
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t_order WHERE orderid=? and parentid<>0"), {id}).first_text(),
              QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(
        run(QStringLiteral("SELECT totalsum FROM d_order WHERE id=?"), {id}).rows.front().value(0).toDouble(), 1000);
    ASSERT_EQ(m_sales->order_table.size(), 1u);
    EXPECT_TRUE(m_sales->order_table[0].item_name.contains(QStringLiteral("Шампунь")));
}

TEST_P(MaterialsTest, RefusalsLeaveTheLineAsItWas)
{
    // Counts dialog openings. The three refusals before service() must not open it.
    int asked = 0;
    m_sales->choose_materials = [&](const order_table_struct &) -> std::optional<complex_array_type> {
        ++asked;
        return std::nullopt; // "Закрыть", or "Выбрать" with nothing chosen
    };
    EXPECT_FALSE(m_sales->btn_materialsClick()) << "an empty order";
    m_sales->order_table = {menu_line(1, 1, 150)};
    m_sales->selected_line = 0;
    EXPECT_FALSE(m_sales->btn_materialsClick());
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Материалы можно добавить только в услугу...")));
    // A complex line is refused with the combo message even though it is not a service.
    m_sales->order_table[0].complex = 1;
    EXPECT_FALSE(m_sales->btn_materialsClick());
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Вы пытаетесь добавить материалы в комбо позицию...")));
    EXPECT_EQ(asked, 0);

    // Replaces the non-service line with item 50. The dialog is asked once, returns nothing, and
    // the line keeps complex 0 and its plain name.
    service(1000);
    EXPECT_FALSE(m_sales->btn_materialsClick());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_sales->order_table[0].complex, 0);
    EXPECT_EQ(m_sales->order_table[0].item_name, QStringLiteral("Стрижка"));

    // The dialog refuses combos and certificates, and a pad answer that is no number.
    auto model = materials_for(m_sales->order_table[0]);
    // Changed after the model was built. The search re-reads items, so its one match is now a
    // combo and clicking it is refused.
    run(QStringLiteral("UPDATE s_items SET complex=1 WHERE id=52"));
    model->search(QStringLiteral("Краска"));
    ASSERT_EQ(model->menu_store().size(), 1u);
    EXPECT_FALSE(model->btn_materialMouseUp(0));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Нельзя выбрать комбо...")));
    // With askCount set, a click asks for a quantity on the pad. The answers are used in order:
    // "два" is not a number, 2000000 is refused, and "1" is accepted.
    m_point.askCount = 1;
    model->search(QStringLiteral("Шампунь"));
    m_prompts.value_answers = {QStringLiteral("два"), QStringLiteral("2000000"), QStringLiteral("1")};
    EXPECT_FALSE(model->btn_materialMouseUp(0));
    EXPECT_FALSE(model->btn_materialMouseUp(0));
    EXPECT_TRUE(model->btn_materialMouseUp(0));
    EXPECT_EQ(m_prompts.pad_requests.back().initial, QStringLiteral("0"));
    EXPECT_EQ(model->material_store().size(), 1u);
    EXPECT_FALSE(model->chosen()->empty());
    // A component coming out of the dialog carries complex -1.
    EXPECT_EQ(model->chosen()->front().complex, -1);
}

// Runs every test of this fixture on both database kinds.
VELMORA_ON_BOTH_KINDS(MaterialsTest);

} // namespace
