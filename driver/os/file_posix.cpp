// POSIX files for the driver: open-file-description locks stand in for the
// Windows byte-range locks and deny modes, statfs answers the drive question.
#include "os/file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <vector>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace vcdx::os {
namespace {

// Classic fcntl (F_SETLK) locks belong to the process: two handles of one
// process never conflict and closing any handle drops all of them. The
// driver needs Windows LockFile semantics, where two opens of one file in
// one process exclude each other, so every lock here is an
// open-file-description lock (F_OFD_*), owned by the handle.
int ofdLock(int fd, short type, uint64_t offset, uint64_t length, bool test = false) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0;
    if (fcntl(fd, test ? F_OFD_GETLK : F_OFD_SETLK, &fl) != 0) return errno;
    if (test && fl.l_type != F_UNLCK) return EAGAIN;
    return 0;
}

bool validRange(uint64_t offset, uint64_t length) {
    return length > 0 && offset <= static_cast<uint64_t>(LLONG_MAX) - length;
}

// Windows refuses a lock that overlaps any lock on the file, even one the
// same handle holds; an open file description would merge the two instead,
// and a later unlock of either would free both. Several work areas of one
// process share one handle through the file layer, so the ranges each handle
// holds are kept here and an overlapping request answers Busy, as LockFile
// does.
struct HeldRanges {
    std::mutex mutex;
    std::map<int, std::vector<std::pair<uint64_t, uint64_t>>> byHandle; // fd -> [offset, end)
};

HeldRanges& heldRanges() {
    static HeldRanges held;
    return held;
}

bool overlapsHeld(int fd, uint64_t offset, uint64_t length) {
    HeldRanges& held = heldRanges();
    std::lock_guard<std::mutex> guard(held.mutex);
    auto it = held.byHandle.find(fd);
    if (it == held.byHandle.end()) return false;
    for (const auto& [begin, end] : it->second)
        if (offset < end && begin < offset + length) return true;
    return false;
}

void rememberHeld(int fd, uint64_t offset, uint64_t length) {
    HeldRanges& held = heldRanges();
    std::lock_guard<std::mutex> guard(held.mutex);
    held.byHandle[fd].emplace_back(offset, offset + length);
}

// Forgets exactly [offset, offset + length); false when it was not held.
bool forgetHeld(int fd, uint64_t offset, uint64_t length) {
    HeldRanges& held = heldRanges();
    std::lock_guard<std::mutex> guard(held.mutex);
    auto it = held.byHandle.find(fd);
    if (it == held.byHandle.end()) return false;
    auto& ranges = it->second;
    for (auto r = ranges.begin(); r != ranges.end(); ++r) {
        if (r->first == offset && r->second == offset + length) {
            ranges.erase(r);
            if (ranges.empty()) held.byHandle.erase(it);
            return true;
        }
    }
    return false;
}

void forgetHandle(int fd) {
    HeldRanges& held = heldRanges();
    std::lock_guard<std::mutex> guard(held.mutex);
    held.byHandle.erase(fd);
}

std::string resolve(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace

std::unique_ptr<File> File::open(const std::string& path, Disposition disposition, Share share,
                                 bool readOnly, int* osError) {
    int flags = O_CLOEXEC;
    // An exclusive open needs write access to hold the write lock that
    // denies others; a read-only caller still never writes through it.
    bool wantWrite = !readOnly || share == Share::Exclusive;
    flags |= wantWrite ? O_RDWR : O_RDONLY;
    if (disposition == Disposition::CreateNew) flags |= O_CREAT | O_EXCL | O_RDWR;
    if (disposition == Disposition::Replace) flags |= O_CREAT | O_RDWR; // cut only once the deny lock is held
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0 && wantWrite && readOnly && (errno == EACCES || errno == EROFS)) {
        // A read-only file opened exclusively: the deny mode falls back to a
        // read lock, which still keeps writers (exclusive opens) out.
        fd = ::open(path.c_str(), (flags & ~O_RDWR) | O_RDONLY, 0666);
        wantWrite = false;
    }
    if (fd < 0) {
        if (osError) *osError = errno;
        return nullptr;
    }
    // POSIX has no deny modes: a lock on one byte far beyond the data stands
    // for them. Exclusive takes it for writing, shared for reading, so a
    // second exclusive open, or an exclusive open next to a shared one,
    // conflicts as it would on Windows.
    short denyType = (share == Share::Exclusive && wantWrite) ? F_WRLCK : F_RDLCK;
    int err = ofdLock(fd, denyType, kDenyModeByte, 1);
    if (err != 0) {
        ::close(fd);
        if (osError) *osError = err;
        return nullptr;
    }
    if (disposition == Disposition::Replace && ftruncate(fd, 0) != 0) {
        int e = errno;
        ::close(fd);
        if (osError) *osError = e;
        return nullptr;
    }
    return std::unique_ptr<File>(new File(fd, resolve(path), readOnly));
}

