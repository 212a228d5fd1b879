// Sign-in decisions on a fixture database, on both database kinds.

#include "cloud/tdm_sync.h"
#include "db/base_fixture.h"
#include "db/passwords.h"
#include "orders/tdm_work_base.h"
#include "shell/sign_in.h"

#include <QCoreApplication>
#include <QPointer>

using namespace velmora;

// Fixture for the parameterised sign-in tests, instantiated for both database kinds by the macro
// at the end. SetUp seeds four interfaces and seven employees, each differing from the plain case
// of employee 10 in one respect, so that each expected outcome below can be traced to a single
// fixture row.
class SignIn : public velmora::test::BaseTest
{
protected:
    void SetUp() override
    {
        BaseTest::SetUp();
        // Later steps dereference m_base, which exists only after connect_base, so a skipped kind
        // or a failed base setup must stop here.
        if (IsSkipped() || HasFatalFailure())
            return;
        connect_base();
        // Built after connect_base because it binds to *m_base; m_prompts and m_settings come from
        // BaseTest.
        m_work = std::make_unique<TDM_WORK_BASE>(*m_base, m_prompts, *m_settings);
        // Workplace 21 is the id that employee() writes into t_employee_workplace, so passing
        // false for at_this_workplace leaves an employee unlinked from the current workplace.
        m_base->set_wpid(21);
        // interfaces: 2 cashier, 3 waiter, 14 packer, and 1 which opens nothing
        run(QStringLiteral("INSERT INTO s_interfaces (id,name,value) VALUES "
                           "(1,'Кассир',2),(2,'Официант',3),(3,'Фасовка',14),(4,'Служебный',1)"));
        // Arguments are id, name, code, isuser, mark_deleted, s_interfaces ids and the workplace
        // link. Employee 11 has two roles, 12 has no workplace link, 13 is not a user, 14 is
        // deleted and 15 holds only interface 4, whose value opens nothing.
        employee(10, QStringLiteral("Анна"), QStringLiteral("2222"), 1, 0, {1}, true);
        employee(11, QStringLiteral("Сергей"), QStringLiteral("3333"), 1, 0, {2, 1}, true);
        employee(12, QStringLiteral("Без места"), QStringLiteral("4444"), 1, 0, {1}, false);
        employee(13, QStringLiteral("Не пользователь"), QStringLiteral("5555"), 0, 0, {1}, true);
        employee(14, QStringLiteral("Уволен"), QStringLiteral("6666"), 1, 1, {1}, true);
        employee(15, QStringLiteral("Без интерфейсов"), QStringLiteral("7777"), 1, 0, {4}, true);
        // Employee 16's own code is default_memo_code, and its only role is interface 3 with value
        // 14.
        employee(16, QStringLiteral("Владелец кода"), default_memo_code, 1, 0, {3}, true);
    }

    void employee(int id, const QString &name, const QString &code, int isuser, int deleted, const QList<int> &roles,
                  bool at_this_workplace)
    {
        // Only the derived key is stored, built with the default point and employee salts, so
        // check_password must derive the same key from the typed code for the row to match.
        const QString key = passwords::employee_code_key(code, default_point_pwd_salt, default_employee_pwd_salt);
        run(QStringLiteral("INSERT INTO s_employee (id,name,password,isuser,mark_deleted) VALUES (?,?,?,?,?)"),
            {id, name, key, isuser, deleted});
        // Row ids are id*10+role, e.g. employee 11 with roles {2,1} gets rows 112 and 111; these
        // stay distinct while role ids are below 10.
        for (int role : roles)
            run(QStringLiteral("INSERT INTO t_employee_interface (id,employeeid,rollid) VALUES (?,?,?)"),
                {id * 10 + role, id, role});
        if (at_this_workplace)
            run(QStringLiteral("INSERT INTO t_employee_workplace (id,employeeid,wpid) VALUES (?,?,21)"), {id, id});
    }

