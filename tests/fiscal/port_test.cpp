// The Shtrih-M register on a serial port, on both database kinds: the workstation's port library talks over a
// pseudo-terminal to the emulated serial register, which stands on the same register model as the emulated drivers.
// Sales and returns, X and Z, and what the line and the register can do wrong: a damaged or lost frame, a register
// that falls silent mid-receipt, a refused receipt, no paper, a wrong password, an unplugged cable.

#include "fiscal/emulated/serial_register.h"
#include "fiscal/port_register.h"
#include "fiscal_fixture.h"
#include "platform/port_protocol.h"
#include "platform/serial_port_library.h"

using namespace velmora;
using velmora::test::FiscalTest;

namespace {

// -- the wire format

TEST(PortWire, FramesCarryTheirBodyAndChecksum)
{
    // The fields hold Cyrillic text and an "=" so that encode and decode_request must carry them
    // through unchanged. The sequence number 7 is checked after decoding.
    const port_wire::Request request{
        7,
        QStringLiteral("register_sale"),
        QStringLiteral("0030"),
        {{QStringLiteral("price"), QStringLiteral("1234")}, {QStringLiteral("text"), QStringLiteral("Чек=1")}}};
    // encode builds the body and frame wraps it. The STX check holds only for the first byte of
    // the wrapped frame.
    const QByteArray bytes = port_wire::frame(port_wire::encode(request));
    EXPECT_EQ(bytes[0], port_wire::STX);
    // CRC-16/CCITT-FALSE's check value.
    EXPECT_EQ(port_wire::crc16("123456789"), 0x29B1);

    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::vector<port_wire::FrameReader::Kind> items;
    };
    // Flipping the lowest bit of byte 5 damages the frame's contents while its length stays the
    // same. The reader should then report one bad_frame rather than a frame.
    QByteArray damaged = bytes;
    damaged[5] = static_cast<char>(damaged[5] ^ 0x01);
    // Stray bytes before a frame are each reported as control items and do not stop the frame
    // after them from being read. A stray STX with an impossible length gives two control items
    // before the real frame. A frame missing its last byte gives no item at all.
    const std::vector<Case> cases{
        {"a frame", bytes, {port_wire::FrameReader::Kind::frame}},
        {"noise, then a frame",
         QByteArray("\xFF\x00", 2) + bytes,
         {port_wire::FrameReader::Kind::control, port_wire::FrameReader::Kind::control,
          port_wire::FrameReader::Kind::frame}},
        {"a stray STX with an impossible length",
         QByteArray("\x02\xFF\xFF", 3) + bytes,
         {port_wire::FrameReader::Kind::control, port_wire::FrameReader::Kind::control,
          port_wire::FrameReader::Kind::frame}},
        {"a damaged body", damaged, {port_wire::FrameReader::Kind::bad_frame}},
        {"a frame cut short", bytes.left(bytes.size() - 1), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        port_wire::FrameReader reader;
        // byte by byte, as a slow line delivers it
        std::vector<port_wire::FrameReader::Kind> seen;
        port_wire::FrameReader::Item last;
        // The reader gets one byte at a time. After each byte it is drained until next() returns
        // none, so a frame must be pieced together across feeds.
        for (const char b : c.bytes) {
            reader.feed(QByteArray(1, b));
            for (auto item = reader.next(); item.kind != port_wire::FrameReader::Kind::none; item = reader.next()) {
                seen.push_back(item.kind);
                last = item;
            }
        }
        EXPECT_EQ(seen, c.items);
        // Only a frame that arrived whole is decoded, and its fields must match the request that
        // was sent.
        if (!seen.empty() && seen.back() == port_wire::FrameReader::Kind::frame) {
            const auto decoded = port_wire::decode_request(last.body);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(decoded->seq, 7);
            EXPECT_EQ(decoded->command, request.command);
            EXPECT_EQ(decoded->password, request.password);
            EXPECT_EQ(decoded->fields, request.fields);
        }
    }
}

// -- the register kind over the line

class PortTest : public FiscalTest
{
protected:
    void SetUp() override
    {
        FiscalTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The serial register is built on a register model. The counters, receipt state and
        // document number the tests read all come from that model, through with_model.
        auto model =
            std::make_shared<emulated::RegisterModel>(m_dir.filePath(QStringLiteral("fiscal")), QStringLiteral("port"),
                                                      QStringLiteral("ПОРТ ФР-300 ЭМУЛЯТОР"), m_clock);
        m_register = std::make_unique<emulated::SerialRegister>(model);
        QString error;
        ASSERT_TRUE(m_register->start(&error)) << error.toStdString();
        // The workstation's port setting names the emulated register's device, so the library
        // opens the register's end of the line.
        m_settings->set_setting(port_setting_com, m_register->device());
        m_settings->set_setting(port_setting_baud_rate, QStringLiteral("115200"));
        m_library = std::make_shared<SerialPortLibrary>(m_dir.path(), PortTimings{100, 600, 3});
        // Only bytes going out from the workstation ('>') are collected.
        // AWrongChecksumIsAnsweredWithNak looks for a NAK among them.
        m_library->trace = [this](char direction, const QByteArray &bytes) {
            if (direction == '>')
                m_sent += bytes;
        };
        // The configuration is switched to the serial library kind, with this library as its
        // driver. The registers used by check() and report() then go through the line.
        m_config.which_fr_use = fiscal_serial_library;
        m_config.fiscal_driver = m_library;
        m_tape_name = QStringLiteral("port.tape.txt");
    }
    void TearDown() override
    {
        // m_register is null when SetUp returned early.
        if (m_register)
            m_register->stop();
        FiscalTest::TearDown();
    }

