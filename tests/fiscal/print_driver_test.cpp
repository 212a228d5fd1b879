// The print driver library kind on both database kinds, with our own library ("prnbridge") copied into the test's
// program folder: the 21 lines of a two-line receipt against a golden file, the five values sent with it, the number
// stored as a value, and what a missing library, a library without its receipt entry and a refusal give.

#include "fiscal/print_driver_register.h"
#include "fiscal_fixture.h"
#include "platform/settings_store.h"

using namespace velmora;
using velmora::test::FiscalTest;

namespace {

// Fixture for the print driver kind: each test gets a PrintDriverRegister over the fixture's
// database and config, plus the clerk and client rows that store_two_lines points the order at.
class PrintDriver : public FiscalTest
{
protected:
    void SetUp() override
    {
        FiscalTest::SetUp();
        // A skipped database kind or a failed base SetUp leaves nothing to build on, so the
        // register and the rows are only made past this check.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The kind is set in the config before the register is built from that config, so the
        // register sees fiscal_print_driver from the start.
        m_config.which_fr_use = fiscal_print_driver;
        m_kind = std::make_unique<PrintDriverRegister>(*m_base, m_config);
        // Ids 5 and 7 are the ones store_two_lines writes into d_order, so the receipt can carry a
        // clerk and a client name.
        run(QStringLiteral("INSERT INTO s_employee (id, name) VALUES (5, ?)"), {QStringLiteral("Иванова А.")});
        run(QStringLiteral("INSERT INTO s_clients (id, name) VALUES (7, ?)"), {QStringLiteral("Петров")});
    }

