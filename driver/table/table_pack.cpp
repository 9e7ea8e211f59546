// dbfPack: the live records copied in order into a new table file through a
// large buffer, their memos into a new memo file, both put in place of the
// old files at once, then the orders rebuilt.
#include "table_pack.h"

#include "dbf_area.h"
#include "entry_guard.h"
#include "memo_file.h"
#include "module.h"
#include "order_rebuild.h"
#include "os/file_replace.h"
#include "progress_window.h"
#include "vcdx/entry.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vcdx {
namespace {

constexpr std::size_t kCopyBytes = std::size_t{1} << 20; // records read per step, in bytes

// Deleted is "*" (plain) or "D" (enciphered). Any other status byte is a
// record every read shows as live, so pack keeps it too.
bool live(uint8_t status) { return status != '*' && status != 'D'; }

bool hasFieldOfType(DBFAREA& t, char type) {
    for (uint16_t i = 1; i <= t.m_fieldCount; ++i)
        if (t.field(i)->type == type) return true;
    return false;
}

// Memos are compacted when a memo file is there to compact, no variable
// text field keeps pieces in it, and the drive has room for a second copy.
bool compactsMemos(DBFAREA& t) {
    if (!hasFieldOfType(t, 'M') || hasFieldOfType(t, 'V')) return false;
    if (!t.openMemo(true).isOk() || !t.m_memo.flush()) return false;
    auto memoSize = t.m_memo.osFile().size();
    auto free = os::freeSpace(t.m_path);
    return memoSize && (!free || *memoSize < *free);
}

// The header bytes of the table file (descriptors included).
Status readHeaderBytes(DBFAREA& t, std::vector<uint8_t>& out) {
    out.resize(t.m_headerLength);
    auto got = t.m_file->read(0, out.data(), out.size());
    if (!got || *got != out.size()) return Status::error(E_READ, t.m_path);
    return Status::ok();
}

struct PackResult {
    uint32_t kept = 0;                 // live records written
    uint8_t header[kHeaderSize] = {};  // the new table's first header bytes
};

// Writes the new table (and memo file) under their staged names, giving
// each live record to `feed` (when there is one) as it goes.
Status buildPacked(DBFAREA& t, const StagedNames& names, bool memos, ProgressWindow& progress,
                   std::unique_ptr<OrderRebuildFeed>& feed, PackResult& result) {
    std::vector<uint8_t> header;
    Status st = readHeaderBytes(t, header);
    if (!st.isOk()) return st;
    StagedFile table;
    st = table.create(names.table);
    if (st.isOk()) st = table.append(header.data(), header.size());
    MemoCompactor compactor;
    if (st.isOk() && memos) {
        const VCDX_TASKSTATE* ts = taskState();
        st = compactor.begin(names.memo, ts ? ts->memoBlockSize : 0);
    }
    if (!st.isOk()) return st;

    // Whatever the cache holds is on the file now, so the records can be
    // read from it directly in large steps.
    if (!t.m_file->flush(false)) return Status::error(E_WRITE, t.m_path);
    const std::size_t perStep = std::max<std::size_t>(1, kCopyBytes / t.m_recordLength);
    std::vector<uint8_t> buffer(perStep * t.m_recordLength);
    const uint32_t count = t.m_count;
    uint32_t kept = 0;
    for (uint32_t r = 1; r <= count;) {
        const std::size_t want = std::min<std::size_t>(perStep, count - r + 1);
        auto got = t.m_file->osFile().readAt(t.recordOffset(r), buffer.data(), want * t.m_recordLength);
        const std::size_t whole = got ? *got / t.m_recordLength : 0;
        if (whole == 0) return Status::errorByCode(E_READ);
        uint8_t* out = buffer.data();
        for (std::size_t i = 0; i < whole; ++i) {
            uint8_t* record = buffer.data() + i * t.m_recordLength;
            if (!live(record[0])) continue;
            if (out != record) std::memmove(out, record, t.m_recordLength);
            // The keys are taken before the memo fields are renumbered: the
            // old memo file is the one open, and its memos read the same.
            const auto number = kept + static_cast<uint32_t>((out - buffer.data()) / t.m_recordLength) + 1;
            if (feed && !feed->add(out, number, r + static_cast<uint32_t>(i)).isOk()) feed.reset();
            if (memos) {
                st = compactor.moveRecordMemos(t, out);
                if (!st.isOk()) return st;
                progress.report(r + i, count);
            }
            out += t.m_recordLength;
        }
        const std::size_t bytes = static_cast<std::size_t>(out - buffer.data());
        if (bytes) st = table.append(buffer.data(), bytes);
        if (!st.isOk()) return st;
        kept += static_cast<uint32_t>(bytes / t.m_recordLength);
        r += static_cast<uint32_t>(whole);
        progress.report(r - 1, count);
    }

    const uint8_t end = kFileEnd;
    st = table.append(&end, 1);
    std::memcpy(result.header, header.data(), kHeaderSize);
    putLe32(result.header + 4, kept);
    stampToday(result.header);
    if (st.isOk()) st = table.overwrite(0, result.header, kHeaderSize);
    if (st.isOk()) st = table.finish();
    if (st.isOk() && memos) st = compactor.finish();
    result.kept = kept;
    return st;
}

Status goTopThroughTable(DBFAREA& t) {
    auto goTop = reinterpret_cast<PFN_dbfGoTop>(GetFuncTable()[SLOT_dbfGoTop]);
    return goTop(t.m_workarea) ? Status::ok() : Status::silent();
}

}  // namespace

