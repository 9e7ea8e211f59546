// POSIX side of the benchmark's platform layer: open/read/write, dlopen and
// getrusage.
#include "platform.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

// Destruction releases any descriptor still held, so a RawFile can be dropped without an explicit
// close.
RawFile::~RawFile() { close(); }

bool RawFile::create(const std::string& path, std::string& error) {
    // Any descriptor from an earlier open is closed first, so one RawFile can be reused for
    // several files without leaking; on failure the object is left closed.
    close();
    // O_TRUNC empties an existing file so each create starts from zero bytes; 0644 is the mode for
    // a new file before the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    m_handle = fd;
    return true;
}

bool RawFile::openForReading(const std::string& path, std::string& error) {
    close();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    m_handle = fd;
    return true;
}

bool RawFile::writeAll(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    // write may take fewer bytes than asked, so the loop moves past what was taken: 10 bytes
    // written as 6 then 4 advance p by 6, leave size 4, then 0.
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(m_handle), p, size);
        // A write interrupted by a signal is retried rather than reported as a failure.
        if (n < 0 && errno == EINTR) continue;
        // A zero return would make no progress, so it fails like a negative one.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Returns the count from one read call, 0 at end of file or -1 on error; a short count is not
// topped up here.
long long RawFile::read(void* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(m_handle), data, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

void RawFile::close() {
    // -1 marks the closed state, so calling close twice does nothing the second time.
    if (m_handle >= 0) ::close(static_cast<int>(m_handle));
    m_handle = -1;
}

SharedLibrary::~SharedLibrary() {
    if (m_handle) dlclose(m_handle);
}

bool SharedLibrary::load(const std::string& path, std::string& error) {
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at its first
    // call; RTLD_LOCAL keeps the library's symbols out of the global namespace.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        // dlerror may return null, in which case a message naming the path is used.
        error = why ? why : ("cannot load " + path);
        return false;
    }
    return true;
}

void* SharedLibrary::symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }

double peakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux reports KiB
}

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in MiB.
bool statusMb(const char* name, double& mb) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line)) {
        // The prefix carries the colon, so only a line whose field name is exactly `name` matches.
        if (line.compare(0, prefix.size(), prefix) == 0) {
            // stod skips the leading spaces and stops at " kB", so "VmRSS:   2048 kB" gives 2048
            // KiB, stored as 2.0 MiB.
            mb = std::stod(line.substr(prefix.size())) / 1024.0;
            return true;
        }
    }
    return false;
}

}  // namespace

// Writing 5 to clear_refs resets the peak (VmHWM) to the resident size.
bool resetPeakMemory(double& baselineMb) {
    // Free heap memory is returned to the system first, so the baseline read below is not raised
    // by pages the allocator keeps.
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    // Fails if the clear_refs write failed or VmRSS could not be read.
    return clear && statusMb("VmRSS", baselineMb);
}

bool peakResidentSinceResetMb(double& peakMb) { return statusMb("VmHWM", peakMb); }

double processCpuMillis() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // tv_usec is microseconds, so {2 s, 500000 us} gives 2000 + 500 = 2500 ms.
    const auto millis = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    // User plus system time of the whole process.
    return millis(usage.ru_utime) + millis(usage.ru_stime);
}

}  // namespace bench