    emulated::ShiftCounters counters() const
    {
        // The counters come straight from the register's model, so they show what the register
        // recorded, not what the workstation believed it sent.
        return m_register->with_model([](const emulated::RegisterModel &m) { return m.counters(); });
    }
    bool receipt_open() const
    {
        return m_register->with_model([](const emulated::RegisterModel &m) { return m.receipt_open(); });
    }
    int documents() const
    {
        return m_register->with_model([](const emulated::RegisterModel &m) { return m.document_number(); });
    }
    QStringList commands_named(const QString &name) const
    {
        // Only recorded commands that start with the name followed by "(" match. "open_receipt"
        // therefore does not match "reopen_receipt(" or "open_receipt_x(".
        return m_register->commands().filter(QRegularExpression(QStringLiteral("^") + name + QStringLiteral("\\(")));
    }
    QString report(const QString &kind) { return m_registers->fiscal_report(kind); }

    std::unique_ptr<emulated::SerialRegister> m_register;
    std::shared_ptr<SerialPortLibrary> m_library;
    QByteArray m_sent;
};

// A cash sale closes with the money handed over (1500, kind P), and the register works out the
// change. A card sale closes with its total rounded half to even: 100.5 gives 100, kind D. Returns
// close with the positive total, 300 cash and 200 card.
TEST_P(PortTest, SalesAndReturnsCloseWithTheAmountsTheirPaymentGives)
{
    struct Case
    {
        const char *name;
        const char *type_;
        Order order;
        QString close; // the close command as the register received it
    };
    const std::vector<Case> cases{
        {"cash sale: the money handed over, the register gives change",
         "sale",
         {1234.5, 1500, 1, {{1, 1234.5, 1, 1234.5}}, {}},
         QStringLiteral("amount=1500, index=0, kind=P, text=")},
        {"card sale: the total, halves to even",
         "sale",
         {100.5, 100.5, 2, {{1, 50.25, 2, 100.5}}, {}},
         QStringLiteral("amount=100, index=0, kind=D, text=")},
        {"cash return: the total",
         "return",
         {-300, -300, 1, {{1, 150, -2, -300}}, {}},
         QStringLiteral("amount=300, index=0, kind=P, text=")},
        {"card return: the total",
         "return",
         {-200, -200, 2, {{2, 200, -1, -200}}, {}},
         QStringLiteral("amount=200, index=0, kind=D, text=")},
    };
    qint64 id = order_id;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        store(c.order, id);
        m_register->clear_commands();
        EXPECT_EQ(check(QString::fromLatin1(c.type_), id), fiscal_ok);
        EXPECT_EQ(commands_named(QStringLiteral("close_receipt")),
                  QStringList{QStringLiteral("close_receipt(") + c.close + QStringLiteral(") = 0")});
        EXPECT_FALSE(receipt_open());
    }
    const emulated::ShiftCounters after = counters();
    EXPECT_EQ(after.sales_count, 2);
    // The sums are in kopecks of the rounded amounts. 1234.5 rounds half to even to 1234, that is
    // 123400, and the card sale's 100 is 10000.
    EXPECT_EQ(after.sales_sum, 123400 + 10000);
    EXPECT_EQ(after.sales_cash, 123400);
    EXPECT_EQ(after.sales_noncash, 10000);
    EXPECT_EQ(after.returns_count, 2);
    EXPECT_EQ(after.returns_cash, 30000);
    EXPECT_EQ(after.returns_noncash, 20000);
    EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'\n').toStdString();

    const QString paper = tape();
    EXPECT_TRUE(paper.contains(QStringLiteral("СФОРМИРОВАНО VELMORA\n"))) << paper.toStdString();
    EXPECT_TRUE(paper.contains(QStringLiteral("ВОЗВРАТ ПРИХОДА")));
    // The change is 1500 − 1234 = 266.
    EXPECT_TRUE(paper.contains(QRegularExpression(QStringLiteral("\nСДАЧА +=266\\.00\n"))));
    // The long name is wrapped at 32 characters, the amounts line joined by dots.
    EXPECT_TRUE(paper.contains(QStringLiteral("1) Торт шоколадный с вишней и сл\nивками\n1 x 200") + QString(22, u'.') +
                               QStringLiteral("200\n")))
        << paper.toStdString();
}

