// The shift's states and what opening and closing do in each; the cashier's checks around them (unpaid orders, the
// Z report first); the cash operation with and without a register against the back-office emulator; the note; the
// working-time check-in.

#include "base/number_text.h"
#include "cloud/cash_moves.h"
#include "cloud/tdm_sync.h"
#include "db/passwords.h"
#include "fiscal/emulated/emulated_driver.h"
#include "reports/shift_fixture.h"
#include "support/qstring_print.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

class ShiftStates : public ShiftTest
{
protected:
    // The dynamic_cast to a reference throws std::bad_cast unless the configured fiscal driver is
    // an emulated DriverCore. The register cases therefore depend on the fixture installing the
    // emulated driver.
    emulated::RegisterModel &model() { return dynamic_cast<emulated::DriverCore &>(*m_config.fiscal_driver).model(); }
    // Counts the rows of a whole table. The name is pasted into the SQL and is only ever given as
    // a literal here. The single cell of the first row is read as text and converted to qint64.
    qint64 count(const QString &table) { return run(u"SELECT COUNT(*) FROM "_s + table).first_text().toLongLong(); }
    qint64 journal_count(int type)
    {
        // Journal entries live in the separate logs database (dbLogs), not on the connection that
        // run uses. They must therefore be counted there.
        return m_base->dbLogs()->query(u"SELECT COUNT(*) FROM z_logs WHERE type=?"_s, {type}).first_text().toLongLong();
    }
    QStringList manager_messages()
    {
        QStringList out;
        // Ordering by id keeps the messages in insertion order, which the tests rely on when they
        // read first() and last().
        const auto r = run(u"SELECT msg FROM z_manage_msg ORDER BY id"_s);
        for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i)
            out << r.value(i, u"msg").toString();
        return out;
    }
};

// The shift row before the operation: none, or a row with this closed value.
struct StateCase
{
    const char *name;
    // Empty means no shift row is inserted. Otherwise the row gets this closed value: 0 open, 1
    // closed, -1 awaiting a retry, as the cases use them.
    std::optional<int> closed;
    bool orphan_orders; // orders 3 and 4 without an employee
    bool open;          // open_change, else close_change
    bool result;
    // The value get_change_status reports after the call. With no row at all it is 1, as the
    // "nothing to close" case without a row shows.
    int state_after;
    // The number of d_changes rows after the call. For example, opening over a closed row leaves
    // 2.
    qint64 rows_after;
    QString message;
};

// Each case starts from an empty d_changes and d_order and calls one method. It then checks the
// result, the status, the row count and the prompts. For example, "closed: opens a new row"
// inserts closed=1, open_change returns true, the status becomes 0 and the table holds 2 rows.
TEST_P(ShiftStates, OpeningAndClosingByState)
{
    const StateCase cases[] = {
        {"no row: opens the first", std::nullopt, false, true, true, 0, 1, {}},
        {"closed: opens a new row", 1, false, true, true, 0, 2, {}},
        {"retry: asks to try again", -1, false, true, false, -1, 1, u"Повторите попытку открытия смены!"_s},
        {"open: nothing", 0, false, true, false, 0, 1, {}},
        {"open: closes", 0, false, false, true, 1, 1, {}},
        {"retry: asks to try again on close", -1, false, false, false, -1, 1, u"Повторите попытку закрытия смены!"_s},
        {"closed: nothing to close", 1, false, false, false, 1, 1, {}},
        {"no row: nothing to close", std::nullopt, false, false, false, 1, 0, {}},
        {"orders without an employee keep it open", 0, true, false, false, 0, 1,
         u"В смене есть счета без сотрудников!\r\nНомера счетов № 3, 4"_s},
    };
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case shares one database, so the tables and the scripted prompts are emptied
        // first. Otherwise the rows and messages of earlier cases would skew rows_after and the
        // message check.
        run(u"DELETE FROM d_changes"_s);
        run(u"DELETE FROM d_order"_s);
        m_prompts.messages.clear();
        // The inserted row uses the fixture's shift_id and point_id, so the code under test finds
        // it as this point's shift.
        if (c.closed)
            run(u"INSERT INTO d_changes (id, dtopen, closed, idautomated_point) VALUES (?, '2026-03-14 08:00:00', ?, ?)"_s,
                {shift_id, *c.closed, point_id});
        // The two orders are made with the fixture's order helper. The expected message lists
        // their numbers 3 and 4.
        if (c.orphan_orders)
            for (int id : {3, 4})
                order(id, 0, 0, 0, 1, u"10:00:00"_s, 1, 100, 0, 0, 1, {});
        // The id is taken before the call, so a successful open can be shown to produce a newer
        // shift id.
        const qint64 before = m_base->get_change_id();
        EXPECT_EQ(c.open ? m_shift->open_change() : m_shift->close_change(), c.result);
        EXPECT_EQ(m_base->get_change_status(), c.state_after);
        EXPECT_EQ(count(u"d_changes"_s), c.rows_after);
        // The id only has to grow when an open succeeds. Closing and refused opens are not checked
        // against it.
        if (c.open && c.result) {
            EXPECT_GT(m_base->get_change_id(), before);
        }
        // An empty expected message means no prompt at all. A single expected message means
        // exactly that one text.
        EXPECT_EQ(m_prompts.message_texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (c.orphan_orders) {
            ASSERT_EQ(m_prompts.messages.size(), 1u);
            // The prompt for ownerless orders carries a help kind as well as its text, and that
            // kind is checked separately.
            EXPECT_EQ(m_prompts.messages[0].kind, shift_texts::orders_without_employee_help);
        }
    }
}