    // Uses the check_password overload without a SignInGuard; both flags default to false, meaning
    // configuration present and no synchronisation running.
    SignInOutcome sign_in(const QString &code, bool config_missing = false, bool sync_running = false)
    {
        return check_password(code, *m_base, *m_work, *m_settings, config_missing, sync_running);
    }

    std::unique_ptr<TDM_WORK_BASE> m_work;
};

// Table-driven: each case gives a typed code, the expected outcome kind and message, and the
// interface values offered in order.
TEST_P(SignIn, CodesDecideWhoSignsInAndWhatOpens)
{
    struct Case
    {
        const char *code;
        SignInOutcome::Kind kind;
        const char *message;
        QList<int> values;
    };
    // For 3333, Sergei's roles {2,1} map to values 3 and 2 but must come back as {2,3}, so the
    // order follows value, not role insertion. Only employee 16 holds an interface with value 14,
    // so the case expecting {14} expects that employee to be signed in.
    const Case cases[] = {
        {"2222", SignInOutcome::open_interface, "", {2}},
        {"3333", SignInOutcome::choose_interface, "", {2, 3}}, // in value order
        {"4444", SignInOutcome::refused, "Сотрудник не может работать на данном рабочем месте!", {}},
        {"5555", SignInOutcome::refused, "У сотрудника не включена опция \"пользователь системы\"!", {}},
        {"6666", SignInOutcome::nothing, "", {}}, // deleted: as if nobody
        {"7777", SignInOutcome::refused, "Сотрудник не может работать, так как у него не выбраны интерфейсы!", {}},
        {"9999", SignInOutcome::nothing, "", {}}, // nobody's code: silent
        {"", SignInOutcome::nothing, "", {}},
        {"6203814", SignInOutcome::open_interface, "", {14}}, // the employee owning a diagnostic code wins
        {"9081736", SignInOutcome::settings_prompt, "", {}},
    };
    for (const Case &c : cases) {
        const SignInOutcome outcome = sign_in(QString::fromUtf8(c.code));
        // Streaming the code into each expectation names the failing case in the output.
        EXPECT_EQ(outcome.kind, c.kind) << c.code;
        EXPECT_EQ(outcome.message, QString::fromUtf8(c.message)) << c.code;
        QList<int> values;
        for (const InterfaceChoice &choice : outcome.interfaces)
            values.append(choice.value);
        EXPECT_EQ(values, c.values) << c.code;
        // Every refusal must also carry help text with the HELP: prefix; other kinds are not
        // checked for it.
        if (c.kind == SignInOutcome::refused) {
            EXPECT_TRUE(outcome.help.startsWith(QStringLiteral("HELP: "))) << c.code;
        }
    }
    EXPECT_EQ(sign_in(QStringLiteral("3333")).employee_name, QStringLiteral("Сергей"));

    // the memo code moved to another value opens the memo
    m_settings->set_setting(setting_memo_code, QStringLiteral("1234567"));
    // After setting_memo_code is moved, its new value toggles the memo, so that code is read from
    // settings rather than fixed.
    EXPECT_EQ(sign_in(QStringLiteral("1234567")).kind, SignInOutcome::toggle_memo);
}

