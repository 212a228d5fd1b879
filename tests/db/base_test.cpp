// TDM_BASE on both kinds: configuration keys, the transaction routines and their guard, journals, the start of a
// fresh database and the per-thread connections.

#include "db/base_fixture.h"
#include "db/journals.h"
#include "db/transaction.h"
#include "orders/tdm_work_base.h"

#include <QFile>
#include <QThread>

using namespace velmora;
using velmora::test::BaseTest;

namespace {

// Every test starts from a connected base with all tables created, on the database kind given by
// the test parameter.
class Base : public BaseTest
{
protected:
    void SetUp() override
    {
        BaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        connect_base();
    }
    // Counts rows through the fixture's own connection rather than TDM_BASE, so it checks what
    // actually reached the database. The table name is pasted into the SQL, so only literal names
    // are passed here.
    qint64 count(const QString &table)
    {
        return run(QStringLiteral("SELECT count(*) FROM ") + table).first_text().toLongLong();
    }
};

TEST_P(Base, FreshDatabaseGetsConfigTableWithBaseVersionMinusOne)
{
    // The fresh database answers -1 rather than the x default, so the setup row is written on
    // first start. The chosen kind is also recorded in the settings store.
    EXPECT_EQ(m_base->get_option(QStringLiteral("base_version"), QStringLiteral("x")), QStringLiteral("-1"));
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("base_type")), is_sqlite() ? u"sqlite" : u"mysql");
    // A second start finds the table and keeps what it holds.
    m_base->set_option(QStringLiteral("base_version"), QStringLiteral("42"));
    // restart() creates the tables again on the same files, so 42 surviving shows that table
    // creation keeps existing rows.
    restart();
    EXPECT_EQ(m_base->get_option(QStringLiteral("base_version"), {}), QStringLiteral("42"));
}

