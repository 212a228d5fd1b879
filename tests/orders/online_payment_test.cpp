// A fast-sales payment registered with the emulated WebKassa service over loopback, on both database kinds: a
// receipt whose answer was lost is settled from the service's control tape, during the payment or at the next start
// after a stop, so that nothing paid is lost and nothing is registered twice.

#include "fiscal/fiscal_registers.h"
#include "fiscal/web_kassa.h"
#include "fiscalservice/webkassa_service.h"
#include "orders/order_fixture.h"
#include "orders/pay_form_model.h"
#include "orders/payment_journal.h"
#include "orders/sales_model.h"
#include "platform/drivers.h"

#include <QFile>

using namespace velmora;
using namespace velmora::fiscalservice;
using velmora::test::OrderTest;

namespace {

// Thrown from the payment_step hook to cut a payment off at a named step. Only the test catches
// it.
struct Stop
{
};

class OnlinePayment : public OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The point row matches m_point below: register in use, cash payment type 1 and card
        // payment type 2.
        run(QStringLiteral("INSERT INTO s_automated_point (id, name, useFR, cashid, slipid) VALUES (?, 'Кафе', 1, 1, "
                           "2)"),
            {point_id});
        run(QStringLiteral("INSERT INTO s_types_of_payment (id, name) VALUES (1, 'Наличные'), (2, 'Карта')"));
        m_service = std::make_unique<WebKassaService>(m_dir.filePath(QStringLiteral("webkassa")));
        // Port 0 lets the emulated service pick a free port. start returns the port it bound,
        // which must be positive.
        ASSERT_GT(m_service->start(QStringLiteral("127.0.0.1"), 0), 0);
        // The base URL, with a trailing slash, goes into the options the fiscal code reads its
        // address from.
        m_base->set_option(QStringLiteral("web_kassa_domen"), m_service->base_url() + u'/');
        m_base->set_option(QStringLiteral("web_kassa_factory_number"), webkassa_demo_cashbox);
        m_point.use_FR = 1;
        m_point.cash_id = 1;
        m_point.slip_id = 2;
        m_point.which_fr_use = fiscal_web_kassa;
        m_registers = make_registers();
        // A token must be obtained before any order is paid, and the setup stops if it cannot be.
        ASSERT_TRUE(TDM_WEB_KASSA(*m_base, m_point, m_registers->online_hooks())
                        .getWebKassaToken(webkassa_demo_login, webkassa_demo_password));
        m_sales = std::make_unique<SalesModel>(*m_base, *m_work, m_point, m_prompts, m_clock);
        m_sales->set_payment_parts(m_registers.get(), nullptr);
        // Stands in for the payment screen: it types 500 against two cappuccinos totalling 300 and
        // pays.
        m_sales->show_pay_form = [this](order_header_struct &header, const QString &mode) {
            PayFormModel form(*m_base, m_point, m_prompts, nullptr, m_work->interface_type());
            if (!form.load(header, mode))
                return false;
            for (const QChar c : QStringLiteral("500"))
                form.type_char(c);
            return form.pay(header);
        };
        // Loads the menu, so index_of can find "Капучино".
        ASSERT_TRUE(m_sales->menu_sql(0));
    }
    void TearDown() override
    {
        // The sales model and registers are released before the service stops and before the
        // fixture closes the base.
        m_sales.reset();
        m_registers.reset();
        if (m_service)
            m_service->stop();
        OrderTest::TearDown();
    }

    std::unique_ptr<FiscalRegisters> make_registers()
    {
        auto registers = std::make_unique<FiscalRegisters>(*m_base, m_point, m_drivers);
        // Bounds each request's wait in milliseconds, so a dropped connection does not stall the
        // test for long.
        registers->online_hooks().time_out_ms = 2000;
        return registers;
    }
    int index_of(const QString &name) const
    {
        for (std::size_t i = 0; i < m_sales->menu_store.size(); ++i)
            if (m_sales->menu_store[i].name == name)
                return static_cast<int>(i);
        // -1 makes menuClick fail, and compose's ASSERT stops the test.
        return -1;
    }
    // Two cappuccinos on a new fast-sales order.
    void compose()
    {
        m_sales->init_order();
        ASSERT_TRUE(m_sales->menuClick(index_of(QStringLiteral("Капучино"))));
        ASSERT_TRUE(m_sales->menuClick(index_of(QStringLiteral("Капучино"))));
    }
    int receipts() const
    {
        QFile file(m_service->tape_file());
        // Counts sale receipts on the service's control tape. A tape that cannot be opened counts
        // as none.
        return file.open(QIODevice::ReadOnly)
                   ? int(QString::fromUtf8(file.readAll()).count(QStringLiteral("ЧЕК ПРОДАЖИ")))
                   : 0;
    }
    int paid() { return run(QStringLiteral("SELECT count(*) FROM d_order WHERE closed=1")).first_text().toInt(); }
    int numbers() { return run(QStringLiteral("SELECT count(*) FROM d_ofd_numbers")).first_text().toInt(); }
    void fault(FaultMode mode)
    {
        Fault f;
        f.path = QStringLiteral("/api/Check");
        f.mode = mode;
        // The fault fires on one /api/Check request only, so the next request succeeds.
        f.times = 1;
        m_service->set_fault(f);
    }

    UnavailableDriverFactory m_drivers;
    std::unique_ptr<WebKassaService> m_service;
    std::unique_ptr<FiscalRegisters> m_registers;
    std::unique_ptr<SalesModel> m_sales;
};

