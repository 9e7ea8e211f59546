// Table locks: where each lock lies in the table file, how a busy lock is
// waited for, and how locks are given back.
#include "table_locks.h"

#include "dbf_area.h"
#include "vcdx/codes.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vcdx {
namespace {

// The regions lie beyond any real table data (from 1 GiB up, or just below
// 2 GiB), so locks never stop anyone from reading.
constexpr uint64_t kSchemeABase = 0x40000000;
constexpr uint64_t kSchemeBTop = 0x7FFFFFFE;
constexpr uint32_t kWholeFile = 0xFFFFFFFF; // record number -1 of a query

// Pauses between attempts on a busy lock. They start short, so a lock held
// for one record write is had almost at once, and stay short enough that a
// waiter notices a release within a couple of milliseconds; the holder,
// meanwhile, gets the processor it needs to finish and let go.
constexpr std::chrono::microseconds kFirstPause{20};
constexpr std::chrono::microseconds kLongestPause{2000};

bool lockless(const DBFAREA& table) { return !table.m_shared; }

std::chrono::seconds retryPeriod() {
    const VCDX_TASKSTATE* ts = taskState();
    const uint16_t seconds = ts ? ts->lockRetrySeconds : 0;
    return std::chrono::seconds(seconds == 0 ? 1 : seconds);
}

}  // namespace

TableLocks::Range TableLocks::recordRange(uint32_t scheme, uint16_t headerLength, uint16_t recordLength,
                                          uint32_t record) {
    if (scheme == 0) return {kSchemeABase + headerLength + static_cast<uint64_t>(record - 1) * recordLength, 1};
    return {kSchemeBTop - record, 1};
}

TableLocks::Range TableLocks::headerRange(uint32_t scheme) {
    return {scheme == 0 ? kSchemeABase : kSchemeBTop, 1};
}

TableLocks::Range TableLocks::fileRange(uint32_t scheme, uint16_t recordLength) {
    if (scheme == 0) return {kSchemeABase, 0x3FFFFFFF};
    const uint64_t count = kSchemeBTop / (static_cast<uint64_t>(recordLength) + 1);
    return {kSchemeBTop - count, count};
}

TableLocks::Range TableLocks::rangeOf(const DBFAREA& table, const WORKAREA& wa, uint32_t record) const {
    return recordRange(wa.lockScheme, table.m_headerLength, table.m_recordLength, record);
}

LockOutcome TableLocks::take(DBFAREA& table, const WORKAREA& wa, Range range) {
    return takeOn(table.m_file->osFile(), wa, range);
}

LockOutcome TableLocks::lockMemoHeader(os::File& memo, const WORKAREA& wa) {
    return takeOn(memo, wa, {kSchemeABase, 1});
}

bool TableLocks::releaseMemoHeader(os::File& memo) { return memo.unlock(kSchemeABase, 1); }

LockOutcome TableLocks::takeOn(os::File& file, const WORKAREA& wa, Range range) {
    using Clock = std::chrono::steady_clock;
    const auto period = retryPeriod();
    for (;;) {
        // The period is measured on a steady clock, not in whole wall-clock
        // seconds: a whole-second count could end a one-second period a
        // moment after it began, or stretch it when the clock is set.
        const auto deadline = Clock::now() + period;
        auto pause = kFirstPause;
        for (;;) {
            switch (file.lock(range.offset, range.length)) {
            case os::LockResult::Locked:
            case os::LockResult::BadHandle: // an unusable handle counts as held; its I/O fails anyway
                return LockOutcome::Held;
            case os::LockResult::Busy:
                break;
            }
            if (Clock::now() >= deadline) break;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, kLongestPause);
        }
        // The engine's prompt may set the give-up word while it runs, so
        // both words are read again after every report.
        if (wa.giveUp != 0 || wa.waitForLock == 0) return LockOutcome::TimedOut;
        reportCode(E_LOCK_WAIT);
        if (wa.giveUp != 0) return LockOutcome::TimedOut;
    }
}

bool TableLocks::give(DBFAREA& table, Range range) {
    return table.m_file->osFile().unlock(range.offset, range.length);
}

