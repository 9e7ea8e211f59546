// Killing a helper program with SIGKILL.
#include "pack_kill.h"

#include <signal.h>

namespace vcdx::test {

void killProcess(ProcessId process) { ::kill(static_cast<pid_t>(process), SIGKILL); }

}  // namespace vcdx::test
