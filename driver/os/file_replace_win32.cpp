// Windows file replacement: MoveFileEx with write-through for names, and a
// rename through the open handle (FileRenameInfo, which needs the handle's
// delete access) for File::moveTo.
#include "os/file.h"
#include "os/file_replace.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

namespace vcdx::os {

// MOVEFILE_REPLACE_EXISTING lets `to` be overwritten, and MOVEFILE_WRITE_THROUGH makes the call
// return only after the move is flushed to disk. That gives the durability promised in the header
// without the separate folder sync the POSIX version needs.
bool replaceFile(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool removeFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// GetDiskFreeSpaceEx is given the folder part of `path`, kept with its trailing separator. For
// example, "C:\data\t.dbf" becomes "C:\data\", and a bare name becomes "." for the current folder.
// The first output counts the bytes available to the calling user, not the disk's total free
// bytes.
std::optional<uint64_t> freeSpace(const std::string& path) {
    std::string folder = path;
    const std::size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return static_cast<uint64_t>(available.QuadPart);
}

bool replaceNeedsClosedTarget() { return true; }

// The rename goes through the open handle, so this File keeps working under its new name. It needs
// the DELETE access that File::open grants only to exclusive, writable opens.
bool File::moveTo(const std::string& path) {
    if (m_readOnly) return false;
    char full[MAX_PATH + 1];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    // A return of 0 means failure, and a return of at least the buffer size means the buffer was
    // too small (the returned value is then the size required). Either way there is no usable full
    // path.
    if (n == 0 || n >= sizeof full) return false;
    const int wide = MultiByteToWideChar(CP_ACP, 0, full, -1, nullptr, 0);
    if (wide <= 0) return false;
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + static_cast<std::size_t>(wide) * sizeof(WCHAR));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    // FileNameLength counts bytes without the terminator. For example, "C:\a.dbf" gives wide = 9
    // including the terminator, so the length is 8 × 2 = 16 bytes.
    info->FileNameLength = static_cast<DWORD>((wide - 1) * sizeof(WCHAR));
    MultiByteToWideChar(CP_ACP, 0, full, -1, info->FileName, wide);
    HANDLE h = reinterpret_cast<HANDLE>(m_handle);
    if (!SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) return false;
    FlushFileBuffers(h);
    m_fullPath.assign(full, n);
    return true;
}

}  // namespace vcdx::os
