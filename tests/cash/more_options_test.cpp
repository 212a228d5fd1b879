// The cashier's more options on both database kinds: which buttons show, changing the employee, unlocking a printed
// order with its audit record in the same transaction, and the stop list.

#include "cash/more_options.h"
#include "orders/order_fixture.h"
#include "support/qstring_print.h"

using namespace velmora;
using velmora::test::OrderTest;

namespace {

class MoreOptionsTest : public OrderTest
{
protected:
    // Rights are granted only to the fixture's employee_id. They cover changing the employee,
    // unlocking and the stop list, but not moving dishes. Employee 8 is the one the chooser picks.
    void SetUp() override
    {
        OrderTest::SetUp();
        // A skipped kind or a failed base setup leaves no database to insert into.
        if (IsSkipped() || HasFatalFailure())
            return;
        run(QStringLiteral("INSERT INTO s_employee (id, name, isuser, mark_deleted) VALUES (8, 'Бекжан', 1, 0)"));
        run(QStringLiteral("INSERT INTO t_employee_front_rights (empid, can_change_employee, can_unblock_order, "
                           "can_stop_list) VALUES (?, 1, 1, 1)"),
            {employee_id});
    }
    int order(int printed, int closed, int employee)
    {
        order_header_struct header = m_work->new_order_header();
        header.employee_id = employee;
        order_table_type lines{menu_line(1, 2, 150)};
        const int id = store(header, lines);
        run(QStringLiteral("UPDATE d_order SET printed=?, closed=? WHERE id=?"), {printed, closed, id});
        return id;
    }
    QString stored(const QString &column, int id)
    {
        // The column name is pasted into the SQL, so only fixed column names from these tests are
        // passed.
        return run(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM d_order WHERE id=?"), {id}).first_text();
    }
    QStringList journal(int type)
    {
        QStringList out;
        // The journal is read through dbLogs(), a separate connection from the orders' run().
        const auto r =
            m_base->dbLogs()->query(QStringLiteral("SELECT front_descr FROM z_logs WHERE type=? ORDER BY id"), {type});
        for (const auto &row : r.rows)
            out << row.value(0).toString();
        return out;
    }
};

TEST_P(MoreOptionsTest, ShopsAndTheHallAdministratorSeeFewerButtons)
{
    // With type "0", the boolean decides whether one button is hidden. Types "3" and "4" hide five
    // buttons each.
    EXPECT_TRUE(MoreOptions::hidden_buttons(QStringLiteral("0"), true).isEmpty());
    EXPECT_EQ(MoreOptions::hidden_buttons(QStringLiteral("0"), false), QStringList{QStringLiteral("Возврат")});
    for (const QString &type : {QStringLiteral("3"), QStringLiteral("4")}) {
        const QStringList hidden = MoreOptions::hidden_buttons(type, true);
        EXPECT_EQ(hidden.size(), 5);
        EXPECT_TRUE(hidden.contains(QStringLiteral("Дизайнер столов")));
        EXPECT_FALSE(hidden.contains(QStringLiteral("Сменить сотрудника")));
    }
    MoreOptions options(*m_base, *m_work, m_prompts);
    EXPECT_TRUE(options.allowed(QStringLiteral("Сменить сотрудника")));
    // A label with no matching right, or an unknown label, is not allowed.
    EXPECT_FALSE(options.allowed(QStringLiteral("Перенос блюд"))) << "no right to move dishes";
    EXPECT_FALSE(options.allowed(QStringLiteral("Неизвестная кнопка")));
}

TEST_P(MoreOptionsTest, TheEmployeeChangesOnlyOnAnOpenOrder)
{
    MoreOptions options(*m_base, *m_work, m_prompts);
    // The chooser returns employee 8. An empty optional is treated as a cancel, and
    // change_employee then returns false.
    const auto pick = [] { return std::optional<EmployeeChoice>(EmployeeChoice{8, QStringLiteral("Бекжан")}); };

    const int open = order(0, 0, employee_id);
    ASSERT_TRUE(options.load(open));
    EXPECT_EQ(options.order().status, QStringLiteral("Открыт"));
    EXPECT_TRUE(options.change_employee(pick));
    EXPECT_EQ(stored(QStringLiteral("employeeid"), open), QStringLiteral("8"));
    EXPECT_EQ(m_prompts.message_texts().back(), QStringLiteral("Сотрудник у счета был успешно изменен!"));
    EXPECT_FALSE(options.change_employee([] { return std::optional<EmployeeChoice>(); })) << "cancelled";

    // A printed order, whether closed or not, keeps its employee and gets the same refusal
    // message.
    for (const auto &[printed, closed] : {std::pair{1, 0}, std::pair{1, 1}}) {
        const int locked = order(printed, closed, employee_id);
        ASSERT_TRUE(options.load(locked));
        EXPECT_FALSE(options.change_employee(pick));
        EXPECT_EQ(stored(QStringLiteral("employeeid"), locked), QString::number(employee_id));
        EXPECT_EQ(m_prompts.message_texts().back(),
                  QStringLiteral("Сменить сотрудника можно только у незаблокированного или нераспечатанного счета!"));
    }
    // A printed order without an employee may be given one.
    const int nobody = order(1, 0, 0);
    ASSERT_TRUE(options.load(nobody));
    EXPECT_TRUE(options.change_employee(pick));
    EXPECT_EQ(stored(QStringLiteral("employeeid"), nobody), QStringLiteral("8"));

    // Paid at another desk while the picker was open: the order stays as paid.
    const int racing = order(0, 0, employee_id);
    ASSERT_TRUE(options.load(racing));
    // The chooser closes the order before returning. change_employee must therefore check the
    // stored state after the choice, not only at load().
    EXPECT_FALSE(options.change_employee([&] {
        run(QStringLiteral("UPDATE d_order SET printed=1, closed=1 WHERE id=?"), {racing});
        return pick();
    }));
    EXPECT_EQ(stored(QStringLiteral("employeeid"), racing), QString::number(employee_id));
}

TEST_P(MoreOptionsTest, UnlockingWritesItsAuditRecordWithTheUnlock)
{
    MoreOptions options(*m_base, *m_work, m_prompts);
    // Without a loaded order, unlocking stops at a prompt to choose one.
    EXPECT_FALSE(options.unblock_order());
    EXPECT_EQ(m_prompts.message_texts().back(), QStringLiteral("Выберите счет..."));
    const int open = order(0, 0, employee_id);
    ASSERT_TRUE(options.load(open));
    EXPECT_FALSE(options.unblock_order());
    EXPECT_EQ(m_prompts.message_texts().back(), QStringLiteral("Счет не заблокирован..."));
    const int paid = order(1, 1, employee_id);
    ASSERT_TRUE(options.load(paid));
    // A paid order is closed, not merely locked, so printed stays 1.
    EXPECT_FALSE(options.unblock_order());
    EXPECT_EQ(m_prompts.message_texts().back(), QStringLiteral("Счет закрыт..."));
    EXPECT_EQ(stored(QStringLiteral("printed"), paid), QStringLiteral("1"));

    const int printed = order(1, 0, employee_id);
    ASSERT_TRUE(options.load(printed));
    const QString number = options.order().visible_id;
    EXPECT_TRUE(options.unblock_order());
    EXPECT_EQ(stored(QStringLiteral("printed"), printed), QStringLiteral("0"));
    // The unlock leaves exactly one z_strange_actions row with action 1 for the order.
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM z_strange_actions WHERE orderid=? and action=1"), {printed})
                  .first_text(),
              QStringLiteral("1"));
    EXPECT_EQ(m_prompts.message_texts().back(),
              QStringLiteral("Счет под номером №") + number + QStringLiteral(" был разблокирован!"));
    // Journal type 6 records the unlock with the order's visible number and the operator's name.
    EXPECT_EQ(journal(6).back(),
              QStringLiteral("Счет под номером №") + number + QStringLiteral(" был разблокирован... Айгерим"));

