// An operating-system file as the driver's file layer needs it: opening with
// create/replace and deny modes, positional reads and writes, size, cutting,
// byte-range locks of any 64-bit range, and whether it sits on a local drive.
// One implementation per platform (file_posix.cpp, file_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vcdx::os {

enum class Disposition {
    OpenExisting, // fails when the file is missing
    CreateNew,    // fails when the file exists
    Replace       // deletes an existing file, then creates it
};

enum class Share {
    Exclusive, // deny read and write to every other open of the file
    Shared     // deny none
};

enum class LockResult {
    Locked,   // the range is now held by this handle
    Busy,     // another handle holds an overlapping range
    BadHandle // the handle or range is unusable; callers count it as held
};

// One open handle. Move-only; the destructor closes it (and drops its locks).
class File {
public:
    // Opens `path`. On failure returns null and stores the OS error number in
    // `osError` (when given). A second Exclusive open of a file, or an
    // Exclusive open of a file someone holds Shared, fails as "busy" even
    // within one process.
    static std::unique_ptr<File> open(const std::string& path, Disposition disposition, Share share,
                                      bool readOnly, int* osError = nullptr);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads up to `length` bytes at `offset`; fewer only at the end of the
    // file. Nothing on an I/O error.
    std::optional<std::size_t> readAt(uint64_t offset, void* buffer, std::size_t length);
    // Writes all `length` bytes at `offset` (extending the file); false on a
    // short or failed write.
    bool writeAt(uint64_t offset, const void* data, std::size_t length);
    std::optional<uint64_t> size();
    bool truncate(uint64_t size);
    bool flush();
    // Gives the file the name `path`, replacing any file of that name, as
    // one step that is on disk when it returns true; the handle stays open
    // and fullPath follows. Only for a writable exclusive open. Where
    // replaceNeedsClosedTarget() holds, no handle may be open on `path`.
    // (file_replace_posix.cpp, file_replace_win32.cpp)
    bool moveTo(const std::string& path);

    // Non-blocking exclusive lock of [offset, offset + length).
    LockResult lock(uint64_t offset, uint64_t length);
    bool unlock(uint64_t offset, uint64_t length);
    // True when the range could be locked right now by this handle (nothing
    // is left locked).
    bool isRangeFree(uint64_t offset, uint64_t length);

    // True when the file lies on a local fixed drive (not a network share).
    bool onLocalFixedDrive() const;
    // The absolute path of the file as the OS resolved it at open.
    const std::string& fullPath() const { return m_fullPath; }
    bool readOnly() const { return m_readOnly; }

private:
    File(intptr_t handle, std::string fullPath, bool readOnly)
        : m_handle(handle), m_fullPath(std::move(fullPath)), m_readOnly(readOnly) {}

    intptr_t m_handle;      // file descriptor or HANDLE
    std::string m_fullPath; // resolved absolute path
    bool m_readOnly;        // opened without write access
};

// Offset of the byte that carries the deny mode where the OS has no share
// modes of its own: far beyond every lock region the driver uses.
constexpr uint64_t kDenyModeByte = uint64_t{1} << 40;

// Bytes of physical memory on the machine, 0 when the OS does not say: the
// file caches size their shared budget by it.
uint64_t physicalMemory();

}  // namespace vcdx::os
