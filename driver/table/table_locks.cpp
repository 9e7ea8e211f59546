// Table locks: where each lock lies in the table file and how it is taken
// and given back. Waiting and retrying on a busy lock come with the sharing
// work; for now a busy lock fails at once.
#include "table_locks.h"

#include "dbf_area.h"

#include <algorithm>

namespace vcdx {
namespace {

// The regions lie beyond any real table data (from 1 GiB up, or just below
// 2 GiB), so locks never stop anyone from reading.
constexpr uint64_t kSchemeABase = 0x40000000;
constexpr uint64_t kSchemeBTop = 0x7FFFFFFE;

bool lockless(const DBFAREA& table) { return !table.m_shared; }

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

LockOutcome TableLocks::take(DBFAREA& table, Range range) {
    switch (table.m_file->osFile().lock(range.offset, range.length)) {
    case os::LockResult::Locked:
    case os::LockResult::BadHandle: // an unusable handle counts as held
        return LockOutcome::Held;
    case os::LockResult::Busy:
        break;
    }
    return LockOutcome::TimedOut;
}

bool TableLocks::give(DBFAREA& table, Range range) {
    return table.m_file->osFile().unlock(range.offset, range.length);
}

LockOutcome TableLocks::lockHeader(DBFAREA& table, const WORKAREA& wa) {
    if (lockless(table) || m_state != State::None) return LockOutcome::Held;
    LockOutcome out = take(table, headerRange(wa.lockScheme));
    if (out == LockOutcome::Held) m_state = State::Header;
    return out;
}

LockOutcome TableLocks::lockImplicit(DBFAREA& table, const WORKAREA& wa, uint32_t record) {
    if (lockless(table) || m_state == State::File || holdsRecord(record)) return LockOutcome::Held;
    releaseImplicit(table, wa);
    LockOutcome out = take(table, recordRange(wa.lockScheme, table.m_headerLength, table.m_recordLength, record));
    if (out == LockOutcome::Held) m_implicit = record;
    return out;
}

LockOutcome TableLocks::lockListed(DBFAREA& table, const WORKAREA& wa, uint32_t record) {
    if (lockless(table) || m_state == State::File) return LockOutcome::Held;
    if (std::find(m_listed.begin(), m_listed.end(), record) != m_listed.end()) return LockOutcome::Held;
    const bool wasImplicit = m_implicit == record;
    if (m_implicit != 0 && !wasImplicit) releaseImplicit(table, wa);
    if (wasImplicit) {
        m_implicit = 0; // the byte is already held; it moves to the list
    } else {
        LockOutcome out = take(table, recordRange(wa.lockScheme, table.m_headerLength, table.m_recordLength, record));
        if (out != LockOutcome::Held) return out;
    }
    m_listed.push_back(record);
    return LockOutcome::Held;
}

LockOutcome TableLocks::lockFile(DBFAREA& table, const WORKAREA& wa) {
    if (lockless(table) || m_state == State::File) return LockOutcome::Held;
    releaseAll(table, wa);
    LockOutcome out = take(table, fileRange(wa.lockScheme, table.m_recordLength));
    if (out == LockOutcome::Held) m_state = State::File;
    return out;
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
    return give(table, recordRange(wa.lockScheme, table.m_headerLength, table.m_recordLength, record));
}

bool TableLocks::releaseRecord(DBFAREA& table, const WORKAREA& wa, uint32_t record) {
    if (lockless(table)) return true;
    if (record == m_implicit) return releaseImplicit(table, wa);
    auto it = std::find(m_listed.begin(), m_listed.end(), record);
    if (it == m_listed.end()) return true;
    m_listed.erase(it);
    return give(table, recordRange(wa.lockScheme, table.m_headerLength, table.m_recordLength, record));
}

bool TableLocks::releaseAll(DBFAREA& table, const WORKAREA& wa) {
    if (lockless(table)) return true;
    bool ok = true;
    if (m_state == State::File) ok = give(table, fileRange(wa.lockScheme, table.m_recordLength)) && ok;
    if (m_state == State::Header) ok = give(table, headerRange(wa.lockScheme)) && ok;
    m_state = State::None;
    for (uint32_t record : m_listed)
        ok = give(table, recordRange(wa.lockScheme, table.m_headerLength, table.m_recordLength, record)) && ok;
    m_listed.clear();
    ok = releaseImplicit(table, wa) && ok;
    return ok;
}

bool TableLocks::holdsRecord(uint32_t record) const {
    return record != 0 && (record == m_implicit || std::find(m_listed.begin(), m_listed.end(), record) != m_listed.end());
}

}  // namespace vcdx
