// Windows side of the benchmark's platform layer: CreateFile/ReadFile/
// WriteFile, LoadLibrary and the process memory counters.
#include "platform.h"

#include <windows.h>
#include <psapi.h>

namespace bench {
namespace {

// m_handle keeps the HANDLE as an integer; this turns it back for API calls.
HANDLE asHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

std::string lastErrorText(const std::string& what) {
    // Only the numeric code from GetLastError is reported, not its message text.
    return what + ": error " + std::to_string(GetLastError());
}

}  // namespace

RawFile::~RawFile() { close(); }

bool RawFile::create(const std::string& path, std::string& error) {
    close();
    // Share mode 0 keeps other openers out while the file is held; CREATE_ALWAYS truncates an
    // existing file, matching O_TRUNC on POSIX.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = lastErrorText("cannot create " + path);
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(h);
    return true;
}

bool RawFile::openForReading(const std::string& path, std::string& error) {
    close();
    // FILE_SHARE_READ lets other readers open the file at the same time; OPEN_EXISTING fails when
    // the file is absent.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = lastErrorText("cannot open " + path);
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(h);
    return true;
}

bool RawFile::writeAll(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile takes a 32-bit count, so a large buffer goes out in pieces of at most
        // 0x40000000 bytes (1 GiB): 3 GiB takes three calls.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        // A call that succeeds but writes nothing would loop forever, so it counts as failure.
        if (!WriteFile(asHandle(m_handle), p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

long long RawFile::read(void* data, std::size_t size) {
    // The same 1 GiB cap; a caller asking for more gets a short count and must call again.
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    // Failure maps to -1 and end of file to 0, the same results as the POSIX read.
    if (!ReadFile(asHandle(m_handle), data, chunk, &got, nullptr)) return -1;
    return got;
}

void RawFile::close() {
    // -1 is INVALID_HANDLE_VALUE as an integer and marks the closed state.
    if (m_handle != -1) CloseHandle(asHandle(m_handle));
    m_handle = -1;
}

SharedLibrary::~SharedLibrary() {
    if (m_handle) FreeLibrary(static_cast<HMODULE>(m_handle));
}

bool SharedLibrary::load(const std::string& path, std::string& error) {
    m_handle = LoadLibraryA(path.c_str());
    if (!m_handle) {
        error = lastErrorText("cannot load " + path);
        return false;
    }
    return true;
}

void* SharedLibrary::symbol(const char* name) const {
    // The function pointer is cast to void* for the shared interface; the result is null when
    // nothing is loaded or the name is not found.
    return m_handle ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name)) : nullptr;
}

double peakResidentMb() {
    PROCESS_MEMORY_COUNTERS counters{};
    // Counters that cannot be read give 0 MiB rather than an error.
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0.0;
    // Bytes to MiB: 3,145,728 bytes gives 3.0.
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

// Windows keeps the peak working set for the process's whole life.
bool resetPeakMemory(double&) { return false; }
bool peakResidentSinceResetMb(double&) { return false; }

double processCpuMillis() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
    const auto millis = [](const FILETIME& t) {
        // A FILETIME splits a 64-bit count of 100 ns units into two halves; dividing by 10000
        // gives ms, so 25,000,000 units is 2500 ms.
        return ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;  // 100 ns units
    };
    // Kernel plus user time, the same sum the POSIX version returns.
    return millis(kernel) + millis(user);
}

}  // namespace bench
