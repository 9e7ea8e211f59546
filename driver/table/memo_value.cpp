// Memo fields through dbfGetValue and dbfPutValue: texts, pictures and
// blobs read and written by value type, the picture hand-over to the
// program, and the continuation of variable text fields.
#include "dbf_area.h"

#include "memo_text.h"
#include "table_cipher.h"
#include "vcdx/codes.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

using vcdx::MemoFile;
using vcdx::MemoKind;
using vcdx::Status;

namespace {

// What one memo holds; `data` has at most the bytes asked for.
struct MemoContent {
    MemoKind kind = MemoKind::None;
    uint32_t length = 0;     // block header length
    uint32_t blobLength = 0; // picture or blob bytes, bounded by the data there is
    std::vector<uint8_t> data;
};

// The bytes of a picture or blob after its blob header.
std::pair<const uint8_t*, std::size_t> payload(const MemoContent& memo) {
    if (memo.kind != MemoKind::Picture && memo.kind != MemoKind::Blob) return {memo.data.data(), memo.data.size()};
    return {memo.data.data() + vcdx::kBlobHeaderSize, memo.blobLength};
}

// Hands a block of engine memory holding `bytes` (and a zero byte) to the
// caller, who frees it through the engine.
Status handOut(const uint8_t* bytes, std::size_t length, VALUE& value) {
    vcdx::EngineBlock block(length + 1);
    if (!block) return Status::error(E_MEMO_ALLOC);
    if (length) std::memcpy(block.get(), bytes, length);
    value.data.ptr = block.release();
    value.extra = static_cast<uint32_t>(length);
    return Status::ok();
}

// Reads a whole file named by the caller (pictures and blobs from files).
Status readWholeFile(const char* name, std::vector<uint8_t>& out) {
    if (!name) return Status::error(E_BAD_ADDRESS);
    vcdx::OpenRequest request{name, vcdx::OpenKind::Open, true, true, true};
    vcdx::FileHandle file = nullptr;
    if (!vcdx::openFile(request, file).isOk()) return Status::error(E_FILE_OPEN, name);
    Status st = Status::ok();
    auto size = file->size();
    if (!size) {
        st = Status::error(E_READ, name);
    } else if (*size == 0) {
        st = Status::error(E_SEEK_ZERO, name);
    } else if (*size > UINT32_MAX - 64) {
        st = Status::error(E_ALLOC_WINDOWS);
    } else {
        try {
            out.resize(static_cast<std::size_t>(*size));
        } catch (const std::bad_alloc&) {
            st = Status::error(E_ALLOC_WINDOWS);
        }
        for (std::size_t done = 0; st.isOk() && done < out.size();) {
            const std::size_t step = std::min(out.size() - done, vcdx::OpenFile::kMaxTransfer);
            auto got = file->read(done, out.data() + done, step);
            if (!got || *got != step) st = Status::error(E_READ, name);
            done += step;
        }
    }
    (void)vcdx::closeFile(file);
    return st;
}

}  // namespace

Status DBFAREA::openMemo(bool quiet) {
    if (m_memo.isOpen()) return Status::ok();
    return m_memo.open(m_path, m_shared, m_readOnly, quiet);
}

namespace {

// Reads the memo at `block`, its data cut to `limit` bytes.
Status readMemo(MemoFile& memo, uint32_t block, uint32_t limit, MemoContent& out) {
    out = {};
    if (block == 0) return Status::ok();
    MemoFile::Located where;
    Status st = memo.locate(block, where);
    if (!st.isOk() || !where.present) return st;
    out.length = where.length;
    st = memo.readData(block, std::min(where.length, limit), out.data);
    if (!st.isOk()) return st;
    out.kind = vcdx::classifyMemo(out.data.data(), out.data.size(), out.blobLength);
    // A blob header may claim more bytes than the memo holds.
    if (out.kind == MemoKind::Picture || out.kind == MemoKind::Blob)
        out.blobLength = std::min<uint32_t>(out.blobLength, where.length - vcdx::kBlobHeaderSize);
    return Status::ok();
}

}  // namespace

Status DBFAREA::memoAt(const vcdx::FieldEntry& f, uint32_t& block) {
    block = vcdx::parseMemoReference(m_current + f.offset, f.width);
    if (block == 0) return Status::ok();
    return openMemo(false);
}