TEST_P(PortTest, XAndZReports)
{
    store({100, 100, 1, {{1, 100, 1, 100}}, {}});
    ASSERT_EQ(check(), fiscal_ok);
    EXPECT_EQ(report(QStringLiteral("x_rep")), fiscal_ok);
    EXPECT_EQ(report(QStringLiteral("z_rep")), fiscal_ok);
    // After the Z report the shift's sales count is back to zero.
    EXPECT_EQ(counters().sales_count, 0) << "the Z report zeroes the shift";
    // A Z report of a shift the register had closed already is done.
    EXPECT_EQ(report(QStringLiteral("z_rep")), fiscal_ok);
    const QString paper = tape();
    EXPECT_EQ(paper.count(QStringLiteral("ОТЧЕТ БЕЗ ГАШЕНИЯ (X)")), 1) << paper.toStdString();
    EXPECT_EQ(paper.count(QStringLiteral("ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ (Z)")), 1);
    EXPECT_EQ(commands_named(QStringLiteral("report_with_clearing")).size(), 2);

    // Paper out: the operator reads why.
    m_register->set_control(QStringLiteral("paper"), QStringLiteral("out"));
    // With the paper out, the X report fails. The register's code 107 and its text reach the
    // operator.
    EXPECT_EQ(report(QStringLiteral("x_rep")), QStringLiteral("Ошибка X-report на ККМ: 107. Нет чековой ленты"));
}

