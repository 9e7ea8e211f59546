// Windows library loading: LoadLibrary/GetProcAddress, and the folder of the
// engine DLL from GetModuleFileName on the module that holds this code.
#include "library_loader.h"

#include <windows.h>

#include <utility>

namespace vte {

SharedLibrary::~SharedLibrary()
{
    if (m_handle)
        FreeLibrary(static_cast<HMODULE>(m_handle));
}

// The source is left empty, so only one object ever frees the module.
SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    // Without this check a self-move would free the module and then keep its dead handle.
    if (this != &other) {
        if (m_handle)
            FreeLibrary(static_cast<HMODULE>(m_handle));
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

SharedLibrary SharedLibrary::open(const std::string& pathOrName, std::string& error)
{
    SharedLibrary library;
    // No error boxes from the system loader: the caller reports the failure.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    library.m_handle = LoadLibraryA(pathOrName.c_str());
    // Read straight after the load, so the code is the load's own and not from a later call.
    const DWORD code = GetLastError();
    // The process's previous error mode is restored whether or not the load worked.
    SetErrorMode(oldMode);
    if (!library.m_handle)
        error = "system error " + std::to_string(code);
    return library;
}

void* SharedLibrary::symbol(const char* name) const
{
    return m_handle ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name)) : nullptr;
}

std::string moduleDirectory()
{
    HMODULE self = nullptr;
    // The module is found from this function's address, so it is the engine library rather than
    // the program. The reference count is left unchanged, so nothing has to be freed.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&moduleDirectory), &self))
        return {};
    char file[MAX_PATH * 2] = {};
    const DWORD length = GetModuleFileNameA(self, file, static_cast<DWORD>(sizeof file));
    // A length equal to the buffer size means the path was cut, so no folder is returned.
    if (length == 0 || length >= sizeof file)
        return {};
    std::string path(file, length);
    const auto slash = path.find_last_of("\\/");
    // Either separator counts: "C:\app\engine.dll" gives "C:\app".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string libraryFileName(const std::string& baseName)
{
    return baseName + ".dll";
}

bool fileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // Directories are refused, so a folder named like the library does not count.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace vte
