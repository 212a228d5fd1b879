// The emulated customer display's window: it follows the display's rows, also when they come from another thread,
// shows itself on the first text and logs every change.

#include "base/diagnostic_log.h"
#include "print/devices.h"
#include "print/ui/customer_display_window.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

using namespace velmora;

TEST(CustomerDisplayWindow, FollowsTheDisplayFromAnyThread)
{
    print::EmulatedCustomerDisplay display;
    DiagnosticLog log;
    CustomerDisplayWindow window(display, log);
    EXPECT_FALSE(window.isVisible());

    std::thread payment([&] { display.EnterStr(QStringLiteral("Сумма к оплате:     1500")); });
    payment.join();
    QTRY_COMPARE_WITH_TIMEOUT(window.top_text(), QStringLiteral("Сумма к оплате:     "), 5000);
    EXPECT_EQ(window.bottom_text(), QStringLiteral("1500"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("Дисплей покупателя: Сумма к оплате:")));

    display.ClearDispl();
    QTRY_COMPARE_WITH_TIMEOUT(window.top_text(), QString(), 5000);
}
