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
}

AppContext::~AppContext() = default;

} // namespace velmora