TEST_P(SignIn, WrongCodesAreJournalledAndFiveInARowPauseTheNextTry)
{
    // The guard reads the fixture's m_clock, which moves only through advance_seconds, so pause
    // lengths are exact.
    SignInGuard guard(m_clock);
    // Reads type-15 rows from the logs database in id order, so first() and last() are the
    // earliest and latest wrong-code entries.
    const auto journal = [this] {
        const db::Result r =
            m_base->dbLogs()->query(QStringLiteral("SELECT front_descr FROM z_logs WHERE type=15 ORDER BY id"));
        QStringList out;
        for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i)
            out << r.value(i, u"front_descr").toString();
        return out;
    };
    const auto try_code = [&](const char *code) {
        return check_password(QString::fromUtf8(code), guard, *m_base, *m_work, *m_settings, false, false);
    };

    // Codes of nobody (a deleted employee's included) count; a refused employee, the diagnostic codes and an
    // empty field do not; a sign-in ends the run.
    struct Step
    {
        const char *code;
        SignInOutcome::Kind kind;
        int wrong_in_row;
    };
    // Trace: 1111 makes the run 1 and deleted employee 14's 6666 makes it 2. Refused 5555, a
    // settings code and an empty field leave it at 2. 0000 makes it 3, Anna's 2222 resets it to 0,
    // and five unknown codes then climb to 5.
    const Step steps[] = {
        {"1111", SignInOutcome::nothing, 1},
        {"6666", SignInOutcome::nothing, 2},
        {"5555", SignInOutcome::refused, 2},
        {"9081736", SignInOutcome::settings_prompt, 2},
        {"", SignInOutcome::nothing, 2},
        {"0000", SignInOutcome::nothing, 3},
        {"2222", SignInOutcome::open_interface, 0},
        {"1", SignInOutcome::nothing, 1},
        {"12", SignInOutcome::nothing, 2},
        {"123", SignInOutcome::nothing, 3},
        {"1234", SignInOutcome::nothing, 4},
        {"12345", SignInOutcome::nothing, 5},
    };
    for (const Step &s : steps) {
        const SignInOutcome outcome = try_code(s.code);
        EXPECT_EQ(outcome.kind, s.kind) << s.code;
        EXPECT_EQ(guard.wrong_in_row(), s.wrong_in_row) << s.code;
    }
    const QStringList entries = journal();
    // Eight entries: 1111, 6666 and 0000 before the sign-in, plus 1, 12, 123, 1234 and 12345 after
    // it.
    ASSERT_EQ(entries.size(), 8);
    EXPECT_EQ(entries.first(), QStringLiteral("Вход: неверный код сотрудника (подряд: 1)"));
    // The fifth in a run reports a 5-second pause, which the following tries depend on.
    EXPECT_EQ(entries.last(),
              QStringLiteral("Вход: неверный код сотрудника (подряд: 5), вход приостановлен на 5 сек."));
    for (const QString &entry : entries)
        EXPECT_FALSE(entry.contains(QStringLiteral("12345")) || entry.contains(QStringLiteral("1111")))
            << "the code itself is never written";

    // During the pause even the right code waits, and is not counted.
    const SignInOutcome paused = try_code("2222");
    // The remaining time is in the message: 5 seconds at first, then 2 after three have passed,
    // and paused tries add no journal entry.
    EXPECT_EQ(paused.kind, SignInOutcome::paused);
    EXPECT_EQ(paused.message, QStringLiteral("Неверный код введен несколько раз подряд. Повторите вход через 5 сек."));
    m_clock.advance_seconds(3);
    EXPECT_EQ(try_code("2222").message,
              QStringLiteral("Неверный код введен несколько раз подряд. Повторите вход через 2 сек."));
    EXPECT_EQ(journal().size(), 8);

    // After it, one more wrong code pauses again; a right one after that pause signs in and ends the run.
    m_clock.advance_seconds(2);
    // The pause has run out but the count is not reset, so this wrong code makes it 6 and starts
    // another pause at once.
    EXPECT_EQ(try_code("54321").kind, SignInOutcome::nothing);
    EXPECT_EQ(guard.wrong_in_row(), 6);
    EXPECT_EQ(try_code("2222").kind, SignInOutcome::paused);
    m_clock.advance_seconds(SignInGuard::pause_seconds);
    // A sign-in after the pause resets both the run and the remaining time to 0.
    EXPECT_EQ(try_code("2222").kind, SignInOutcome::open_interface);
    EXPECT_EQ(guard.wrong_in_row(), 0);
    EXPECT_EQ(guard.seconds_left(), 0);
    EXPECT_EQ(try_code("1").kind, SignInOutcome::nothing);
    EXPECT_EQ(guard.seconds_left(), 0) << "a single wrong code after a sign-in does not pause";
}

