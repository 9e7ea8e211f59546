// dbfZap: the table replaced by an empty one of the same layout (and its
// memo file by an empty one), both put in place at once.
#include "table_pack.h"

#include "dbf_area.h"
#include "entry_guard.h"
#include "memo_file.h"
#include "os/file_replace.h"
#include "vcdx/entry.h"

#include <vector>

namespace vcdx {
namespace {

bool hasMemoField(DBFAREA& t) {
    for (uint16_t i = 1; i <= t.m_fieldCount; ++i)
        if (t.field(i)->type == 'M') return true;
    return false;
}

// The empty table: the header (count 0, today's date) and the end byte.
Status buildEmptyTable(DBFAREA& t, const std::string& path, uint8_t* firstBytes) {
    std::vector<uint8_t> header(t.m_headerLength);
    auto got = t.m_file->read(0, header.data(), header.size());
    if (!got || *got != header.size()) return Status::error(E_READ, t.m_path);
    putLe32(header.data() + 4, 0);
    stampToday(header.data());
    std::memcpy(firstBytes, header.data(), kHeaderSize);
    header.push_back(kFileEnd);
    StagedFile file;
    Status st = file.create(path);
    if (st.isOk()) st = file.append(header.data(), header.size());
    if (st.isOk()) st = file.finish();
    return st;
}

}  // namespace

Status zapTable(DBFAREA& t) {
    Status st = checkWholeTableAccess(t);
    if (!st.isOk()) return st;
    const StagedNames names = stagedNames(t.m_path);
    const bool memo = hasMemoField(t);
    uint8_t header[kHeaderSize];
    st = buildEmptyTable(t, names.table, header);
    if (st.isOk() && memo) {
        // A memo file with no memos is a compaction of any memo file.
        MemoCompactor empty;
        const VCDX_TASKSTATE* ts = taskState();
        st = empty.begin(names.memo, ts ? ts->memoBlockSize : 0);
        if (st.isOk()) st = empty.finish();
    }
    if (!st.isOk()) {
        (void)os::removeFile(names.table);
        (void)os::removeFile(names.memo);
        return st;
    }
    // A change not yet written belongs to a record that is gone.
    t.m_hot = false;
    st = commitStaged(t, names, memo);
    if (!st.isOk()) return st;

    std::memcpy(t.m_header, header, kHeaderSize);
    t.m_count = 0;
    t.m_countKnown = true;
    t.m_pendingAppend = 0;
    Status rebuilt = rebuildTableOrders(t);
    t.m_appended = true;
    t.m_headerChanged = true;
    st = t.flush();
    t.toPhantom();
    return rebuilt.isOk() ? st : rebuilt;
}

}  // namespace vcdx

extern "C" DBSTATUS VCDX_API dbfZap(WORKAREA* wa) {
    return vcdx::withTable(wa, [](DBFAREA& t) { return vcdx::zapTable(t); });
}
