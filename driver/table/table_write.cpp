// Writing: hot and cold records, dbfFlush, the header, appending, deleting
// and recalling.
#include "dbf_area.h"
#include "key_maintenance.h"
#include "record_filter.h"

#include "table_cipher.h"

#include "vcdx/codes.h"

using vcdx::LockOutcome;
using vcdx::Status;

Status DBFAREA::goHot() {
    if (!m_eof) {
        // Every put ends here: the loaded case stays free of Status objects.
        if (!m_loaded) {
            Status st = loadRecord();
            if (!st.isOk()) return st;
        }
        keepSaved();
        m_hot = true;
    }
    m_headerChanged = true;
    return Status::ok();
}

void DBFAREA::goCold() {
    m_hot = false;
    m_appended = false;
}

Status DBFAREA::writeHeader() {
    vcdx::putLe32(m_header + 4, m_count);
    if (!m_file->write(0, m_header, vcdx::kHeaderSize)) return Status::errorByCode(E_WRITE);
    return Status::ok();
}

Status DBFAREA::flush() {
    if (m_appended && writable()) {
        // The count is taken under the header lock: counted before it, an
        // append of another program could slip in and the header written
        // here would hide that record from readers that trust the header.
        if (m_locks.lockHeader(*this, *m_workarea) != LockOutcome::Held) return Status::error(E_LOCK);
        Status st = refreshCount();
        if (st.isOk()) {
            vcdx::stampToday(m_header);
            st = writeHeader();
            m_appended = false;
        }
        m_locks.releaseHeader(*this, *m_workarea);
        if (!st.isOk()) return st;
    }
    if (m_hot && writable()) {
        if (m_recno < 1) return Status::error(E_WRITE_RECNO);
        return writeRecord();
    }
    return Status::ok();
}

Status DBFAREA::writeRecord() {
    if (m_recno < 1 || m_recno > m_count) return Status::error(E_WRITE_RECNO);
    // A pending append still holds its record from the append (taking it
    // again costs nothing), unless a lock asked for since gave it back.
    if (m_shared && m_locks.lockImplicit(*this, *m_workarea, m_recno) != LockOutcome::Held)
        return Status::error(E_RECORD_LOCKED);
    // The status byte is stored as the area's key says: " "/"*" plain,
    // "E"/"D" enciphered.
    const bool sealed = vcdx::sealRecord(*this, m_current);
    const bool written = m_file->write(recordOffset(m_recno), m_current, m_recordLength);
    if (sealed) vcdx::closeWrittenRecord(*this, m_current);
    if (m_shared) m_locks.releaseImplicit(*this, *m_workarea);
    if (!written) return Status::error(E_WRITE, m_path);
    // A saved image still marked stale equals the stored record: unchanged.
    const uint8_t* before = m_savedStale ? m_current : m_saved;
    const bool appended = m_pendingAppend == m_recno;
    m_savedStale = true;
    if (m_pendingAppend == m_recno) m_pendingAppend = 0;
    if (m_filter) vcdx::afterRecordWrite(*this);
    goCold();
    if (m_orders) return vcdx::index::maintainKeys(*this, before, appended);
    return Status::ok();
}

Status DBFAREA::append(int16_t mode) {
    if (m_readOnly) return Status::error(E_READ_ONLY);
    if (mode != 0 && mode != 1) return Status::error(E_REPLACE_TYPE);
    if (mode == 0 || m_hot) {
        Status st = flush();
        if (!st.isOk()) return st;
    }
    if (mode == 0) {
        std::memset(m_current, ' ', m_recordLength);
    } else {
        Status st = ensureLoaded();
        if (!st.isOk()) return st;
        // Two records must never share a memo: the copy starts without one.
        for (uint16_t i = 1; i <= m_fieldCount; ++i) {
            const vcdx::FieldEntry& f = *field(i);
            if (f.type == 'M') std::memset(m_current + f.offset, ' ', f.width);
            if (f.type == 'V' && f.width > 6) std::memset(m_current + f.offset, ' ', f.width);
        }
        m_current[0] = ' ';
    }
    m_eof = false;
    m_bof = false;
    goCold();

    if (m_shared && m_locks.lockHeader(*this, *m_workarea) != LockOutcome::Held) return Status::error(E_LOCK);
    // Every way out before the record is written gives the header lock back.
    auto abandon = [&](Status failure) {
        m_locks.releaseHeader(*this, *m_workarea);
        return failure;
    };
    Status st = refreshCount();
    if (!st.isOk()) return abandon(st);
    uint32_t record = m_count + 1;
    if (m_shared) {
        // Another program may append between the count and the lock; the
        // number is ours only if it is still one past the end once locked.
        for (;;) {
            if (record == 0) return abandon(Status::error(E_WRITE_RECNO));
            if (m_locks.lockImplicit(*this, *m_workarea, record) != LockOutcome::Held)
                return abandon(Status::error(E_LOCK));
            st = refreshCount();
            if (!st.isOk()) return abandon(st);
            if (record == m_count + 1) break;
            record = m_count + 1;
        }
    }
    if (record == 0) return abandon(Status::error(E_WRITE_RECNO)); // 2^32 - 1 records
    m_count = record;
    m_recno = record;
    const uint64_t offset = recordOffset(record);
    static const uint8_t kEnd = vcdx::kFileEnd;
    const bool sealed = vcdx::sealRecord(*this, m_current);
    const bool written = m_file->write(offset, m_current, m_recordLength);
    if (sealed) vcdx::closeWrittenRecord(*this, m_current);
    if (!written || !m_file->write(offset + m_recordLength, &kEnd, 1)) {
        // The caller's own record locks stay; only the append's go.
        m_locks.releaseImplicit(*this, *m_workarea);
        m_locks.releaseHeader(*this, *m_workarea);
        m_countKnown = false;
        (void)refreshCount();
        toPhantom();
        return Status::error(E_WRITE, m_path);
    }
    m_savedStale = true;
    m_loaded = true;
    if (m_filter) vcdx::afterRecordWrite(*this);
    if (mode == 0) m_pendingAppend = record;
    m_hot = false;
    m_headerChanged = true;
    m_appended = true;
    if (m_shared) {
        st = flush();
        if (!st.isOk()) return st;
    }
    if (mode == 1 && m_orders) {
        // A copied record is complete at once; a blank one gets its keys
        // when it is first written.
        st = vcdx::index::maintainKeys(*this, m_current, true);
        if (!st.isOk()) return st;
    }
    if (m_pendingAppend) m_hot = true;
    return Status::ok();
}

Status DBFAREA::markDeleted(bool deleted) {
    if (m_readOnly) return Status::error(E_READ_ONLY);
    if (m_eof) return Status::error(E_RECNO);
    Status st = ensureLoaded();
    if (!st.isOk()) return st;
    keepSaved();
    uint8_t& status = m_current[0];
    if (deleted) status = status == 'E' ? 'D' : (status == 'D' ? 'D' : '*');
    else status = status == 'D' ? 'E' : (status == 'E' ? 'E' : ' ');
    return goHot();
}
