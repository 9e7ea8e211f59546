// The process-wide open-file list and the per-path caches.
#include "file_layer.h"

#include "module.h"
#include "os/file_replace.h"
#include "vcdx/codes.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

namespace vcdx {
namespace {

// files owns every open entry. caches holds only weak pointers, so a path's cache lives as long as
// some entry holds it.
struct FileList {
    std::vector<std::unique_ptr<OpenFile>> files;
    std::map<std::string, std::weak_ptr<BlockCache>> caches; // by canonical path

    // A program that ends without closing its tables still gets what the
    // caches hold onto the disk: appends and writes already handed to the
    // file layer are not dropped with the process.
    ~FileList() {
        for (auto& f : files) (void)f->flush(false);
    }
};

FileList& fileList() {
    // The list is built on first use and destroyed at process exit, which is when its destructor
    // flushes.
    static FileList list;
    return list;
}

std::string canonical(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    // If the path cannot be made canonical it is used as given, so two spellings of one file may
    // then be seen as different files.
    return ec ? path : p.string();
}

os::Disposition dispositionOf(OpenKind kind) {
    switch (kind) {
    case OpenKind::Create: return os::Disposition::CreateNew;
    case OpenKind::Replace: return os::Disposition::Replace;
    case OpenKind::Open: break;
    }
    return os::Disposition::OpenExisting;
}

}  // namespace

bool OpenFile::flush(bool drop) {
    // Without a cache, writes went straight to the file, so there is nothing to write back.
    if (!m_cache) return true;
    if (m_readOnly) {
        // Nothing of ours is dirty; only the writable opener can write.
        return true;
    }
    return m_cache->flush(*m_file, drop);
}

bool OpenFile::cut(uint64_t at) {
    if (m_readOnly) return false;
    // A cached file is cut through its cache so the cached size follows the new end.
    return m_cache ? m_cache->truncate(*m_file, at) : m_file->truncate(at);
}

Status openFile(const OpenRequest& request, OpenFile*& out) {
    out = nullptr;
    FileList& list = fileList();
    const std::string key = canonical(request.path);
    const bool creating = request.kind != OpenKind::Open;
    const int16_t failCode = creating ? E_FILE_CREATE : E_FILE_OPEN;
    auto fail = [&]() { return request.quiet ? Status::silent() : Status::error(failCode, request.path); };

    // Only plain opens reuse an entry, and only with the same canonical path, sharing mode and
    // read-only flag. Example: one read-only and one writable open of a path make two entries.
    if (!creating) {
        for (auto& f : list.files) {
            if (f->m_key == key && f->m_shared == request.shared && f->m_readOnly == request.readOnly) {
                ++f->m_uses;
                out = f.get();
                return Status::ok();
            }
        }
    }

    auto file = std::make_unique<OpenFile>();
    file->m_file = os::File::open(request.path, dispositionOf(request.kind),
                                  request.shared ? os::Share::Shared : os::Share::Exclusive, request.readOnly);
    if (!file->m_file) return fail();
    file->m_key = key;
    file->m_shared = request.shared;
    file->m_readOnly = request.readOnly;
    const VCDX_TASKSTATE* ts = taskState();
    // A shared open is treated as local only with the engine's option equal to 1 and a local fixed
    // drive.
    file->m_local = request.shared && ts && ts->localDrive == 1 && file->m_file->onLocalFixedDrive();

    // Exclusive and local opens are cached; shared opens on other drives use direct I/O.
    if (!request.shared || file->m_local) {
        auto& slot = list.caches[key];
        file->m_cache = slot.lock();
        // An existing cache of the path is shared. Creating always starts a new cache sized from
        // the file and puts it in the slot. If the size cannot be read, the entry is discarded.
        if (!file->m_cache || creating) {
            auto size = file->m_file->size();
            if (!size) return fail();
            file->m_cache = std::make_shared<BlockCache>(*size);
            slot = file->m_cache;
        }
    }
    file->m_uses = 1;
    out = file.get();
    list.files.push_back(std::move(file));
    return Status::ok();
}

Status closeFile(OpenFile* file) {
    // A null pointer, or one not in the list, closes nothing and succeeds.
    if (!file) return Status::ok();
    FileList& list = fileList();
    auto it = std::find_if(list.files.begin(), list.files.end(), [&](auto& f) { return f.get() == file; });
    if (it == list.files.end()) return Status::ok();
    if (--file->m_uses > 0) return Status::ok();

    // The map only holds a weak pointer, so a count of 1 means no other entry shares this cache;
    // only then is it emptied and its slot removed.
    const bool lastOfPath = file->m_cache && file->m_cache.use_count() == 1;
    const bool written = file->flush(lastOfPath);
    // path and key are copied before erase destroys the entry that owns them.
    const std::string path = file->path();
    const std::string key = file->m_key;
    list.files.erase(it);
    if (lastOfPath) list.caches.erase(key);
    return written ? Status::ok() : Status::error(E_WRITE, path);
}

Status replaceByStaged(OpenFile* file, const std::string& stagedPath) {
    const std::string target = file->path();
    // Only a writable, exclusive entry with a single user may be replaced.
    if (file->m_readOnly || file->m_shared || file->m_uses != 1) return Status::error(E_WRITE, target);
    if (!file->flush(true)) return Status::error(E_WRITE, target);
    auto fresh = os::File::open(stagedPath, os::Disposition::OpenExisting, os::Share::Exclusive, false);
    if (!fresh) return Status::error(E_FILE_OPEN, stagedPath);
    auto size = fresh->size();
    if (!size) return Status::error(E_READ, stagedPath);
    // Where the OS cannot replace an open file, the old handle is closed first. If the move then
    // fails, the old name is reopened, or the staged file is kept when that fails too.
    if (os::replaceNeedsClosedTarget()) file->m_file.reset();
    if (!fresh->moveTo(target)) {
        if (!file->m_file) {
            // Back to the old file, which is still there under its name.
            file->m_file = os::File::open(target, os::Disposition::OpenExisting, os::Share::Exclusive, false);
            if (!file->m_file) file->m_file = std::move(fresh);
        }
        return Status::error(E_WRITE, target);
    }
    file->m_file = std::move(fresh);
    if (file->m_cache) {
        // The new cache is sized to the staged file, and the path's slot points at it so later
        // opens share it.
        file->m_cache = std::make_shared<BlockCache>(*size);
        fileList().caches[file->m_key] = file->m_cache;
    }
    return Status::ok();
}

std::size_t openFileCount() { return fileList().files.size(); }

}  // namespace vcdx