Status checkWholeTableAccess(DBFAREA& t) {
    if (t.m_readOnly) return Status::error(E_READ_ONLY);
    // The old file goes away under every handle but ours: another program
    // or another work area of this one must not be holding it.
    if (t.m_shared || t.m_file->openedShared() || t.m_file->users() > 1) return Status::error(E_NEED_EXCLUSIVE);
    if (replacementPending(t.m_path)) return Status::error(E_FILE_CREATE, stagedNames(t.m_path).ready);
    return Status::ok();
}

Status rebuildTableOrders(DBFAREA& t) {
    if (!t.m_orders) return Status::ok();
    auto rebuild = reinterpret_cast<PFN_dbfOrderListRebuild>(GetFuncTable()[SLOT_dbfOrderListRebuild]);
    return rebuild(t.m_workarea) ? Status::ok() : Status::silent();
}

Status packTable(DBFAREA& t) {
    Status st = checkWholeTableAccess(t);
    if (st.isOk()) st = t.flush();
    if (!st.isOk()) return st;
    t.m_countKnown = false;
    st = t.refreshCount();
    if (!st.isOk() || t.m_count == 0) return st;

    const StagedNames names = stagedNames(t.m_path);
    const bool memos = compactsMemos(t);
    PackResult packed;
    ProgressWindow progress;
    // The orders take their keys as the records are copied, so that the
    // table is read once; without a feed they are rebuilt from the new table.
    std::unique_ptr<OrderRebuildFeed> feed = OrderRebuildFeed::start(t.m_workarea, t);
    st = buildPacked(t, names, memos, progress, feed, packed);
    if (!st.isOk()) {
        (void)os::removeFile(names.table);
        (void)os::removeFile(names.memo);
        return st;
    }
    // Past its commit a failed replacement is finished by the next open;
    // commitStaged cleans up before that point itself.
    st = commitStaged(t, names, memos);
    if (!st.isOk()) return st;

    std::memcpy(t.m_header, packed.header, kHeaderSize);
    t.m_count = packed.kept;
    t.m_countKnown = true;
    t.m_pendingAppend = 0;
    t.m_hot = false;
    t.m_loaded = false;
    Status rebuilt = feed ? feed->finish() : rebuildTableOrders(t);
    feed.reset();
    st = goTopThroughTable(t);
    // The header goes out again at the next flush, as after any change.
    t.m_appended = true;
    t.m_headerChanged = true;
    progress.finish();
    return rebuilt.isOk() ? st : rebuilt;
}

}  // namespace vcdx

extern "C" DBSTATUS VCDX_API dbfPack(WORKAREA* wa) {
    return vcdx::withTable(wa, [](DBFAREA& t) { return vcdx::packTable(t); });
}
