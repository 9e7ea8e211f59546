// The C entry points: a few lines each over IndexFile, with the handle
// table and the guard that keeps every exception inside the library.
#include "fts/fts.h"

#include "index_file.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

namespace fts {
namespace {

// Handle n lives in slot n-1, so handles run from 1 to 64; once every slot is taken, the next open
// returns FTS_E_TOO_MANY.
constexpr int kMaxHandles = 64;  // index files open at once in a process

// One mutex guards every slot, and each entry point holds it for its whole body, so calls on
// different handles are serialised too.
struct Registry {
    std::mutex mutex;
    std::array<std::unique_ptr<IndexFile>, kMaxHandles> files;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Runs `body` under the registry lock; an exception becomes an error code.
template <typename Result, typename Body>
Result guarded(Body&& body) {
    // The lock is taken inside the try, so an exception from locking or from the body is caught
    // alike; the lock is released during unwinding, before FTS_E_IO is returned.
    try {
        std::lock_guard lock(registry().mutex);
        return body();
    } catch (...) {  // out of memory, mostly: never across the C boundary
        return FTS_E_IO;
    }
}

// A handle outside 1..64 and an empty slot both give nullptr, which callers turn into
// FTS_E_HANDLE; handle 3, for example, reads slot 2.
IndexFile* find(int handle) {
    if (handle < 1 || handle > kMaxHandles) return nullptr;
    return registry().files[static_cast<std::size_t>(handle - 1)].get();
}

// Callers hold the registry lock, so the free slot found here cannot be taken while the file
// opens. The in-use check must follow the open, because only an opened file knows its identity; a
// duplicate is dropped again when its unique_ptr leaves scope.
template <typename Opener>
int openHandle(const char* path, Opener&& opener) {
    if (!path || !*path) return FTS_E_ARGUMENT;
    auto& files = registry().files;
    std::size_t slot = 0;
    while (slot < files.size() && files[slot]) ++slot;
    if (slot == files.size()) return FTS_E_TOO_MANY;
    std::unique_ptr<IndexFile> file;
    if (const int rc = opener(std::string(path), file); rc != 0) return rc;
    for (const auto& other : files)
        if (other && other->identity() == file->identity()) return FTS_E_IN_USE;
    files[slot] = std::move(file);
    return static_cast<int>(slot) + 1;
}

}  // namespace
}  // namespace fts

using fts::guarded;

extern "C" {

FTS_API int FtsCreate(const char* path, int, int, int, int) {
    return guarded<int>([&] { return fts::openHandle(path, fts::IndexFile::create); });
}

FTS_API int FtsOpen(const char* path, int, int) {
    return guarded<int>([&] {
        // A second open of the same file would fight the first over its lock.
        return fts::openHandle(path, fts::IndexFile::open);
    });
}

FTS_API long FtsAdd(int handle, const char* text) {
    return guarded<long>([&]() -> long {
        fts::IndexFile* file = fts::find(handle);
        if (!file) return FTS_E_HANDLE;
        if (!text) return FTS_E_ARGUMENT;
        return file->add(text);
    });
}

FTS_API int FtsDelete(int handle, long recno) {
    return guarded<int>([&] {
        fts::IndexFile* file = fts::find(handle);
        return file ? file->remove(recno) : FTS_E_HANDLE;
    });
}

FTS_API int FtsSet(int handle, const char* searchText) {
    return guarded<int>([&] {
        fts::IndexFile* file = fts::find(handle);
        if (!file) return FTS_E_HANDLE;
        if (!searchText) return FTS_E_ARGUMENT;
        return file->search(searchText);
    });
}

FTS_API long FtsNextRec(int handle) {
    return guarded<long>([&]() -> long {
        fts::IndexFile* file = fts::find(handle);
        return file ? file->nextCandidate() : FTS_E_HANDLE;
    });
}

FTS_API int FtsVerify(int handle, const char* recordText, const char* searchText, int mode) {
    return guarded<int>([&] {
        fts::IndexFile* file = fts::find(handle);
        if (!file) return FTS_E_HANDLE;
        // Any mode other than FTS_VERIFY_WORDS is refused before the search text is parsed.
        if (!recordText || !searchText || mode != FTS_VERIFY_WORDS) return FTS_E_ARGUMENT;
        return file->verify(recordText, searchText);
    });
}

FTS_API long FtsNumRecs(int handle) {
    return guarded<long>([&]() -> long {
        fts::IndexFile* file = fts::find(handle);
        return file ? file->count() : FTS_E_HANDLE;
    });
}

FTS_API long FtsText(int handle, long recno, char* buffer, long size) {
    return guarded<long>([&]() -> long {
        fts::IndexFile* file = fts::find(handle);
        if (!file) return FTS_E_HANDLE;
        if (!buffer || size < 1) return FTS_E_ARGUMENT;
        std::string text;
        if (const int rc = file->storedText(recno, text); rc != 0) return rc;
        // One byte is kept for the terminator: a 10-byte text with size 4 copies 3 bytes plus '\0'
        // and still returns 10, so the caller can tell the text was cut and retry with 11.
        const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
        return static_cast<long>(std::min<std::size_t>(text.size(), LONG_MAX));
    });
}

FTS_API int FtsClose(int handle) {
    return guarded<int>([&] {
        if (!fts::find(handle)) return FTS_E_HANDLE;
        // Moving the pointer out empties the slot first, so the handle is free again even when
        // close() reports an error.
        std::unique_ptr<fts::IndexFile> file = std::move(fts::registry().files[static_cast<std::size_t>(handle - 1)]);
        return file->close();
    });
}

}  // extern "C"
