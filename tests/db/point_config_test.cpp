// The point configuration on both kinds: values of the point's row, settings with their defaults, c_base keys,
// the devices created at load, and what a failed or missing point leaves.

#include "db/base_fixture.h"
#include "db/point_config.h"
#include "fakes/fake_drivers.h"

using namespace velmora;
using velmora::test::BaseTest;

namespace {

// Checks load_point_config and reload_point_config on both kinds. The base has a point row for
// idap 3, workplace 41, client 70 and working-time point 6. Each test reads the PointConfig the
// loader fills, the FakeDriverFactory's created kinds, scales count and port-status calls, and the
// prompts and log. Loading reads the point's row, settings with defaults and c_base options, and
// creates drivers. A reload takes changed values on the same devices and leaves the configuration
// as it was when it cannot read.
class PointConfiguration : public BaseTest
{
protected:
    void SetUp() override
    {
        BaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The base is connected first. idap 3 selects the point row inserted below, and wpid 41 is
        // the workplace that later shows up in who_sync.
        connect_base();
        m_base->set_idap(3);
        m_base->set_wpid(41);
        // Client 70 is the point's cashclientid, whose name becomes cash_client_name.
        run(QStringLiteral("INSERT INTO s_clients (id, name) VALUES (70, ?)"), {QStringLiteral("Гость")});
        // Working-time point 6 with location 2 backs idpointurv, urv_location and
        // urv_point_location.
        run(QStringLiteral("INSERT INTO s_pointurv (id, id_location) VALUES (6, 2)"));
        // sell_price_id -1 tests the fallback to 0, and jTimeStart and jTimeEnd give the hours 9
        // and 23.
        run(QStringLiteral(
            "INSERT INTO s_automated_point (id, name, useFR, menuid, cashid, slipid, cashclientid, "
            "servicepercent, sell_price_id, idpointurv, useURV, allowdividepaytype, pwdexit, jTimeStart, "
            "jTimeEnd, SearchInMenu, blockZeroSale, askguestcount) "
            "VALUES (3, 'Point', 0, 5, 1, 2, 70, 10, -1, 6, 1, 1, 'x', '2026-01-01 09:00:00', "
            "'2026-01-01 23:00:00', 1, 1, 1)"));
    }
    // Returns the loader's error text, empty on success.
    QString load() { return load_point_config(*m_base, m_drivers, m_config); }

