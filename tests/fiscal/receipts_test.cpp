// Receipts on the emulated Shtrih-M and ATOL registers, on both database kinds: the exact calls each kind of payment
// makes, what the register prints, and the failure paths with the texts the operator sees.

#include "fiscal_fixture.h"

using namespace velmora;
using velmora::test::FiscalTest;

namespace {

using Calls = QStringList;

// StringForPrinting + PrintString (Shtrih), Caption + PrintString (ATOL).
Calls s(const QString &text)
{
    return {QStringLiteral("StringForPrinting := ") + text, QStringLiteral("PrintString() = 0")};
}
Calls a(const QString &text)
{
    return {QStringLiteral("Caption := ") + text, QStringLiteral("PrintString() = 0")};
}

// Every Shtrih receipt in these cases starts with this status check: connect, the short status, an
// empty printed line, then Disconnect before the receipt connects again.
const Calls shtrih_status{QStringLiteral("connect() = 0"), QStringLiteral("GetShortECRStatus() = 0"),
                          QStringLiteral("StringForPrinting := "), QStringLiteral("PrintString() = 0"),
                          QStringLiteral("Disconnect() = 0")};
// The ATOL status check enables the device, reads GetStatus and disables it again.
const Calls atol_status{QStringLiteral("DeviceEnabled := true"), QStringLiteral("GetStatus() = 0"),
                        QStringLiteral("DeviceEnabled := false")};

// A fiscal receipt opens with three text lines, then registers one item named Чек, quantity 1,
// department 1, at the whole rounded price; the order's own items are only printed as text after
// it, and tax1 is set only before sale, never before ReturnSale.
Calls shtrih_opening(const QString &price, const QString &operation)
{
    Calls out{QStringLiteral("connect() = 0")};
    out << s(QStringLiteral("СФОРМИРОВАНО VELMORA")) << s(QStringLiteral("Чек №7 14.03.2026 09:00:00"))
        << s(QStringLiteral("Спасибо за покупку!"))
        << Calls{QStringLiteral("StringForPrinting := Чек"), QStringLiteral("quantity := 1"),
                 QStringLiteral("Price := int64 ") + price, QStringLiteral("Department := 1")};
    if (operation == u"sale")
        out << QStringLiteral("tax1 := 0");
    return out << operation + QStringLiteral("() = 0");
}

// The case's payment calls come first, then an empty line, CloseCheck and Disconnect.
Calls shtrih_closing(const Calls &payments)
{
    return payments + Calls{QStringLiteral("StringForPrinting := "), QStringLiteral("CloseCheck() = 0"),
                            QStringLiteral("Disconnect() = 0")};
}

// ATOL enters mode 1 with password 30 before the same three header lines; the item's operation
// call follows right after its fields.
Calls atol_opening(const QString &price, const QString &operation)
{
    Calls out{QStringLiteral("DeviceEnabled := true"), QStringLiteral("Password := 30"), QStringLiteral("Mode := 1"),
              QStringLiteral("SetMode() = 0")};
    out << a(QStringLiteral("СФОРМИРОВАНО VELMORA")) << a(QStringLiteral("Чек №7 14.03.2026 09:00:00"))
        << a(QStringLiteral("Спасибо за покупку!"))
        << Calls{QStringLiteral("Name := Чек"), QStringLiteral("Price := ") + price, QStringLiteral("Quantity := 1"),
                 QStringLiteral("Department := 1"), operation + QStringLiteral("() = 0")};
    return out;
}

// TypeClose is 0 in the cash cases and 1 in the card case below; an empty caption line is printed
// between the sum and the close.
Calls atol_closing(const QString &summ, int type_close)
{
    Calls out{QStringLiteral("Summ := ") + summ};
    out << a(QString())
        << Calls{QStringLiteral("TypeClose := ") + QString::number(type_close), QStringLiteral("Delivery() = 0"),
                 QStringLiteral("DeviceEnabled := false")};
    return out;
}

// The coffee line of the orders below: 2 x 617.25 = 1234.5, dots up to 32 characters (at most 27 or 12 of them).
Calls coffee(bool shtrih)
{
    // Both print helpers share one signature, so one is picked by kind and the line texts are
    // shared.
    const auto p = shtrih ? s : a;
    // Trace: "2 x 617.25" and "1234.5" take 16 of the 32 characters, leaving 16 dots; the Shtrih
    // line keeps all 16, the ATOL line is cut to its 12-dot cap.
    return p(QStringLiteral("1) Кофе")) + p(shtrih ? QStringLiteral("2 x 617.25................1234.5")
                                                   : QStringLiteral("2 x 617.25............1234.5"));
}

const FiscalTest::Line coffee_line{1, 617.25, 2, 1234.5};

struct ReceiptCase
{
    const char *name;
    int kind;
    FiscalTest::Order order;
    const char *type_;
    std::vector<std::pair<QString, QString>> settings;
    bool cash_in_drawer; // a return pays cash out of the drawer
    Calls calls;
    QStringList tape; // lines the register printed
};

std::vector<ReceiptCase> receipt_cases()
{
    // Payment 1 is cash and 2 card; the cash order pays 1500 against 1234.5.
    const FiscalTest::Order cash{1234.5, 1500, 1, {coffee_line}, {}};
    FiscalTest::Order card{880, 880, 2, {{2, 800, 1, 800}}, {}};
    // A 10% service on the 800 item is 80, which makes the 880 total.
    card.service_percent = 10;
    card.service_sum = 80;
    // Payment 0 marks a split: the parts 100.5 cash and 200.5 card are expected to print as 101
    // and 200, which add up to the rounded 301.
    const FiscalTest::Order split{301, 301, 0, {{1, 301, 1, 301}}, {{1, 100.5, 0}, {2, 200.5, 1}}};
    // The part of type -1 is a certificate: 1000 + 500 are paid through the register, the 300 is
    // not, so the price sent is 1500 and the certificate shows only as a printed line.
    const FiscalTest::Order certificate{1800, 1800, 0, {{1, 1800, 1, 1800}}, {{1, 1000, 0}, {2, 500, 1}, {3, 300, -1}}};
    const FiscalTest::Order returned{-500, 500, 1, {{1, 500, -1, -500}}, {}};
    const FiscalTest::Order deposit{1234.5, 1234.5, 4, {coffee_line}, {}};
    const FiscalTest::Order elvis{2500, 2500, 1, {{1, 2500, 1, 2500}}, {}};
    // The long name wraps at 32 characters on the Shtrih kind; "1 x 800" plus 22 dots plus "800"
    // fills exactly 32.
    const Calls cake_shtrih = s(QStringLiteral("1) Торт шоколадный с вишней и сл")) + s(QStringLiteral("ивками")) +
                              s(QStringLiteral("1 x 800") + QString(22, u'.') + QStringLiteral("800"));
    // Dots fill 32 less "1 x " and both numbers, capped at 27 for Shtrih and 12 for ATOL; for 500
    // and 500 that is 32 - 4 - 3 - 3 = 22, kept in full on Shtrih and cut to 12 on ATOL.
    const auto single = [](bool shtrih, const QString &price, const QString &total) {
        const auto p = shtrih ? s : a;
        return p(QStringLiteral("1) Кофе")) +
               p(QStringLiteral("1 x ") + price +
                 QString(qMin(shtrih ? 27 : 12, 32 - 4 - int(price.size()) - int(total.size())), u'.') + total);
    };
    // Header lines of the non-fiscal receipt only; fiscal receipts use the three-line opening
    // instead.
    const Calls non_fiscal_head = s(QStringLiteral("Дата: 14.03.2026 09:26:53")) + s(QStringLiteral("--------------")) +
                                  s(QStringLiteral("Товар")) + s(QStringLiteral("Цена*Кол-во=Сумма")) +
                                  s(QStringLiteral("--------------"));

    // In the first case 1500 is paid against the rounded 1234, so the tape shows 266 of change.
    return {
        {"ShtrihCashWithChange",
         fiscal_shtrih,
         cash,
         "sale",
         {},
         false,
         shtrih_status + shtrih_opening(QStringLiteral("1234"), QStringLiteral("sale")) + coffee(true) +
             shtrih_closing({QStringLiteral("Summ1 := int64 1500"), QStringLiteral("Summ2 := int64 0")}),
         {QStringLiteral("ИТОГ                    =1234.00"), QStringLiteral("СДАЧА                    =266.00")}},
        // A line refused in full sells nothing: the register is not asked to sell zero (a real one refuses that).
        {"ShtrihFullyRefusedLineIsLeftOut",
         fiscal_shtrih,
         {1234.5, 1500, 1, {coffee_line, {2, 800, 1, 800}, {2, 800, -1, -800}}, {}},
         "sale",
         {},
         false,
         shtrih_status + shtrih_opening(QStringLiteral("1234"), QStringLiteral("sale")) + coffee(true) +
             shtrih_closing({QStringLiteral("Summ1 := int64 1500"), QStringLiteral("Summ2 := int64 0")}),
         {QStringLiteral("ИТОГ                    =1234.00")}},
        {"ShtrihCardWithService",
         fiscal_shtrih,
         card,
         "sale",
         {{QStringLiteral("tax_shtrih"), QStringLiteral("1")}},
         false,
         shtrih_status +
             [] {
                 Calls c = shtrih_opening(QStringLiteral("880"), QStringLiteral("sale"));
                 // tax_shtrih set to 1 turns the sale's tax1 from 0 to 1 and leaves the rest of
                 // the opening as it is.
                 c.replace(c.indexOf(QStringLiteral("tax1 := 0")), QStringLiteral("tax1 := 1"));
                 return c;
             }() +
             cake_shtrih + s(QStringLiteral("Обслуживание, 10%")) +
             s(QStringLiteral("1 x 80........................80")) +
             shtrih_closing({QStringLiteral("Summ2 := int64 880"), QStringLiteral("Summ1 := int64 0")}),
         {QStringLiteral("БЕЗНАЛИЧНЫМИ             =880.00"), QStringLiteral("ОТДЕЛ 1                 НДС ГР.1")}},
        {"ShtrihSplitPartsCoverTheRoundedPrice",
         fiscal_shtrih,
         split,
         "sale",
         {},
         false,
         shtrih_status + shtrih_opening(QStringLiteral("301"), QStringLiteral("sale")) +
             single(true, QStringLiteral("301"), QStringLiteral("301")) +
             shtrih_closing(Calls{QStringLiteral("Summ1 := int64 0"), QStringLiteral("Summ2 := int64 0"),
                                  QStringLiteral("Summ1 := int64 101"), QStringLiteral("Summ2 := int64 200")} +
                            s(QStringLiteral("Типы оплаты:"))),
         {QStringLiteral("НАЛИЧНЫМИ                =101.00"), QStringLiteral("БЕЗНАЛИЧНЫМИ             =200.00")}},
        {"ShtrihCertificatePartLeavesThePrice",
         fiscal_shtrih,
         certificate,
         "sale",
         {},
         false,
         shtrih_status + shtrih_opening(QStringLiteral("1500"), QStringLiteral("sale")) +
             single(true, QStringLiteral("1800"), QStringLiteral("1800")) +
             shtrih_closing(Calls{QStringLiteral("Summ1 := int64 0"), QStringLiteral("Summ2 := int64 0"),
                                  QStringLiteral("Summ1 := int64 1000"), QStringLiteral("Summ2 := int64 500")} +
                            s(QStringLiteral("Типы оплаты:")) + s(QStringLiteral("Сертификат=300"))),
         {QStringLiteral("ИТОГ                    =1500.00"), QStringLiteral("Сертификат=300")}},
        {"ShtrihCashReturn",
         fiscal_shtrih,
         returned,
         "return",
         {},
         true,
         shtrih_status + shtrih_opening(QStringLiteral("500"), QStringLiteral("ReturnSale")) +
             single(true, QStringLiteral("500"), QStringLiteral("500")) +
             shtrih_closing({QStringLiteral("Summ1 := int64 500"), QStringLiteral("Summ2 := int64 0")}),
         {QStringLiteral("ВОЗВРАТ ПРИХОДА            №0001")}},
        {"ShtrihNonFiscalForAnotherPaymentType",
         fiscal_shtrih,
         deposit,
         "sale",
         {{QStringLiteral("open_money_box"), QStringLiteral("1")}},
         false,
         shtrih_status + non_fiscal_head + coffee(true) + s(QString()) + s(QStringLiteral("ВСЕГО: 1234.5")) +
             Calls{QStringLiteral("StringForPrinting := ИТОГ: 1234.5"), QStringLiteral("PrintWideString() = 0"),
                   QStringLiteral("StringQuantity := 6"), QStringLiteral("FeedDocument() = 0"),
                   QStringLiteral("CutType := true"), QStringLiteral("CutCheck() = 0"),
                   QStringLiteral("OpenDrawer() = 0"), QStringLiteral("Disconnect() = 0")},
         {QStringLiteral("И Т О Г :   1 2 3 4 . 5"), QStringLiteral("[денежный ящик открыт]")}},
        {"AtolCashWithChange",
         fiscal_atol,
         cash,
         "sale",
         {},
         false,
         atol_status + atol_opening(QStringLiteral("int64 1234"), QStringLiteral("Registration")) + coffee(false) +
             atol_closing(QStringLiteral("int64 1500"), 0),
         {QStringLiteral("СДАЧА                    =266.00")}},
        {"AtolCard",
         fiscal_atol,
         card,
         "sale",
         {},
         false,
         atol_status + atol_opening(QStringLiteral("int64 880"), QStringLiteral("Registration")) +
             a(QStringLiteral("1) Торт шоколадный с вишней и сл")) + a(QStringLiteral("ивками")) +
             a(QStringLiteral("1 x 800............800")) + a(QStringLiteral("Обслуживание, 10%")) +
             a(QStringLiteral("1 x 80............80")) + atol_closing(QStringLiteral("int64 880"), 1),
         {QStringLiteral("БЕЗНАЛИЧНЫМИ             =880.00")}},
        {"AtolReturnPaysTheRoundedTotal",
         fiscal_atol,
         returned,
         "return",
         {},
         true,
         atol_status + atol_opening(QStringLiteral("int64 500"), QStringLiteral("Return")) +
             single(false, QStringLiteral("500"), QStringLiteral("500")) + atol_closing(QStringLiteral("int64 500"), 0),
         {QStringLiteral("ВОЗВРАТ ПРИХОДА            №0001"), QStringLiteral("НАЛИЧНЫМИ                =500.00")}},
        {"AtolMicroFHasNoItemLines",
         fiscal_atol,
         cash,
         "sale",
         {{QStringLiteral("micro-F"), QStringLiteral("1")}},
         false,
         atol_status + atol_opening(QStringLiteral("int64 1234"), QStringLiteral("Registration")) +
             atol_closing(QStringLiteral("int64 1500"), 0),
         {}},
        {"ElvisAmountsDividedBy100",
         fiscal_atol_alt,
         elvis,
         "sale",
         {{QStringLiteral("elvis_div_sum"), QStringLiteral("1")}},
         false,
         atol_status + atol_opening(QStringLiteral("double 25"), QStringLiteral("Registration")) +
             single(false, QStringLiteral("2500"), QStringLiteral("2500")) +
             atol_closing(QStringLiteral("double 25"), 0),
         {QStringLiteral("ИТОГ                      =25.00")}},
        {"AtolNonFiscalForAnotherPaymentType",
         fiscal_atol,
         deposit,
         "sale",
         {},
         false,
         atol_status + Calls{QStringLiteral("DeviceEnabled := true")} + a(QStringLiteral("Дата: 14.03.2026 09:26:53")) +
             a(QStringLiteral("--------------")) + a(QStringLiteral("Товар")) + a(QStringLiteral("Цена*Кол-во=Сумма")) +
             a(QStringLiteral("--------------")) + coffee(false) + a(QStringLiteral("ВСЕГО: 1234.5")) +
             a(QStringLiteral("ИТОГ: 1234.5")) + a(QString()) + a(QString()) + a(QString()) + a(QString()) +
             Calls{QStringLiteral("FullCut() = 0"), QStringLiteral("DeviceEnabled := false")},
         {QStringLiteral("ИТОГ: 1234.5")}},
    };
}

// Receipts adds nothing to FiscalTest; it only names the parameterised suite.
class Receipts : public FiscalTest
{
};

TEST_P(Receipts, EachPaymentMakesTheExactCallsAndPrints)
{
    for (const ReceiptCase &c : receipt_cases()) {
        SCOPED_TRACE(c.name);
        // given: a fresh register of the kind and the paid order
        run(QStringLiteral("DELETE FROM d_order"));
        run(QStringLiteral("DELETE FROM t_order"));
        run(QStringLiteral("DELETE FROM t_order_price_type"));
        QDir(m_dir.filePath(QStringLiteral("fiscal"))).removeRecursively();
        m_factory =
            std::make_unique<emulated::EmulatedDriverFactory>(m_dir.filePath(QStringLiteral("fiscal")), m_clock);
        m_registers = std::make_unique<FiscalRegisters>(*m_base, m_config, *m_factory);
        // Settings outlive the rebuild, so every switch a case might set is reset to "0" before
        // this case's own values go in; otherwise tax_shtrih or micro-F would leak into later
        // cases.
        for (const QString &name : {QStringLiteral("tax_shtrih"), QStringLiteral("open_money_box"),
                                    QStringLiteral("micro-F"), QStringLiteral("elvis_div_sum")})
            m_settings->set_setting(name, QStringLiteral("0"));
        for (const auto &[name, value] : c.settings)
            m_settings->set_setting(name, value);
        use(c.kind);
        // A return pays cash out of the drawer, so 100000 is put in first.
        if (c.cash_in_drawer) {
            ASSERT_EQ(model().cash_in(100000), emulated::RegisterError::none);
        }
        store(c.order);
        // The tape file name is taken from the model so tape() reads this register's tape.
        m_tape_name = model().tape_path().section(u'/', -1);

        // when
        const QString result = check(QString::fromLatin1(c.type_));

        // then
        EXPECT_EQ(result, QStringLiteral("ok"));
        EXPECT_EQ(driver().calls(), c.calls);
        // Each successful case must leave no receipt open.
        EXPECT_FALSE(model().receipt_open());
        const QStringList printed = tape().split(u'\n');
        for (const QString &line : c.tape)
            EXPECT_TRUE(printed.contains(line)) << line.toStdString() << "\n" << tape().toStdString();
    }
    // Prompts are checked once after every case has run: none of them may show the operator
    // anything.
    EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'\n').toStdString();
}

