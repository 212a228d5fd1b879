// Starting on damaged, foreign or missing databases: a corrupt SQLite file is moved aside and a new one opens, a
// file that is no database at all is left untouched, the journal database recovers by itself, a missing server
// database is created only with a plain name, a killed writer leaves the last committed state, and the watchdog
// reconnects.

#include "db/base_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <sqlite3.h>

using namespace velmora;
using velmora::test::BaseTest;

namespace {

QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_all(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A real database of several pages whose inner pages are then overwritten: the header still says SQLite.
void make_corrupt_database(const QString &path)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t (x text); CREATE INDEX ix ON t(x);", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) "
                 "INSERT INTO t SELECT printf('%.500c', char(65 + i % 26)) || i FROM n",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size(), 4096 * 10);
    f.seek(4096 * 2);
    f.write(QByteArray(4096 * 6, '\xAB'));
}

QStringList files_in(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

class SqliteRecovery : public BaseTest
{
protected:
    void SetUp() override
    {
        BaseTest::SetUp();
        m_conn.reset(); // the tests put their own files in place
        if (!HasFatalFailure())
            QFile::remove(m_base->db_path());
    }
};

TEST_P(SqliteRecovery, CorruptFileIsMovedAsideAndANewOneOpens)
{
    make_corrupt_database(m_base->db_path());
    const QByteArray damaged = read_all(m_base->db_path());
    m_prompts.yes_no_answers = {true};
    ASSERT_TRUE(m_base->try_connect(fields())) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Файл базы данных поврежден, хотите создать новый?")));
    // The damaged file is kept beside the new one, byte for byte.
    QStringList moved = files_in(m_dir.path()).filter(QStringLiteral("velmora_DB.bak14.03.2026"));
    ASSERT_EQ(moved.size(), 1) << files_in(m_dir.path()).join(u' ').toStdString();
    EXPECT_EQ(read_all(m_dir.filePath(moved.front())), damaged);
    EXPECT_EQ(m_base->get_option(QStringLiteral("base_version"), {}), QStringLiteral("-1"));
}

TEST_P(SqliteRecovery, CorruptFileStaysWhenTheAnswerIsNo)
{
    make_corrupt_database(m_base->db_path());
    const QByteArray damaged = read_all(m_base->db_path());
    m_prompts.yes_no_answers = {false};
    EXPECT_FALSE(m_base->try_connect(fields()));
    EXPECT_EQ(read_all(m_base->db_path()), damaged);
    EXPECT_TRUE(files_in(m_dir.path()).filter(QStringLiteral(".bak")).isEmpty());
}

TEST_P(SqliteRecovery, FileThatIsNoDatabaseIsLeftUntouched)
{
    // A file of the old enciphered format reads as noise; so does any other foreign file.
    QByteArray noise;
    for (int i = 0; i < 8192; ++i)
        noise.append(char((i * 7919 + 13) % 251));
    write_all(m_base->db_path(), noise);
    const QStringList before = files_in(m_dir.path());
    EXPECT_FALSE(m_base->try_connect(fields()));
    EXPECT_EQ(read_all(m_base->db_path()), noise);
    EXPECT_EQ(files_in(m_dir.path()), before) << "nothing moved, nothing created beside it";
    ASSERT_EQ(m_prompts.messages.size(), 1u);
    EXPECT_TRUE(m_prompts.messages.front().text.startsWith(QStringLiteral("Ошибка при подключении к БД: ")));
    EXPECT_TRUE(m_prompts.messages.front().kind.isEmpty()) << "no yes/no question for a foreign file";
    EXPECT_FALSE(m_base->is_connected());
}

TEST_P(SqliteRecovery, DamagedJournalDatabaseIsMovedAsideAndRecreated)
{
    make_corrupt_database(m_base->logs_path());
    const QByteArray damaged = read_all(m_base->logs_path());
    ASSERT_TRUE(m_base->try_connect(fields())) << m_prompts.message_texts().join(u'\n').toStdString();
    const QStringList moved = files_in(m_dir.path()).filter(QStringLiteral("velmora_DBlog.corrupted_14.03.2026"));
    ASSERT_EQ(moved.size(), 1) << files_in(m_dir.path()).join(u' ').toStdString();
    EXPECT_EQ(read_all(m_dir.filePath(moved.front())), damaged);
    m_base->journal(QStringLiteral("after recovery"), 3);
    EXPECT_EQ(m_base->dbLogs()->query(QStringLiteral("SELECT count(*) FROM z_logs")).first_text(), QStringLiteral("1"));
}

TEST_P(SqliteRecovery, JournalDatabaseThatCannotOpenFailsWithItsMessage)
{
    ASSERT_TRUE(QDir().mkpath(m_base->logs_path())); // a folder where the file should be
    EXPECT_FALSE(m_base->try_connect(fields()));
    EXPECT_TRUE(
        m_prompts.saw(QStringLiteral("Ошибка при подключении к логам... Пересоздание логов не удалось...\r\n")));
    EXPECT_TRUE(QFileInfo(m_base->logs_path()).isDir()) << "left where it was";
}

// The full read at start is spared only for a file this program closed cleanly and nobody touched since: a file
// changed afterwards, or one left by a crash (the note is used up when the file opens), is read in full again.
TEST_P(SqliteRecovery, OnlyAFileClosedCleanlyAndUnchangedSkipsTheFullCheck)
{
    db::ConnectionSpec spec;
    spec.sqlite_file = m_base->db_path();
    spec.verify = true;
    const QString note = spec.sqlite_file + QStringLiteral("-clean");
    auto open = [&](int *code = nullptr) { return db::open_connection(spec, m_clock, nullptr, code); };

    auto first = open();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->checked_at_open()) << "a file never seen is read in full";
    ASSERT_TRUE(first->query(QStringLiteral("CREATE TABLE t (x text)")).ok);
    for (int i = 0; i < 300; ++i)
        first->query(QStringLiteral("INSERT INTO t VALUES (?)"), {QString(500, QChar(u'A' + i % 26))});
    first.reset();
    ASSERT_TRUE(QFile::exists(note)) << "a clean close leaves its note";

    auto trusted = open();
    ASSERT_TRUE(trusted);
    EXPECT_FALSE(trusted->checked_at_open());
    EXPECT_FALSE(QFile::exists(note)) << "used up at open: a crash from here on leaves none";
    // A second connection (the sync thread's) does not verify and leaves no note of its own.
    db::ConnectionSpec plain;
    plain.sqlite_file = spec.sqlite_file;
    auto other = db::open_connection(plain, m_clock);
    ASSERT_TRUE(other);
    trusted.reset();
    EXPECT_FALSE(QFile::exists(note)) << "closed while another connection still had the file";
    other.reset();
    auto after_other = open();
    ASSERT_TRUE(after_other);
    EXPECT_TRUE(after_other->checked_at_open());
    after_other.reset();
    ASSERT_TRUE(QFile::exists(note));

    // Damaged after the clean close: the note no longer matches, the check runs and finds it.
    QFile f(spec.sqlite_file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(4096 * 2);
    f.write(QByteArray(4096 * 6, '\xAB'));
    // The file system's clock may not have moved since the close; a later program's write surely has.
    f.setFileTime(QDateTime::currentDateTime().addSecs(2), QFileDevice::FileModificationTime);
    f.close();
    int code = 0;
    EXPECT_FALSE(open(&code));
    EXPECT_EQ(code, SQLITE_CORRUPT);
}

INSTANTIATE_TEST_SUITE_P(SQLite, SqliteRecovery, ::testing::Values(db::Kind::sqlite), velmora::test::kind_label);

class ServerRecovery : public BaseTest
{
};

TEST_P(ServerRecovery, MissingDatabaseIsCreatedAfterAskingAndMariaDbKindIsStoredAsMysql)
{
    ConnectFields f = fields();
    f.base_name = velmora::test::fresh_database_name(QStringLiteral("created"));
    f.base_type = QStringLiteral("mariaDB");
    // "No" leaves the program on the connection screen and creates nothing.
    m_prompts.yes_no_answers = {false};
    EXPECT_FALSE(m_base->try_connect(f));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("База ") + f.base_name + QStringLiteral(" не найдена! Хотите создать?")));
    EXPECT_TRUE(run(QStringLiteral("SELECT schema_name FROM information_schema.schemata WHERE schema_name LIKE ?"),
                    {f.base_name})
                    .empty());
    // "Yes" creates it and connects.
    m_prompts.yes_no_answers = {true};
    ASSERT_TRUE(m_base->try_connect(f)) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_FALSE(run(QStringLiteral("SELECT schema_name FROM information_schema.schemata WHERE schema_name LIKE ?"),
                     {f.base_name})
                     .empty());
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("base_type")), QStringLiteral("mysql"));
    EXPECT_EQ(m_base->get_option(QStringLiteral("base_version"), {}), QStringLiteral("-1"));
    run(QStringLiteral("DROP DATABASE `") + f.base_name + u'`');
}

