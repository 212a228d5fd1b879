// The register kinds behind FiscalRegisters, on both database kinds: the class the dispatch makes for each
// which_fr_use value, and that no kind answers "ok" for what its register did not do.

#include "fiscal/atol_register.h"
#include "fiscal/ikkm_register.h"
#include "fiscal/no_register.h"
#include "fiscal/port_register.h"
#include "fiscal/print_driver_register.h"
#include "fiscal/register_dispatch.h"
#include "fiscal/shtrih_register.h"
#include "fiscal/web_kassa_register.h"
#include "fiscal_fixture.h"

using namespace velmora;
using velmora::test::FiscalTest;

namespace {

class Kinds : public FiscalTest
{
protected:
    std::unique_ptr<RegisterKind> make(int which_fr_use)
    {
        return make_register_kind(which_fr_use, *m_base, m_config, *m_factory);
    }
};

TEST_P(Kinds, TheDispatchMakesTheClassOfEachValue)
{
    EXPECT_NE(dynamic_cast<NoRegister *>(make(fiscal_none).get()), nullptr);
    EXPECT_NE(dynamic_cast<ShtrihRegister *>(make(fiscal_shtrih).get()), nullptr);
    EXPECT_NE(dynamic_cast<AtolRegister *>(make(fiscal_atol).get()), nullptr);
    EXPECT_NE(dynamic_cast<AtolRegister *>(make(fiscal_atol_alt).get()), nullptr);
    EXPECT_NE(dynamic_cast<IkkmRegister *>(make(fiscal_ikkm).get()), nullptr);
    EXPECT_NE(dynamic_cast<WebKassaRegister *>(make(fiscal_web_kassa).get()), nullptr);
    EXPECT_NE(dynamic_cast<PortRegister *>(make(fiscal_serial_library).get()), nullptr);
    EXPECT_NE(dynamic_cast<PrintDriverRegister *>(make(fiscal_print_driver).get()), nullptr);
    // A value that names no kind gets none: nothing is done for it.
    for (const int which : {-2, 5, 98, 101})
        EXPECT_EQ(make(which).get(), nullptr) << which;
}

TEST_P(Kinds, NoKindAnswersOkForWhatItDidNotDo)
{
    // given: a paid order, the registers of the driver kinds out of reach, no driver for the others and the
    // online services' addresses where nothing listens
    store({100, 100, 1, {{1, 100, 1, 100}}, {}});
    m_base->set_option(QStringLiteral("web_kassa_domen"), QStringLiteral("http://127.0.0.1:1/"));
    m_base->set_option(QStringLiteral("web_kassa_factory_number"), QStringLiteral("SWK1"));
    m_base->set_option(QStringLiteral("iKKMip"), QStringLiteral("127.0.0.1:1"));
    m_settings->set_setting(QStringLiteral("FR_PORT_COM"), m_dir.filePath(QStringLiteral("no-port")));
    for (const int which : {fiscal_none, fiscal_shtrih, fiscal_serial_library, fiscal_atol, fiscal_atol_alt,
                            fiscal_ikkm, fiscal_web_kassa, fiscal_print_driver}) {
        SCOPED_TRACE(which);
        m_prompts.messages.clear();
        use(which);
        // The serial register's library is the real one: with no port set it reaches nothing.
        const bool emulated = dynamic_cast<emulated::DriverCore *>(m_config.fiscal_driver.get()) != nullptr;
        if (emulated)
            model().set_control(QStringLiteral("link"), QStringLiteral("off"));
        const std::unique_ptr<RegisterKind> kind = make(which);
        ASSERT_NE(kind.get(), nullptr);

        // when / then
        RegisteredReceipt receipt;
        const QString registered = kind->register_receipt(order_id, QStringLiteral("sale"), receipt);
        EXPECT_NE(registered, fiscal_ok);
        EXPECT_FALSE(registered.isEmpty());
        EXPECT_NE(kind->status(), fiscal_status_ok);
        EXPECT_FALSE(kind->cash_operation(QStringLiteral("in"), 100));
        EXPECT_FALSE(kind->cash_operation(QStringLiteral("out"), 100));
        EXPECT_NE(kind->x_report(), fiscal_ok);
        m_prompts.messages.clear();
        const QString z = kind->z_report();
        if (which == fiscal_ikkm || which == fiscal_print_driver) {
            // These kinds have no Z report: the shift closes without one, and the operator is told.
            EXPECT_EQ(z, fiscal_ok);
            EXPECT_EQ(m_prompts.message_texts(),
                      QStringList{QStringLiteral(
                          "У этого фискального регистратора нет Z-отчета. Смена закрывается без него.")});
        } else {
            EXPECT_NE(z, fiscal_ok);
        }
        if (emulated) {
            EXPECT_EQ(model().document_number(), 0) << "nothing reached the register's fiscal memory";
            EXPECT_EQ(model().counters().sales_count, 0);
        } else {
            EXPECT_NE(kind->test_driver(), fiscal_ok);
        }
    }
}

TEST_P(Kinds, AKindNeverDrivesAnotherKindsDriver)
{
    store({100, 100, 1, {{1, 100, 1, 100}}, {}});
    const QString no_driver = QStringLiteral("Ошибка при подключеннии FR драйвер ФР не загружен");

    // given: the configuration holds the ATOL driver only
    use(fiscal_atol);
    ShtrihRegister shtrih(*m_base, m_config, *m_factory);
    RegisteredReceipt receipt;
    // then: the Shtrih-M kind finds no driver of its own and leaves the ATOL one alone
    EXPECT_EQ(shtrih.status(), no_driver);
    EXPECT_EQ(shtrih.register_receipt(order_id, QStringLiteral("sale"), receipt), no_driver);
    EXPECT_FALSE(shtrih.cash_operation(QStringLiteral("in"), 100));
    EXPECT_EQ(shtrih.x_report(), no_driver);
    EXPECT_EQ(shtrih.z_report(), no_driver);
    EXPECT_EQ(shtrih.document_lookup(), nullptr);
    EXPECT_TRUE(driver().calls().isEmpty()) << driver().calls().join(u'\n').toStdString();

    // given: the Shtrih-M driver where the ATOL driver belongs
    use(fiscal_shtrih);
    m_config.atol_driver = m_config.fiscal_driver;
    AtolRegister atol(*m_base, m_config, *m_factory, fiscal_atol);
    // then: the same for the ATOL kind
    EXPECT_EQ(atol.status(), no_driver);
    EXPECT_EQ(atol.register_receipt(order_id, QStringLiteral("sale"), receipt), no_driver);
    EXPECT_FALSE(atol.cash_operation(QStringLiteral("in"), 100));
    EXPECT_EQ(atol.x_report(), no_driver);
    EXPECT_EQ(atol.z_report(), no_driver);
    EXPECT_EQ(atol.document_lookup(), nullptr);
    EXPECT_TRUE(driver().calls().isEmpty()) << driver().calls().join(u'\n').toStdString();
}

TEST_P(Kinds, ADriverTestWithoutADriverSaysSo)
{
    UnavailableDriverFactory none;
    ShtrihRegister shtrih(*m_base, m_config, none);
    AtolRegister elvis(*m_base, m_config, none, fiscal_atol_alt);
    EXPECT_EQ(shtrih.test_driver(),
              QStringLiteral("Не удалось загрузить драйвер AddIn.DrvFR (драйвер недоступен в этой сборке)"));
    EXPECT_EQ(elvis.test_driver(),
              QStringLiteral("Не удалось загрузить драйвер AddIn.FprnM45 (драйвер недоступен в этой сборке)"));
    EXPECT_EQ(m_prompts.messages.size(), 2u);
}

VELMORA_ON_BOTH_KINDS(Kinds);

} // namespace