TEST_P(Receipts, WithoutAFiscalRegisterNothingIsTouched)
{
    use(fiscal_shtrih);
    store({100, 100, 1, {{1, 100, 1, 100}}, {}});
    // With use_FR at 0 the receipt counts as ok and no driver call is made.
    m_config.use_FR = 0;
    EXPECT_EQ(check(), QStringLiteral("ok"));
    EXPECT_TRUE(driver().calls().isEmpty());

    m_config.use_FR = 1;
    // use_FR on with no register chosen gives "err" and two prompts: the missing choice, then the
    // general printing error.
    m_config.which_fr_use = fiscal_none;
    EXPECT_EQ(check(), QStringLiteral("err"));
    EXPECT_EQ(m_prompts.message_texts(), QStringList({QStringLiteral("Не выбран Фискальный принтер для работы!"),
                                                      QStringLiteral("Ошибка при печати на ФР: err")}));

    // The print driver without its library says so, never "ok".
    m_config.which_fr_use = fiscal_print_driver;
    const QString no_library = check();
    EXPECT_TRUE(no_library.startsWith(QStringLiteral("Не удалось загрузить библиотеку prnbridge.dll")))
        << no_library.toStdString();
    EXPECT_EQ(m_prompts.message_texts().last(), QStringLiteral("Ошибка при печати на ФР: ") + no_library);
    // The serial register with no cable says so, and leaves the Shtrih-M driver alone.
    m_settings->set_setting(QStringLiteral("FR_PORT_COM"), m_dir.filePath(QStringLiteral("no-port")));
    m_config.which_fr_use = fiscal_serial_library;
    const QString result = check();
    EXPECT_TRUE(
        result.startsWith(QStringLiteral("Ошибка при подключеннии FR ") + m_dir.filePath(QStringLiteral("no-port"))))
        << result.toStdString();
    EXPECT_EQ(m_prompts.message_texts().last(), QStringLiteral("Ошибка при печати на ФР: ") + result);
    EXPECT_TRUE(driver().calls().isEmpty());
}

