// Starting helper programs with CreateProcess.
#include "lock_spawn.h"

#include <windows.h>

namespace vcdx::test {

ProcessId startProcess(const std::string& program, const std::vector<std::string>& args) {
    // Each word is wrapped in double quotes, and line.data() gives CreateProcessA the writable
    // buffer it needs.
    std::string line = "\"" + program + "\"";
    for (const auto& a : args) line += " \"" + a + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0;
    // Only the process handle is kept, as the ProcessId; waitProcess closes it, so each process is
    // waited for once.
    CloseHandle(pi.hThread);
    return reinterpret_cast<ProcessId>(pi.hProcess);
}

int waitProcess(ProcessId process) {
    HANDLE h = reinterpret_cast<HANDLE>(process);
    WaitForSingleObject(h, INFINITE);
    DWORD code = 0;
    const BOOL ok = GetExitCodeProcess(h, &code);
    CloseHandle(h);
    // -1 comes only from a failed code query.
    return ok ? static_cast<int>(code) : -1;
}

}  // namespace vcdx::test