TEST_P(Base, OptionsStoreAndCompareAnyValueExactly)
{
    struct Case
    {
        QString key;
        QString value;
    };
    // Keys and values carry quotes, backslashes, column names and SQL fragments, and each must
    // read back unchanged. The last two keys differ only by case.
    const std::vector<Case> cases = {
        {QStringLiteral("key_name"), QStringLiteral("key_value")}, // values equal to the column names
        {QStringLiteral("key_value"), QStringLiteral("key_name")},
        {QStringLiteral("id"), QStringLiteral("id")},
        {QStringLiteral("dq\"key"), QStringLiteral("a\"b\"")},
        {QStringLiteral("sq'key"), QStringLiteral("it's")},
        {QStringLiteral("bs\\key"), QStringLiteral("C:\\path\\")},
        {QStringLiteral("mix\"'\\"), QStringLiteral("\\\"'")},
        {QStringLiteral("\" OR \"1\"=\"1"), QStringLiteral("x\" OR key_name=\"y")},
        {QStringLiteral("dt_recieved"), QStringLiteral("НЕ ПОЛУЧЕНО")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("Case"), QStringLiteral("upper")},
        {QStringLiteral("case"), QStringLiteral("lower")},
    };
    for (const auto &c : cases)
        ASSERT_TRUE(m_base->set_option(c.key, c.value)) << c.key.toStdString();
    // With <default> as the fallback, the empty case shows that a stored empty string comes back
    // as stored, not as if the key were missing.
    for (const auto &c : cases)
        EXPECT_EQ(m_base->get_option(c.key, QStringLiteral("<default>")), c.value) << c.key.toStdString();
    // Twelve cases plus the base_version row make 13 rows, so no key collided with another, Case
    // and case included.
    EXPECT_EQ(count(QStringLiteral("c_base")), qint64(cases.size()) + 1); // and base_version

    // Overwriting keeps one row per key.
    ASSERT_TRUE(m_base->set_option(QStringLiteral("dq\"key"), QStringLiteral("second")));
    EXPECT_EQ(m_base->get_option(QStringLiteral("dq\"key"), {}), QStringLiteral("second"));
    EXPECT_EQ(count(QStringLiteral("c_base")), qint64(cases.size()) + 1);

    // Missing keys give the default, also the empty one; a near name is not the key.
    EXPECT_EQ(m_base->get_option(QStringLiteral("missing"), QStringLiteral("0")), QStringLiteral("0"));
    EXPECT_EQ(m_base->get_option(QStringLiteral("missing"), {}), QString());
    EXPECT_EQ(m_base->get_option(QStringLiteral("dq"), QStringLiteral("d")), QStringLiteral("d"));
    // Lookup is exact and case-sensitive on both kinds: CASE matches neither Case nor case.
    EXPECT_EQ(m_base->get_option(QStringLiteral("CASE"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST_P(Base, OptionsOnAThreadsOwnConnection)
{
    QString seen;
    bool stored = false;
    // The thread gets its own connection from ConnectSync and passes it to both calls. A null
    // connection leaves stored false and seen empty, so the expectations below fail.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        auto own = m_base->ConnectSync();
        if (!own)
            return;
        stored = m_base->set_option(QStringLiteral("who_sync"), QStringLiteral("7"), own.get());
        seen = m_base->get_option(QStringLiteral("who_sync"), {}, own.get());
    }));
    thread->start();
    thread->wait();
    EXPECT_TRUE(stored);
    EXPECT_EQ(seen, QStringLiteral("7"));
    // Read on the main connection, the thread's value is visible, so it did not stay in an
    // uncommitted transaction on the thread's connection.
    EXPECT_EQ(m_base->get_option(QStringLiteral("who_sync"), {}), QStringLiteral("7"));
}

TEST_P(Base, CommitPersistsAndRollbackLeavesNothing)
{
    const QString insert = QStringLiteral("INSERT INTO d_changes (closed, note) VALUES (?, ?)");
    // given a committed transaction
    ASSERT_TRUE(m_base->begin_transaction());
    ASSERT_TRUE(m_base->dbConnect()->query(insert, {0, QStringLiteral("kept")}).ok);
    ASSERT_TRUE(m_base->commit_transaction());
    // when a second one is rolled back, twice
    ASSERT_TRUE(m_base->begin_transaction());
    ASSERT_TRUE(m_base->dbConnect()->query(insert, {0, QStringLiteral("dropped")}).ok);
    EXPECT_TRUE(m_base->rollback_transaction());
    // A second rollback with nothing open still reports true and raises no prompt, as checked at
    // the end.
    EXPECT_TRUE(m_base->rollback_transaction());
    // then only the first is there, also after a restart, and nothing was reported
    restart(false);
    const auto rows = m_base->dbConnect()->query(QStringLiteral("SELECT note FROM d_changes"));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.first_text(), QStringLiteral("kept"));
    EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'\n').toStdString();
}

TEST_P(Base, GuardRollsBackUnlessCommittedAndMovesOwnership)
{
    const QString insert = QStringLiteral("INSERT INTO d_changes (closed, note) VALUES (0, ?)");
    {
        db::Transaction tx(*m_base);
        ASSERT_TRUE(tx.ok());
        // The guard leaves scope without commit, so its destructor must roll this row back.
        m_base->dbConnect()->query(insert, {QStringLiteral("abandoned")});
    }
    {
        db::Transaction first(*m_base);
        m_base->dbConnect()->query(insert, {QStringLiteral("moved")});
        // Moving hands the open transaction to second. first is left empty, so its destructor must
        // not roll back what second later commits.
        db::Transaction second(std::move(first));
        EXPECT_FALSE(first.ok());
        ASSERT_TRUE(second.ok());
        EXPECT_TRUE(second.commit());
        // Once committed the guard is finished, while the rollback below may be repeated and still
        // report true.
        EXPECT_FALSE(second.commit()) << "a finished transaction cannot commit again";
    }
    {
        db::Transaction tx(*m_base);
        m_base->dbConnect()->query(insert, {QStringLiteral("rolled")});
        EXPECT_TRUE(tx.rollback());
        EXPECT_TRUE(tx.rollback());
    }
    // Only the moved and committed row remains; the destructor and the explicit rollback each
    // removed theirs.
    const auto rows = run(QStringLiteral("SELECT note FROM d_changes ORDER BY id"));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.first_text(), QStringLiteral("moved"));
}