TEST_P(ShiftStates, OpeningWritesTheJournalAndTellsTheManager)
{
    int reinitialised = 0;
    // The hook that rebuilds the cash interface is replaced by a counter. Opening must call it
    // exactly once.
    m_shift->init_cash_interface = [&reinitialised] { ++reinitialised; };
    // A fresh database has no shift, so the current id is 0.
    EXPECT_EQ(m_base->get_change_id(), 0);
    ASSERT_TRUE(m_shift->open_change());
    const auto row = run(u"SELECT employeeid, idautomated_point, idworkplace, closed FROM d_changes"_s);
    EXPECT_EQ(row.value(0, u"employeeid").toLongLong(), cashier_id);
    EXPECT_EQ(row.value(0, u"idautomated_point").toLongLong(), point_id);
    EXPECT_EQ(row.value(0, u"idworkplace").toLongLong(), workplace_id);
    EXPECT_EQ(journal_count(journal_open_change), 1);
    // The manager message joins the cashier's name with the time. The time comes from the
    // fixture's clock, so the whole text can be compared exactly.
    EXPECT_EQ(manager_messages(), QStringList{u"Открытие смены - Айгерим - 14.03.2026 09:26:53"_s});
    EXPECT_EQ(run(u"SELECT title_msg FROM z_manage_msg"_s).first_text(), u"Кафе «Велмора»"_s);
    EXPECT_EQ(reinitialised, 1);
}

TEST_P(ShiftStates, AShiftThatCannotOpenIsSaid)
{
    // Dropping the table makes the insert fail. This is how the failure path of open_change is
    // reached.
    run(u"DROP TABLE d_changes"_s);
    EXPECT_FALSE(m_shift->open_change());
    ASSERT_EQ(m_prompts.messages.size(), 1u);
    EXPECT_TRUE(m_prompts.messages[0].text.startsWith(u"Ошибка при открытии смены! "_s));
    // The log line and the prompt use different wordings, and each is matched by its own prefix.
    EXPECT_TRUE(m_log.lines().join(u'\n').contains(u"Ошибка запроса при открытии смены! "_s));
    // A failed open writes no journal entry.
    EXPECT_EQ(journal_count(journal_open_change), 0);
}