TEST_P(OnlinePayment, ALostAnswerIsSettledFromTheControlTapeDuringThePayment)
{
    // The service took the receipt and the connection dropped: the order is paid, once.
    compose();
    // The first payment sets the baseline: one paid order and one receipt.
    EXPECT_GT(m_sales->btn_payClick(), 0) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_EQ(paid(), 1);
    EXPECT_EQ(receipts(), 1);
    compose();
    fault(FaultMode::drop);
    EXPECT_GT(m_sales->btn_payClick(), 0) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_EQ(paid(), 2);
    EXPECT_EQ(receipts(), 2);
    // The dropped answer still ends in one receipt per order, not a second registration, and the
    // fiscal number is stored from the tape.
    EXPECT_EQ(numbers(), 2) << "the lost answer's number came from the tape";

    // A proxy's error page: the service has nothing, the order stays on the screen unpaid, and pays once again.
    compose();
    fault(FaultMode::html502);
    // Nothing was registered, so the click returns 0 and the order stays open.
    EXPECT_EQ(m_sales->btn_payClick(), 0);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Ошибка при печати на ФР: HTTP/1.1 502 Bad Gateway")));
    EXPECT_EQ(paid(), 2);
    EXPECT_EQ(receipts(), 2);
    EXPECT_FALSE(m_sales->order_table.empty());
    EXPECT_GT(m_sales->btn_payClick(), 0);
    EXPECT_EQ(paid(), 3);
    EXPECT_EQ(receipts(), 3);
    // No payment-journal rows are left once each payment is settled.
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM w_payments")).first_text(), QStringLiteral("0"));
}

TEST_P(OnlinePayment, AStopInThePaymentIsSettledAtTheNextStartFromTheControlTape)
{
    struct Case
    {
        const char *stop_at;
        bool registered;
        const char *told;
    } cases[] = {
        {"before_register", false, "Чек на ФР не пробит: счет не оплачен."},
        {"register_ok", true, "Чек пробит на ФР: оплата сохранена."},
    };
    // "before_register" stops before the service sees the receipt, so the order must stay unpaid.
    // "register_ok" stops after the service has registered it, so the order must be found on the
    // tape and paid.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stop_at);
        const int paid_before = paid();
        const int receipts_before = receipts();
        compose();
        m_registers->payment_step = [&](const QString &step) {
            if (step == QString::fromLatin1(c.stop_at))
                throw Stop{};
        };
        try {
            m_sales->btn_payClick();
            // Reached only if no step matched and nothing was thrown.
            FAIL() << "the payment never reached " << c.stop_at;
        } catch (const Stop &) {
            // The transaction open at the stop is rolled back, as a stopped process would lose it.
            m_base->rollback_transaction();
        }
        // Cleared so reconciliation runs without being cut off.
        m_registers->payment_step = nullptr;

        // The next start: a fresh module asks the service's control tape.
        m_prompts.messages.clear();
        // A fresh registers module stands for the next start, with no state left from the payment.
        const auto registers = make_registers();
        const QStringList told = reconcile_interrupted_payments(*m_base, *m_work, *registers, m_prompts, &m_point);
        // One message per interrupted payment.
        ASSERT_EQ(told.size(), 1) << m_prompts.message_texts().join(u'\n').toStdString();
        EXPECT_TRUE(told.front().contains(QString::fromUtf8(c.told))) << told.front().toStdString();
        EXPECT_EQ(paid(), paid_before + (c.registered ? 1 : 0));
        EXPECT_EQ(receipts(), receipts_before + (c.registered ? 1 : 0));
        EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM w_payments")).first_text(), QStringLiteral("0"));
        // A second pass finds nothing left, so each interrupted payment is settled once.
        EXPECT_TRUE(reconcile_interrupted_payments(*m_base, *m_work, *registers, m_prompts, &m_point).isEmpty());
    }
}

VELMORA_ON_BOTH_KINDS(OnlinePayment);

} // namespace
