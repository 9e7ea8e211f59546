// Moving in natural order: the record count, dbfGo, dbfGoTop, dbfGoBottom,
// dbfSkip, dbfSkipFilter, the phantom record and lazy record reads.
#include "dbf_area.h"
#include "record_filter.h"
#include "table_cipher.h"

#include "order_moves.h"
#include "vcdx/codes.h"

using vcdx::Status;

// Exclusive tables keep the count once known; shared tables measure the file on every call. For
// example, a 1000-byte file with a 264-byte header and 50-byte records holds (1000 - 264) / 50 =
// 14 whole records, and a partial record at the end is not counted.
Status DBFAREA::refreshCount() {
    if (m_countKnown && !m_shared) return Status::ok();
    auto size = m_file->size();
    if (!size) return Status::error(E_READ);
    const uint64_t held = *size > m_headerLength ? (*size - m_headerLength) / m_recordLength : 0;
    const uint32_t inFile = held > 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<uint32_t>(held);
    if (m_shared) {
        m_count = inFile;
    } else {
        // The header's count is trusted only as far as the file holds
        // records: a count beyond the end (a torn write, a damaged header)
        // would make every read past it fail. The clamped value is written
        // back only if the table changes.
        const uint32_t stated = vcdx::le32(m_header + 4);
        m_count = stated < inFile ? stated : inFile;
    }
    m_countKnown = true;
    return Status::ok();
}

// Sets the phantom record: one past the last record, blank, at end of file. It counts as beginning
// of file only when the table is empty, and it is marked loaded so nothing tries to read it.
void DBFAREA::toPhantom() {
    keepSaved();
    m_recno = m_count + 1;
    std::memset(m_current, ' ', m_recordLength);
    m_eof = true;
    m_bof = m_count == 0;
    m_found = false;
    m_hot = false;
    m_loaded = true;
}

// Any position outside 1..count gives a blank image instead of a read. A short read is reported as
// a read error, and the loaded flag stays unchanged.
Status DBFAREA::loadRecord() {
    if (m_eof || m_recno < 1 || m_recno > m_count) {
        keepSaved();
        std::memset(m_current, ' ', m_recordLength);
        m_loaded = true;
        return Status::ok();
    }
    auto got = m_file->read(recordOffset(m_recno), m_current, m_recordLength);
    if (!got || *got != m_recordLength) return Status::error(E_READ);
    vcdx::openLoadedRecord(*this);
    m_savedStale = true;
    m_loaded = true;
    return Status::ok();
}

// A record filter, when set, decides alone. Otherwise deleted records are hidden only when the
// task state asks for it, and a record that cannot be loaded counts as hidden.
bool DBFAREA::passes() {
    if (m_filter) return vcdx::recordVisible(*this);
    const VCDX_TASKSTATE* ts = vcdx::taskState();
    if (!ts || !ts->deleted) return true;
    if (!ensureLoaded().isOk()) return false;
    return m_current[0] != '*' && m_current[0] != 'D';
}

// Changes are written before moving. A target outside 1..count, such as go(0) or go(6) on five
// records, lands on the phantom record 6.
Status DBFAREA::go(int64_t record) {
    Status st = flush();
    if (!st.isOk()) return st;
    st = refreshCount();
    if (!st.isOk()) return st;
    if (record < 1 || record > m_count) {
        toPhantom();
        return Status::ok();
    }
    m_bof = false;
    m_eof = false;
    m_recno = static_cast<uint32_t>(record);
    m_loaded = false;
    return loadRecord();
}

// Without a controlling order, the cursor walks forward from record 1 until a record passes.
// Running off the end leaves the phantom record with both beginning and end of file set.
Status DBFAREA::goTop() {
    if (auto* order = vcdx::index::controllingOrder(*this)) return vcdx::index::orderGoTop(*this, *order);
    Status st = go(1);
    if (!st.isOk() || m_eof) {
        if (st.isOk()) m_bof = true;
        return st;
    }
    while (!passes()) {
        if (m_recno >= m_count) {
            toPhantom();
            m_bof = true;
            return Status::ok();
        }
        ++m_recno;
        m_loaded = false;
        // Records outside the query bitmap are passed over unread.
        if (!(m_filter && vcdx::queryExcludes(*this, m_recno))) st = loadRecord();
        if (!st.isOk()) return st;
    }
    return Status::ok();
}

