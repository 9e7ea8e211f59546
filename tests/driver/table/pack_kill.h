// Ending a helper program at once, as a crash or a power cut would: no
// destructors, no flushing. One implementation per platform.
#pragma once

#include "lock_spawn.h"

namespace vcdx::test {

void killProcess(ProcessId process);

}  // namespace vcdx::test
