/*
 * Maps a which_fr_use value to the class that serves it. The two ATOL values share one class,
 * which receives the value itself. Any value not listed gives null.
 */
#include "fiscal/register_dispatch.h"

#include "fiscal/atol_register.h"
#include "fiscal/ikkm_register.h"
#include "fiscal/no_register.h"
#include "fiscal/online_hooks.h"
#include "fiscal/port_register.h"
#include "fiscal/print_driver_register.h"
#include "fiscal/shtrih_register.h"
#include "fiscal/web_kassa_register.h"
#include "platform/drivers.h"

namespace velmora {

std::unique_ptr<RegisterKind> make_register_kind(int which_fr_use, TDM_BASE &base, PointConfig &config,
                                                 DriverFactory &drivers, const OnlineHooks *hooks)
{
    // Static, so the reference that the online kinds keep stays valid for the life of the program
    // when no hooks are given.
    static const OnlineHooks none;
    switch (which_fr_use) {
    case fiscal_none:
        return std::make_unique<NoRegister>(base);
    case fiscal_shtrih:
        return std::make_unique<ShtrihRegister>(base, config, drivers);
    case fiscal_atol:
    case fiscal_atol_alt:
        return std::make_unique<AtolRegister>(base, config, drivers, which_fr_use);
    case fiscal_ikkm:
        return std::make_unique<IkkmRegister>(base, config, hooks ? *hooks : none);
    case fiscal_web_kassa:
        return std::make_unique<WebKassaRegister>(base, config, hooks ? *hooks : none);
    case fiscal_serial_library:
        return std::make_unique<PortRegister>(base, config, drivers);
    case fiscal_print_driver:
        return std::make_unique<PrintDriverRegister>(base, config);
    default:
        return nullptr;
    }
}

} // namespace velmora
