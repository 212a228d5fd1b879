// X and Z reports, cash deposits and withdrawals, the driver test and a commit lost after the register said "ok",
// on the emulated registers and both database kinds.

#include "db/journals.h"
#include "db/transaction.h"
#include "fiscal_fixture.h"

using namespace velmora;
using velmora::test::FiscalTest;

namespace {

// Drives the fiscal registers through X and Z reports, cash deposits and withdrawals, the driver
// test and a database commit that fails after the register printed. Each test checks the
// register's answer string, the emulated model's shift state and drawer, the recorded driver calls
// and the printed tape. The FiscalTest helpers pick a register kind and reach its model, driver
// and tape. report() hands a report kind to fiscal_report, and sell() stores and fiscalises an
// order so that a shift is open. FailingCommit wraps a real connection and forwards every call
// except commit, which always returns an error.
class Reports : public FiscalTest
{
protected:
    // The answer is "ok", an error text carrying the register's code, or an empty string for kinds
    // with nothing to do.
    QString report(const char *kind) { return m_registers->fiscal_report(QString::fromLatin1(kind)); }
    // The order id defaults to order_id, so a second sale in the same shift must be given another
    // id.
    void sell(qint64 id = order_id)
    {
        store({100, 100, 1, {{1, 100, 1, 100}}, {}}, id);
        // A fatal assertion inside a void helper returns only from sell(), so the calling test
        // goes on after a failed sale with the failure recorded.
        ASSERT_EQ(check(QStringLiteral("sale"), id), QStringLiteral("ok"));
    }
};

TEST_P(Reports, ShtrihXAndZCloseTheShiftOnce)
{
    use(fiscal_shtrih);
    // The sale opens a shift, so the X report has something to print and the Z report has a shift
    // to close.
    sell();
    EXPECT_EQ(report("x_rep"), QStringLiteral("ok"));
    EXPECT_TRUE(model().shift_open());
    EXPECT_EQ(report("z_rep"), QStringLiteral("ok"));
    EXPECT_FALSE(model().shift_open());
    const QString printed = tape();
    // Both headings land on the same tape, so comparing their positions proves the X report
    // printed before the Z report.
    EXPECT_LT(printed.indexOf(QStringLiteral("ОТЧЕТ БЕЗ ГАШЕНИЯ (X)")),
              printed.indexOf(QStringLiteral("ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ (Z)")));

    // A second Z finds the shift closed already: that is what was wanted.
    m_log.clear();
    EXPECT_EQ(report("z_rep"), QStringLiteral("ok"));
    // The register's code 97 reaches the log only, and no prompt interrupts the cashier.
    EXPECT_TRUE(m_log.lines().join(u'\n').contains(
        QStringLiteral("Смена уже закрыта: 97. Смена закрыта - операция невозможна")));
    EXPECT_TRUE(m_prompts.messages.empty());
}

TEST_P(Reports, ShtrihZAfter24HoursAndAZTheRegisterRefused)
{
    use(fiscal_shtrih);
    sell();
    // Twenty-five hours passes the 24-hour limit, so the next sale, order 11, is refused with
    // fiscal_shift_expired while the shift still counts as open.
    m_clock.advance_seconds(25 * 3600);
    store({100, 100, 1, {{1, 100, 1, 100}}, {}}, 11);
    EXPECT_EQ(check(QStringLiteral("sale"), 11), fiscal_shift_expired);
    EXPECT_EQ(report("z_rep"), QStringLiteral("ok")) << "the 24-hour state still takes the Z report";
    EXPECT_FALSE(model().shift_open());

    // A refused Z is not turned into "ok" by the wait that follows it.
    sell(12);
    // fail_once makes only the next call of the named driver method fail with the given code, so
    // each report below meets exactly one refusal.
    model().set_control(QStringLiteral("fail_once.PrintReportWithCleaning"), QStringLiteral("107"));
    EXPECT_EQ(report("z_rep"), QStringLiteral("Ошибка печати на ККМ: 107. Нет чековой ленты"));
    // The refused Z report leaves the shift open, which is why the X report that follows still has
    // a shift to report on.
    EXPECT_TRUE(model().shift_open());
    model().set_control(QStringLiteral("fail_once.PrintReportWithoutCleaning"), QStringLiteral("107"));
    EXPECT_EQ(report("x_rep"), QStringLiteral("Ошибка X-report на ККМ: 107. Нет чековой ленты"));

    // Only the 24-hour state lets a Z past a status that is not ready, not any text that has "24" in it.
    model().set_control(QStringLiteral("fail_once.GetShortECRStatus"), QStringLiteral("124"));
    // Clearing the recorded calls first means the check below sees only this report's calls.
    driver().clear_calls();
    EXPECT_EQ(report("z_rep"), QStringLiteral("124 Ошибка ККТ 124"));
    EXPECT_FALSE(driver().calls().contains(QStringLiteral("PrintReportWithCleaning() = 0")));
    EXPECT_TRUE(model().shift_open());
}

TEST_P(Reports, ShtrihReportsFailWithTheStatus)
{
    use(fiscal_shtrih);
    sell();
    // With the paper out, the status check fails before either report, so both answer with the
    // status code and text, and the shift stays open.
    model().set_control(QStringLiteral("paper"), QStringLiteral("out"));
    EXPECT_EQ(report("x_rep"), QStringLiteral("107 Нет чековой ленты"));
    EXPECT_EQ(report("z_rep"), QStringLiteral("107 Нет чековой ленты"));
    EXPECT_TRUE(model().shift_open());
}

TEST_P(Reports, AtolReportsInTheirModes)
{
    use(fiscal_atol);
    // tape() reads the file named by m_tape_name, so that name is set to this register's tape
    // before the tape is read.
    m_tape_name = QStringLiteral("atol.tape.txt");
    // No shift: nothing to report, nothing printed.
    EXPECT_EQ(report("x_rep"), QStringLiteral("ok"));
    // No Report() call and an empty tape show that with no shift open the X report is answered
    // "ok" without touching the register.
    EXPECT_FALSE(driver().calls().contains(QStringLiteral("Report() = 0")));
    EXPECT_EQ(tape(), QString());

    sell();
    driver().clear_calls();
    EXPECT_EQ(report("x_rep"), QStringLiteral("ok"));
    // mid(3) skips the first three recorded calls. The rest must appear in this order: enable,
    // password, mode, SetMode, report type, Report, then disable, with each property set before
    // the call that reads it.
    EXPECT_EQ(
        driver().calls().mid(3),
        QStringList({QStringLiteral("DeviceEnabled := true"), QStringLiteral("Password := 29"),
                     QStringLiteral("Mode := 2"), QStringLiteral("SetMode() = 0"), QStringLiteral("ReportType := 2"),
                     QStringLiteral("Report() = 0"), QStringLiteral("DeviceEnabled := false")}));
    // A password value the register does not accept makes the Z report fail with the register's
    // own code and text. Setting the value back lets the same Z report go through.
    m_settings->set_setting(setting_atol_password_13, QStringLiteral("31"));
    EXPECT_EQ(report("z_rep"), QStringLiteral("Ошибка печати на FR_ATOL: -3826. Неверный пароль"));
    m_settings->set_setting(setting_atol_password_13, QStringLiteral("30"));
    EXPECT_EQ(report("z_rep"), QStringLiteral("ok"));
    EXPECT_FALSE(model().shift_open());
    EXPECT_TRUE(tape().contains(QStringLiteral("ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ (Z)")));
}

TEST_P(Reports, KindsWithoutAZReportLetTheShiftClose)
{
    // Both kinds have no Z report, so closing the shift answers "ok" after one prompt that says
    // so, while an X report answers an empty string.
    for (const int kind : {fiscal_ikkm, fiscal_print_driver}) {
        m_config.which_fr_use = kind;
        m_prompts.messages.clear();
        EXPECT_EQ(report("z_rep"), QStringLiteral("ok"));
        EXPECT_EQ(
            m_prompts.message_texts(),
            QStringList{QStringLiteral("У этого фискального регистратора нет Z-отчета. Смена закрывается без него.")});
        EXPECT_EQ(report("x_rep"), QString());
    }
    // The serial register has both reports: with its cable unplugged they say so.
    m_settings->set_setting(QStringLiteral("FR_PORT_COM"), m_dir.filePath(QStringLiteral("no-port")));
    m_config.which_fr_use = fiscal_serial_library;
    for (const char *kind : {"z_rep", "x_rep"})
        EXPECT_TRUE(report(kind).startsWith(QStringLiteral("Ошибка при подключеннии FR ") +
                                            m_dir.filePath(QStringLiteral("no-port"))))
            << report(kind).toStdString();
    // With no register chosen, a Z report answers an empty string rather than "ok".
    m_config.which_fr_use = fiscal_none;
    EXPECT_EQ(report("z_rep"), QString());
}

TEST_P(Reports, CashInAndOutMoveTheDrawer)
{
    use(fiscal_shtrih);
    EXPECT_TRUE(m_registers->FR_money(QStringLiteral("in"), 500));
    // A withdrawal of 800 is more than the drawer holds after the 500 deposit, so it is refused
    // with a prompt. Only the later withdrawal of 200 moves the drawer.
    EXPECT_FALSE(m_registers->FR_money(QStringLiteral("out"), 800));
    EXPECT_EQ(m_prompts.message_texts(),
              QStringList{QStringLiteral("Ошибка при изъятии денег... Не хватает наличности в кассе")});
    EXPECT_TRUE(m_registers->FR_money(QStringLiteral("out"), 200));
    EXPECT_EQ(model().cash_in_drawer(), 30000);
    // The sum reaches the driver as text, not as a number.
    EXPECT_TRUE(driver().calls().contains(QStringLiteral("Summ1 := text \"200\"")));
    QFile local(m_dir.filePath(local_log_file_name));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(local.readAll());
    // Only the deposit and the withdrawal of 200 succeeded, so the local log holds two success
    // lines, and the refused withdrawal adds none.
    EXPECT_EQ(log.count(QStringLiteral("Операция прошла успешно!")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Команда: Изъятие денег из ФР")));
    m_tape_name = QStringLiteral("shtrih.tape.txt");
    EXPECT_EQ(tape().count(QStringLiteral("Внесение денег в кассу")), 3) << "the same heading for both";

    // With the link off, the deposit fails and the cashier sees the driver's code -1 with its
    // text.
    model().set_control(QStringLiteral("link"), QStringLiteral("off"));
    m_prompts.messages.clear();
    EXPECT_FALSE(m_registers->FR_money(QStringLiteral("in"), 100));
    EXPECT_EQ(m_prompts.message_texts(), QStringList{QStringLiteral("ФР: -1 Нет связи")});

    use(fiscal_atol);
    EXPECT_TRUE(m_registers->FR_money(QStringLiteral("in"), 700));
    // The atol register refuses a withdrawal larger than its drawer with its own wording, which
    // differs from the fiscal_shtrih text above.
    EXPECT_FALSE(m_registers->FR_money(QStringLiteral("out"), 900));
    EXPECT_EQ(m_prompts.message_texts().last(),
              QStringLiteral("Ошибка при изъятии денег... Недостаточно наличности в кассе"));
    EXPECT_EQ(model().cash_in_drawer(), 70000);

    m_config.which_fr_use = fiscal_none;
    // With no register chosen, the deposit is refused before any driver is reached.
    EXPECT_FALSE(m_registers->FR_money(QStringLiteral("in"), 100));
    EXPECT_EQ(m_prompts.message_texts().last(), QStringLiteral("Не выбран Фискальный принтер для работы!"));
}

TEST_P(Reports, TheDriverTestOpensTheEmulatorsProperties)
{
    QStringList opened;
    // The hook stands in for the properties dialog and records the tape file name of each model it
    // receives, which shows which emulated register each test_driver call reached.
    m_factory->set_properties_dialog(
        [&opened](emulated::RegisterModel &m) { opened << m.tape_path().section(u'/', -1); });
    EXPECT_EQ(m_registers->test_driver(fiscal_shtrih), QStringLiteral("ok"));
    // fiscal_atol_alt reaches the model whose tape is elvis.tape.txt, not the atol tape.
    EXPECT_EQ(m_registers->test_driver(fiscal_atol_alt), QStringLiteral("ok"));
    EXPECT_EQ(opened, QStringList({QStringLiteral("shtrih.tape.txt"), QStringLiteral("elvis.tape.txt")}));
    // The serial register's test is a screen of its own, which a program without screens does not have.
    EXPECT_EQ(m_registers->test_driver(fiscal_serial_library), QStringLiteral("Экран теста ФР недоступен"));
}

TEST_P(Reports, TheConfigurationLoaderGivesTheEmulatedRegisterOfTheKind)
{
    // given: the point uses a fiscal register and the workstation is set to ATOL
    m_settings->set_setting(QStringLiteral("which_fr_use"), QStringLiteral("2"));
    // when
    ASSERT_EQ(load_point_config(*m_base, *m_factory, m_config), QString());
    // then: the ATOL driver on the register of the program folder
    ASSERT_NE(dynamic_cast<emulated::EmulatedFprnM45 *>(m_config.atol_driver.get()), nullptr);
    // The loaded ATOL driver prints to atol.tape.txt, so tape() must read that file.
    m_tape_name = QStringLiteral("atol.tape.txt");
    store({250, 300, 1, {{1, 250, 1, 250}}, {}});
    EXPECT_EQ(check(), QStringLiteral("ok"));
    EXPECT_EQ(report("z_rep"), QStringLiteral("ok"));
    // The register's state file under fiscal/ shows that the loader's driver works on the register
    // kept in the program folder.
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("fiscal/atol.state.json"))));
    EXPECT_TRUE(tape().contains(QStringLiteral("ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ (Z)")));
}

