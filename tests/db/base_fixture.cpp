/*
 * Builds a TDM_BASE over the test database, with its own settings file in the temporary folder,
 * and rebuilds it on the same files for restart. On SQLite, the fixture's direct connection is
 * reopened on the file TDM_BASE chose. connect_base then connects through fields(), which mirrors
 * the fixture's connection spec, and can create every table.
 */
#include "db/base_fixture.h"

namespace velmora::test {

void BaseTest::SetUp()
{
    DbTest::SetUp();
    // A skipped database kind or a failed base setup leaves nothing to build on.
    if (IsSkipped() || HasFatalFailure())
        return;
    // The fixture's own connection stays for checks from outside TDM_BASE.
    m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings")));
    m_base = std::make_unique<TDM_BASE>(*m_settings, m_log, m_prompts, m_clock);
    m_base->set_location(m_dir.path(), QStringLiteral("velmora_DB"));
    if (is_sqlite()) {
        // TDM_BASE opens its own file; the fixture looks at the same one.
        m_conn.reset();
        // The connection is reset before reopening, so the fixture never holds two handles while
        // it switches to TDM_BASE's file.
        m_spec.sqlite_file = m_base->db_path();
        m_conn = db::open_connection(m_spec, m_clock);
        ASSERT_TRUE(m_conn);
    }
}

void BaseTest::TearDown()
{
    m_base.reset();
    DbTest::TearDown();
}

ConnectFields BaseTest::fields() const
{
    ConnectFields f;
    f.base_type = is_sqlite() ? QStringLiteral("sqlite") : QStringLiteral("mysql");
    f.base_name = m_spec.database;
    f.user_name = m_spec.user;
    f.user_pass = m_spec.password;
    f.server = m_spec.host;
    f.port = QString::number(m_spec.port);
    return f;
}

void BaseTest::connect_base(bool with_tables)
{
    // The scripted prompts' messages are printed on failure, so the reason a connect was refused
    // shows in the test output.
    ASSERT_TRUE(m_base->try_connect(fields())) << m_prompts.message_texts().join(u'\n').toStdString();
    if (with_tables)
        create_all_tables(*m_base->dbConnect());
}

void BaseTest::restart(bool with_tables)
{
    // The old instance is destroyed first so that its connections release the database before the
    // new one opens the same files.
    m_base.reset();
    m_base = std::make_unique<TDM_BASE>(*m_settings, m_log, m_prompts, m_clock);
    m_base->set_location(m_dir.path(), QStringLiteral("velmora_DB"));
    connect_base(with_tables);
}

} // namespace velmora::test