struct FailureCase
{
    const char *name;
    int kind;
    int payment;                                      // 1 cash, 4 deposit (non-fiscal), 0 split
    std::vector<std::pair<QString, QString>> control; // told to the register before the receipt
    QString result;
    QString log; // a diagnostic log line that must be there, if any
};

TEST_P(Receipts, FailuresGiveTheOperatorTheirTexts)
{
    const QString expired = fiscal_shift_expired;
    // Each control is set on the emulated model before check(), and result is the text the
    // operator sees; a close raised as an exception gives "false" and is only logged, while a
    // refused close logs the same text it returns.
    const std::vector<FailureCase> cases{
        {"ShtrihNoLink",
         fiscal_shtrih,
         1,
         {{QStringLiteral("link"), QStringLiteral("off")}},
         QStringLiteral("-1 Нет связи"),
         {}},
        {"ShtrihDriverRaises",
         fiscal_shtrih,
         1,
         {{QStringLiteral("exception"), QStringLiteral("Класс не зарегистрирован")}},
         QStringLiteral("Ошибка при подключеннии FR Класс не зарегистрирован"),
         {}},
        {"ShtrihPaperOut",
         fiscal_shtrih,
         1,
         {{QStringLiteral("paper"), QStringLiteral("out")}},
         QStringLiteral("107 Нет чековой ленты"),
         {}},
        {"Shtrih24Hours", fiscal_shtrih, 1, {{QStringLiteral("shift"), QStringLiteral("expired")}}, expired, {}},
        {"ShtrihStatusFails",
         fiscal_shtrih,
         1,
         {{QStringLiteral("fail.GetShortECRStatus"), QStringLiteral("-34")}},
         QStringLiteral("-34 Ошибка ожидания печати"),
         {}},
        {"ShtrihDriverRaisesAtTheClose",
         fiscal_shtrih,
         1,
         {{QStringLiteral("raise.CloseCheck"), QStringLiteral("Разрыв связи")}},
         QStringLiteral("false"),
         QStringLiteral("FR LIGHT SHTRIH:Разрыв связи")},
        {"ShtrihCloseRefused",
         fiscal_shtrih,
         1,
         {{QStringLiteral("fail_once.CloseCheck"), QStringLiteral("69")}},
         QStringLiteral("69. Сумма всех видов оплаты меньше итога чека"),
         QStringLiteral("Ошибка печати на ККМ: 69. Сумма всех видов оплаты меньше итога чека")},
        {"AtolNoLink",
         fiscal_atol,
         1,
         {{QStringLiteral("link"), QStringLiteral("off")}},
         QStringLiteral("Ошибка при подключеннии FR Нет связи"),
         {}},
        {"AtolDriverRaises",
         fiscal_atol,
         1,
         {{QStringLiteral("exception"), QStringLiteral("Класс не зарегистрирован")}},
         QStringLiteral("Ошибка при подключеннии FR Класс не зарегистрирован"),
         {}},
        {"AtolSplitPayment",
         fiscal_atol,
         0,
         {},
         QStringLiteral("Нельзя оплатить чек смешанным типом оплаты используя ФР АТОЛЛ"),
         {}},
        {"Atol24Hours",
         fiscal_atol,
         1,
         {{QStringLiteral("shift"), QStringLiteral("expired")}},
         QStringLiteral("-3822. Смена превысила 24 часа"),
         {}},
        {"AtolCloseRefused",
         fiscal_atol,
         1,
         {{QStringLiteral("fail_once.Delivery"), QStringLiteral("-3807")}},
         QStringLiteral("-3807. Нет бумаги"),
         QStringLiteral("Ошибка печати на FR_ATOL: -3807. Нет бумаги")},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh register and cleared prompts and log per case keep the message list to this
        // case's single message.
        run(QStringLiteral("DELETE FROM d_order"));
        run(QStringLiteral("DELETE FROM t_order_price_type"));
        QDir(m_dir.filePath(QStringLiteral("fiscal"))).removeRecursively();
        m_factory =
            std::make_unique<emulated::EmulatedDriverFactory>(m_dir.filePath(QStringLiteral("fiscal")), m_clock);
        m_registers = std::make_unique<FiscalRegisters>(*m_base, m_config, *m_factory);
        m_prompts.messages.clear();
        m_log.clear();
        use(c.kind);
        FiscalTest::Order order{100, 100, c.payment, {{1, 100, 1, 100}}, {}};
        // Payment 0 needs split parts, here 50 in cash and 50 by card, which the ATOL kind refuses
        // outright.
        if (c.payment == 0)
            order.parts = {{1, 50, 0}, {2, 50, 1}};
        store(order);
        for (const auto &[key, value] : c.control)
            model().set_control(key, value);

        EXPECT_EQ(check(), c.result);
        EXPECT_EQ(m_prompts.message_texts(), QStringList{QStringLiteral("Ошибка при печати на ФР: ") + c.result});
        if (!c.log.isEmpty()) {
            EXPECT_TRUE(m_log.lines().join(u'\n').contains(c.log)) << m_log.lines().join(u'\n').toStdString();
        }
        // Whatever the failure, no sale is counted on the register.
        EXPECT_EQ(model().counters().sales_count, 0) << "no sale is registered";
        // Clears the exception control before the next case starts.
        model().set_control(QStringLiteral("exception"), {});
    }
}