// A connection whose commit fails, as a lost server or a full disk makes it.
class FailingCommit final : public db::Connection
{
public:
    // The wrapper takes the real connection's spec and holds only a reference, so the real
    // connection must outlive it.
    explicit FailingCommit(db::Connection &real) : db::Connection(real.spec()), m_real(real) {}
    db::Kind kind() const override { return m_real.kind(); }
    // is_open and ping always report true, whatever the real connection's state.
    bool is_open() const override { return true; }
    db::Result query(const QString &sql, const QVariantList &params) override { return m_real.query(sql, params); }
    db::Result run_script(const QString &sql) override { return m_real.run_script(sql); }
    qint64 last_insert_id() override { return m_real.last_insert_id(); }
    bool ping() override { return true; }
    db::Result begin() override { return m_real.begin(); }
    // The real commit never runs, so the real transaction ends only through rollback, which is
    // forwarded. The check after commit_registered relies on this.
    db::Result commit() override
    {
        db::Result r;
        r.error = QStringLiteral("database disk image is malformed");
        return r;
    }
    db::Result rollback() override { return m_real.rollback(); }
    bool in_transaction() const override { return m_real.in_transaction(); }

private:
    // Not owned; every call except commit goes to this connection.
    db::Connection &m_real;
};

TEST_P(Reports, ACommitLostAfterTheReceiptIsRecordedAndShown)
{
    use(fiscal_shtrih);
    store({1234.5, 1500, 1, {{1, 1234.5, 1, 1234.5}}, {}});
    FailingCommit failing(*m_base->dbConnect());
    {
        // The transaction is given the failing wrapper, so its commit returns the error while
        // begin and the queries run on the real database.
        db::Transaction tx(*m_base, &failing);
        ASSERT_TRUE(tx.ok());
        ASSERT_EQ(check(), QStringLiteral("ok"));
        // The receipt is already printed with "ok", so commit_registered must report false when
        // the payment cannot be saved.
        EXPECT_FALSE(m_registers->commit_registered(order_id, tx));
        EXPECT_FALSE(m_base->dbConnect()->in_transaction()) << "the failed commit is rolled back";
    }

    // The reconcile file keeps one line for each receipt that was printed but not saved. The line
    // holds the order id, its number, the operation, the sum, the register type and the register's
    // answer.
    QFile record(m_dir.filePath(fiscal_reconcile_file_name));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(record.readAll());
    EXPECT_EQ(text,
              QStringLiteral("2026-03-14 09:26:53; счет id=10; №7; sale; сумма 1234.5; ФР тип 0; ответ ФР: ok\n"));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Чек пробит на ФР, но оплата счета №7 не сохранена в базе!")));
    EXPECT_TRUE(m_log.lines().join(u'\n').contains(QStringLiteral("Чек пробит на ФР, но оплата не сохранена")));

    // A commit that goes through keeps nothing aside.
    record.remove();
    // The first transaction ended with its block, so this one starts clean on the real connection,
    // and its commit goes through.
    db::Transaction tx(*m_base);
    ASSERT_TRUE(tx.ok());
    EXPECT_TRUE(m_registers->commit_registered(order_id, tx));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(fiscal_reconcile_file_name)));
}

VELMORA_ON_BOTH_KINDS(Reports);

} // namespace
