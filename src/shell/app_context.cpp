#include "shell/app_context.h"

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "platform/settings_store.h"
#include "platform/system_services.h"

namespace velmora {

AppContext::AppContext(ContextParts parts)
    : m_clock(std::move(parts.clock)), m_settings(std::move(parts.settings)), m_prompts(std::move(parts.prompts)),
      m_log(std::make_unique<DiagnosticLog>())
{
    m_log->set_echo(parts.log_to_stderr);
    if (!m_clock)
        m_clock = std::make_unique<SystemClock>();
    m_services = parts.make_services ? parts.make_services(*m_prompts)
                                     : std::make_unique<LinuxSystemServices>(*m_prompts, parts.may_set_clock);
    m_start.program_dir = parts.program_dir;
    m_drivers = parts.drivers ? std::move(parts.drivers) : std::make_unique<UnavailableDriverFactory>();
    // Data modules in start-up order: the database first, then what asks it.
    m_base = std::make_unique<TDM_BASE>(*m_settings, *m_log, *m_prompts, *m_clock);
    m_http = std::make_unique<TDM_HTTP>(m_start, *m_settings, *m_log, *m_base, *m_services, *m_clock);
    m_work_base = std::make_unique<TDM_WORK_BASE>(*m_base, *m_prompts, *m_settings);
    m_work_base->set_point_config(&m_point_config);
    m_sync = std::make_unique<TDM_SYNC>(*m_base, *m_http, *m_log, *m_clock);
    m_fiscal = std::make_unique<FiscalRegisters>(*m_base, m_point_config, *m_drivers);
    // The online fiscal services ask first whether the internet is there, as every online operation does.
    m_fiscal->online_hooks().internet_available = [this] { return m_http->check_internet_connection(); };
    m_printers = parts.printers ? std::move(parts.printers)
                                : std::make_unique<print::DirectPrinters>(print::spool_folder_in(parts.program_dir));
    m_display = std::make_unique<print::EmulatedCustomerDisplay>();
    m_print = std::make_unique<TDM_PRINT>(*m_base, m_point_config, *m_printers);
    m_print->set_customer_display(m_display.get());
    // The ATOL plain-printer forms print on the point's ATOL register, through the fiscal module.
    m_print->set_fiscal_registers(m_fiscal.get());
    m_loyalty = std::make_unique<LoyaltyCalls>(*m_base, *m_http, *m_work_base, *m_prompts);
    m_delivery = std::make_unique<delivery::DeliveryRequests>(*m_base, *m_http, *m_prompts, *m_clock);
    // Printing a bill and paying an order move the request it was created from on.
    m_work_base->set_request_status_order = [this](int order_id, int status) {
        return m_delivery->set_request_status_order(order_id, status);
    };
    m_reports =
        std::make_unique<TDM_REPORTS>(*m_base, m_point_config, *m_fiscal, *m_print, *m_http, *m_printers, *m_settings);
    m_shift = std::make_unique<TDM_SHIFT>(*m_base, *m_work_base, *m_http, *m_fiscal, *m_print, *m_reports,
                                          m_point_config, *m_prompts);
}

bool AppContext::start_print_server(std::function<void(const QString &)> on_error)
{
    if (m_print_thread || m_settings->get_setting(QStringLiteral("print_serv_android")) != u"1")
        return false;
    m_print_thread = std::make_unique<TPrintThread>(*m_base, *m_print, *m_work_base);
    QObject::connect(m_print_thread.get(), &TPrintThread::failed, m_print.get(),
                     [on_error = std::move(on_error)](const QString &text) {
                         if (on_error)
                             on_error(text);
                     });
    m_print_thread->start();
    return true;
}

AppContext::~AppContext()
{
    // The print server stops first: its documents may go to the register through the fiscal module. Then the data
    // modules: they hold references to the services below.
    m_print_thread.reset(); // stops and waits for the thread
    m_work_base->set_request_status_order = [](int, int) { return true; };
    m_delivery.reset();
    m_loyalty.reset();
    m_shift.reset();
    m_reports.reset();
    m_print->set_fiscal_registers(nullptr);
    m_fiscal.reset();
    m_print.reset();
    m_point_config = PointConfig{};
    m_sync.reset();
    m_work_base.reset();
    m_http.reset();
    m_base.reset();
}

} // namespace velmora
