// Windows files for the driver: CreateFile share modes give the deny modes,
// LockFile/UnlockFile the byte-range locks, GetDriveType the drive fact.
#include "os/file.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vcdx::os {
namespace {

// File keeps its handle as an intptr_t, and every call here converts it back.
HANDLE asHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Splits a 64-bit offset into OVERLAPPED's two 32-bit halves. For example, 0x100000400 gives
// Offset 0x400 and OffsetHigh 1. Each read or write names its own position, so no seek of a shared
// file pointer is needed.
OVERLAPPED at(uint64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
}

}  // namespace

std::unique_ptr<File> File::open(const std::string& path, Disposition disposition, Share share,
                                 bool readOnly, int* osError) {
    // Write access is left out only when opening an existing file read-only; creating or replacing
    // a file always needs it.
    DWORD access = GENERIC_READ | (readOnly && disposition == Disposition::OpenExisting ? 0 : GENERIC_WRITE);
    // Exclusive shares nothing, so any other open of the file fails while this handle lives.
    DWORD shareMode = share == Share::Shared ? (FILE_SHARE_READ | FILE_SHARE_WRITE) : 0;
    // Delete access lets File::moveTo rename the open file over another.
    if (share == Share::Exclusive && !readOnly) access |= DELETE;
    DWORD create = disposition == Disposition::CreateNew ? CREATE_NEW
                   : disposition == Disposition::Replace ? CREATE_ALWAYS
                                                         : OPEN_EXISTING;
    // CREATE_NEW fails on an existing file, CREATE_ALWAYS empties or creates one, and
    // OPEN_EXISTING fails on a missing one. The reason for a failure reaches the caller through
    // `osError`.
    HANDLE h = CreateFileA(path.c_str(), access, shareMode, nullptr, create, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (osError) *osError = static_cast<int>(GetLastError());
        return nullptr;
    }
    // The resolved full path is later used by onLocalFixedDrive. If resolution fails or the path
    // does not fit, the name as given is kept instead.
    char full[MAX_PATH + 1];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    std::string resolved = (n > 0 && n < sizeof full) ? std::string(full, n) : path;
    return std::unique_ptr<File>(new File(reinterpret_cast<intptr_t>(h), resolved, readOnly));
}

File::~File() {
    if (m_handle != reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE)) CloseHandle(asHandle(m_handle));
}

std::optional<std::size_t> File::readAt(uint64_t offset, void* buffer, std::size_t length) {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    // Each ReadFile call takes at most 2^30 bytes, because its length is a DWORD. The loop
    // continues until `length` bytes are read or the end of the file is reached.
    while (done < length) {
        OVERLAPPED ov = at(offset + done);
        DWORD chunk = static_cast<DWORD>(length - done > 0x40000000u ? 0x40000000u : length - done);
        DWORD got = 0;
        if (!ReadFile(asHandle(m_handle), out + done, chunk, &got, &ov)) {
            // Reading at or past the end either fails with ERROR_HANDLE_EOF or reads 0 bytes, and
            // both stop the loop with a short count. For example, reading 50 bytes at offset 80 of
            // a 100-byte file returns 20.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return std::nullopt;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

bool File::writeAt(uint64_t offset, const void* data, std::size_t length) {
    if (m_readOnly) return false;
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
        OVERLAPPED ov = at(offset + done);
        DWORD chunk = static_cast<DWORD>(length - done > 0x40000000u ? 0x40000000u : length - done);
        DWORD put = 0;
        // A write that reports 0 bytes counts as a failure; otherwise the loop would never
        // advance.
        if (!WriteFile(asHandle(m_handle), in + done, chunk, &put, &ov) || put == 0) return false;
        done += put;
    }
    return true;
}

std::optional<uint64_t> File::size() {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(asHandle(m_handle), &li)) return std::nullopt;
    return static_cast<uint64_t>(li.QuadPart);
}

bool File::truncate(uint64_t newSize) {
    if (m_readOnly) return false;
    FILE_END_OF_FILE_INFO info;
    info.EndOfFile.QuadPart = static_cast<LONGLONG>(newSize);
    // Setting the end of file through the handle shrinks or extends the file without moving any
    // file pointer.
    return SetFileInformationByHandle(asHandle(m_handle), FileEndOfFileInfo, &info, sizeof info) != 0;
}

bool File::flush() { return FlushFileBuffers(asHandle(m_handle)) != 0; }

LockResult File::lock(uint64_t offset, uint64_t length) {
    // LockFile does not wait: it fails at once if another handle holds any part of the range.
    // Offset and length are each passed as low and high 32-bit halves.
    if (LockFile(asHandle(m_handle), static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32),
                 static_cast<DWORD>(length), static_cast<DWORD>(length >> 32)))
        return LockResult::Locked;
    DWORD err = GetLastError();
    // Only these two errors mean the call itself was wrong. Every other error, such as a lock
    // violation, is reported as Busy.
    if (err == ERROR_INVALID_HANDLE || err == ERROR_INVALID_PARAMETER) return LockResult::BadHandle;
    return LockResult::Busy;
}

bool File::unlock(uint64_t offset, uint64_t length) {
    return UnlockFile(asHandle(m_handle), static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32),
                      static_cast<DWORD>(length), static_cast<DWORD>(length >> 32)) != 0;
}

// Probes by taking the lock and releasing it at once. The answer holds only for that moment.
bool File::isRangeFree(uint64_t offset, uint64_t length) {
    if (lock(offset, length) != LockResult::Locked) return false;
    unlock(offset, length);
    return true;
}

bool File::onLocalFixedDrive() const {
    char root[MAX_PATH + 1];
    // The volume root comes from the full path, for example "C:\" for "C:\data\t.dbf". A network
    // share reports DRIVE_REMOTE and so returns false.
    if (!GetVolumePathNameA(m_fullPath.c_str(), root, sizeof root)) return false;
    return GetDriveTypeA(root) == DRIVE_FIXED;
}

uint64_t physicalMemory() {
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx requires dwLength to be set before the call. On failure 0 is returned,
    // and BlockCache's default budget then clamps it up to 64 MiB.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? static_cast<uint64_t>(status.ullTotalPhys) : 0;
}

}  // namespace vcdx::os