LockOutcome TableLocks::lockHeader(DBFAREA& table, const WORKAREA& wa) {
    if (lockless(table) || m_state != State::None) return LockOutcome::Held;
    LockOutcome out = take(table, wa, headerRange(wa.lockScheme));
    if (out == LockOutcome::Held) m_state = State::Header;
    return out;
}

LockOutcome TableLocks::lockImplicit(DBFAREA& table, const WORKAREA& wa, uint32_t record) {
    if (lockless(table) || m_state == State::File || holdsRecord(record)) return LockOutcome::Held;
    releaseImplicit(table, wa);
    LockOutcome out = take(table, wa, rangeOf(table, wa, record));
    if (out == LockOutcome::Held) m_implicit = record;
    return out;
}

LockOutcome TableLocks::lockListed(DBFAREA& table, const WORKAREA& wa, uint32_t record) {
    if (record == 0) return lockHeader(table, wa);
    if (lockless(table) || m_state == State::File) return LockOutcome::Held;
    if (std::find(m_listed.begin(), m_listed.end(), record) != m_listed.end()) return LockOutcome::Held;
    if (m_implicit == record) {
        // The byte is held already; it moves to the list instead of being
        // given back and taken again, which would let another program in.
        m_implicit = 0;
    } else {
        releaseImplicit(table, wa);
        LockOutcome out = take(table, wa, rangeOf(table, wa, record));
        if (out != LockOutcome::Held) return out;
    }
    m_listed.push_back(record);
    return LockOutcome::Held;
}

LockOutcome TableLocks::lockFile(DBFAREA& table, const WORKAREA& wa) {
    if (lockless(table) || m_state == State::File) return LockOutcome::Held;
    // Our own record and header bytes lie inside the file region; a lock
    // over them would be refused, as another program's would be.
    releaseAll(table, wa);
    LockOutcome out = take(table, wa, fileRange(wa.lockScheme, table.m_recordLength));
    if (out == LockOutcome::Held) m_state = State::File;
    return out;
}

bool TableLocks::isLocked(DBFAREA& table, const WORKAREA& wa, uint32_t record) {
    if (lockless(table) || m_state == State::File) return true;
    os::File& file = table.m_file->osFile();
    if (record == 0 || record == kWholeFile) {
        const Range range = fileRange(wa.lockScheme, table.m_recordLength);
        return !file.isRangeFree(range.offset, range.length);
    }
    if (holdsRecord(record)) return true;
    const Range range = rangeOf(table, wa, record);
    return !file.isRangeFree(range.offset, range.length);
}

bool TableLocks::releaseHeader(DBFAREA& table, const WORKAREA& wa) {
    if (lockless(table) || m_state != State::Header) return true;
    m_state = State::None;
    return give(table, headerRange(wa.lockScheme));
}

bool TableLocks::releaseImplicit(DBFAREA& table, const WORKAREA& wa) {
    if (lockless(table) || m_implicit == 0) return true;
    const uint32_t record = m_implicit;
    m_implicit = 0;
    return give(table, rangeOf(table, wa, record));
}

bool TableLocks::releaseRecord(DBFAREA& table, const WORKAREA& wa, uint32_t record) {
    if (lockless(table) || record == 0) return true;
    if (record == m_implicit) return releaseImplicit(table, wa);
    auto it = std::find(m_listed.begin(), m_listed.end(), record);
    if (it == m_listed.end()) return true;
    m_listed.erase(it);
    return give(table, rangeOf(table, wa, record));
}

bool TableLocks::releaseAll(DBFAREA& table, const WORKAREA& wa) {
    if (lockless(table)) return true;
    bool ok = true;
    if (m_state == State::File) ok = give(table, fileRange(wa.lockScheme, table.m_recordLength)) && ok;
    if (m_state == State::Header) ok = give(table, headerRange(wa.lockScheme)) && ok;
    m_state = State::None;
    for (uint32_t record : m_listed) ok = give(table, rangeOf(table, wa, record)) && ok;
    m_listed.clear();
    ok = releaseImplicit(table, wa) && ok;
    return ok;
}

bool TableLocks::holdsRecord(uint32_t record) const {
    return record != 0 && (record == m_implicit || std::find(m_listed.begin(), m_listed.end(), record) != m_listed.end());
}

}  // namespace vcdx