// With the configuration missing, the outcome depends on whether a synchronisation is already
// running.
TEST_P(SignIn, MissingConfigurationAsksForAnotherSynchronisation)
{
    m_base->set_option(QStringLiteral("base_version"), QStringLiteral("80"));
    m_base->set_option(QStringLiteral("base_script_version"), QStringLiteral("5"));
    const SignInOutcome waiting = sign_in(QStringLiteral("2222"), true, true);
    EXPECT_EQ(waiting.message, QStringLiteral("Программа пытается сделать синхронизацию повторно, ожидайте!"));
    // While one runs, the stored versions are left as they are.
    EXPECT_EQ(m_base->get_option(QStringLiteral("base_version"), {}), QStringLiteral("80"));

    const SignInOutcome rebuild = sign_in(QStringLiteral("2222"), true, false);
    EXPECT_EQ(rebuild.message, QStringLiteral("Пожалуйста выполните синхронизацию еще раз..."));
    // Otherwise both version options are overwritten with -1.
    EXPECT_EQ(m_base->get_option(QStringLiteral("base_version"), {}), QStringLiteral("-1"));
    EXPECT_EQ(m_base->get_option(QStringLiteral("base_script_version"), {}), QStringLiteral("-1"));
}

TEST_P(SignIn, AStructureRefusedOverAnUnsecuredLinkIsExplainedInsteadOfAskingAgain)
{
    const QString refusal = QStringLiteral("Структура базы данных не получена: облако http://cloud.example.com "
                                           "подключено по HTTP без шифрования");
    // The extra argument is a refusal text from a structure download, passed to check_password.
    const auto sign_in_told = [&](bool config_missing, bool sync_running) {
        return check_password(QStringLiteral("2222"), *m_base, *m_work, *m_settings, config_missing, sync_running,
                              refusal);
    };
    // while a run is on, the person still waits for it
    EXPECT_EQ(sign_in_told(true, true).message,
              QStringLiteral("Программа пытается сделать синхронизацию повторно, ожидайте!"));

    const SignInOutcome told = sign_in_told(true, false);
    // With the configuration missing and no run going on, the refusal text becomes the message and
    // insecure_structure_help the help, instead of the request to synchronise again; the version
    // options are still reset to -1.
    EXPECT_EQ(told.kind, SignInOutcome::refused);
    EXPECT_EQ(told.message, refusal);
    EXPECT_EQ(told.help, insecure_structure_help);
    for (const char *what : {"NoUseHTTPS", "proxy_url", "https://", "ca_file", "velmora_settings"})
        EXPECT_TRUE(told.help.contains(QString::fromUtf8(what))) << what;
    EXPECT_EQ(m_base->get_option(QStringLiteral("base_version"), {}), QStringLiteral("-1"));

    // with the configuration in place the refusal stops nobody
    const SignInOutcome signed_in = sign_in_told(false, false);
    // Once the configuration is present, the same refusal text no longer produces a refused
    // outcome.
    EXPECT_NE(signed_in.kind, SignInOutcome::refused) << signed_in.message.toStdString();
}

// interface_gate takes an interface value, an employee id, a block flag and the base, and returns
// an empty string when entry is allowed.
TEST_P(SignIn, ClosedShiftLetsOnlyCashierAndPackerInAndTheBlockStopsEveryone)
{
    // no shift is open in the fixture
    for (const auto &[value, allowed] : {std::pair{2, true}, {3, false}, {14, true}, {4, false}})
        EXPECT_EQ(interface_gate(value, 10, false, *m_base).isEmpty(), allowed) << value;
    EXPECT_EQ(interface_gate(3, 10, false, *m_base), QStringLiteral("Смена не открыта!"));
    // With the block flag set, entry is refused even to the cashier value 2, which is otherwise
    // allowed.
    EXPECT_EQ(interface_gate(2, 10, true, *m_base), QStringLiteral("Критическая ошибка в программе..."));

    // An open shift (closed=0) for employee 10 at workplace 21 is enough for the waiter value 3 to
    // pass.
    run(QStringLiteral("INSERT INTO d_changes (id,dtopen,closed,employeeid,idautomated_point,idworkplace) VALUES "
                       "(1,NOW(),0,10,0,21)"));
    EXPECT_TRUE(interface_gate(3, 10, false, *m_base).isEmpty()) << interface_gate(3, 10, false, *m_base).toStdString();
}

