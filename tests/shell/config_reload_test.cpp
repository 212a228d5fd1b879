// The point configuration read again after a synchronisation, on both kinds: at once, or after the payment that is
// running when the run ends.

#include "db/base_fixture.h"
#include "db/point_config.h"
#include "fakes/fake_drivers.h"
#include "shell/config_reload.h"

#include <QCoreApplication>
#include <QSignalSpy>

using namespace velmora;
using velmora::test::BaseTest;

namespace {

class ConfigAfterSync : public BaseTest
{
protected:
    void SetUp() override
    {
        BaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        connect_base();
        m_base->set_idap(3);
        m_base->set_wpid(41);
        run(QStringLiteral("INSERT INTO s_automated_point (id, name, servicepercent) VALUES (3, 'Point', 10)"));
        ASSERT_EQ(load_point_config(*m_base, m_drivers, m_config), QString());
    }
    void set_percent(int percent)
    {
        run(QStringLiteral("UPDATE s_automated_point SET servicepercent=? WHERE id=3"), {percent});
    }

    velmora::testing::FakeDriverFactory m_drivers;
    PointConfig m_config;
};

TEST_P(ConfigAfterSync, ReadAtOnceOrWhenThePaymentRunningEnds)
{
    ConfigReload reload(*m_base, m_drivers, m_config);
    QSignalSpy reloaded(&reload, &ConfigReload::reloaded);

    // a run ends with nothing changed, then with a changed value
    reload.sync_ended();
    set_percent(15);
    reload.sync_ended();
    ASSERT_EQ(reloaded.size(), 2);
    EXPECT_FALSE(reloaded.at(0).at(0).toBool());
    EXPECT_TRUE(reloaded.at(1).at(0).toBool());
    EXPECT_EQ(m_config.service_percent, 15);
    EXPECT_TRUE(m_log.lines().join(u'\n').contains(QStringLiteral("Конфигурация точки изменилась")));

    // a run ends inside a payment: the payment keeps the values it started with
    set_percent(20);
    m_base->set_payment_running(true);
    reload.sync_ended();
    EXPECT_TRUE(reload.pending());
    EXPECT_EQ(m_config.service_percent, 15);
    m_base->set_payment_running(false);
    EXPECT_EQ(m_config.service_percent, 15) << "not inside the payment's own last steps";
    QCoreApplication::processEvents();
    EXPECT_FALSE(reload.pending());
    EXPECT_EQ(m_config.service_percent, 20);
    EXPECT_EQ(reloaded.size(), 3);

    // a payment that ends with nothing waiting reads nothing
    m_base->set_payment_running(true);
    m_base->set_payment_running(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(reloaded.size(), 3);
}

VELMORA_ON_BOTH_KINDS(ConfigAfterSync);

} // namespace