// Each case makes a different line fault on the first receipt command. In every case the sale must
// be counted exactly once, and register_sale and close_receipt must each appear once in the
// register's record. A retried or repeated request must therefore never register a second sale.
TEST_P(PortTest, ADamagedOrLostFrameIsSentAgainAndRegisteredOnce)
{
    struct Case
    {
        const char *name;
        QString key;
        QString value;
    };
    const std::vector<Case> cases{
        {"an answer with a wrong checksum", QStringLiteral("corrupt_once"), QStringLiteral("1")},
        {"bytes of a request lost", QStringLiteral("drop_once"), QStringLiteral("7")},
        {"noise before every answer", QStringLiteral("noise"), QStringLiteral("on")},
        {"an answer lost, the request repeated", QStringLiteral("silent_once.register_sale"), QStringLiteral("1")},
    };
    qint64 id = order_id;
    int sales = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store({100, 100, 1, {{1, 100, 1, 100}}, {}}, ++id);
        m_register->clear_commands();
        m_sent.clear();
        // The fault strikes the first receipt command: the status check before it is left alone.
        ASSERT_EQ(m_registers->getFR_PORTstatus(), fiscal_status_ok);
        m_register->set_control(c.key, c.value);
        EXPECT_EQ(check(QStringLiteral("sale"), id), fiscal_ok);
        // An empty value clears the control, so the next case starts with a healthy line.
        m_register->set_control(c.key, {});
        // sales keeps a running count across the cases, and the register's shift counter must
        // match it after each one.
        EXPECT_EQ(counters().sales_count, ++sales);
        EXPECT_EQ(commands_named(QStringLiteral("register_sale")).size(), 1)
            << m_register->commands().join(u'\n').toStdString();
        EXPECT_EQ(commands_named(QStringLiteral("close_receipt")).size(), 1);
    }
    EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'\n').toStdString();
}

TEST_P(PortTest, AWrongChecksumIsAnsweredWithNak)
{
    store({100, 100, 1, {{1, 100, 1, 100}}, {}});
    ASSERT_EQ(m_registers->getFR_PORTstatus(), fiscal_status_ok);
    m_sent.clear();
    m_register->set_control(QStringLiteral("corrupt_once"), QStringLiteral("1"));
    EXPECT_EQ(check(), fiscal_ok);
    // The register's first answer is damaged, so the workstation must have sent a NAK asking for
    // it again.
    EXPECT_TRUE(m_sent.contains(port_wire::NAK)) << "the workstation asked for the damaged answer again";
}

// The register takes the sale and then stops answering. The check returns "-1 Нет связи" and tells
// the operator, while the receipt stays open on the register. The next status check cancels that
// receipt: the cancelled count becomes 1 and no sale is counted. After that, a new check registers
// normally.
TEST_P(PortTest, ARegisterSilentMidReceiptLeavesNothingRegistered)
{
    store({100, 100, 1, {{1, 100, 1, 100}}, {}});
    // given: the register takes the sale and stops answering
    m_register->set_control(QStringLiteral("silent.register_sale"), QStringLiteral("1"));

    // then: the payment is not "ok", and the operator reads why
    EXPECT_EQ(check(), QStringLiteral("-1 Нет связи"));
    EXPECT_EQ(m_prompts.message_texts(), QStringList{QStringLiteral("Ошибка при печати на ФР: -1 Нет связи")});
    EXPECT_TRUE(receipt_open());

    // when: the register answers again, the receipt it was left with is cancelled, never closed
    m_register->set_control(QStringLiteral("link"), {});
    m_register->set_control(QStringLiteral("silent.register_sale"), {});
    EXPECT_EQ(m_registers->getFR_PORTstatus(), fiscal_status_ok);
    EXPECT_FALSE(receipt_open());
    EXPECT_EQ(counters().sales_count, 0);
    EXPECT_EQ(counters().cancelled_count, 1);
    // and the next receipt goes through
    EXPECT_EQ(check(), fiscal_ok);
    EXPECT_EQ(counters().sales_count, 1);
}

