// Killing a helper program with TerminateProcess.
#include "pack_kill.h"

#include <windows.h>

namespace vcdx::test {

void killProcess(ProcessId process) { TerminateProcess(reinterpret_cast<HANDLE>(process), 99); }

}  // namespace vcdx::test