TEST_P(ShiftStates, ClosingPrintsTheTotalReportUnlessItHasAPassword)
{
    struct Case
    {
        QString password;
        bool printed;
    };
    // Three stored values are tried: the literal text "Null", an empty string and a non-empty
    // value. Only the non-empty value suppresses the total report.
    for (const Case &c : {Case{u"Null"_s, true}, Case{QString(), true}, Case{u"5f4dcc3b"_s, false}}) {
        SCOPED_TRACE(c.password.toStdString());
        run(u"DELETE FROM d_changes"_s);
        run(u"UPDATE s_automated_point SET pwdReportItogoviyReport=?"_s, {c.password});
        // A design-link row is added on each pass so the test can show that closing deletes every
        // row of t_object_design_link.
        run(u"INSERT INTO t_object_design_link (id, orderid, objectid) VALUES (1, 1, 1)"_s);
        m_printers.jobs.clear();
        open_fixture_shift();
        // A non-null idlink is set so that closing visibly clears it again.
        run(u"UPDATE d_changes SET idlink=77"_s);
        ASSERT_TRUE(m_shift->close_change());
        const auto row = run(u"SELECT closed, dtclosed, idlink FROM d_changes"_s);
        EXPECT_EQ(row.value(0, u"closed").toInt(), 1);
        EXPECT_FALSE(row.value(0, u"dtclosed").isNull());
        EXPECT_TRUE(row.value(0, u"idlink").isNull()); // uploaded again
        EXPECT_EQ(count(u"t_object_design_link"_s), 0);
        ASSERT_EQ(m_printers.jobs.size(), c.printed ? 1u : 0u);
        if (c.printed) {
            EXPECT_EQ(m_printers.jobs[0].printer, u"Final"_s);
            EXPECT_EQ(m_printers.jobs[0].document, u"total_report"_s);
        }
    }
    // The journal and the manager messages are not cleared between passes. Three closes therefore
    // leave three entries of each.
    EXPECT_EQ(journal_count(journal_close_change), 3);
    EXPECT_EQ(manager_messages().size(), 3);
    EXPECT_TRUE(manager_messages().first().startsWith(u"Закрытие смены - Айгерим - "_s));
}

TEST_P(ShiftStates, AFailedTotalReportIsSaid)
{
    open_fixture_shift();
    // With the printer failing, close_change still returns true. The only effect is the prompt.
    m_printers.failing = true;
    EXPECT_TRUE(m_shift->close_change());
    EXPECT_EQ(m_prompts.message_texts(), QStringList{u"Не удалось распечатать \"Итоговый отчет\"!"_s});
}

TEST_P(ShiftStates, TheCashiersChecksAroundClosing)
{
    // Clearing the cloud-connection hook keeps ask_close_change from running that check.
    m_shift->check_cloud_connection = nullptr;
    // A register is in use and a Z report is printed on close. This brings the register path into
    // ask_close_change.
    m_config.use_FR = 1;
    m_config.zreportonclose = 1;
    fixture_shift(); // order 6 is not paid

    // An unpaid order makes the close refuse before any confirmation is asked.
    EXPECT_FALSE(m_shift->ask_close_change());
    EXPECT_EQ(m_prompts.message_texts(), QStringList{shift_texts::unpaid_orders});

    run(u"UPDATE d_order SET closed=1"_s);
    m_prompts.messages.clear();
    // The scripted yes/no queue answers the confirmation with no, so the shift stays open.
    m_prompts.yes_no_answers = {false};
    EXPECT_FALSE(m_shift->ask_close_change()); // the person said no
    EXPECT_EQ(m_base->get_change_status(), 0);

    // The register refuses the Z report: the shift stays open.
    ASSERT_TRUE(m_fiscal->FR_money(u"in"_s, 100));
    // The emulated register is told to fail PrintReportWithCleaning with the given code. A refused
    // Z report must leave the shift open.
    model().set_control(u"fail.PrintReportWithCleaning"_s, u"107"_s);
    m_prompts.messages.clear();
    m_prompts.yes_no_answers = {true};
    EXPECT_FALSE(m_shift->ask_close_change());
    EXPECT_EQ(m_base->get_change_status(), 0);
    EXPECT_TRUE(m_prompts.saw(u"Ошибка печати Z-Отчета! "_s));

    // An empty control value removes the injected failure.
    model().set_control(u"fail.PrintReportWithCleaning"_s, {});
    m_prompts.yes_no_answers = {true};
    EXPECT_TRUE(m_shift->ask_close_change());
    EXPECT_EQ(m_base->get_change_status(), 1);
    // A successful close also closes the emulated register's own shift.
    EXPECT_FALSE(model().shift_open());

    m_prompts.messages.clear();
    // A second close is refused with already_closed and uses no scripted answer.
    EXPECT_FALSE(m_shift->ask_close_change());
    EXPECT_EQ(m_prompts.message_texts(), QStringList{shift_texts::already_closed});
    m_prompts.yes_no_answers = {true};
    EXPECT_TRUE(m_shift->ask_open_change());
    m_prompts.messages.clear();
    // A second open, after one confirmed open, is refused with already_open.
    EXPECT_FALSE(m_shift->ask_open_change());
    EXPECT_EQ(m_prompts.message_texts(), QStringList{shift_texts::already_open});
}

