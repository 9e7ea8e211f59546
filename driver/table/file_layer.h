// The file layer every driver file goes through: a process-wide list of open
// files with use counts, a block cache per path for files only this machine
// writes, direct I/O for shared files on network drives, and the driver's
// open modes and error reports (1800 open, 1600 create, with the path).
#pragma once

#include "block_cache.h"
#include "os/file.h"
#include "status.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vcdx {

enum class OpenKind {
    Open,    // an existing file
    Create,  // a new file; fails when it exists
    Replace  // a new file replacing any existing one
};

struct OpenRequest {
    std::string path;
    OpenKind kind = OpenKind::Open;
    bool shared = false;   // deny none instead of deny read and write
    bool readOnly = false;
    bool quiet = false;    // fail silently instead of reporting 1800/1600
};

// One entry of the open-file list. Reached through a FileHandle; closed by
// closeFile when its last user lets go.
class OpenFile {
public:
    static constexpr std::size_t kMaxTransfer = 65535; // bytes moved by one call

    // Reads up to `length` bytes at `offset` (fewer at the end of the file);
    // nothing on an I/O error or an over-long request.
    std::optional<std::size_t> read(uint64_t offset, void* out, std::size_t length) {
        if (length > kMaxTransfer) return std::nullopt;
        return m_cache ? m_cache->read(*m_file, offset, out, length) : m_file->readAt(offset, out, length);
    }
    // Writes all bytes at `offset`; a zero-length write cuts the file there.
    bool write(uint64_t offset, const void* data, std::size_t length) {
        if (length == 0) return cut(offset);
        if (length > kMaxTransfer || m_readOnly) return false;
        return m_cache ? m_cache->write(*m_file, offset, data, length) : m_file->writeAt(offset, data, length);
    }
    std::optional<uint64_t> size() { return m_cache ? std::optional<uint64_t>(m_cache->size()) : m_file->size(); }
    // Writes changed cached blocks to disk; `drop` empties the cache too.
    bool flush(bool drop);

    bool cached() const { return m_cache != nullptr; }
    // Opens sharing this entry; the file closes when the last one goes.
    int users() const { return m_uses; }
    // Opened with deny none (whether or not handled as local).
    bool openedShared() const { return m_shared; }
    // True when a shared open is handled like an exclusive one (the engine's
    // local-drive option and a local fixed drive).
    bool treatedLocal() const { return m_local; }
    bool readOnly() const { return m_readOnly; }
    const std::string& path() const { return m_file->fullPath(); }
    os::File& osFile() { return *m_file; }

private:
    friend Status openFile(const OpenRequest& request, OpenFile*& out);
    friend Status closeFile(OpenFile* file);
    friend Status replaceByStaged(OpenFile* file, const std::string& stagedPath);
    bool cut(uint64_t at);

    std::unique_ptr<os::File> m_file;
    std::shared_ptr<BlockCache> m_cache; // shared by the opens of one path; null = direct I/O
    std::string m_key;                   // canonical path the list is searched by
    bool m_shared = false;
    bool m_readOnly = false;
    bool m_local = false;
    int m_uses = 0;                      // opens sharing this entry
};

using FileHandle = OpenFile*;

// Opens (or creates) a file, or finds it already open with the same mode and
// raises its use count. Errors: 1800 (open), 1600 (create), both with the
// path; silent with `quiet`. 4000 when memory runs out.
Status openFile(const OpenRequest& request, OpenFile*& out);
// Lowers the use count; the last user writes back the cache and closes the
// file. Fails (2500) when writing back failed.
Status closeFile(OpenFile* file);
// Puts the finished file at `stagedPath` in place of `file` (a writable
// exclusive open with one user): the staged file is moved over the old name
// as one step, and `file` holds it from then on, its cache started afresh.
// The name never lacks a file, and where the OS renames over open files no
// other program can open it between the old file and the new one. Errors:
// 1800 (staged file), 2500 (the move), both with the path; `file` then
// keeps the old file.
Status replaceByStaged(OpenFile* file, const std::string& stagedPath);
// Number of entries in the open-file list (for tests and leak checks).
std::size_t openFileCount();

}  // namespace vcdx
