#pragma once

// Stand-ins the benchmarks share with the tests' child processes: prompts that answer nothing and system services
// that do nothing (tests/fakes/silent.h).

#include "fakes/silent.h"

namespace velmora::bench {

using testing::QuietServices;
using testing::SilentPrompts;

} // namespace velmora::bench