    // Without its audit record there is no unlock.
    const int again = order(1, 0, employee_id);
    ASSERT_TRUE(options.load(again));
    // Without the audit table, the unlock fails and printed stays 1. The audit insert and the
    // unlock commit or fail together.
    run(QStringLiteral("DROP TABLE z_strange_actions"));
    EXPECT_FALSE(options.unblock_order());
    EXPECT_EQ(m_prompts.message_texts().back(), QStringLiteral("Не удалось разблокировать счет!"));
    EXPECT_EQ(stored(QStringLiteral("printed"), again), QStringLiteral("1"));
}

TEST_P(MoreOptionsTest, TheStopListTakesAnItemOnceAndLetsItGo)
{
    MoreOptions options(*m_base, *m_work, m_prompts);
    EXPECT_TRUE(options.add_to_stop_list(2, QStringLiteral("Сырники")));
    // The same menu item cannot be added twice; the second add only shows a message.
    EXPECT_FALSE(options.add_to_stop_list(2, QStringLiteral("Сырники")));
    EXPECT_EQ(m_prompts.message_texts().back(), QStringLiteral("Товар уже в стоп листе..."));
    EXPECT_TRUE(options.add_to_stop_list(1, QStringLiteral("Капучино")));
    const auto rows = options.stop_list();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Сырники"));
    // Each stop-list row records point_id, the fixture's point, in apid.
    EXPECT_EQ(run(QStringLiteral("SELECT apid FROM d_stop_list WHERE menu_item_id=2")).first_text(),
              QString::number(point_id));
    EXPECT_TRUE(options.remove_from_stop_list(rows[0]));
    ASSERT_EQ(options.stop_list().size(), 1u);
    // Journal type 2 holds one entry per add and remove, in the order they happened.
    EXPECT_EQ(journal(2), (QStringList{QStringLiteral("Перенос товара Сырники в стоп лист Айгерим"),
                                       QStringLiteral("Перенос товара Капучино в стоп лист Айгерим"),
                                       QStringLiteral("Удаление товара Сырники из стоп листа Айгерим")}))
        << "the journal keeps no double quotes";
}

VELMORA_ON_BOTH_KINDS(MoreOptionsTest);

} // namespace