TEST_P(ServerRecovery, DatabaseNameThatIsNoPlainIdentifierIsNeverCreated)
{
    ConnectFields f = fields();
    for (const QString &bad :
         {QStringLiteral("x` CHARACTER SET latin1; DROP DATABASE `y"), QStringLiteral("a b"), QStringLiteral("база")}) {
        f.base_name = bad;
        m_prompts.yes_no_answers = {true};
        m_prompts.messages.clear();
        EXPECT_FALSE(m_base->try_connect(f)) << bad.toStdString();
        EXPECT_TRUE(m_prompts.saw(QStringLiteral("Ошибка при создании БД: недопустимое имя базы")) ||
                    m_prompts.saw(QStringLiteral("Ошибка при подключении к БД: ")))
            << m_prompts.message_texts().join(u'\n').toStdString();
    }
    EXPECT_TRUE(run(QStringLiteral("SELECT schema_name FROM information_schema.schemata WHERE schema_name LIKE ?"),
                    {QStringLiteral("x%")})
                    .empty());
}

TEST_P(ServerRecovery, WatchdogAsksAndReconnectsWhenTheServerDropsUs)
{
    connect_base(false);
    const QString id = m_base->dbConnect()->query(QStringLiteral("SELECT CONNECTION_ID()")).first_text();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(conn().query(QStringLiteral("KILL ") + QString::number(id.toLongLong())).ok);

    m_prompts.yes_no_answers = {true};
    QSignalSpy terminate(m_base.get(), &TDM_BASE::terminate_requested);
    m_base->tmr_check_connTimer();
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Отсутвует подключение к Базе данных!")));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Подключение успешно восстановленно!")));
    EXPECT_TRUE(m_base->dbConnect()->ping());
    EXPECT_TRUE(m_base->watchdog_timer().isActive());
    EXPECT_EQ(terminate.count(), 0);
    m_base->stop_watchdog();
}