TEST_P(SignIn, InterfaceUseAndDefaultHotKeys)
{
    log_interface_use(2, *m_base);
    log_interface_use(2, *m_base);
    // Two uses of value 2 leave one statistics row, named from the matching s_interfaces entry.
    const db::Result stats = conn().query(QStringLiteral("SELECT interface,interface_name FROM p_interface_statistic"));
    ASSERT_EQ(stats.rows.size(), 1u);
    EXPECT_EQ(stats.value(0, u"interface_name").toString(), QStringLiteral("Кассир"));

    db::Connection &c = *m_base->dbConnect();
    // Returns the number of rows added: 27 into an empty table and none once rows exist.
    EXPECT_EQ(fill_default_key_bindings(c, *m_base), 27);
    EXPECT_EQ(fill_default_key_bindings(c, *m_base), 0); // only into an empty table
    EXPECT_EQ(key_binding_action(c, QStringLiteral("sales_form"), 13), QStringLiteral("btn_payClick"));
    EXPECT_EQ(key_binding_action(c, QStringLiteral("waiter_form"), 13), QStringLiteral("btn_show_order_ofClick"));
    // An unbound form and key pair yields an empty string.
    EXPECT_EQ(key_binding_action(c, QStringLiteral("cash_form"), 999), QString());

    // the bound handler is called on the form's object; a form without it is left alone
    QObject form;
    int paid = 0;
    // Counts name changes, so paid stays 0 only if running the binding left the form untouched.
    QObject::connect(&form, &QObject::objectNameChanged, [&] { ++paid; });
    // The action name is returned even though a plain QObject has no btn_payClick slot to call.
    EXPECT_EQ(run_key_binding(c, m_log, QStringLiteral("sales_form"), 13, &form), QStringLiteral("btn_payClick"));
    EXPECT_EQ(paid, 0);
    // Rebinding Escape (27) on pay_form to deleteLater, a slot every QObject has, shows the action
    // is invoked by slot name.
    m_base->dbConnect()->query(
        QStringLiteral("UPDATE c_key_bindings SET action='deleteLater' WHERE form='pay_form' AND key_system='27'"));
    auto *doomed = new QObject;
    QPointer<QObject> watch(doomed);
    EXPECT_EQ(run_key_binding(c, m_log, QStringLiteral("pay_form"), 27, doomed), QStringLiteral("deleteLater"));
    // deleteLater only posts an event, so deferred deletions must be delivered before QPointer can
    // turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull()); // the slot of that name ran
}

// key_binding_code maps Qt key values to the numeric codes stored in c_key_bindings.
TEST(KeyBindingCodes, QtKeysBecomeTheTablesWindowsCodes)
{
    // Return and Enter both give 13, F1 to F12 run from 112 to 123, and letters and digits keep
    // their ASCII values (A is 65, 7 is 55). Comma maps to 0.
    const std::pair<int, int> cases[] = {
        {Qt::Key_Return, 13}, {Qt::Key_Enter, 13}, {Qt::Key_Escape, 27},   {Qt::Key_Insert, 45}, {Qt::Key_Delete, 46},
        {Qt::Key_F1, 112},    {Qt::Key_F2, 113},   {Qt::Key_F12, 123},     {Qt::Key_Shift, 16},  {Qt::Key_A, 65},
        {Qt::Key_7, 55},      {Qt::Key_Tab, 9},    {Qt::Key_Backspace, 8}, {Qt::Key_Home, 36},   {Qt::Key_Up, 38},
        {Qt::Key_Down, 40},   {Qt::Key_Comma, 0}};
    for (const auto &[key, code] : cases)
        EXPECT_EQ(key_binding_code(key), code) << key;
}

// Instantiates every TEST_P of SignIn once per database kind.
VELMORA_ON_BOTH_KINDS(SignIn);
