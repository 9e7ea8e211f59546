// POSIX library loading: dlopen/dlsym, and dladdr to find the folder the
// engine library itself was loaded from.
#include "library_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <utility>

namespace vte {

SharedLibrary::~SharedLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    if (this != &other) {
        if (m_handle)
            dlclose(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

SharedLibrary SharedLibrary::open(const std::string& pathOrName, std::string& error)
{
    SharedLibrary library;
    // RTLD_LOCAL keeps the driver's symbols from resolving anyone else's.
    library.m_handle = dlopen(pathOrName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.m_handle) {
        const char* reason = dlerror();
        error = reason ? reason : "unknown reason";
    }
    return library;
}

void* SharedLibrary::symbol(const char* name) const
{
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

std::string moduleDirectory()
{
    Dl_info info{};
    // Any function of this module will do; its address names the file.
    if (dladdr(reinterpret_cast<void*>(&moduleDirectory), &info) == 0 || !info.dli_fname)
        return {};
    std::string file = info.dli_fname;
    const auto slash = file.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}

std::string libraryFileName(const std::string& baseName)
{
    return baseName + ".so";
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace vte
