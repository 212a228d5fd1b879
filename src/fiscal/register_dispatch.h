#pragma once

// The dispatch over the register kinds: which class serves a which_fr_use value. A new kind is its class and its
// line here.

#include <memory>

namespace velmora {

class DriverFactory;
struct OnlineHooks;
struct PointConfig;
class RegisterKind;
class TDM_BASE;

// The kind of which_fr_use; null for a value that names no kind (nothing is done for it then). The online kinds
// keep a reference to hooks (none given: a set of their own without checks, paper or login dialog).
std::unique_ptr<RegisterKind> make_register_kind(int which_fr_use, TDM_BASE &base, PointConfig &config,
                                                 DriverFactory &drivers, const OnlineHooks *hooks = nullptr);

} // namespace velmora