TEST_P(PortTest, AClosedReceiptWhoseAnswerWasLostIsFoundInTheRegistersMemory)
{
    store({100, 100, 1, {{1, 100, 1, 100}}, {}}, order_id);
    store({100, 100, 1, {{1, 100, 1, 100}}, {}}, order_id + 1);

    // given: the register closes the receipt and its answer never arrives, but it answers the next connection
    m_register->set_control(QStringLiteral("mute.close_receipt"), QStringLiteral("1"));
    // These shorter timings apply for the rest of this test.
    m_library->set_timings({100, 300, 2});
    // then: the receipt is found in the register's memory and counts, once
    EXPECT_EQ(check(), fiscal_ok);
    // The receipt whose answer never came was found in the register's memory, as the log line
    // says. It was counted once, and the cashier was asked nothing.
    EXPECT_EQ(counters().sales_count, 1);
    EXPECT_TRUE(m_log.lines().join(u'\n').contains(QStringLiteral("FR PORT: чек счета №7 найден в памяти ФР")))
        << m_log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(m_prompts.messages.empty());

    // given: the register closes the receipt and falls silent
    m_register->set_control(QStringLiteral("silent.close_receipt"), QStringLiteral("1"));
    // The single queued "yes" must be used up, which shows that the cashier was asked. The
    // cashier's word is then taken as the receipt being printed.
    m_prompts.yes_no_answers = {true};
    // then: the cashier, who reads the tape, decides
    EXPECT_EQ(check(QStringLiteral("sale"), order_id + 1), fiscal_ok);
    EXPECT_TRUE(m_prompts.yes_no_answers.empty()) << "the cashier was asked";
    EXPECT_EQ(counters().sales_count, 2);
    EXPECT_TRUE(
        m_log.lines().join(u'\n').contains(QStringLiteral("FR PORT: чек счета №8 напечатан (со слов кассира)")));
}

// For each refused receipt, the check returns the register's code and text, and the same text is
// shown to the operator. The receipt is not left open and no sale is counted. The cancelled count
// is compared with its value before the case. Cash below the total and a refused close each cancel
// one receipt. With the paper out, the count does not change.
TEST_P(PortTest, ARejectedReceiptIsCancelledAndTheOperatorReadsWhy)
{
    struct Case
    {
        const char *name;
        QString key;
        QString value;
        Order order;
        QString result;
        int cancelled;
    };
    const std::vector<Case> cases{
        {"cash below the total",
         {},
         {},
         {100, 50, 1, {{1, 100, 1, 100}}, {}},
         QStringLiteral("69 Сумма всех видов оплаты меньше итога чека"),
         1},
        {"the close refused",
         QStringLiteral("fail.close_receipt"),
         QStringLiteral("72"),
         {100, 100, 2, {{1, 100, 1, 100}}, {}},
         QStringLiteral("72 Сумма безналичных оплат превышает итог чека"),
         1},
        {"no paper",
         QStringLiteral("paper"),
         QStringLiteral("out"),
         {100, 100, 1, {{1, 100, 1, 100}}, {}},
         QStringLiteral("107 Нет чековой ленты"),
         0},
    };
    qint64 id = order_id;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store(c.order, ++id);
        const int cancelled = counters().cancelled_count;
        m_prompts.messages.clear();
        // Only the cases with a control key set one, and each clears it again after the check.
        if (!c.key.isEmpty())
            m_register->set_control(c.key, c.value);
        EXPECT_EQ(check(QStringLiteral("sale"), id), c.result);
        if (!c.key.isEmpty())
            m_register->set_control(c.key, {});
        EXPECT_EQ(m_prompts.message_texts(), QStringList{QStringLiteral("Ошибка при печати на ФР: ") + c.result});
        EXPECT_FALSE(receipt_open()) << "the rejected receipt is cancelled on the register";
        EXPECT_EQ(counters().cancelled_count - cancelled, c.cancelled);
        EXPECT_EQ(counters().sales_count, 0);
    }
}