    void install(const char *library)
    {
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first;
        // this is what lets a test swap the full library for the partial one.
        QFile::remove(print_driver_file(m_dir.path()));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(library), print_driver_file(m_dir.path())));
    }
    void tell(const QString &ini)
    {
        // Writes prnbridge.ini next to the library, truncating earlier text; the tests pass lines
        // such as fail= and number= through it to change what the library answers.
        QFile file(m_dir.filePath(QStringLiteral("prnbridge.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ini.toUtf8());
    }
    // Two lines, neither service nor discount, a clerk and a client.
    void store_two_lines(qint64 id = order_id)
    {
        // Items of 100 x 1 and 150 x 2 make the 400 in both order totals; payment type 1.
        store({400, 400, 1, {{1, 100, 1, 100}, {2, 150, 2, 300}}, {}}, id);
        // Links the stored order to employee 5 and client 7 inserted in SetUp.
        run(QStringLiteral("UPDATE d_order SET employeeid=5, clientid=7 WHERE id=?"), {id});
    }
    QString spooled(int number) const
    {
        // The file name is the number padded to six digits, so spooled(1) reads
        // spool/prnbridge/000001.txt; a file that cannot be opened gives an empty string.
        QFile file(m_dir.filePath(QStringLiteral("spool/prnbridge/%1.txt").arg(number, 6, 10, QLatin1Char('0'))));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList stored_numbers()
    {
        // Rows come back ordered by order id, each as "order number cash_type", so a test can
        // compare the whole list or just its last row.
        const auto r = m_base->dbConnect()->query(
            QStringLiteral("SELECT order_id, ofd_number, cash_type FROM d_ofd_numbers ORDER BY order_id"));
        QStringList rows;
        // A failed query yields an empty list, the same as a table with no rows.
        for (qsizetype i = 0; r.ok && i < qsizetype(r.rows.size()); ++i)
            rows << r.value(i, u"order_id").toString() + u' ' + r.value(i, u"ofd_number").toString() + u' ' +
                        r.value(i, u"cash_type").toString();
        return rows;
    }
    PrintDriverRegister &kind() { return *m_kind; }

    std::unique_ptr<PrintDriverRegister> m_kind;
};

TEST_P(PrintDriver, ATwoLineReceiptIsTwentyOneLinesAndItsNumberIsStored)
{
    install(VELMORA_PRNBRIDGE);
    store_two_lines();

    // check() with no arguments prints order order_id as a sale; here the library accepts it.
    EXPECT_EQ(check(), fiscal_ok);

    QFile golden(QStringLiteral(VELMORA_TEST_SOURCE_DIR "/fiscal/golden/prnbridge_receipt.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(golden.readAll());
    // The golden file itself must hold 21 lines, so a shortened golden file cannot make the
    // comparison below pass.
    EXPECT_EQ(expected.count(u'\n'), 21);
    EXPECT_EQ(spooled(1), expected);
    // Order 10 gets number 1 and the cash type name, read back in the format stored_numbers
    // builds.
    EXPECT_EQ(stored_numbers(), QStringList{QStringLiteral("10 1 prnbridge_dt_DPG150")});
    EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'\n').toStdString();

    // the next receipt gets the next number
    store_two_lines(order_id + 1);
    // The second order goes to spool file 2 and gets number 2, so each receipt has its own file
    // and the numbers count up.
    EXPECT_EQ(check(QStringLiteral("sale"), order_id + 1), fiscal_ok);
    EXPECT_FALSE(spooled(2).isEmpty());
    EXPECT_EQ(stored_numbers().last(), QStringLiteral("11 2 prnbridge_dt_DPG150"));
}

TEST_P(PrintDriver, TheValuesAndLinesOfEachKindOfReceipt)
{
    // One row per receipt kind: the type passed to receipt_of, the stored order, the five values
    // expected in settings, lines that must appear, and the total line count.
    struct Case
    {
        const char *name;
        const char *type_;
        Order order;
        std::vector<const char *> settings;
        std::vector<const char *> lines_present;
        int line_count;
    };
    // As the cases show, the first value is "0" for sale and "1" for return or any other type, and
    // the third and fourth echo the order's first two figures; one item gives 19 lines and two
    // give 21, service and discount add a line each, and a 0.5% service adds none.
    const std::vector<Case> cases{
        {"a card sale",
         "sale",
         {400, 400, 2, {{1, 100, 1, 100}, {2, 150, 2, 300}}, {}},
         {"0", "1", "400", "400", "Спасибо за покупку!"},
         {},
         21},
        {"a return: its counts and sums without the sign, its long name on one line",
         "return",
         {-300, -300, 1, {{2, 150, -2, -300}}, {}},
         {"1", "0", "-300", "-300", "Спасибо за покупку!"},
         {"1) Торт шоколадный с вишней и сливками", "     150 x 2 = ..............300"},
         19},
        {"any other type is a return's",
         "refund",
         {100, 100, 3, {{1, 100, 1, 100}}, {}},
         {"1", "-1", "100", "100", "Спасибо за покупку!"},
         {},
         19},
        {"service and discount",
         "sale",
         {99, 100, 1, {{1, 100, 1, 100}}, {}, 9.6, 9, 10, 10},
         {"0", "0", "99", "100", "Спасибо за покупку!"},
         {"ВСЕГО: 100", "Обслуживание: 9.6%:9", "Скидка: 10%:10", "ИТОГ: 99"},
         21},
        {"a service below one percent is left off",
         "sale",
         {100.5, 101, 1, {{1, 100, 1, 100}}, {}, 0.5, 0.5},
         {"0", "0", "100.5", "101", "Спасибо за покупку!"},
         {"ВСЕГО: 100"},
         19},
    };
    // Each case stores under a fresh id from order_id + 1 upward, so the orders of earlier cases
    // do not mix in.
    qint64 id = order_id;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store(c.order, ++id);
        QString error;
        // No library is installed in this test, so the receipt is built without it; when no
        // receipt comes back, error carries the reason the assertion prints.
        const auto receipt = kind().receipt_of(id, QString::fromLatin1(c.type_), &error);
        ASSERT_TRUE(receipt.has_value()) << error.toStdString();
        QStringList settings;
        for (const char *value : c.settings)
            settings << QString::fromUtf8(value);
        EXPECT_EQ(receipt->settings, settings);
        for (const char *line : c.lines_present)
            EXPECT_TRUE(receipt->lines.contains(QString::fromUtf8(line))) << line << "\n"
                                                                          << receipt->lines.join(u'\n').toStdString();
        EXPECT_EQ(receipt->lines.size(), c.line_count) << receipt->lines.join(u'\n').toStdString();
    }
}

TEST_P(PrintDriver, TheLibrarysRefusalIsTheResultAndNothingIsStored)
{
    install(VELMORA_PRNBRIDGE);
    store_two_lines();
    // A fail= line makes the library refuse with that text; it becomes check()'s result, reaches
    // the operator with the printing-error prefix, and no number is stored.
    tell(QStringLiteral("fail=Нет бумаги в принтере\n"));
    EXPECT_EQ(check(), QStringLiteral("Нет бумаги в принтере"));
    EXPECT_EQ(m_prompts.message_texts(), QStringList{QStringLiteral("Ошибка при печати на ФР: Нет бумаги в принтере")});
    EXPECT_TRUE(stored_numbers().isEmpty());
}

TEST_P(PrintDriver, TheNumberReachesTheDatabaseAsAValue)
{
    install(VELMORA_PRNBRIDGE);
    store_two_lines();
    // The number holds a quote, a closing parenthesis and a further statement; it must land in
    // d_ofd_numbers verbatim while d_order keeps its one order, which holds only if the number is
    // bound as a value.
    const QString number = QStringLiteral("5,\"x\"); DELETE FROM d_order; --");
    tell(QStringLiteral("number=") + number + u'\n');
    EXPECT_EQ(check(), fiscal_ok);
    EXPECT_EQ(stored_numbers(), QStringList{QStringLiteral("10 ") + number + QStringLiteral(" prnbridge_dt_DPG150")});
    const auto orders = m_base->dbConnect()->query(QStringLiteral("SELECT count(*) AS n FROM d_order"));
    ASSERT_TRUE(orders.ok);
    EXPECT_EQ(orders.value(0, u"n").toInt(), 1);
}

TEST_P(PrintDriver, ANumberTheDatabaseCannotTakeIsShownAndTheReceiptStands)
{
    install(VELMORA_PRNBRIDGE);
    store_two_lines();
    // With the table gone the number cannot be stored; the receipt still counts as ok, and the
    // operator gets exactly one message starting with the storing error.
    run(QStringLiteral("DROP TABLE d_ofd_numbers"), {});
    EXPECT_EQ(check(), fiscal_ok);
    ASSERT_EQ(m_prompts.messages.size(), 1u);
    EXPECT_TRUE(
        m_prompts.messages[0].text.startsWith(QStringLiteral("Ошибка при попытке сохранить номер ОФД в базе!\r\n")))
        << m_prompts.messages[0].text.toStdString();
}

TEST_P(PrintDriver, AMissingLibraryOrEntrySaysSoAndNeverCrashes)
{
    store_two_lines();
    // no library
    const QString missing = check();
    // The load error starts with the library name and goes on with the loader's own reason, so
    // only the start is compared.
    EXPECT_TRUE(missing.startsWith(QStringLiteral("Не удалось загрузить библиотеку prnbridge.dll: ")))
        << missing.toStdString();
    EXPECT_EQ(m_prompts.message_texts().last(), QStringLiteral("Ошибка при печати на ФР: ") + missing);
    // After a failed load the status is not ok, and the connection test reports the same load
    // failure.
    EXPECT_NE(kind().status(), fiscal_status_ok);
    EXPECT_TRUE(kind().print_driver_test(true).startsWith(QStringLiteral("Не удалось загрузить библиотеку")));

    // a library without the receipt entry
    install(VELMORA_PRNBRIDGE_PARTIAL);
    // The partial library loads but lacks ExtprnbridgeOperation: check names the missing entry,
    // while the connection test answers with its no-link text and nothing is stored.
    EXPECT_EQ(check(), QStringLiteral("Функция ExtprnbridgeOperation не найдена в библиотеке prnbridge.dll"));
    EXPECT_EQ(kind().print_driver_test(true), QStringLiteral("Ошибка!\r\nНет связи с принтером"));
    EXPECT_TRUE(stored_numbers().isEmpty());
}

TEST_P(PrintDriver, TheConnectionTestAndTheSettingsSwitch)
{
    install(VELMORA_PRNBRIDGE);
    // unticked: nothing
    m_prompts.messages.clear();
    // With the tick off the test returns an empty string and shows no prompt.
    EXPECT_EQ(kind().print_driver_test(false), QString());
    EXPECT_TRUE(m_prompts.messages.empty());
    // ticked: the library's own answer, with the information sound
    EXPECT_EQ(kind().print_driver_test(true), fiscal_ok);
    ASSERT_EQ(m_prompts.messages.size(), 1u);
    // With the tick on it returns fiscal_ok and shows one prompt whose text starts with the ready
    // message.
    EXPECT_TRUE(m_prompts.messages[0].text.startsWith(QStringLiteral("Драйвер печати готов.")))
        << m_prompts.messages[0].text.toStdString();
    EXPECT_EQ(m_prompts.messages[0].sound, sound_info);

    // The tick is kept in which_fr_use, "0" off and "100" on, and test_driver follows it: empty
    // when off, fiscal_ok when on.
    set_print_driver_ticked(*m_settings, m_config, false);
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("which_fr_use")), QStringLiteral("0"));
    EXPECT_FALSE(print_driver_ticked(m_config));
    EXPECT_EQ(m_registers->test_driver(fiscal_print_driver), QString()) << "unticked: the test does nothing";
    set_print_driver_ticked(*m_settings, m_config, true);
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("which_fr_use")), QStringLiteral("100"));
    EXPECT_TRUE(print_driver_ticked(m_config));
    EXPECT_EQ(m_registers->test_driver(fiscal_print_driver), fiscal_ok);
}

VELMORA_ON_BOTH_KINDS(PrintDriver);

} // namespace