TEST_P(Base, FailedTransactionStepIsJournalledLoggedAndShown)
{
    ASSERT_TRUE(m_base->begin_transaction());
    // A COMMIT with nothing open is an error on SQLite; MySQL accepts it.
    ASSERT_TRUE(m_base->commit_transaction());
    const bool second_commit = m_base->commit_transaction();
    // On SQLite the failure shows three ways: a prompt, one z_logs row of type 0 written through
    // the journal connection, and the last diagnostic log line.
    if (is_sqlite()) {
        EXPECT_FALSE(second_commit);
        EXPECT_TRUE(m_prompts.saw(QStringLiteral("Ошибка выполнения запроса при Commit! ")));
        const auto journal = m_base->dbLogs()->query(QStringLiteral("SELECT front_descr, type FROM z_logs"));
        ASSERT_EQ(journal.rows.size(), 1u);
        EXPECT_TRUE(journal.first_text().startsWith(QStringLiteral("ОШИБКА COMMIT ТРАНЗАКЦИИ ")));
        EXPECT_EQ(journal.value(0, u"type").toInt(), 0);
        EXPECT_TRUE(m_log.lines().last().contains(QStringLiteral("Ошибка выполнения запроса при Commit! ")));
    } else {
        EXPECT_TRUE(second_commit) << "MySQL accepts a COMMIT with nothing open";
    }
}

TEST_P(Base, WritersOnTwoThreadsBothLand)
{
    // The sync and print threads write through their own connections in write transactions; neither fails for the
    // other's lock.
    auto writer = [this](const QString &who, bool *ok) {
        // The sync thread uses ConnectSync and the print thread db_connect_print, each called on
        // the thread that uses the connection.
        auto own = who == u"sync" ? m_base->ConnectSync() : m_base->db_connect_print();
        *ok = own != nullptr;
        // Twenty begin, insert and commit rounds per thread. Once a step fails, ok stays false and
        // && stops running further steps.
        for (int i = 0; own && i < 20; ++i) {
            *ok = *ok && own->begin().ok &&
                  own->query(QStringLiteral("INSERT INTO d_changes (closed, note) VALUES (0, ?)"), {who}).ok &&
                  own->commit().ok;
        }
    };
    bool a = false, b = false;
    std::unique_ptr<QThread> ta(QThread::create(writer, QStringLiteral("sync"), &a));
    std::unique_ptr<QThread> tb(QThread::create(writer, QStringLiteral("print"), &b));
    ta->start();
    tb->start();
    ta->wait();
    tb->wait();
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    // Two threads of 20 inserts each give 40 rows, so no round was lost to the other thread's
    // lock.
    EXPECT_EQ(count(QStringLiteral("d_changes")), 40);
}

TEST_P(Base, JournalStripsDoubleQuotesAndRecordsTheEmployee)
{
    m_base->set_employee(12);
    // The message holds double quotes, a single quote and a backslash. Only the double quotes are
    // removed; the rest is stored as given.
    m_base->journal(QStringLiteral("Счет \"5\" создан; it's \\ fine"), 1);
    const auto r = m_base->dbLogs()->query(QStringLiteral("SELECT dt, front_descr, userid, type FROM z_logs"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.value(0, u"front_descr").toString(), QStringLiteral("Счет 5 создан; it's \\ fine"));
    EXPECT_EQ(r.value(0, u"userid").toInt(), 12);
    EXPECT_EQ(r.value(0, u"type").toInt(), 1);
    // dt comes from the fixture's manual clock, so the stored timestamp is fixed.
    EXPECT_EQ(r.value(0, u"dt").toString(), QStringLiteral("2026-03-14 09:26:53"));
}

TEST_P(Base, SyncThreadJournalsThroughItsOwnConnection)
{
    std::unique_ptr<QThread> thread(QThread::create([&] {
        auto logs = m_base->ConnectSyncLogs();
        ASSERT_TRUE(logs);
        // Passing the thread's own journal connection writes the row.
        m_base->journal(QStringLiteral("from sync"), 2, logs.get());
        // Without a connection argument, journal uses the main journal connection from a thread
        // that did not open it. The test expects no row from this call and an error line in the
        // diagnostic log.
        m_base->journal(QStringLiteral("main connection, wrong thread"), 2);
    }));
    thread->start();
    thread->wait();
    const auto r = m_base->dbLogs()->query(QStringLiteral("SELECT front_descr FROM z_logs"));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.first_text(), QStringLiteral("from sync"));
    EXPECT_TRUE(m_log.lines().join(u'\n').contains(QStringLiteral("Ошибка при добавлении в журнал действий... ")));
}

