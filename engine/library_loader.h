// Loading a shared library and finding its symbols. The implementation is
// chosen by the build: library_loader_posix.cpp or library_loader_win32.cpp.
#pragma once

#include <string>

namespace vte {

// One loaded library; unloaded when the object goes away.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads a library from a file path, or by plain file name from the
    // system's library search path. On failure the result is not open and
    // `error` holds the system's reason.
    static SharedLibrary open(const std::string& pathOrName, std::string& error);

    bool isOpen() const { return m_handle != nullptr; }
    void* symbol(const char* name) const; // null when absent

private:
    void* m_handle = nullptr;
};

// The folder of the module this code is linked into (the engine library),
// ending without a separator; empty when the system cannot tell.
std::string moduleDirectory();

// "vcdx3032" -> "vcdx3032.so" or "vcdx3032.dll".
std::string libraryFileName(const std::string& baseName);

bool fileExists(const std::string& path);

} // namespace vte
