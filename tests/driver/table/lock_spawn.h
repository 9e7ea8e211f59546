// Starting helper programs for the multi-process lock tests: one call to
// start a program with arguments, one to wait for its exit code. One
// implementation per platform (lock_spawn_posix.cpp, lock_spawn_win32.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vcdx::test {

// A started program; 0 when it could not be started.
using ProcessId = intptr_t;

ProcessId startProcess(const std::string& program, const std::vector<std::string>& args);
// Waits for the program to end; its exit code, or -1 when it did not end
// normally.
int waitProcess(ProcessId process);

}  // namespace vcdx::test