TEST_P(ShiftStates, ShiftNoteKeepsAnyText)
{
    open_fixture_shift();
    // The note mixes quotes, a backslash, an apostrophe, SQL-like text and a newline. The exact
    // round trip shows none of it is altered on the way to the database and back.
    const QString note = u"Касса: \"размен\" 5'000 \\ ; DROP TABLE d_changes; --\nвторая строка"_s;
    ASSERT_TRUE(m_shift->write_note(note));
    EXPECT_EQ(m_shift->read_note(), std::optional<QString>(note));
}

TEST_P(ShiftStates, WorkingTimeComesAndLeaves)
{
    // These two settings are copied into every working-time row, as checked at the end.
    m_config.urv_location = 3;
    m_config.urv_point_location = 4;
    // Employee 7 is linked to workplace 1 and employee 8 to workplace 2.
    run(u"INSERT INTO t_employee_workplace (id, employeeid, wpid) VALUES (1, 7, 1), (2, 8, 2)"_s);
    // The employees' codes as the back office stores them; Данияр works at another workplace.
    const QString code = u"4321"_s;
    // The stored password is the key derived from the code with the point's salt and the
    // employee's salt. check_in must derive the same key to find the employee.
    run(u"UPDATE s_employee SET password=? WHERE id=7"_s,
        {passwords::employee_code_key(code, m_work->point_salt(), m_work->employee_salt())});
    run(u"UPDATE s_employee SET password=? WHERE id=8"_s,
        {passwords::employee_code_key(u"5555"_s, m_work->point_salt(), m_work->employee_salt())});
    // The code matches employee 8, but the check-in is rejected and writes no row.
    EXPECT_EQ(m_shift->check_in(u"5555"_s), std::nullopt);
    EXPECT_EQ(m_shift->check_in(code), std::optional<QString>(u"Айгерим"_s));
    // A second check-in with the same code succeeds again. It records the opposite state to the
    // first.
    EXPECT_EQ(m_shift->check_in(code), std::optional<QString>(u"Айгерим"_s));
    // An unknown code is rejected and writes nothing. Two rows therefore remain.
    EXPECT_EQ(m_shift->check_in(u"0000"_s), std::nullopt);
    const auto r = run(u"SELECT state, id_location, id_pointurv FROM d_urv_transactions ORDER BY id"_s);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.value(0, u"state").toInt(), 1); // no events: comes
    EXPECT_EQ(r.value(1, u"state").toInt(), 0); // came: leaves
    EXPECT_EQ(r.value(0, u"id_location").toInt(), 3);
    EXPECT_EQ(r.value(0, u"id_pointurv").toInt(), 4);
}

// -- the cash operation

struct CashCase
{
    const char *name;
    // Copied into m_config.use_FR for the case; 0 means no register.
    int use_fr;
    QString type_;
    QString amount;
    // Zero means no counterparty was chosen, which is refused before anything moves.
    qint64 client;
    bool refuse; // the back office answers "error"
    bool result;
    qint64 drawer_change; // kopecks on the register
    int documents;        // kept by the back office
    // The amount as it appears in the JSON kept by the back office, checked only when a document
    // was kept.
    QString sent_amount;
    QString message;
};