TEST_P(Base, AuditRecordsOnlyWhatFollowsAnUnlock)
{
    m_base->set_employee(3);
    m_base->set_idap(1);
    run(QStringLiteral("INSERT INTO d_changes (closed, idautomated_point) VALUES (0, 1)"));
    // get_change_id finds the open shift inserted just above for point 1. Its id must appear as
    // change_id in each audit row.
    const qint64 shift = m_base->get_change_id();
    ASSERT_GT(shift, 0);
    // A discount on an order that was never unlocked leaves nothing.
    m_base->audit(3, 100, 0, QStringLiteral("1500"));
    EXPECT_EQ(count(QStringLiteral("z_strange_actions")), 0);
    // After an unlock it is recorded.
    m_base->audit(1, 100, 0, QStringLiteral("1500"));
    m_base->audit(3, 100, 7, QStringLiteral("1350.5"));
    m_base->audit(3, 200, 0, QStringLiteral("10")); // another order, never unlocked
    const auto r = run(QStringLiteral("SELECT descr, orderid, itemid, order_value, action, change_id, empid "
                                      "FROM z_strange_actions ORDER BY id"));
    // The unlock is remembered per order, so it lets the later discount on 100 through but not the
    // one on 200.
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.value(0, u"descr").toString(), QStringLiteral("Разблокировка"));
    EXPECT_EQ(r.value(1, u"descr").toString(), QStringLiteral("Скидка"));
    EXPECT_EQ(r.value(1, u"itemid").toInt(), 7);
    EXPECT_EQ(r.value(1, u"order_value").toString(), QStringLiteral("1350.5"));
    EXPECT_EQ(r.value(1, u"action").toInt(), 3);
    // order_value keeps the text as given; change_id and empid come from the shift and the
    // employee set above.
    EXPECT_EQ(r.value(1, u"change_id").toLongLong(), shift);
    EXPECT_EQ(r.value(1, u"empid").toInt(), 3);
}

TEST_P(Base, ManagerMessageCarriesThePointNameOrLost)
{
    m_base->set_idap(5);
    m_base->set_wpid(9);
    // TDM_WORK_BASE writes through the same TDM_BASE, using the point id 5 and workplace id 9 set
    // on it.
    TDM_WORK_BASE work(*m_base, m_prompts, *m_settings);
    // Point 5 has no s_automated_point row yet, so the title falls back to <LOST>.
    work.addNewManageMsg(QStringLiteral("Смена открыта"));
    run(QStringLiteral("INSERT INTO s_automated_point (id, name) VALUES (5, ?)"), {QStringLiteral("Кафе \"Уют\"")});
    // Now that the row exists, its name, quotes included, becomes the title of this message.
    work.addNewManageMsg(QStringLiteral("Оплата"));
    const auto r = run(QStringLiteral("SELECT workplace_id, title_msg, msg FROM z_manage_msg ORDER BY id"));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.value(0, u"title_msg").toString(), QStringLiteral("<LOST>"));
    EXPECT_EQ(r.value(1, u"title_msg").toString(), QStringLiteral("Кафе \"Уют\""));
    EXPECT_EQ(r.value(1, u"msg").toString(), QStringLiteral("Оплата"));
    EXPECT_EQ(r.value(1, u"workplace_id").toInt(), 9);
}

