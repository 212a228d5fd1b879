#pragma once

// An application context on a real database of the test's kind (SQLite file or a fresh MariaDB database), as the
// program builds it: settings store, scripted prompts, fake system services, the program folder with the report
// templates, the schema created. The screen tests build their venue on it.

#include "db/db_fixture.h"
#include "db/schema_setup.h"
#include "fakes/fake_services.h"
#include "fakes/scripted_prompts.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace velmora::test {

class ContextFixture : public ::testing::TestWithParam<db::Kind>
{
protected:
    // Builds the context from parts (a clock, drivers or printers the test wants; the rest is filled in). Check
    // HasFatalFailure() and IsSkipped() after it.
    void make_context(ContextParts parts = {})
    {
        const test::Prepared prepared = test::prepare_spec(GetParam(), m_dir, m_spec, m_clock);
        if (prepared.state == test::Prepared::skip)
            GTEST_SKIP() << prepared.why;
        ASSERT_EQ(prepared.state, test::Prepared::ready) << prepared.why;
        {
            SettingsStore settings(m_dir.filePath(QStringLiteral("settings")));
            const auto set = [&](const QString &name, const QString &value) { settings.set_setting(name, value); };
            if (GetParam() == db::Kind::mysql) {
                set(QStringLiteral("base_type"), QStringLiteral("mysql"));
                set(QStringLiteral("base_name"), m_spec.database);
                set(QStringLiteral("base_user_name"), m_spec.user);
                set(QStringLiteral("base_user_pass"), m_spec.password);
                set(QStringLiteral("server"), m_spec.host);
                set(QStringLiteral("server_port"), QString::number(m_spec.port));
            } else {
                set(QStringLiteral("base_type"), QStringLiteral("sqlite"));
            }
        }
        parts.settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings")));
        parts.prompts = std::make_unique<velmora::testing::ScriptedPrompts>();
        parts.make_services = [](Prompts &) { return std::make_unique<velmora::testing::FakeServices>(); };
        parts.program_dir = m_dir.path();
        m_context = std::make_unique<AppContext>(std::move(parts));
        TDM_BASE &base = m_context->base();
        base.set_location(m_dir.path(), QStringLiteral("velmora_DB"));
        ASSERT_TRUE(base.try_connect(base.stored_fields()));
        ASSERT_TRUE(db::create_schema(*base.dbConnect()));
#ifdef VELMORA_TEMPLATES_DIR
        const QDir source(QStringLiteral(VELMORA_TEMPLATES_DIR));
        QDir(m_dir.path()).mkpath(QStringLiteral("reports"));
        for (const QString &file : source.entryList({QStringLiteral("*.xml")}, QDir::Files))
            QFile::copy(source.filePath(file), m_dir.filePath(QStringLiteral("reports/") + file));
#endif
    }

    void TearDown() override
    {
        m_context.reset();
        test::drop_spec(m_spec, m_clock);
    }

    void run(const QString &sql, const QVariantList &params = {})
    {
        const auto r = db().query(sql, params);
        ASSERT_TRUE(r.ok) << r.error.toStdString() << " in " << sql.toStdString();
    }
    QString value(const QString &sql, const QVariantList &params = {})
    {
        return db().query(sql, params).first_text();
    }

    velmora::testing::ScriptedPrompts &prompts()
    {
        return static_cast<velmora::testing::ScriptedPrompts &>(m_context->prompts());
    }
    db::Connection &db()
    {
        return *m_context->base().dbConnect();
    }

    // The order totalled and stored as a screen stores it, in its own transaction; its id.
    int save_order(order_header_struct header, order_table_type lines)
    {
        TDM_WORK_BASE &work = m_context->work_base();
        work.calc_order_sums(header, lines);
        EXPECT_TRUE(m_context->base().begin_transaction());
        const int id = work.save_to_base(header, lines);
        EXPECT_TRUE(m_context->base().commit_transaction());
        EXPECT_GT(id, 0);
        return id;
    }

    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime(QDate(2026, 12, 14), QTime(9, 0))};
    db::ConnectionSpec m_spec;
    std::unique_ptr<AppContext> m_context;
};

} // namespace velmora::test