File::~File() {
    if (m_handle >= 0) {
        forgetHandle(static_cast<int>(m_handle));
        ::close(static_cast<int>(m_handle));
    }
}

std::optional<std::size_t> File::readAt(uint64_t offset, void* buffer, std::size_t length) {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(static_cast<int>(m_handle), out + done, length - done,
                            static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool File::writeAt(uint64_t offset, const void* data, std::size_t length) {
    if (m_readOnly) return false;
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::pwrite(static_cast<int>(m_handle), in + done, length - done,
                             static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<uint64_t> File::size() {
    struct stat st {};
    if (fstat(static_cast<int>(m_handle), &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool File::truncate(uint64_t newSize) {
    return !m_readOnly && ftruncate(static_cast<int>(m_handle), static_cast<off_t>(newSize)) == 0;
}

bool File::flush() { return fdatasync(static_cast<int>(m_handle)) == 0; }

LockResult File::lock(uint64_t offset, uint64_t length) {
    if (!validRange(offset, length)) return LockResult::BadHandle;
    const int fd = static_cast<int>(m_handle);
    if (overlapsHeld(fd, offset, length)) return LockResult::Busy;
    // A descriptor without write access can only hold read locks; those
    // still conflict with every other handle's write lock on the range.
    int err = ofdLock(fd, F_WRLCK, offset, length);
    if (err == EBADF || err == EINVAL) err = ofdLock(fd, F_RDLCK, offset, length);
    if (err == 0) {
        rememberHeld(fd, offset, length);
        return LockResult::Locked;
    }
    return (err == EBADF || err == EINVAL) ? LockResult::BadHandle : LockResult::Busy;
}

bool File::unlock(uint64_t offset, uint64_t length) {
    if (!validRange(offset, length)) return false;
    const int fd = static_cast<int>(m_handle);
    // Only a range locked as a whole is given back, as UnlockFile demands;
    // anything else would free part of a neighbour's lock on this handle.
    if (!forgetHeld(fd, offset, length)) return false;
    return ofdLock(fd, F_UNLCK, offset, length) == 0;
}

bool File::isRangeFree(uint64_t offset, uint64_t length) {
    if (!validRange(offset, length)) return false;
    const int fd = static_cast<int>(m_handle);
    if (overlapsHeld(fd, offset, length)) return false;
    return ofdLock(fd, F_WRLCK, offset, length, true) == 0;
}

bool File::onLocalFixedDrive() const {
    // statfs names the file system type by its magic number. Block-device
    // and memory file systems count as local; everything else (NFS,
    // SMB/CIFS, FUSE, 9P, Ceph...) may be shared with other machines, whose
    // writes a local cache would miss, so it counts as remote.
    struct statfs fs {};
    if (fstatfs(static_cast<int>(m_handle), &fs) != 0) return false;
    switch (static_cast<uint64_t>(fs.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
    case 0x794C7630: // overlayfs (containers over a local disk)
    case 0xF2F52010: // f2fs
    case 0x3153464A: // jfs
    case 0x52654973: // reiserfs
    case 0x2FC12FC1: // zfs
    case 0x4D44:     // vfat
    case 0x5346544E: // ntfs (ntfs3)
    case 0x2011BAB0: // exfat
        return true;
    default:
        return false;
    }
}

uint64_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : 0;
}

}  // namespace vcdx::os