TEST_P(PortTest, AnotherPaymentTypeGetsAPlainReceiptAndIsCompleted)
{
    // given: an order paid by certificate (neither the point's cash nor its card type)
    store({250, 250, 3, {{1, 100, 1, 100}, {2, 150, 1, 150}}, {}});
    // An order paid by type 3 gets a plain printed receipt. The register's document number does
    // not move, and no open_receipt command is sent, yet the check returns ok.
    const int before = documents();
    // then: the plain receipt is printed, nothing is registered, and the payment goes through
    EXPECT_EQ(check(), fiscal_ok);
    EXPECT_EQ(documents(), before);
    EXPECT_TRUE(commands_named(QStringLiteral("open_receipt")).isEmpty());
    const QString paper = tape();
    EXPECT_TRUE(paper.contains(QStringLiteral("Цена*Кол-во=Сумма\n--------------\n1) Кофе\n")));
    EXPECT_TRUE(paper.contains(QStringLiteral("ВСЕГО: ")));
    EXPECT_TRUE(paper.contains(QStringLiteral("ИТОГ: 250\n")));
    EXPECT_TRUE(paper.contains(QStringLiteral("= = = = = = = отрез = = = = = = =")));
}

TEST_P(PortTest, TheLinkAndThePasswordAreCheckedBeforeAnythingPrints)
{
    store({100, 100, 1, {{1, 100, 1, 100}}, {}});
    // a wrong operator password
    m_settings->set_setting(port_setting_password, QStringLiteral("1111"));
    // With password 1111 set, the register refuses the connection with code 79. The setting is
    // then cleared for the cases after it.
    EXPECT_EQ(check(), QStringLiteral("79 Неверный пароль"));
    m_settings->set_setting(port_setting_password, {});
    // an unplugged cable: no device
    m_settings->set_setting(port_setting_com, m_dir.filePath(QStringLiteral("no-such-port")));
    // A port path that does not exist gives a connection error naming that path.
    const QString unplugged = check();
    EXPECT_TRUE(unplugged.startsWith(QStringLiteral("Ошибка при подключеннии FR ") +
                                     m_dir.filePath(QStringLiteral("no-such-port"))))
        << unplugged.toStdString();
    // a register that does not answer
    m_settings->set_setting(port_setting_com, m_register->device());
    m_register->set_control(QStringLiteral("link"), QStringLiteral("off"));
    // With the register's link off, the check returns "-1 Нет связи".
    EXPECT_EQ(check(), QStringLiteral("-1 Нет связи"));
    m_register->set_control(QStringLiteral("link"), {});
    // kind 1 has no cash operations: nothing is sent
    m_register->clear_commands();
    // The cash operation returns false, and the register's record stays empty: nothing was sent
    // down the line.
    EXPECT_FALSE(m_registers->FR_money(QStringLiteral("in"), 100));
    EXPECT_TRUE(m_register->commands().isEmpty());
    EXPECT_EQ(counters().sales_count, 0);
}

TEST_P(PortTest, AStoppedPaymentIsReadBackFromTheRegistersMemory)
{
    store({100, 100, 1, {{1, 100, 1, 100}}, {}});
    // The register's last document number before the payment must be readable, that is not below
    // zero, for receipt_after to be asked about it.
    const qint64 before = m_registers->last_document_number();
    ASSERT_GE(before, 0);
    ASSERT_EQ(check(), fiscal_ok);
    // receipt_after looks in the register's memory for a receipt of the given type after the given
    // document number. The sale is found after the earlier number but not as a return, and nothing
    // follows the newest number.
    EXPECT_EQ(m_registers->receipt_after(before, QStringLiteral("sale")), FiscalRegisters::ReceiptFound::yes);
    EXPECT_EQ(m_registers->receipt_after(before, QStringLiteral("return")), FiscalRegisters::ReceiptFound::no);
    EXPECT_EQ(m_registers->receipt_after(m_registers->last_document_number(), QStringLiteral("sale")),
              FiscalRegisters::ReceiptFound::no);
    m_register->set_control(QStringLiteral("link"), QStringLiteral("off"));
    // With the link off, the last document number reads −1 and the lookup answers unknown rather
    // than no.
    EXPECT_EQ(m_registers->last_document_number(), -1);
    EXPECT_EQ(m_registers->receipt_after(before, QStringLiteral("sale")), FiscalRegisters::ReceiptFound::unknown);
}

VELMORA_ON_BOTH_KINDS(PortTest);

} // namespace