// Each case compares the drawer and the stored documents with their values before the call. For
// example, "100.5" on the register adds 10000 kopecks while the back office gets "100.5". "101.5"
// adds 10200, so halves round to even.
TEST_P(ShiftStates, CashOperations)
{
    // Posting cash documents needs an authorised session with the back-office emulator.
    ASSERT_TRUE(m_http->auth(*m_base->dbConnect()));
    const CashCase cases[] = {
        {"deposit without a register", 0, u"add"_s, u"100.5"_s, 101, false, true, 0, 1, u"100.5"_s, {}},
        {"comma as the separator", 0, u"take"_s, u"20,25"_s, 101, false, true, 0, 1, u"20.25"_s, {}},
        {"refused without a register",
         0,
         u"add"_s,
         u"100"_s,
         101,
         true,
         false,
         0,
         0,
         {},
         u"Ошибка при добавлении документа! error"_s},
        {"deposit on the register: whole to it, as typed to the back office",
         1,
         u"add"_s,
         u"100.5"_s,
         101,
         false,
         true,
         10000,
         1,
         u"100.5"_s,
         {}},
        {"halves go to even", 1, u"add"_s, u"101.5"_s, 101, false, true, 10200, 1, u"101.5"_s, {}},
        {"refused deposit is taken back out",
         1,
         u"add"_s,
         u"250"_s,
         101,
         true,
         false,
         0,
         0,
         {},
         u"Ошибка при добавлении документа! error"_s},
        {"refused withdrawal is put back in",
         1,
         u"take"_s,
         u"40"_s,
         101,
         true,
         false,
         0,
         0,
         {},
         u"Ошибка при добавлении документа! error"_s},
        {"no counterparty", 1, u"add"_s, u"10"_s, 0, false, false, 0, 0, {}, u"Не выбран контрагент!"_s},
        {"not a number",
         0,
         u"add"_s,
         u"12a"_s,
         101,
         false,
         false,
         0,
         0,
         {},
         u"Неправильная сумма...\"12a\" не является числом"_s},
    };
    open_fixture_shift();
    // The cash put in gives the withdrawal cases something to take out.
    ASSERT_TRUE(m_fiscal->FR_money(u"in"_s, 1000)); // cash to take out
    for (const CashCase &c : cases) {
        SCOPED_TRACE(c.name);
        m_config.use_FR = c.use_fr;
        m_prompts.messages.clear();
        m_printers.jobs.clear();
        // Faults are reset on every case. A refusal is injected on the cash-document path only
        // where the case asks for it.
        m_server.clear_faults();
        if (c.refuse)
            m_server.fault({{"path", "/front/php_local/work_with_cash.php"}, {"mode", "refuse"}});
        // The drawer and the document count are captured per case because the cases run in
        // sequence on one register and one store.
        const qint64 drawer = model().cash_in_drawer();
        const size_t documents = m_server.store().cash_documents(1).size();
        const CashForm form{c.type_, c.amount, u"размен"_s, 1, u"Внесение размена"_s, c.client, u"ТОО"_s};
        EXPECT_EQ(m_shift->accept_cash_operation(form), c.result);
        EXPECT_EQ(model().cash_in_drawer() - drawer, c.drawer_change);
        const auto kept = m_server.store().cash_documents(1);
        // Only cash desk 1 is counted. A refused case keeps no document.
        ASSERT_EQ(kept.size() - documents, size_t(c.documents));
        if (c.documents) {
            const QJsonObject value = QJsonDocument::fromJson(kept.back().value.toUtf8()).object();
            EXPECT_EQ(value.value(u"amount"_s).toString(), c.sent_amount);
            EXPECT_EQ(kept.back().doc_type, c.type_);
        }
        EXPECT_EQ(m_prompts.message_texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // Without a register the voucher prints with the back office's number; the register prints its own.
        const bool voucher = c.result && c.use_fr == 0;
        ASSERT_EQ(m_printers.jobs.size(), voucher ? 1u : 0u);
        if (voucher) {
            // The voucher text must contain the number the back office gave the kept document.
            EXPECT_TRUE(m_printers.jobs[0].text.contains(QString::number(kept.back().number)))
                << m_printers.jobs[0].text.toStdString();
        }
    }
}

TEST_P(ShiftStates, ACashDocumentWithoutAnAnswerStaysOnTheRegisterAndTheNextSyncFindsItArrived)
{
    ASSERT_TRUE(m_http->auth(*m_base->dbConnect()));
    open_fixture_shift();
    m_config.use_FR = 1;
    ASSERT_TRUE(m_fiscal->FR_money(u"in"_s, 1000)); // cash to take out
    // given: the back office takes the document but answers only after the workstation stopped waiting
    m_shift->cash_answer_timeout_ms = 300;
    m_server.fault(
        {{"path", "/front/php_local/work_with_cash.php"}, {"mode", "stall"}, {"delay_ms", "1500"}, {"times", "1"}});
    const qint64 drawer = model().cash_in_drawer();
    const size_t documents = m_server.store().cash_documents(1).size();

    // when: a withdrawal is accepted
    EXPECT_TRUE(
        m_shift->accept_cash_operation({u"take"_s, u"250"_s, u"инкассация"_s, 2, u"Инкассация"_s, 101, u"ТОО"_s}));

    // then: the register keeps the movement, the operator is told, the movement waits for the check
    EXPECT_EQ(model().cash_in_drawer() - drawer, -25000) << "not given back to the register";
    EXPECT_EQ(m_prompts.message_texts(),
              QStringList{u"Личный кабинет не ответил вовремя. Операция на ФР проведена и не отменяется: документ "
                          u"будет проверен при следующей синхронизации."_s});
    // The movement is recorded as pending with the back-office total from before it, here 0.
    ASSERT_EQ(count(u"w_cash_moves"_s), 1);
    EXPECT_EQ(run(u"SELECT doc_type FROM w_cash_moves"_s).first_text(), u"take"_s);
    EXPECT_EQ(run(u"SELECT before_total FROM w_cash_moves"_s).first_text().toDouble(), 0.0);

    // when: the document has reached the back office meanwhile and the next synchronisation checks
    for (int i = 0; i < 200 && m_server.store().cash_documents(1).size() == documents; ++i)
        QThread::msleep(20);
    ASSERT_EQ(m_server.store().cash_documents(1).size(), documents + 1);
    TDM_SYNC sync(*m_base, *m_http, m_log, m_clock);
    // The sync sees that the total grew by the amount. It drops the pending row without sending
    // again or telling the manager.
    sync.check_cash_moves(*m_base->dbConnect());

    // then: it is settled without a second document
    EXPECT_EQ(count(u"w_cash_moves"_s), 0);
    EXPECT_EQ(m_server.store().cash_documents(1).size(), documents + 1);
    EXPECT_TRUE(manager_messages().isEmpty());
}

TEST_P(ShiftStates, AnAnswerThatRefusesGivesTheMovementBackOnTheRegister)
{
    ASSERT_TRUE(m_http->auth(*m_base->dbConnect()));
    open_fixture_shift();
    m_config.use_FR = 1;
    // given: the back office fails the document once the register has moved the cash
    m_shift->cash_answer_timeout_ms = 300;
    // A definite refusal (HTTP 500) differs from a missing answer. The register movement is
    // reversed and nothing is left pending.
    m_server.fault({{"path", "/front/php_local/work_with_cash.php"}, {"mode", "fail"}});
    const qint64 drawer = model().cash_in_drawer();
    EXPECT_FALSE(
        m_shift->accept_cash_operation({u"add"_s, u"75"_s, u"размен"_s, 1, u"Внесение размена"_s, 101, u"ТОО"_s}));
    EXPECT_EQ(model().cash_in_drawer(), drawer) << "an answer that refused: given back";
    EXPECT_EQ(count(u"w_cash_moves"_s), 0);
    EXPECT_EQ(m_prompts.message_texts().size(), 1);
    EXPECT_TRUE(m_prompts.message_texts().constFirst().startsWith(u"Ошибка при добавлении документа! HTTP/1.1 500"_s));
}

TEST_P(ShiftStates, TheSyncSettlesCashMovesInDoubtOrReportsThem)
{
    open_fixture_shift();
    ASSERT_TRUE(m_http->auth(*m_base->dbConnect()));
    TDM_SYNC sync(*m_base, *m_http, m_log, m_clock);
    // One document of 100 under reason 1 is already at the back office.
    const QString document = u"{\"employee_id\":\"7\",\"organization_id\":\"1\",\"clientid\":\"101\",\"cash_id\":\"1\","
                             u"\"amount\":\"100\",\"note\":\"\",\"type_inout\":\"1\"}"_s;
    // One 100 document is posted directly, and the store must answer with text starting "ok".
    ASSERT_EQ(m_http->postQuery(cash_document_path, {{u"doc_type"_s, u"add"_s}, {u"value"_s, document}}).left(2),
              u"ok"_s);
    // Records one pending movement with the given earlier total and amount. The quoted "100" in
    // the document is replaced with the amount as number_text prints it.
    const auto pending = [&](std::optional<double> before, double amount) {
        PendingCashMove move;
        move.wpid = workplace_id;
        move.change_id = shift_id;
        move.created = u"2026-03-14 10:00:00"_s;
        move.doc_type = u"add"_s;
        move.document = QString(document).replace(u"\"100\""_s, u"\""_s + number_text(amount) + u'"');
        move.amount = amount;
        move.cash_id = 1;
        move.type_inout = 1;
        move.report_change_id = u"0"_s;
        move.before = before;
        QString error;
        EXPECT_TRUE(record_pending_cash_move(*m_base->dbConnect(), move, &error)) << error.toStdString();
    };
    const auto documents = [&] { return m_server.store().cash_documents(1).size(); };

    struct Case
    {
        const char *name;
        std::optional<double> before;
        double amount;
        const char *fault_path; // a path the back office refuses during the check
        CashMoveCheck outcome;
        int new_documents;
        int manager_messages;
        int left;
    };
    // The cases share the back-office total, so their order matters. The first finds 0+100
    // arrived. The second finds the total still 100, sends the 40 and raises the total to 140. The
    // fourth and sixth compare against 140, and 60+100 does not match it.
    const Case cases[] = {
        {"arrived: the total grew by the amount", 0, 100, nullptr, CashMoveCheck::arrived, 0, 0, 0},
        {"not arrived: sent now", 100, 40, nullptr, CashMoveCheck::sent_now, 1, 0, 0},
        {"the report cannot be read: kept", 0, 100, "/front/php_local/get_cash_report_data.php", CashMoveCheck::kept, 0,
         0, 1},
        {"sent now and refused: reported", 140, 15, "/front/php_local/work_with_cash.php", CashMoveCheck::reported, 0,
         1, 0},
        {"no total from before: reported", std::nullopt, 100, nullptr, CashMoveCheck::reported, 0, 1, 0},
        {"grown by something else: reported", 60, 100, nullptr, CashMoveCheck::reported, 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Pending moves and manager messages are cleared per case. The back-office documents are
        // not.
        run(u"DELETE FROM w_cash_moves"_s);
        run(u"DELETE FROM z_manage_msg"_s);
        m_server.clear_faults();
        if (c.fault_path)
            m_server.fault({{"path", c.fault_path}, {"mode", "refuse"}});
        pending(c.before, c.amount);
        const size_t before_documents = documents();
        const std::vector<CashMoveCheck> outcomes =
            check_pending_cash_moves(*m_base->dbConnect(), *m_http, m_log, point_id, workplace_id);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0], c.outcome);
        EXPECT_EQ(documents() - before_documents, size_t(c.new_documents));
        EXPECT_EQ(manager_messages().size(), c.manager_messages);
        EXPECT_EQ(count(u"w_cash_moves"_s), c.left);
    }
    m_server.clear_faults();
    // Another workplace's movements are its own to check.
    run(u"UPDATE w_cash_moves SET wpid=99"_s);
    EXPECT_TRUE(check_pending_cash_moves(*m_base->dbConnect(), *m_http, m_log, point_id, workplace_id).empty());
    // The reports name the movement for the manager.
    run(u"DELETE FROM w_cash_moves"_s);
    pending(std::nullopt, 12.5);
    sync.check_cash_moves(*m_base->dbConnect());
    // Two messages are expected: the one left by the last case and the new one naming 12.5 and the
    // creation time.
    ASSERT_EQ(manager_messages().size(), 2);
    EXPECT_TRUE(manager_messages().last().startsWith(u"Внесение денег в кассу на 12.5 от 2026-03-14 10:00:00 "
                                                     u"проведено на ФР"_s))
        << manager_messages().last().toStdString();
}