TEST_P(Receipts, ARefusedCloseIsCancelledAndTheNextReceiptGoesThrough)
{
    use(fiscal_shtrih);
    store({100, 100, 1, {{1, 100, 1, 100}}, {}});
    // fail_once makes only the first CloseCheck return 69, so the second check below goes through.
    model().set_control(QStringLiteral("fail_once.CloseCheck"), QStringLiteral("69"));
    ASSERT_EQ(check(), QStringLiteral("69. Сумма всех видов оплаты меньше итога чека"));
    const QStringList calls = driver().calls();
    // After the refused close the driver disconnects, reconnects, ContinuePrint answers 115, and
    // CancelCheck cancels the open receipt.
    EXPECT_EQ(calls.mid(calls.indexOf(QStringLiteral("CloseCheck() = 69"))),
              QStringList({QStringLiteral("CloseCheck() = 69"), QStringLiteral("Disconnect() = 0"),
                           QStringLiteral("connect() = 0"), QStringLiteral("ContinuePrint() = 115"),
                           QStringLiteral("CancelCheck() = 0"), QStringLiteral("Disconnect() = 0")}));
    EXPECT_FALSE(model().receipt_open());
    EXPECT_TRUE(tape().contains(QStringLiteral("ЧЕК АННУЛИРОВАН")));
    // the payment was rolled back and is paid again
    EXPECT_EQ(check(), QStringLiteral("ok"));
    EXPECT_EQ(model().counters().sales_count, 1);
}

