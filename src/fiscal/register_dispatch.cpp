#include "fiscal/register_dispatch.h"

#include "fiscal/atol_register.h"
#include "fiscal/no_register.h"
#include "fiscal/shtrih_register.h"
#include "fiscal/unavailable_register.h"
#include "platform/drivers.h"

namespace velmora {

std::unique_ptr<RegisterKind> make_register_kind(int which_fr_use, TDM_BASE &base, PointConfig &config,
                                                 DriverFactory &drivers)
{
    switch (which_fr_use) {
    case fiscal_none:
        return std::make_unique<NoRegister>(base);
    case fiscal_shtrih:
        return std::make_unique<ShtrihRegister>(base, config, drivers);
    case fiscal_atol:
    case fiscal_atol_alt:
        return std::make_unique<AtolRegister>(base, config, drivers, which_fr_use);
    case fiscal_serial_library:
    case fiscal_ikkm:
    case fiscal_web_kassa:
    case fiscal_print_driver:
        return std::make_unique<UnavailableRegister>(base, which_fr_use);
    default:
        return nullptr;
    }
}

} // namespace velmora