// A request that got any HTTP status, even 500 or 302, counts as answered. Read timeouts, closed
// connections and oversized answers are unknown. Failures to connect or resolve count as not sent.
TEST(CashMoveDelivery, OnlyARequestThatWentOutWithoutAnAnswerIsInDoubt)
{
    struct Case
    {
        bool ok;
        int status;
        QString error;
        Delivery delivery;
    };
    const Case cases[] = {
        {true, 200, {}, Delivery::answered},
        {false, 500, u"HTTP/1.1 500 Internal Server Error"_s, Delivery::answered},
        {false, 302, u"HTTP/1.1 302 Found"_s, Delivery::answered},
        {false, 0, http_errors::read_timed_out, Delivery::unknown},
        {false, 0, http_errors::connection_closed, Delivery::unknown},
        {false, 0, http_errors::response_too_large, Delivery::unknown},
        {false, 0, http_errors::connect_timed_out, Delivery::not_sent},
        {false, 0, http_errors::connection_refused, Delivery::not_sent},
        {false, 0, http_errors::host_not_found, Delivery::not_sent},
    };
    for (const Case &c : cases) {
        HttpResult result;
        result.ok = c.ok;
        result.status = c.status;
        result.error = c.error;
        EXPECT_EQ(delivery_of(result), c.delivery) << c.error.toStdString();
    }
}