// Mirrors goTop, walking backward from the last record.
Status DBFAREA::goBottom() {
    if (auto* order = vcdx::index::controllingOrder(*this)) return vcdx::index::orderGoBottom(*this, *order);
    Status st = refreshCount();
    if (st.isOk()) st = go(m_count);
    if (!st.isOk() || m_eof) {
        if (st.isOk()) m_bof = true;
        return st;
    }
    while (!passes()) {
        if (m_recno <= 1) {
            toPhantom();
            m_bof = true;
            return Status::ok();
        }
        --m_recno;
        m_loaded = false;
        if (!(m_filter && vcdx::queryExcludes(*this, m_recno))) st = loadRecord();
        if (!st.isOk()) return st;
    }
    return Status::ok();
}

// Moves without reading or testing the record; the next access loads it. For example, record 3
// skipped by -5 gives target -2, which becomes record 1 with beginning of file set.
Status DBFAREA::skip(int32_t count) {
    if (auto* order = vcdx::index::controllingOrder(*this)) return vcdx::index::orderSkip(*this, *order, count);
    if (m_hot || m_appended) {
        Status st = flush();
        if (!st.isOk()) return st;
    }
    m_bof = false;
    m_eof = false;
    int64_t target = static_cast<int64_t>(m_recno) + count;
    if (target < 1) {
        m_bof = true;
        target = 1;
    }
    // The count is measured again only when the target lies past the known count or the table is
    // shared.
    if (target > m_count || m_shared) {
        Status st = refreshCount();
        if (!st.isOk()) return st;
    }
    if (target > m_count) {
        // toPhantom sets beginning of file only for an empty table, so a flag set above is carried
        // over.
        const bool bof = m_bof;
        toPhantom();
        m_bof = m_bof || bof;
        return Status::ok();
    }
    m_recno = static_cast<uint32_t>(target);
    m_loaded = false;
    return Status::ok();
}

// Each step moves one record at a time until a record passes. A count of 0 only marks the current
// record for reloading.
Status DBFAREA::skipFilter(int32_t count) {
    if (auto* order = vcdx::index::controllingOrder(*this)) return vcdx::index::orderSkipFilter(*this, *order, count);
    Status st = flush();
    if (st.isOk()) st = refreshCount();
    if (!st.isOk()) return st;
    const int step = count < 0 ? -1 : 1;
    const int64_t steps = count < 0 ? -static_cast<int64_t>(count) : count;
    const bool startedAtPhantom = m_eof;
    uint32_t lastPassed = m_recno;
    if (steps == 0) {
        m_loaded = false;
        return Status::ok();
    }
    for (int64_t i = 0; i < steps; ++i) {
        do {
            const int64_t next = static_cast<int64_t>(m_recno) + step;
            // Running before record 1 returns to the last record that passed and sets beginning of
            // file. If the walk started on the phantom record, it stays there instead.
            if (next < 1) {
                if (startedAtPhantom) {
                    toPhantom();
                } else {
                    m_recno = lastPassed;
                    m_eof = false;
                    m_loaded = false;
                    st = loadRecord();
                    if (!st.isOk()) return st;
                }
                m_bof = true;
                return Status::ok();
            }
            if (next > m_count) {
                toPhantom();
                return Status::ok();
            }
            m_bof = false;
            m_eof = false;
            m_recno = static_cast<uint32_t>(next);
            m_loaded = false;
            if (!(m_filter && vcdx::queryExcludes(*this, m_recno))) st = loadRecord();
            if (!st.isOk()) return st;
        } while (!passes());
        lastPassed = m_recno;
    }
    return Status::ok();
}
