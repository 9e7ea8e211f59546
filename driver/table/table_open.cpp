// Opening and closing a table: dbfOpen, dbfClose.
#include "dbf_area.h"

#include "order_list.h"
#include "record_filter.h"
#include "safe_replace.h"

#include "vcdx/codes.h"

#include <cstdio>
#include <string>
#include <vector>

namespace vcdx {
namespace {

// Reads and checks header and descriptors of an opened file into `t`.
Status readStructure(DBFAREA& t) {
    FileHandle file = t.m_file;
    auto size = file->size();
    if (!size) return Status::error(E_READ);
    auto got = file->read(0, t.m_header, kHeaderSize);
    if (!got) return Status::error(E_READ);
    if (*got != kHeaderSize) return Status::error(E_DBF_FORMAT);
    Status st = checkPrologue(t.m_header, *size);
    if (!st.isOk()) return st;

    t.m_headerLength = le16(t.m_header + 8);
    std::vector<uint8_t> header(t.m_headerLength);
    got = file->read(0, header.data(), header.size());
    if (!got) return Status::error(E_READ);
    if (*got != header.size()) return Status::error(E_DBF_FORMAT);
    st = t.reserveFields(descriptorSlots(t.m_headerLength));
    if (!st.isOk()) return st;
    uint16_t count = 0;
    uint16_t recordLength = 0;
    st = parseDescriptors(header.data(), t.m_headerLength, t.m_fields, count, recordLength);
    if (!st.isOk()) return st;
    t.m_fieldCount = count;
    return t.allocateRecord(recordLength);
}

}  // namespace

Status openTable(WORKAREA* wa, const DBOPENINFO& info) {
    if (!wa) return Status::silent();
    DBFAREA* area = nullptr;
    Status st = startArea(wa, info.alias, area);
    if (!st.isOk()) return st;
    auto fail = [&](Status failure) {
        if (area->m_file) (void)closeFile(area->m_file);
        area->m_file = nullptr;
        DBFAREA::destroy(area);
        wa->dbf = nullptr;
        return failure;
    };

    const std::string path = withDefaultExtension(info.fileName, ".DBF");
    // A pack or zap that crashed after its commit is finished first.
    finishInterruptedReplace(path);
    OpenRequest request{path, OpenKind::Open, info.shared != 0, info.readOnly != 0, true};
    if (!openFile(request, area->m_file).isOk()) return fail(Status::error(E_FILE_OPEN, path));
    std::snprintf(area->m_path, sizeof area->m_path, "%s", area->m_file->path().c_str());
    area->m_readOnly = info.readOnly != 0;
    area->m_shared = info.shared != 0 && !area->m_file->treatedLocal();

    st = readStructure(*area);
    if (!st.isOk()) return fail(st);
    // A missing memo file does not keep the table shut: its other fields
    // stay readable, and memo access reports the file then.
    if (area->m_header[0] == kVersionMemo || area->m_header[0] == kVersionCipherMemo) (void)area->openMemo(true);
    area->m_recno = 1;
    area->m_eof = true;
    area->m_loaded = false;
    area->m_countKnown = false;
    wa->dbf = area;
    st = area->refreshCount();
    if (!st.isOk()) return fail(st);
    // The area opens on record 1 (or the phantom record of an empty table).
    st = area->go(1);
    if (!st.isOk()) return fail(st);

    const VCDX_TASKSTATE* ts = taskState();
    if (ts && !ts->noProductionIndex) {
        const std::string base = path.substr(0, path.find_last_of('.'));
        for (const char* ext : {".CDX", ".cdx"}) {
            OpenRequest probe{base + ext, OpenKind::Open, true, true, true};
            FileHandle index = nullptr;
            if (openFile(probe, index).isOk()) {
                (void)closeFile(index);
                openProductionIndex();
                break;
            }
        }
    }
    return Status::ok();
}

Status closeTable(WORKAREA* wa) {
    DBFAREA* t = nullptr;
    Status st = checkArea(wa, t);
    if (!st.isOk()) return st;
    st = t->close();
    DBFAREA::destroy(t);
    wa->dbf = nullptr;
    return st;
}

}  // namespace vcdx

vcdx::Status DBFAREA::close() {
    using namespace vcdx;
    Status result = Status::ok();
    // A changed record is written before the table goes.
    keepFirst(result, flush());
    keepFirst(result, OrderList::closeAll(*this));
    if (!m_locks.releaseAll(*this, *m_workarea)) keepFirst(result, Status::error(E_UNLOCK));
    if (writable() && m_headerChanged && result.isOk()) {
        // A shared table's count is taken from the file once more, under
        // the header lock: others may have appended since our last look,
        // and a stale count written now would hide their records from every
        // reader that trusts the header. When another program keeps the
        // header locked, the write is left out: each of our appends wrote
        // the header already, so only the date would be missed.
        bool headerFree = true;
        if (m_shared) {
            m_countKnown = false;
            headerFree = m_locks.lockHeader(*this, *m_workarea) == LockOutcome::Held;
        }
        if (headerFree) {
            keepFirst(result, refreshCount());
            stampToday(m_header);
            if (result.isOk()) keepFirst(result, writeHeader());
            if (!m_locks.releaseHeader(*this, *m_workarea)) keepFirst(result, Status::error(E_UNLOCK));
        }
    }
    dropRecordFilter(*this);
    keepFirst(result, m_memo.close());
    keepFirst(result, closeFile(m_file));
    m_file = nullptr;
    return result;
}