TEST_P(ServerRecovery, WatchdogClosesTheProgramWhenTold)
{
    connect_base(false);
    const QString id = m_base->dbConnect()->query(QStringLiteral("SELECT CONNECTION_ID()")).first_text();
    ASSERT_TRUE(conn().query(QStringLiteral("KILL ") + id).ok);
    m_prompts.yes_no_answers = {false};
    QSignalSpy terminate(m_base.get(), &TDM_BASE::terminate_requested);
    m_base->tmr_check_connTimer();
    EXPECT_EQ(terminate.count(), 1);
    EXPECT_FALSE(m_base->watchdog_timer().isActive());
}

INSTANTIATE_TEST_SUITE_P(MariaDB, ServerRecovery, ::testing::Values(db::Kind::mysql), velmora::test::kind_label);

class WatchdogQuiet : public BaseTest
{
};

TEST_P(WatchdogQuiet, LiveConnectionAsksNothing)
{
    connect_base(false);
    m_base->tmr_check_connTimer();
    EXPECT_TRUE(m_prompts.messages.empty());
    EXPECT_TRUE(m_base->watchdog_timer().isActive());
    EXPECT_EQ(m_base->watchdog_timer().interval(), 5000);
    m_base->stop_watchdog();
}

VELMORA_ON_BOTH_KINDS(WatchdogQuiet);

class KilledWriter : public BaseTest
{
};

TEST_P(KilledWriter, LeavesTheLastCommittedState)
{
    connect_base(false);
    ASSERT_TRUE(m_base->dbConnect()
                    ->query(QStringLiteral("CREATE TABLE crash (id integer PRIMARY KEY %1, note "
                                           "varchar(50), payload text)")
                                .arg(is_sqlite() ? QStringLiteral("AUTOINCREMENT") : QStringLiteral("AUTO_INCREMENT")))
                    .ok);
    m_base.reset(); // the child is the only writer
    QStringList args;
    if (is_sqlite())
        args << QStringLiteral("sqlite") << m_spec.sqlite_file;
    else
        args << QStringLiteral("mysql") << m_spec.host << QString::number(m_spec.port) << m_spec.user << m_spec.password
             << m_spec.database;
    QProcess child;
    child.start(QStringLiteral(VELMORA_CRASH_WRITER), args);
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    while (!said.contains("ready") && child.state() == QProcess::Running && child.waitForReadyRead(60000))
        said += child.readAllStandardOutput();
    ASSERT_TRUE(said.contains("ready")) << child.readAllStandardError().toStdString();
    child.kill(); // SIGKILL: no destructor, no rollback by the child
    ASSERT_TRUE(child.waitForFinished());

    // The database opens without any recovery question and holds exactly the committed row.
    m_prompts.messages.clear();
    m_base = std::make_unique<TDM_BASE>(*m_settings, m_log, m_prompts, m_clock);
    m_base->set_location(m_dir.path(), QStringLiteral("velmora_DB"));
    ASSERT_TRUE(m_base->try_connect(fields())) << m_prompts.message_texts().join(u'\n').toStdString();
    EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'\n').toStdString();
    const auto rows = m_base->dbConnect()->query(QStringLiteral("SELECT note FROM crash"));
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.first_text(), QStringLiteral("committed"));
    if (is_sqlite()) {
        EXPECT_TRUE(m_base->checkIntegrity(*m_base->dbConnect()));
    }
}

VELMORA_ON_BOTH_KINDS(KilledWriter);

} // namespace
