#pragma once

// TDM_BASE on a real database of the parameter's kind, with a settings store and program folder of its own,
// scripted prompts and a manual clock. "Restart" closes everything and opens it again on the same files.

#include "base/diagnostic_log.h"
#include "db/db_fixture.h"
#include "db/tdm_base.h"
#include "fakes/scripted_prompts.h"
#include "platform/settings_store.h"

namespace velmora::test {

class BaseTest : public DbTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // connectToDB with the test's database, then c_base, the journal database and (optionally) every table.
    void connect_base(bool with_tables = true);
    void restart(bool with_tables = true);
    ConnectFields fields() const;

    std::unique_ptr<SettingsStore> m_settings;
    DiagnosticLog m_log;
    testing::ScriptedPrompts m_prompts;
    std::unique_ptr<TDM_BASE> m_base;
};

} // namespace velmora::test