    velmora::testing::FakeDriverFactory m_drivers;
    PointConfig m_config;
};

TEST_P(PointConfiguration, ValuesOfThePointAndDefaultsOfEverythingElse)
{
    ASSERT_EQ(load(), QString());
    EXPECT_EQ(m_config.menu_id, 5);
    EXPECT_FALSE(m_config.no_menu);
    EXPECT_EQ(m_config.cash_id, 1);
    EXPECT_EQ(m_config.slip_id, 2);
    EXPECT_EQ(m_config.cash_client_name, QStringLiteral("Гость"));
    EXPECT_EQ(m_config.service_percent, 10);
    EXPECT_EQ(m_config.sell_price_id, 0) << "a negative price type is taken as 0";
    EXPECT_EQ(m_config.search_in_menu, 1);
    EXPECT_EQ(m_config.block_zero_sale, 1);
    EXPECT_EQ(m_config.ask_guset_count, 1);
    EXPECT_EQ(m_config.pwdexit, QStringLiteral("x"));
    EXPECT_EQ(m_config.jtime_start_hour, 9);
    EXPECT_EQ(m_config.jtime_end_hour, 23);
    EXPECT_EQ(m_config.urv_location, 2);
    EXPECT_EQ(m_config.urv_point_location, 6);
    EXPECT_EQ(m_config.useURV, 1);
    EXPECT_EQ(m_config.allowdividepaytype, 1);
    // settings store defaults
    EXPECT_EQ(m_config.prefix_w, QStringLiteral("22"));
    EXPECT_EQ(m_config.prefix_c, QStringLiteral("21"));
    EXPECT_EQ(m_config.btn_h, 80);
    EXPECT_EQ(m_config.btn_w, 125);
    EXPECT_EQ(m_config.btn_size, 12);
    EXPECT_EQ(m_config.btn_font, QStringLiteral("Times New Roman"));
    EXPECT_EQ(m_config.which_fr_use, 0);
    EXPECT_FALSE(m_config.udsgame);
    EXPECT_FALSE(m_config.switch_off_after_close);
    EXPECT_FALSE(m_config.HideDiscount);
    EXPECT_EQ(m_config.menuType, 0);
    // c_base
    EXPECT_EQ(m_config.useFRLikePrinter, QStringLiteral("0"));
    EXPECT_EQ(m_config.is_remains_actual, 0);
    EXPECT_FALSE(m_config.config_missing);
    EXPECT_TRUE(m_drivers.created.isEmpty());
    EXPECT_TRUE(m_prompts.messages.empty());
}

TEST_P(PointConfiguration, SettingsOverrideAndOddValuesFallBack)
{
    struct Case
    {
        const char *key;
        const char *value;
    };
    // Odd values must fall back to defaults: an empty prefix_w, a non-numeric btn_h, showModal
    // written as true, and slim as x.
    const Case stored[] = {{"prefix_w", ""},      {"prefix_c", "29"},
                           {"btn_h", "abc"},      {"btn_w", "140"},
                           {"offComp", "1"},      {"HideDiscount", "1"},
                           {"showModal", "true"}, {"udsgame", "1"},
                           {"slim", "x"},         {"default_printer", "Kitchen 1"}};
    for (const auto &s : stored)
        m_settings->set_setting(QString::fromLatin1(s.key), QString::fromLatin1(s.value));
    m_base->set_option(QStringLiteral("is_remains_actual"), QStringLiteral("1"));
    ASSERT_EQ(load(), QString());
    EXPECT_EQ(m_config.prefix_w, QStringLiteral("22"));
    EXPECT_EQ(m_config.prefix_c, QStringLiteral("29"));
    EXPECT_EQ(m_config.btn_h, 80);
    EXPECT_EQ(m_config.btn_w, 140);
    EXPECT_TRUE(m_config.switch_off_after_close);
    EXPECT_TRUE(m_config.HideDiscount);
    EXPECT_FALSE(m_config.showModal) << "flags are on only for \"1\"";
    EXPECT_TRUE(m_config.udsgame);
    // slim x reads as 0, and the failure goes to the log rather than to a message.
    EXPECT_EQ(m_config.slim, 0);
    EXPECT_TRUE(m_log.lines().join(u'\n').contains(
        QStringLiteral("Не удалось загрузить флаг использования весов Штрих-СЛИМ!")));
    EXPECT_EQ(m_config.default_printer, QStringLiteral("Kitchen 1"));
    EXPECT_EQ(m_config.is_remains_actual, 1);
}

TEST_P(PointConfiguration, FiscalDriversByKind)
{
    struct Case
    {
        int use_fr;
        int kind;
        const char *like_printer;
        QList<int> created;
        bool fiscal;
        bool atol;
    };
    // Fields are useFR, which_fr_use, useFRLikePrinter, the driver kinds created and whether
    // fiscal and ATOL drivers exist. With useFR 1, kinds 0 to 2 give a fiscal driver and kind 2
    // also an ATOL one. Without it, only kind 3 with the printer option gives an ATOL driver.
    const Case cases[] = {
        {1, 0, "0", {0}, true, false}, {1, 1, "0", {1}, true, false}, {1, 2, "0", {2}, true, true},
        {0, 3, "1", {3}, false, true}, // the ATOL driver prints even without a register in use
        {0, 0, "1", {}, false, false}, {0, 2, "0", {}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        run(QStringLiteral("UPDATE s_automated_point SET useFR=?"), {c.use_fr});
        m_settings->set_setting(QStringLiteral("which_fr_use"), QString::number(c.kind));
        m_base->set_option(QStringLiteral("useFRLikePrinter"), QString::fromLatin1(c.like_printer));
        m_drivers.created.clear();
        m_drivers.port_status_asked = 0;
        // A fresh config per case, so a driver from the previous case cannot be kept.
        m_config = PointConfig{};
        ASSERT_EQ(load(), QString());
        EXPECT_EQ(m_drivers.created, c.created);
        EXPECT_EQ(m_config.fiscal_driver != nullptr, c.fiscal);
        EXPECT_EQ(m_config.atol_driver != nullptr, c.atol);
        // The port status is asked only for kind 1 with useFR on.
        EXPECT_EQ(m_drivers.port_status_asked, c.kind == 1 && c.use_fr == 1 ? 1 : 0);
    }
    // The serial library is created once; a second load keeps it.
    run(QStringLiteral("UPDATE s_automated_point SET useFR=1"));
    m_settings->set_setting(QStringLiteral("which_fr_use"), QStringLiteral("1"));
    m_config = PointConfig{};
    // The first load creates the kind 1 driver; after the list is cleared, a second load into the
    // same config creates nothing.
    load();
    m_drivers.created.clear();
    load();
    EXPECT_TRUE(m_drivers.created.isEmpty());
    EXPECT_EQ(m_config.web_kassa_domen, default_web_kassa_domen);
}

TEST_P(PointConfiguration, DriverThatCannotBeCreatedIsReportedAndLoadingGoesOn)
{
    run(QStringLiteral("UPDATE s_automated_point SET useFR=1"));
    m_settings->set_setting(QStringLiteral("slim_massa"), QStringLiteral("1"));
    // Every driver creation fails; the prompt and the log both carry the factory's message, and
    // loading continues.
    m_drivers.fail = true;
    ASSERT_EQ(load(), QString());
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Не удалось загрузить драйвер Штрих-Light-ФР-К нет драйвера")));
    EXPECT_TRUE(m_log.lines().join(u'\n').contains(
        QStringLiteral("Не удалось загрузить драйвер Штрих-Light-ФР-К, AddIn.DrvFR! нет драйвера")));
    EXPECT_EQ(m_config.slim_massa, 1);
    EXPECT_EQ(m_drivers.scales_created, 1);
    EXPECT_EQ(m_config.allowdividepaytype, 1) << "values after the driver are still read";
}

TEST_P(PointConfiguration, FirstWorkplaceToLoadSynchronises)
{
    // The first workplace to load writes its wpid to who_sync and synchronises; workplace 42 finds
    // 41 there and leaves it unchanged.
    ASSERT_EQ(load(), QString());
    EXPECT_TRUE(m_config.is_sync_workplace);
    EXPECT_EQ(m_base->get_option(QStringLiteral("who_sync"), {}), QStringLiteral("41"));
    m_base->set_wpid(42);
    ASSERT_EQ(load(), QString());
    EXPECT_FALSE(m_config.is_sync_workplace);
    EXPECT_EQ(m_base->get_option(QStringLiteral("who_sync"), {}), QStringLiteral("41"));
}

TEST_P(PointConfiguration, MissingPointRowChangesNothingElse)
{
    ASSERT_EQ(load(), QString());
    // idap 99 has no row, so the loader returns its no-data text and sets config_missing; the new
    // btn_h is not read, and earlier values stay.
    m_base->set_idap(99);
    m_settings->set_setting(QStringLiteral("btn_h"), QStringLiteral("200"));
    EXPECT_EQ(load(), QStringLiteral("Данные отсутствуют."));
    EXPECT_TRUE(m_config.config_missing);
    EXPECT_EQ(m_config.menu_id, 5);
    EXPECT_EQ(m_config.btn_h, 80);
}

TEST_P(PointConfiguration, FailedPointQueryKeepsPreviousValuesAndReturnsTheError)
{
    ASSERT_EQ(load(), QString());
    // With the table gone the point query fails; the error is returned and logged with a prefix,
    // and the config keeps every earlier value.
    run(QStringLiteral("DROP TABLE s_automated_point"));
    m_settings->set_setting(QStringLiteral("btn_h"), QStringLiteral("200"));
    const QString error = load();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(m_log.lines().last().contains(
        QStringLiteral("Ошибка загрузки конфигураций программы. Возможна нужна синхронизация. ") + error));
    EXPECT_EQ(m_config.menu_id, 5);
    EXPECT_EQ(m_config.cash_client_name, QStringLiteral("Гость"));
    EXPECT_EQ(m_config.btn_h, 80);
    EXPECT_FALSE(m_config.config_missing);
}

TEST_P(PointConfiguration, WorkingTimePointFailureSwitchesItOff)
{
    // Losing the working-time table turns useURV and urv_location to 0 and shows a message, yet
    // the load still succeeds.
    run(QStringLiteral("DROP TABLE s_pointurv"));
    ASSERT_EQ(load(), QString());
    EXPECT_EQ(m_config.useURV, 0);
    EXPECT_EQ(m_config.urv_location, 0);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Ошибка при загрузке параметров учета рабочего времени... ")));
}

TEST_P(PointConfiguration, AReloadTakesAChangedValueAndKeepsEveryDevice)
{
    struct Case
    {
        int kind;
        const char *like_printer;
    };
    // Each register kind the loader makes a driver for, and the ATOL driver that also prints.
    const Case cases[] = {{0, "0"}, {1, "0"}, {2, "0"}, {3, "1"}};
    // useFR 1 and slim_massa 1 make sure a fiscal driver and scales exist for every kind below.
    run(QStringLiteral("UPDATE s_automated_point SET useFR=1"));
    m_settings->set_setting(QStringLiteral("slim_massa"), QStringLiteral("1"));
    int percent = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        m_settings->set_setting(QStringLiteral("which_fr_use"), QString::number(c.kind));
        m_base->set_option(QStringLiteral("useFRLikePrinter"), QString::fromLatin1(c.like_printer));
        m_config = PointConfig{};
        ASSERT_EQ(load(), QString());
        // A copy for comparison after each reload; operator== compares the whole configuration.
        const PointConfig before = m_config;
        ASSERT_NE(before.fiscal_driver, nullptr);
        ASSERT_NE(before.massa_k_scales, nullptr);
        m_drivers.created.clear();
        m_drivers.scales_created = 0;
        m_drivers.port_status_asked = 0;

        // nothing changed: nothing is taken
        PointConfigReload reload = reload_point_config(*m_base, m_drivers, m_config);
        // An unchanged base gives no error, changed false and a config equal to the copy.
        EXPECT_EQ(reload.error, QString());
        EXPECT_FALSE(reload.changed);
        EXPECT_TRUE(m_config == before);

        // a value changed in the back office: taken, on the same devices
        percent += 5;
        run(QStringLiteral("UPDATE s_automated_point SET servicepercent=?"), {percent});
        reload = reload_point_config(*m_base, m_drivers, m_config);
        EXPECT_EQ(reload.error, QString());
        EXPECT_TRUE(reload.changed);
        EXPECT_EQ(m_config.service_percent, percent);
        // Same driver and scales pointers, with no creation or port-status calls, show that the
        // devices were kept.
        EXPECT_EQ(m_config.fiscal_driver, before.fiscal_driver);
        EXPECT_EQ(m_config.atol_driver, before.atol_driver);
        EXPECT_EQ(m_config.massa_k_scales, before.massa_k_scales);
        EXPECT_TRUE(m_drivers.created.isEmpty());
        EXPECT_EQ(m_drivers.scales_created, 0);
        EXPECT_EQ(m_drivers.port_status_asked, 0);
    }
}

TEST_P(PointConfiguration, AReloadShowsNothingAndOneThatCannotReadLeavesEverythingAsItWas)
{
    run(QStringLiteral("UPDATE s_automated_point SET useFR=1"));
    // The fiscal driver fails at the first load, and the failure is shown once.
    m_drivers.fail = true;
    ASSERT_EQ(load(), QString());
    ASSERT_TRUE(m_prompts.saw(QStringLiteral("Не удалось загрузить драйвер Штрих-Light-ФР-К"))) << "shown at start";
    m_prompts.messages.clear();
    m_drivers.created.clear();

    // unchanged values: the driver that failed at start is not asked for again
    EXPECT_FALSE(reload_point_config(*m_base, m_drivers, m_config).changed);
    EXPECT_TRUE(m_drivers.created.isEmpty());

    // changed values read with problems: the problems are logged, not shown
    run(QStringLiteral("DROP TABLE s_pointurv"));
    EXPECT_TRUE(reload_point_config(*m_base, m_drivers, m_config).changed);
    EXPECT_EQ(m_config.useURV, 0);
    EXPECT_EQ(m_drivers.created, QList<int>{0}) << "the register the values call for is asked for";
    const QString log = m_log.lines().join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("Ошибка при загрузке параметров учета рабочего времени... ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Не удалось загрузить драйвер Штрих-Light-ФР-К, AddIn.DrvFR!")));

    // the point's row gone, then its table: the error, and the configuration as it was
    const PointConfig before = m_config;
    for (const char *sql : {"DELETE FROM s_automated_point", "DROP TABLE s_automated_point"}) {
        SCOPED_TRACE(sql);
        run(QString::fromLatin1(sql));
        const PointConfigReload failed = reload_point_config(*m_base, m_drivers, m_config);
        EXPECT_FALSE(failed.error.isEmpty());
        EXPECT_FALSE(failed.changed);
        EXPECT_TRUE(m_config == before);
    }
    // No reload showed a message; every problem went only to the log.
    EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'\n').toStdString();
}

VELMORA_ON_BOTH_KINDS(PointConfiguration);

} // namespace