Status DBFAREA::getMemo(const vcdx::FieldEntry& f, VALUE& value, uint16_t lineWidth) {
    if (f.type != 'M') return Status::error(E_MEMO_REQUIRED);
    uint32_t block = 0;
    Status st = memoAt(f, block);
    if (!st.isOk()) return st;
    const uint16_t asked = value.type;
    MemoContent memo;
    if (asked == VT_ASK) {
        st = readMemo(m_memo, block, vcdx::kBlobHeaderSize, memo);
        if (!st.isOk()) return st;
        const bool binary = memo.kind == MemoKind::Picture || memo.kind == MemoKind::Blob;
        value.type = memo.kind == MemoKind::Picture ? VT_PICTURE : memo.kind == MemoKind::Blob ? VT_BLOB_FILE : VT_MEMO;
        value.extra = binary ? memo.blobLength : memo.length;
        return Status::ok();
    }
    value.data.ptr = nullptr;
    value.extra = 0;
    switch (asked) {
    case VT_MEMO: {
        st = readMemo(m_memo, block, vcdx::kBlobHeaderSize, memo);
        if (!st.isOk()) return st;
        if (memo.kind == MemoKind::None || memo.kind == MemoKind::Picture || memo.kind == MemoKind::Blob)
            return Status::ok();
        if (memo.length > vcdx::kMaxMemoText) return Status::error(E_MEMO_TOO_LONG);
        st = readMemo(m_memo, block, memo.length, memo);
        if (!st.isOk()) return st;
        vcdx::openMemoText(*this, memo.data.data(), memo.data.size());
        vcdx::replaceSoftBreaks(memo.data);
        if (m_oemTranslation) vcdx::oemToAnsi(memo.data.data(), memo.data.size());
        if (lineWidth < 10) return handOut(memo.data.data(), memo.data.size(), value);
        const std::string wrapped =
            vcdx::wordWrap(std::string(memo.data.begin(), memo.data.end()), lineWidth);
        return handOut(reinterpret_cast<const uint8_t*>(wrapped.data()), wrapped.size(), value);
    }
    case VT_PICTURE: {
        st = readMemo(m_memo, block, UINT32_MAX, memo);
        if (!st.isOk()) return st;
        // Fourteen bytes of file header, then the bitmap itself.
        if (memo.kind != MemoKind::Picture || memo.blobLength <= 14) return Status::error(E_BITMAP_REQUIRED);
        const auto [bytes, length] = payload(memo);
        auto* hand = reinterpret_cast<VCDX_SVC_PICTURE>(
            vcdx::moduleState().services ? vcdx::moduleState().services->slot[SVC_PICTURE] : nullptr);
        if (hand && hand(bytes + 14, static_cast<uint32_t>(length - 14), lineWidth) == 1) {
            value.data.i32 = 1;
            return Status::ok();
        }
        // Nobody takes pictures: the caller gets the bitmap file's bytes.
        return handOut(bytes, length, value);
    }
    case VT_BLOB_MEMORY: {
        st = readMemo(m_memo, block, UINT32_MAX, memo);
        if (!st.isOk()) return st;
        if (memo.kind == MemoKind::Unknown) return Status::error(E_BLOB_REQUIRED);
        if (memo.kind == MemoKind::None) return Status::ok();
        const auto [bytes, length] = payload(memo);
        return handOut(bytes, length, value);
    }
    default:
        return Status::error(E_REPLACE_TYPE);
    }
}