TEST_P(Base, ShiftStateAndRecreationGuard)
{
    m_base->set_idap(2);
    // With no d_changes row for point 2 there is no shift: the id is 0, the status is 1, and
    // recreation is allowed.
    EXPECT_EQ(m_base->get_change_id(), 0);
    EXPECT_EQ(m_base->get_change_status(), 1);
    EXPECT_TRUE(m_base->can_reCreateBase());
    run(QStringLiteral("INSERT INTO d_changes (closed, idautomated_point, idlink) VALUES (0, 2, ?)"),
        {QStringLiteral("77")});
    EXPECT_GT(m_base->get_change_id(), 0);
    // idlink was bound as the text 77 and reads back as the number 77.
    EXPECT_EQ(m_base->get_change_idlink(), 77);
    EXPECT_EQ(m_base->get_change_status(), 0);
    EXPECT_FALSE(m_base->can_reCreateBase()) << "an open shift";
    run(QStringLiteral("UPDATE d_changes SET closed=1"));
    EXPECT_TRUE(m_base->can_reCreateBase());
    // A closed order still in d_order blocks recreation, even with every shift closed.
    run(QStringLiteral("INSERT INTO d_order (closed) VALUES (1)"));
    EXPECT_FALSE(m_base->can_reCreateBase()) << "an order not uploaded";
}

TEST_P(Base, FreeTableTakesOnlyOurTablesAndBoundConditions)
{
    run(QStringLiteral("INSERT INTO temp_remains (item_id, quantity) VALUES (1, 2), (2, 3), (3, 4)"));
    // The condition takes a bound value and removes only item_id 2, leaving 1 and 3.
    EXPECT_TRUE(m_base->free_table(QStringLiteral("temp_remains"), QStringLiteral("WHERE item_id=?"), {2}));
    EXPECT_EQ(count(QStringLiteral("temp_remains")), 2);
    // A name that is not one of the program's tables is refused, including one carrying a second
    // statement. The counts below show that d_order and c_base are still there and c_base keeps
    // its rows.
    EXPECT_FALSE(m_base->free_table(QStringLiteral("c_base; DROP TABLE d_order")));
    EXPECT_FALSE(m_base->free_table(QStringLiteral("no_such_table")));
    // Without a condition, every row of the table goes.
    EXPECT_TRUE(m_base->free_table(QStringLiteral("temp_remains")));
    EXPECT_EQ(count(QStringLiteral("temp_remains")), 0);
    EXPECT_EQ(count(QStringLiteral("d_order")), 0);
    EXPECT_GT(count(QStringLiteral("c_base")), 0);
}

TEST_P(Base, FailuresOnABackgroundThreadAreLoggedNeverShown)
{
    bool written = true;
    bool committed = true;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        auto own = m_base->ConnectSync();
        // Dropping t_workplace on the thread's connection makes write_IDAP_WPID fail.
        own->query(QStringLiteral("DROP TABLE t_workplace"));
        written = m_base->write_IDAP_WPID(own.get(), 1, 2);
        committed = m_base->commit_transaction(own.get()); // nothing open: an error on SQLite
    }));
    thread->start();
    thread->wait();
    EXPECT_FALSE(written);
    // A commit with nothing open fails only on SQLite, so committed ends false there and true on
    // MySQL.
    EXPECT_EQ(committed, !is_sqlite());
    // Errors on a background thread raise no prompt; they go only to the diagnostic log, which
    // names the dropped table.
    EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'\n').toStdString();
    const QString logged = m_log.lines().join(u'\n');
    EXPECT_TRUE(logged.contains(QStringLiteral("t_workplace"))) << logged.toStdString();
}

// Runs each Base test on both database kinds.
VELMORA_ON_BOTH_KINDS(Base);

TEST(LocalLogFile, AppendsDatedLinesAndBareEmptyLines)
{
    QTemporaryDir dir;
    // The manual clock fixes every timestamp, and only advance_seconds moves it.
    ManualClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    // The test never creates the program subfolder, so log_to_file must make it before writing
    // localLog.txt there.
    const QString folder = dir.filePath(QStringLiteral("program"));
    log_to_file(folder, clock, QStringLiteral("Внесение 500"));
    // An empty message writes a bare newline with no timestamp, which gives the blank line in the
    // expected text.
    log_to_file(folder, clock, {});
    // Sixty seconds later, the third line's time reads 03:05:05 instead of 03:04:05.
    clock.advance_seconds(60);
    log_to_file(folder, clock, QStringLiteral("Изъятие \"100\""));
    QFile file(folder + QStringLiteral("/localLog.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Lines are UTF-8 and end with a newline, and double quotes are kept, unlike in journal.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("02.01.2026 03:04:05: Внесение 500\n\n02.01.2026 03:05:05: Изъятие \"100\"\n"));
}

} // namespace
