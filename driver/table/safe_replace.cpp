// Building new table and memo files beside the old ones and putting them in
// place so that a crash leaves either the old pair or the new pair.
#include "safe_replace.h"

#include "dbf_area.h"
#include "memo_file.h"
#include "os/file_replace.h"
#include "vcdx/codes.h"

#include <algorithm>

namespace vcdx {
namespace {

// The memo file a replacement puts its new one in place of: the one the
// table uses, in whichever case another program left its extension.
std::string memoTargetFor(const std::string& tablePath) {
    for (const char* extension : {".FPT", ".fpt"}) {
        const std::string candidate = memoPathFor(tablePath, extension);
        if (os::fileExists(candidate)) return candidate;
    }
    return memoPathFor(tablePath, ".FPT");
}

}  // namespace

StagedNames stagedNames(const std::string& tablePath) {
    return {memoPathFor(tablePath, ".$$T"), memoPathFor(tablePath, ".$$$"), memoPathFor(tablePath, ".$$R")};
}

Status StagedFile::create(const std::string& path) {
    discard();
    m_path = path;
    m_file = os::File::open(path, os::Disposition::Replace, os::Share::Exclusive, false);
    if (!m_file) return Status::error(E_FILE_CREATE, path);
    m_buffer.clear();
    m_buffer.reserve(kBufferSize);
    m_written = 0;
    return Status::ok();
}

Status StagedFile::writeBuffer() {
    if (m_buffer.empty()) return Status::ok();
    if (!m_file->writeAt(m_written, m_buffer.data(), m_buffer.size())) return Status::error(E_WRITE, m_path);
    m_written += m_buffer.size();
    m_buffer.clear();
    return Status::ok();
}

Status StagedFile::append(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A large piece goes to the file as it is, once what is buffered before
    // it is written: copying it through the buffer would gain nothing.
    if (length >= kDirectBytes) {
        Status st = writeBuffer();
        if (!st.isOk()) return st;
        if (!m_file->writeAt(m_written, bytes, length)) return Status::error(E_WRITE, m_path);
        m_written += length;
        return Status::ok();
    }
    while (length > 0) {
        if (m_buffer.size() == kBufferSize) {
            Status st = writeBuffer();
            if (!st.isOk()) return st;
        }
        const std::size_t take = std::min(length, kBufferSize - m_buffer.size());
        m_buffer.insert(m_buffer.end(), bytes, bytes + take);
        bytes += take;
        length -= take;
    }
    return Status::ok();
}

Status StagedFile::appendZeros(std::size_t length) {
    static const uint8_t kZeros[4096] = {};
    while (length > 0) {
        const std::size_t take = std::min(length, sizeof kZeros);
        Status st = append(kZeros, take);
        if (!st.isOk()) return st;
        length -= take;
    }
    return Status::ok();
}

Status StagedFile::overwrite(uint64_t offset, const void* data, std::size_t length) {
    Status st = writeBuffer();
    if (!st.isOk()) return st;
    if (offset + length > m_written || !m_file->writeAt(offset, data, length)) return Status::error(E_WRITE, m_path);
    return Status::ok();
}

Status StagedFile::finish() {
    Status st = writeBuffer();
    if (st.isOk() && !m_file->flush()) st = Status::error(E_WRITE, m_path);
    if (!st.isOk()) {
        discard();
        return st;
    }
    m_file.reset();
    return Status::ok();
}

void StagedFile::discard() {
    if (!m_file) return;
    m_file.reset();
    (void)os::removeFile(m_path);
}

Status commitStaged(DBFAREA& t, const StagedNames& names, bool withMemo) {
    std::string source = names.table;
    if (withMemo) {
        const std::string memoTarget = t.m_memo.isOpen() ? t.m_memo.path() : memoTargetFor(t.m_path);
        if (!os::replaceFile(names.table, names.ready)) {
            (void)os::removeFile(names.table);
            (void)os::removeFile(names.memo);
            return Status::error(E_WRITE, names.ready);
        }
        source = names.ready;
        // Committed: from here on the new files win, if not now then at the
        // next open. The old memo file goes first: Windows keeps an open
        // file from being replaced.
        (void)t.m_memo.close();
        if (!os::replaceFile(names.memo, memoTarget)) return Status::error(E_WRITE, memoTarget);
    }
    Status st = replaceByStaged(t.m_file, source);
    if (!st.isOk()) {
        if (!withMemo) (void)os::removeFile(names.table);
        return st;
    }
    if (withMemo) st = t.m_memo.open(t.m_path, t.m_shared, t.m_readOnly, false);
    return st;
}

bool replacementPending(const std::string& tablePath) { return os::fileExists(stagedNames(tablePath).ready); }

void finishInterruptedReplace(const std::string& tablePath) {
    const StagedNames names = stagedNames(tablePath);
    if (!os::fileExists(names.ready)) return;
    // A program that has the table open may be the one replacing it right
    // now; the replacement is then its to finish.
    auto probe = os::File::open(tablePath, os::Disposition::OpenExisting, os::Share::Exclusive, false);
    if (!probe) return;
    if (os::replaceNeedsClosedTarget()) probe.reset();
    if (os::fileExists(names.memo) && !os::replaceFile(names.memo, memoTargetFor(tablePath))) return;
    (void)os::replaceFile(names.ready, tablePath);
}

}  // namespace vcdx
