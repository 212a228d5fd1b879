// Sending paid orders to the back office again, on both database kinds: every order of the number closed on the
// day, never an open one or another day's, and a typed number that is no number finds nothing.

#include "orders/order_fixture.h"
#include "orders/order_reload.h"

using namespace velmora;
using velmora::test::OrderTest;

namespace {

class OrderReloadTest : public OrderTest
{
};

TEST_P(OrderReloadTest, MarksEveryOrderOfTheNumberClosedThatDay)
{
    // Order 3 of the morning and of the evening shift, one of yesterday, one still open, one of another number.
    run(QStringLiteral("INSERT INTO d_order (id, idout, changeid, closed, dtclose, idlink) VALUES "
                       "(1, 3, 5, 1, '2026-03-14 10:15:00', 901), (2, 3, 6, 1, '2026-03-14 21:40:00', 902),"
                       "(3, 3, 4, 1, '2026-03-13 12:00:00', 903), (4, 3, 6, 0, NULL, NULL),"
                       "(5, 4, 6, 1, '2026-03-14 22:00:00', 905)"));
    const QDate day(2026, 3, 14);
    EXPECT_EQ(reload_order(*m_base, m_prompts, day, QStringLiteral("3")), 2);
    EXPECT_EQ(m_prompts.message_texts().back(), QStringLiteral("Счет был успешно перезагружен!"));
    const auto marks = run(QStringLiteral("SELECT id, idlink FROM d_order ORDER BY id"));
    QStringList seen;
    for (const auto &row : marks.rows)
        seen << row.value(0).toString() + u'=' +
                    (row.value(1).isNull() ? QStringLiteral("-") : row.value(1).toString());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1=-"), QStringLiteral("2=-"), QStringLiteral("3=903"),
                                 QStringLiteral("4=-"), QStringLiteral("5=905")}));

    for (const QString &typed : {QStringLiteral("7"), QStringLiteral("3\" or \"1\"=\"1"), QStringLiteral("idout")}) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(reload_order(*m_base, m_prompts, day, typed), 0);
        EXPECT_EQ(m_prompts.message_texts().back(), QStringLiteral("Счет не найден!"));
    }
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM d_order WHERE idlink IS NOT NULL")).first_text(),
              QStringLiteral("2"));
    const std::size_t shown = m_prompts.messages.size();
    EXPECT_EQ(reload_order(*m_base, m_prompts, day, QStringLiteral("  ")), 0);
    EXPECT_EQ(m_prompts.messages.size(), shown) << "an empty number does nothing";
}

VELMORA_ON_BOTH_KINDS(OrderReloadTest);

} // namespace