TEST_P(Receipts, AnAtolReceiptLeftOpenIsCancelledByTheNextStatus)
{
    use(fiscal_atol);
    // The tape name is set by hand here rather than taken from the model.
    m_tape_name = QStringLiteral("atol.tape.txt");
    store({100, 100, 1, {{1, 100, 1, 100}}, {}});
    model().set_control(QStringLiteral("fail_once.Delivery"), QStringLiteral("-3807"));
    // Delivery fails once, leaving the ATOL receipt open.
    ASSERT_NE(check(), QStringLiteral("ok"));
    EXPECT_TRUE(model().receipt_open());
    driver().clear_calls();
    EXPECT_EQ(check(), QStringLiteral("ok"));
    // The next check cancels it within its own status step, after SetMode and before the new
    // receipt opens; one sale and one cancellation are counted.
    EXPECT_EQ(
        driver().calls().mid(0, 7),
        QStringList({QStringLiteral("DeviceEnabled := true"), QStringLiteral("GetStatus() = 0"),
                     QStringLiteral("Password := 30"), QStringLiteral("Mode := 1"), QStringLiteral("SetMode() = 0"),
                     QStringLiteral("CancelCheck() = 0"), QStringLiteral("DeviceEnabled := false")}));
    EXPECT_EQ(model().counters().sales_count, 1);
    EXPECT_EQ(model().counters().cancelled_count, 1);
}

