// What the benchmark needs from the operating system: unbuffered file
// reads and writes for the bare limit, loading the driver library, and the
// peak memory of the process. platform_posix.cpp or platform_win32.cpp,
// chosen by the build, implements it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

// A file read or written with the system's own calls, no library buffering.
class RawFile {
public:
    RawFile() = default;
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;
    ~RawFile();

    // Creates (or truncates) `path` for writing; false with `error` set.
    bool create(const std::string& path, std::string& error);
    bool openForReading(const std::string& path, std::string& error);
    // Writes all `size` bytes; false on any shortfall.
    bool writeAll(const void* data, std::size_t size);
    // Reads up to `size` bytes; the count read, 0 at the end, -1 on failure.
    long long read(void* data, std::size_t size);
    void close();

private:
    intptr_t m_handle = -1;  // descriptor or handle; -1 = closed
};

// A shared library loaded at run time and kept until the object goes.
class SharedLibrary {
public:
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    bool load(const std::string& path, std::string& error);
    // The address of an exported symbol, null when missing.
    void* symbol(const char* name) const;

private:
    void* m_handle = nullptr;
};

// The largest resident memory the process has had, in MiB.
double peakResidentMb();

// Starts a new measure of peak memory: gives back what the allocator keeps
// unused, forgets the peak so far and puts the resident memory now in
// `baselineMb`. False where the system cannot forget its peak.
bool resetPeakMemory(double& baselineMb);

// The peak resident memory since resetPeakMemory, in MiB.
bool peakResidentSinceResetMb(double& peakMb);

// CPU time (user and system) the process has used so far, in milliseconds.
double processCpuMillis();

}  // namespace bench
