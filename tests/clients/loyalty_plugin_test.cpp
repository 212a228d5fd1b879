// The loyalty library's contract through two test libraries (one with both entries, one with the login alone):
// the percent made of the amount, the statuses, a refused login, a missing library; and the sales screen's discount
// button taking its percent from it on both database kinds.

#include "clients/loyalty_plugin.h"
#include "fakes/scripted_prompts.h"
#include "orders/order_fixture.h"
#include "orders/sales_model.h"
#include "support/qstring_print.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The test library's answers for one call.
struct Answer
{
    const char *login = "1";
    const char *status = "OK";
    const char *value = "";
};

void steer(const Answer &a)
{
    qputenv("VELMORA_UDS_LOGIN", a.login);
    qputenv("VELMORA_UDS_STATUS", a.status);
    qputenv("VELMORA_UDS_VALUE", a.value);
}

TEST(LoyaltyPlugin, MakesThePercentOfTheAmountAndKeepsItOtherwise)
{
    velmora::testing::ScriptedPrompts prompts;
    LoyaltyPlugin plugin(QStringLiteral(VELMORA_TEST_UDSBRIDGE));
    struct Case
    {
        Answer answer;
        double total;
        std::optional<int> percent; // with 7 set before
        QString message;
    };
    const Case cases[] = {
        {{"1", "OK", "90"}, 900, 10, {}},
        {{"1", "OK", "45"}, 900, 5, {}},
        {{"1", "OK", "22.5"}, 900, 2, {}}, // 2.5 rounds to even
        {{"1", "OK", "67.5"}, 900, 8, {}}, // 7.5 rounds to even
        {{"1", "OK", "22,5"}, 900, 2, {}},
        {{"1", "OK", "1800"}, 900, 200, {}}, // above 100: the discount action resets it
        {{"1", "Errors", "code not found"}, 900, 7, QStringLiteral("Ошибка генерирования скидки \n\rcode not found")},
        {{"1", "", ""}, 900, 7, {}},
        {{"1", "Busy", "90"}, 900, 7, {}},
        {{"1", "OK", "ninety"}, 900, 7, QStringLiteral("ninety")},
        {{"1", "OK", "90"}, 0, 7, QStringLiteral("division by zero")},
        {{"0", "OK", "90"}, 900, std::nullopt, {}}, // the login refused: the action ends
    };
    for (const Case &c : cases) {
        steer(c.answer);
        prompts.messages.clear();
        EXPECT_EQ(plugin.discount_percent(c.total, 7, prompts, nullptr), c.percent) << c.answer.value;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(prompts.messages.empty()) << prompts.message_texts().join(u'|').toStdString();
        } else {
            EXPECT_TRUE(prompts.saw(c.message)) << prompts.message_texts().join(u'|').toStdString();
        }
    }
    // Missing, or without the discount entry: nothing is shown and the percent stays.
    steer({"1", "OK", "90"});
    prompts.messages.clear();
    QTemporaryDir empty;
    EXPECT_EQ(LoyaltyPlugin(uds_library_file(empty.path())).discount_percent(900, 7, prompts, nullptr), 7);
    EXPECT_EQ(
        LoyaltyPlugin(QStringLiteral(VELMORA_TEST_UDSBRIDGE_LOGIN_ONLY)).discount_percent(900, 7, prompts, nullptr), 7);
    EXPECT_TRUE(prompts.messages.empty());
}

class LoyaltyDiscountTest : public velmora::test::OrderTest
{
};

TEST_P(LoyaltyDiscountTest, TheDiscountButtonTakesThePercentForTheTotalAfterThePresentDiscount)
{
    run(QStringLiteral("INSERT INTO t_employee_front_rights (empid, can_discount, can_service) VALUES (?, 1, 1)"),
        {employee_id});
    m_point.udsgame = true;
    SalesModel sales(*m_base, *m_work, m_point, m_prompts, m_clock);
    sales.init_order();
    ASSERT_TRUE(sales.menu_sql(0));
    for (std::size_t i = 0; i < sales.menu_store.size(); ++i) {
        if (sales.menu_store[i].name == u"Капучино") {
            ASSERT_TRUE(sales.menuClick(int(i)));
        }
    }
    // Without the library's branch wired the button says it comes later.
    EXPECT_FALSE(sales.btn_discountClick());

    QTemporaryDir dir;
    const QString seen = dir.filePath(QStringLiteral("total"));
    qputenv("VELMORA_UDS_SEEN", seen.toUtf8());
    LoyaltyPlugin plugin(QStringLiteral(VELMORA_TEST_UDSBRIDGE));
    sales.loyalty_discount = [&](double total, int present) {
        return plugin.discount_percent(total, present, m_prompts, nullptr);
    };
    sales.order_header.discount_percent = 10;
    sales.recalc();
    ASSERT_DOUBLE_EQ(sales.order_header.total_sum, 135);
    steer({"1", "OK", "27"});
    ASSERT_TRUE(sales.btn_discountClick());
    QFile given(seen);
    ASSERT_TRUE(given.open(QIODevice::ReadOnly));
    EXPECT_EQ(given.readAll(), QByteArray("135"));
    EXPECT_EQ(sales.order_header.discount_percent, 20);
    EXPECT_DOUBLE_EQ(sales.order_header.total_sum, 120);

    // An amount above the total: reset to 0 with the message.
    steer({"1", "OK", "500"});
    m_prompts.messages.clear();
    ASSERT_TRUE(sales.btn_discountClick());
    EXPECT_EQ(sales.order_header.discount_percent, 0);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Неправильно ввели скидку...")));

    // "Errors" keeps the percent; a refused login changes nothing.
    sales.order_header.discount_percent = 5;
    steer({"1", "Errors", "no link"});
    EXPECT_TRUE(sales.btn_discountClick());
    EXPECT_EQ(sales.order_header.discount_percent, 5);
    steer({"0", "OK", "10"});
    EXPECT_FALSE(sales.btn_discountClick());
    EXPECT_EQ(sales.order_header.discount_percent, 5);
    qunsetenv("VELMORA_UDS_SEEN");
}

VELMORA_ON_BOTH_KINDS(LoyaltyDiscountTest);

} // namespace