TEST_P(Receipts, ANonFiscalReceiptWithTheRegisterDownStillSavesTheOrder)
{
    use(fiscal_shtrih);
    // Payment 4 is non-fiscal: with the link off the result is still ok, and the operator is told
    // the bill was saved but not printed.
    store({100, 100, 4, {{1, 100, 1, 100}}, {}});
    model().set_control(QStringLiteral("link"), QStringLiteral("off"));
    EXPECT_EQ(check(), QStringLiteral("ok"));
    EXPECT_EQ(m_prompts.message_texts(), QStringList{QStringLiteral("Счет был сохранен, но чек не распечатался!")});
}

TEST_P(Receipts, HalvesGoToTheEvenWholeNumber)
{
    use(fiscal_shtrih);
    // Exact halves go to the even whole number: 1234.5 to 1234, 1235.5 to 1236, 0.5 to 0; anything
    // off the half goes to the nearer whole, so 99.51 and 100.49 both give 100.
    const std::vector<std::pair<double, QString>> cases{{1234.5, QStringLiteral("1234")},
                                                        {1235.5, QStringLiteral("1236")},
                                                        {0.5, QStringLiteral("0")},
                                                        {99.51, QStringLiteral("100")},
                                                        {100.49, QStringLiteral("100")}};
    // Ids from 20 keep each case's order apart, and the call list is cleared so contains() sees
    // only this receipt's calls.
    qint64 id = 20;
    for (const auto &[total, price] : cases) {
        store({total, total, 1, {{1, total, 1, total}}, {}}, id);
        driver().clear_calls();
        EXPECT_EQ(check(QStringLiteral("sale"), id), QStringLiteral("ok"));
        // The item price and the cash sum both carry the same rounded value.
        EXPECT_TRUE(driver().calls().contains(QStringLiteral("Price := int64 ") + price)) << total;
        EXPECT_TRUE(driver().calls().contains(QStringLiteral("Summ1 := int64 ") + price)) << total;
        ++id;
    }
}

VELMORA_ON_BOTH_KINDS(Receipts);

} // namespace
