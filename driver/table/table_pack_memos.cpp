// The memo half of pack: a new memo file holding only what live records
// refer to, in record order.
#include "table_pack.h"

#include "dbf_area.h"
#include "memo_file.h"
#include "memo_text.h"
#include "vcdx/codes.h"

#include <algorithm>

namespace vcdx {

Status MemoCompactor::begin(const std::string& path, uint32_t blockSize) {
    m_blockSize = blockSize ? blockSize : kDefaultMemoBlockSize;
    // The first block wholly past the header, as a new memo file has it.
    m_nextBlock = (kMemoHeaderSize + m_blockSize - 1) / m_blockSize;
    Status st = m_out.create(path);
    if (st.isOk()) st = m_out.appendZeros(kMemoHeaderSize);
    return st;
}

Status MemoCompactor::place(uint32_t type, const uint8_t* first, std::size_t firstLength, const uint8_t* rest,
                            std::size_t restLength, uint32_t& block) {
    const uint64_t length = uint64_t{firstLength} + restLength;
    const uint64_t after = m_nextBlock + blocksFor(length, m_blockSize);
    // Block numbers live in 10 digits of the record and 32 bits of the header.
    if (length > UINT32_MAX - kMemoBlockHeaderSize || after > UINT32_MAX) return Status::error(E_MEMO_WRITE);
    // Memos start on block boundaries; the gap after the previous one's
    // last byte is zeros, and the file ends with the last memo's data.
    const uint64_t start = m_nextBlock * m_blockSize;
    Status st = m_out.appendZeros(static_cast<std::size_t>(start - m_out.size()));
    uint8_t header[kMemoBlockHeaderSize];
    putBe32(header, type);
    putBe32(header + 4, static_cast<uint32_t>(length));
    if (st.isOk()) st = m_out.append(header, sizeof header);
    if (st.isOk() && firstLength) st = m_out.append(first, firstLength);
    if (st.isOk() && restLength) st = m_out.append(rest, restLength);
    if (!st.isOk()) return st;
    block = static_cast<uint32_t>(m_nextBlock);
    m_nextBlock = after;
    return Status::ok();
}

Status MemoCompactor::moveRecordMemos(DBFAREA& t, uint8_t* record) {
    for (uint16_t i = 1; i <= t.m_fieldCount; ++i) {
        const FieldEntry& f = *t.field(i);
        if (f.type != 'M') continue;
        uint8_t* raw = record + f.offset;
        const uint32_t old = parseMemoReference(raw, f.width);
        if (old == 0) continue;
        MemoFile::Located where;
        Status st = t.m_memo.locate(old, where);
        if (!st.isOk()) return st;
        std::memset(raw, ' ', f.width);
        // A memo of a type we do not read is still someone's data: it moves
        // as it is. A reference to nothing (past the end, into the header)
        // leaves the field blank, as reading it gives nothing.
        const bool foreign = !where.present && (where.type & 0xFF) >= 0x80;
        if (!where.present && !foreign) continue;
        st = t.m_memo.readData(old, where.length, m_data);
        if (!st.isOk()) return st;
        uint32_t block = 0;
        uint32_t blobLength = 0;
        const MemoKind kind = foreign ? MemoKind::Unknown : classifyMemo(m_data.data(), m_data.size(), blobLength);
        if (foreign) {
            st = place(where.type, m_data.data(), m_data.size(), nullptr, 0, block);
        } else if (kind == MemoKind::Picture || kind == MemoKind::Blob) {
            // The blob header is written anew: its length never claims more
            // bytes than the memo holds.
            const std::size_t bytes = std::min<std::size_t>(blobLength, m_data.size() - kBlobHeaderSize);
            uint8_t blobHeader[kBlobHeaderSize];
            makeBlobHeader(kind == MemoKind::Picture, static_cast<uint32_t>(bytes), blobHeader);
            st = place(kMemoTypeText, blobHeader, sizeof blobHeader, m_data.data() + kBlobHeaderSize, bytes, block);
        } else {
            // Texts move as a reader sees them (soft line breaks become
            // spaces), except where their bytes cannot be read as text:
            // enciphered records' texts (the key may not be set) and texts
            // longer than a text memo may be, which stay byte for byte.
            const bool plain = record[0] != 'E' && m_data.size() <= kMaxMemoText;
            if (plain) replaceSoftBreaks(m_data);
            if (m_data.empty()) continue;
            st = place(kMemoTypeText, m_data.data(), m_data.size(), nullptr, 0, block);
        }
        if (!st.isOk()) return st;
        formatMemoReference(block, raw, f.width);
    }
    return Status::ok();
}

Status MemoCompactor::finish() {
    uint8_t header[8];
    putBe32(header, static_cast<uint32_t>(m_nextBlock));
    putBe32(header + 4, m_blockSize);
    Status st = m_out.overwrite(0, header, sizeof header);
    if (st.isOk()) st = m_out.finish();
    return st;
}

}  // namespace vcdx
