// dbfTransRec and dbfTrans: records copied into another work area, whole or
// by field pairs, with their memos; text files handed to text_transfer.
#include "table_transfer.h"

#include "expr_compiler.h"
#include "expr_eval.h"
#include "memo_text.h"
#include "number_text.h"
#include "progress_window.h"
#include "text_transfer.h"
#include "vcdx/codes.h"
#include "vcdx/entry.h"

#include <algorithm>

namespace vcdx {

Status RecordCondition::compile(WORKAREA* wa, const char* text) {
    m_code.clear();
    if (!text || !*text) return Status::ok();
    Status st = expr::compileToBytes(wa, text, m_code);
    if (st.isOk()) st = expr::requireLogical(m_code.data());
    if (!st.isOk()) m_code.clear();
    return st;
}

Status RecordCondition::test(bool& passes) const {
    passes = true;
    if (m_code.empty()) return Status::ok();
    expr::Value v{};
    Status st = expr::evaluate(m_code.data(), expr::Use::Condition, v);
    if (st.isOk()) passes = v.number != 0;
    return st;
}

namespace {

// The engine's current area is the destination while it is written (its
// expressions and messages speak of it), and the caller's again afterwards.
class CurrentAreaSwitch {
public:
    explicit CurrentAreaSwitch(WORKAREA* destination) {
        m_ts = taskState();
        if (!m_ts) return;
        m_previous = m_ts->currentArea;
        for (const VCDX_AREASLOT& slot : m_ts->areas)
            if (slot.workarea == destination && slot.area) m_ts->currentArea = slot.area;
    }
    ~CurrentAreaSwitch() {
        if (m_ts) m_ts->currentArea = m_previous;
    }
    CurrentAreaSwitch(const CurrentAreaSwitch&) = delete;
    CurrentAreaSwitch& operator=(const CurrentAreaSwitch&) = delete;

private:
    VCDX_TASKSTATE* m_ts = nullptr;
    uint16_t m_previous = 0;
};

// A picture or blob is copied byte for byte, blob header included; a text
// is read as text (deciphered with the source's key) and written as text
// (enciphered with the destination's).
Status copyMemo(DBFAREA& src, const FieldEntry& sf, DBFAREA& dst, const FieldEntry& df) {
    uint32_t block = 0;
    Status st = src.memoAt(sf, block);
    if (!st.isOk() || block == 0) return st;
    MemoFile::Located where;
    st = src.m_memo.locate(block, where);
    if (!st.isOk() || !where.present) return st;
    std::vector<uint8_t> data;
    st = src.m_memo.readData(block, std::min<uint32_t>(where.length, kBlobHeaderSize), data);
    if (!st.isOk()) return st;
    uint32_t blobLength = 0;
    const MemoKind kind = classifyMemo(data.data(), data.size(), blobLength);
    if (kind == MemoKind::Picture || kind == MemoKind::Blob) {
        st = src.m_memo.readData(block, where.length, data);
        if (st.isOk()) st = dst.openMemo(false);
        if (!st.isOk()) return st;
        const bool locking = dst.m_memo.needsHeaderLock();
        if (locking && dst.m_locks.lockMemoHeader(dst.m_memo.osFile(), *dst.m_workarea) != LockOutcome::Held)
            return Status::error(E_LOCK, dst.m_memo.path());
        uint32_t placed = 0;
        st = dst.m_memo.write({{data.data(), data.size()}}, 0, MemoFile::Reuse::Never, placed);
        if (locking) dst.m_locks.releaseMemoHeader(dst.m_memo.osFile());
        if (!st.isOk()) return st;
        formatMemoReference(placed, dst.m_current + df.offset, df.width);
        return dst.goHot();
    }
    VALUE text{};
    text.type = VT_MEMO;
    st = src.getMemo(sf, text, 0);
    if (!st.isOk() || !text.data.ptr) return st;
    // The text arrives in a block of engine memory that is ours to give back.
    struct Release {
        void* p;
        ~Release() { engineFree(p); }
    } release{text.data.ptr};
    VALUE put{};
    put.type = VT_MEMO;
    put.data.text = static_cast<char*>(text.data.ptr);
    return dst.putMemo(df, put);
}

// Field mode: one pair copied by the source field's type. Pairs that cannot
// be stored (a memo into a non-memo field or the reverse, a number into a
// date or logical) leave the destination field blank.
Status copyField(DBFAREA& src, const FieldEntry& sf, DBFAREA& dst, const FieldEntry& df) {
    uint8_t* out = dst.m_current + df.offset;
    const uint8_t* in = src.m_current + sf.offset;
    switch (sf.type) {
    case 'C':
    case 'D':
    case 'L':
        if (!holdsPlainBytes(df.type)) return Status::ok();
        std::memcpy(out, in, std::min(sf.width, df.width));
        return dst.goHot();
    case 'N':
    case 'F': {
        if (df.type != 'N' && df.type != 'F' && df.type != 'C') return Status::ok();
        const char* text = reinterpret_cast<const char*>(in);
        if (std::all_of(text, text + sf.width, [](char c) { return c == ' '; })) return Status::ok();
        const int decimals = df.type == 'C' ? 0 : std::min<int>({df.decimals, 15, df.width - 1});
        formatNumber(parseNumber(text, sf.width), df.width, decimals, reinterpret_cast<char*>(out));
        return dst.goHot();
    }
    case 'M':
        return df.type == 'M' ? copyMemo(src, sf, dst, df) : Status::ok();
    case 'V': {
        if (df.type == 'M' || df.type == 'V') return Status::ok();
        char text[1024] = {};
        VALUE get{};
        get.type = VT_CHAR;
        get.data.text = text;
        Status st = src.getValue(static_cast<uint16_t>(&sf - src.m_fields + 1), get);
        if (!st.isOk()) return st;
        VALUE put{};
        put.type = VT_CHAR;
        put.data.text = text;
        return dst.putValue(static_cast<uint16_t>(&df - dst.m_fields + 1), put);
    }
    default:
        return Status::ok();
    }
}

// Whole-record mode: the image as it is, as far as both records reach;
// memo fields are copied by kind, since a block number of the source's memo
// file means nothing in the destination's.
Status copyImage(DBFAREA& src, DBFAREA& dst) {
    const uint16_t length = std::min(src.m_recordLength, dst.m_recordLength);
    std::vector<uint8_t> image(dst.m_recordLength, ' ');
    std::memcpy(image.data(), src.m_current, length);
    Status st = dst.putRecord(image.data());
    if (!st.isOk()) return st;
    for (uint16_t i = 1; i <= dst.m_fieldCount; ++i) {
        const FieldEntry& df = *dst.field(i);
        if (df.type != 'M' && !(df.type == 'V' && df.width > 6)) continue;
        std::memset(dst.m_current + df.offset, ' ', df.width);
        if (df.type == 'M' && i <= src.m_fieldCount && src.field(i)->type == 'M') {
            st = copyMemo(src, *src.field(i), dst, df);
            if (!st.isOk()) return st;
        }
    }
    return Status::ok();
}

Status destinationOf(DBFAREA& source, const DBTRANSINFO& info, DBFAREA*& dst) {
    dst = nullptr;
    // A table copied into itself would overwrite the record it copies.
    if (!info.destination || info.destination == source.m_workarea) return Status::error(E_BAD_ADDRESS);
    Status st = checkArea(info.destination, dst);
    if (!st.isOk()) return st;
    if (dst->m_readOnly) return Status::error(E_READ_ONLY);
    if (!(info.flags & TRANS_WHOLE_RECORD)) {
        if (info.pairCount && !info.pairs) return Status::error(E_BAD_ADDRESS);
        for (uint16_t i = 0; i < info.pairCount; ++i) {
            const DBTRANSPAIR& p = info.pairs[i];
            if (p.source < 1 || p.source > source.m_fieldCount || p.destination < 1 ||
                p.destination > dst->m_fieldCount)
                return Status::error(E_FIELD_NOT_FOUND);
        }
    }
    return Status::ok();
}

Status transferInto(DBFAREA& src, DBFAREA& dst, const DBTRANSINFO& info) {
    Status st = src.ensureLoaded();
    if (!st.isOk()) return st;
    CurrentAreaSwitch current(dst.m_workarea);
    st = dst.append(0);
    if (!st.isOk()) return st;
    dst.keepSaved();
    if (info.flags & TRANS_WHOLE_RECORD) return copyImage(src, dst);
    for (uint16_t i = 0; i < info.pairCount; ++i) {
        const DBTRANSPAIR& p = info.pairs[i];
        st = copyField(src, *src.field(p.source), dst, *dst.field(p.destination));
        if (!st.isOk()) return st;
    }
    return Status::ok();
}

}  // namespace

Status transferRecord(DBFAREA& source, const DBTRANSINFO& info) {
    DBFAREA* dst = nullptr;
    Status st = destinationOf(source, info, dst);
    if (!st.isOk()) return st;
    return transferInto(source, *dst, info);
}

Status transferRecords(DBFAREA& source, const DBTRANSINFO& info) {
    WORKAREA* wa = source.m_workarea;
    const char* condition = info.scope ? info.scope->condition : nullptr;
    RecordCondition test;
    if (info.textFile && (info.textKind == TRANS_TEXT_DELIMITED || info.textKind == TRANS_TEXT_FIXED)) {
        if (info.flags != TRANS_WRITE_TEXT) return readTextFile(source, info.textFile, info.textKind);
        Status st = test.compile(wa, condition);
        if (!st.isOk()) return st;
        return writeTextFile(source, info.textFile, info.textKind, test);
    }
    DBFAREA* dst = nullptr;
    Status st = destinationOf(source, info, dst);
    if (st.isOk()) st = test.compile(wa, condition);
    if (!st.isOk()) return st;
    if (!dbfGoTop(wa)) return Status::silent();
    st = source.refreshCount();
    if (!st.isOk()) return st;
    // Bounded by the records there were at the start, so that records a
    // transfer adds are never transferred in turn.
    const uint32_t count = source.count();
    ProgressWindow progress;
    for (uint32_t visited = 0; !source.m_eof && visited < count;) {
        bool passes = true;
        st = source.ensureLoaded();
        if (st.isOk()) st = test.test(passes);
        if (st.isOk() && passes) st = transferInto(source, *dst, info);
        if (!st.isOk()) return st;
        progress.report(++visited, count);
        if (!dbfSkipFilter(wa, 1)) return Status::silent();
    }
    progress.finish();
    return dst->flush();
}

}  // namespace vcdx
