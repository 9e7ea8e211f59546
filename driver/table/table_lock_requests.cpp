// Locks a caller asks for: the methods of dbfLock (file lock, record lock,
// query, the list of locked records and its length) and dbfUnlock.
#include "dbf_area.h"

#include "vcdx/codes.h"

#include <algorithm>

using vcdx::LockOutcome;
using vcdx::Status;

namespace {

enum Method : uint16_t {
    kFileLock = 1,
    kRecordLock = 2,
    kQuery = 3,
    kCopyList = 4,
    kCountList = 5
};

constexpr int32_t kTimedOut = -2;

int32_t answer(LockOutcome outcome) { return outcome == LockOutcome::Held ? 1 : kTimedOut; }

}  // namespace

Status DBFAREA::lock(DBLOCKINFO& request, int32_t& result) {
    result = 0;
    switch (request.method) {
    case kFileLock:
        // Index headers are read again here once orders keep them in memory.
        result = answer(m_locks.lockFile(*this, *m_workarea));
        return Status::ok();
    case kRecordLock:
        result = answer(m_locks.lockListed(*this, *m_workarea, request.recno));
        // The caller locks in order to change the record: what it reads next
        // must be the file's bytes, not an image loaded before the lock.
        if (result == 1 && !m_hot && !m_eof) m_loaded = false;
        return Status::ok();
    case kQuery:
        result = m_locks.isLocked(*this, *m_workarea, request.recno) ? 1 : 0;
        return Status::ok();
    case kCopyList: {
        const auto& listed = m_locks.listed();
        if (!listed.empty() && !request.list) return Status::error(E_BAD_ADDRESS);
        // The record carries no size for the array; a nonzero count (as left
        // by method 5) bounds the copy, so a list that grew since is refused
        // instead of written past the caller's array.
        if (request.count != 0 && listed.size() > request.count) return Status::error(E_BAD_ADDRESS);
        std::copy(listed.begin(), listed.end(), request.list);
        result = 1;
        return Status::ok();
    }
    case kCountList:
        request.count = static_cast<uint16_t>(std::min<std::size_t>(m_locks.listed().size(), 0xFFFF));
        result = 1;
        return Status::ok();
    default:
        return Status::ok();
    }
}

Status DBFAREA::unlock(uint32_t record) {
    Status flushed = flush();
    const bool released = record == 0 ? m_locks.releaseAll(*this, *m_workarea)
                                      : m_locks.releaseRecord(*this, *m_workarea, record);
    if (!flushed.isOk()) return flushed;
    // A refused unlock is told by the answer alone.
    return released ? Status::ok() : Status::silent();
}