// The JSON text is compared by prefix and suffix, which fixes the key order. Parsing then proves
// the note escapes back to the original and that there are exactly 7 keys.
TEST_P(ShiftStates, TheCashDocumentIsJsonInItsOrder)
{
    ASSERT_TRUE(m_http->auth(*m_base->dbConnect()));
    open_fixture_shift();
    m_config.use_FR = 0;
    const QString comment = u"сдача \"крупными\", \\ 5'000\nи мелочью"_s;
    ASSERT_TRUE(m_shift->accept_cash_operation({u"add"_s, u"5000"_s, comment, 2, u"Инкассация"_s, 101, u"ТОО"_s}));
    const QString sent = m_server.store().cash_documents(1).back().value;
    EXPECT_TRUE(
        sent.startsWith(u"{\"employee_id\":\"7\",\"organization_id\":\"ТОО \\\"Велмора\\\"\",\"clientid\":\"101\","
                        u"\"cash_id\":\"1\",\"amount\":\"5000\",\"note\":"_s))
        << sent.toStdString();
    EXPECT_TRUE(sent.endsWith(u",\"type_inout\":\"2\"}"_s)) << sent.toStdString();
    const QJsonObject value = QJsonDocument::fromJson(sent.toUtf8()).object();
    EXPECT_EQ(value.value(u"note"_s).toString(), comment);
    EXPECT_EQ(value.size(), 7);
}

TEST_P(ShiftStates, TheCashDialogOpensOnlyOnAnOpenShift)
{
    // Without an open shift, the dialog is refused with the not_open prompt.
    EXPECT_FALSE(m_shift->cash_dialog_may_open());
    EXPECT_EQ(m_prompts.message_texts(), QStringList{shift_texts::not_open});
    open_fixture_shift();
    m_prompts.messages.clear();
    EXPECT_TRUE(m_shift->cash_dialog_may_open());
    EXPECT_TRUE(m_prompts.messages.empty());
    // After the shift is open, the desk is 1 and two reasons are offered. The second one's name is
    // checked.
    EXPECT_EQ(m_shift->cash_desk(), 1);
    const auto reasons = m_shift->cash_reasons();
    ASSERT_EQ(reasons.size(), 2u);
    EXPECT_EQ(reasons[1].second, u"Инкассация"_s);
}

// Instantiates every ShiftStates test for both database kinds.
VELMORA_ON_BOTH_KINDS(ShiftStates);

} // namespace
} // namespace velmora::test
