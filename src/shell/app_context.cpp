#include "shell/app_context.h"

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "platform/settings_store.h"
#include "platform/system_services.h"

namespace velmora {

AppContext::AppContext(ContextParts parts)
    : m_clock(std::move(parts.clock)),
      m_settings(std::move(parts.settings)),
      m_prompts(std::move(parts.prompts)),
      m_log(std::make_unique<DiagnosticLog>())
{
    if (!m_clock)
        m_clock = std::make_unique<SystemClock>();
    m_services = parts.make_services ? parts.make_services(*m_prompts)
                                     : std::make_unique<LinuxSystemServices>(*m_prompts);
    m_start.program_dir = parts.program_dir;
    m_drivers = parts.drivers ? std::move(parts.drivers) : std::make_unique<UnavailableDriverFactory>();
    // Data modules in start-up order: the database first, then what asks it.
    m_base = std::make_unique<TDM_BASE>(*m_settings, *m_log, *m_prompts, *m_clock);
    m_http = std::make_unique<TDM_HTTP>(m_start, *m_settings, *m_log, *m_base, *m_services, *m_clock);
    m_work_base = std::make_unique<TDM_WORK_BASE>(*m_base, *m_prompts, *m_settings);
    m_work_base->set_point_config(&m_point_config);
    m_sync = std::make_unique<TDM_SYNC>(*m_base, *m_http, *m_log, *m_clock);
    m_fiscal = std::make_unique<FiscalRegisters>(*m_base, m_point_config, *m_drivers);
}

AppContext::~AppContext()
{
    // The data modules go first: they hold references to the services below.
    m_fiscal.reset();
    m_point_config = PointConfig{};
    m_sync.reset();
    m_work_base.reset();
    m_http.reset();
    m_base.reset();
}

} // namespace velmora