Status DBFAREA::putMemo(const vcdx::FieldEntry& f, VALUE& value) {
    if (f.type != 'M') return Status::error(E_MEMO_REQUIRED);
    uint8_t* raw = m_current + f.offset;
    const uint32_t old = vcdx::parseMemoReference(raw, f.width);
    std::vector<uint8_t> bytes;
    uint8_t blobHeader[vcdx::kBlobHeaderSize];
    std::vector<MemoFile::Part> parts;
    MemoFile::Reuse reuse = MemoFile::Reuse::WithinRoom;
    switch (value.type) {
    case VT_MEMO: {
        if (!value.data.text) return Status::error(E_BAD_ADDRESS);
        const std::size_t length = std::strlen(value.data.text);
        if (length > vcdx::kMaxMemoText) return Status::error(E_MEMO_TOO_LONG);
        if (old != 0) {
            Status st = openMemo(false);
            if (!st.isOk()) return st;
            // An old memo that cannot be read is no picture or blob to
            // protect: a new text replaces it (at the end of the file), so
            // that a damaged memo can be mended.
            MemoContent memo;
            if (readMemo(m_memo, old, vcdx::kBlobHeaderSize, memo).isOk() &&
                (memo.kind == MemoKind::Picture || memo.kind == MemoKind::Blob))
                return Status::error(E_MEMO_REQUIRED);
        }
        bytes.assign(value.data.text, value.data.text + length);
        if (m_oemTranslation) vcdx::ansiToOem(bytes.data(), bytes.size());
        vcdx::sealMemoText(*this, bytes.data(), bytes.size());
        parts.push_back({bytes.data(), bytes.size()});
        reuse = MemoFile::Reuse::SingleBlockText;
        break;
    }
    case VT_PICTURE:
    case VT_BLOB_FILE: {
        Status st = readWholeFile(value.data.text, bytes);
        if (!st.isOk()) return st;
        vcdx::makeBlobHeader(value.type == VT_PICTURE, static_cast<uint32_t>(bytes.size()), blobHeader);
        parts.push_back({blobHeader, sizeof blobHeader});
        parts.push_back({bytes.data(), bytes.size()});
        break;
    }
    case VT_BLOB_MEMORY: {
        if (!value.data.ptr && value.extra) return Status::error(E_BAD_ADDRESS);
        const VCDX_TASKSTATE* ts = vcdx::taskState();
        if (ts && ts->blobHeader) {
            vcdx::makeBlobHeader(false, value.extra, blobHeader);
            parts.push_back({blobHeader, sizeof blobHeader});
        }
        if (value.extra) parts.push_back({static_cast<const uint8_t*>(value.data.ptr), value.extra});
        if (!value.extra) parts.clear(); // a blob header alone is an empty memo
        break;
    }
    default:
        return Status::error(E_REPLACE_TYPE);
    }

    if (parts.empty() || (parts.size() == 1 && parts[0].length == 0)) {
        // An empty value leaves no memo; the old blocks wait for pack.
        if (old == 0) return Status::ok();
        std::memset(raw, ' ', f.width);
        return goHot();
    }
    Status st = openMemo(false);
    if (!st.isOk()) return st;
    if (!m_shared && m_appended && value.type == VT_MEMO) {
        // The new record's count reaches the file before its memo does.
        st = writeHeader();
        if (!st.isOk()) return st;
    }
    uint32_t block = 0;
    const bool locking = m_memo.needsHeaderLock();
    if (locking && m_locks.lockMemoHeader(m_memo.osFile(), *m_workarea) != vcdx::LockOutcome::Held)
        return Status::error(E_LOCK, m_memo.path());
    st = m_memo.write(parts, old, reuse, block);
    if (locking) m_locks.releaseMemoHeader(m_memo.osFile());
    if (!st.isOk()) return st;
    vcdx::formatMemoReference(block, raw, f.width);
    return goHot();
}

Status DBFAREA::variableText(const vcdx::FieldEntry& f, char* out) {
    // Width n + 6: n bytes inline, a 32-bit block number and a 16-bit total
    // length. Six blanks (a blank record) mean the inline bytes are all.
    const uint8_t* raw = m_current + f.offset;
    const std::size_t inlineLength = f.width - 6u;
    const uint8_t* tail = raw + inlineLength;
    const bool blank = std::all_of(tail, tail + 6, [](uint8_t c) { return c == ' '; });
    std::size_t total = blank ? inlineLength : vcdx::le16(tail + 4);
    // 64003 and 64004 mark a logical or a number kept inline.
    if (total >= 64003) total = inlineLength;
    total = std::min<std::size_t>(total, 1023);
    const std::size_t first = std::min(inlineLength, total);
    std::memcpy(out, raw, first);
    std::size_t length = first;
    if (total > inlineLength) {
        Status st = openMemo(false);
        if (!st.isOk()) return st;
        std::vector<uint8_t> rest;
        st = m_memo.readRaw(vcdx::le32(tail), static_cast<uint32_t>(total - inlineLength), rest);
        if (!st.isOk()) return st;
        // The rest may be missing (block 0 or past the end); an empty
        // vector's data() may be null, which memcpy must not be given.
        if (!rest.empty()) std::memcpy(out + length, rest.data(), rest.size());
        length += rest.size();
    }
    out[length] = 0;
    return Status::ok();
}
