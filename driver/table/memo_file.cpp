// The memo file: creating it, opening it beside its table, reading block
// headers and data, and placing a memo in place or at the end.
#include "memo_file.h"

#include "vcdx/codes.h"

#include <algorithm>

namespace vcdx {
namespace {

// First block wholly past the 512-byte header. (512 / B, rounded down,
// would let a block size that does not divide 512 start memos inside the
// header.)
uint32_t firstDataBlock(uint32_t blockSize) {
    return static_cast<uint32_t>((kMemoHeaderSize + blockSize - 1) / blockSize);
}

}  // namespace

std::string memoPathFor(const std::string& tablePath, const char* extension) {
    const std::size_t slash = tablePath.find_last_of("/\\");
    const std::size_t dot = tablePath.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? tablePath.substr(0, dot) : tablePath) + extension;
}

Status createMemoFile(const std::string& path, uint16_t blockSize) {
    const uint32_t size = blockSize ? blockSize : kDefaultMemoBlockSize;
    uint8_t header[kMemoHeaderSize] = {};
    putBe32(header, firstDataBlock(size));
    putBe32(header + 4, size);
    OpenRequest request{path, OpenKind::Replace, false, false, true};
    FileHandle file = nullptr;
    if (!openFile(request, file).isOk()) return Status::error(E_FILE_CREATE, path);
    const bool written = file->write(0, header, sizeof header);
    Status closed = closeFile(file);
    if (!written || !closed.isOk()) return Status::error(E_WRITE, path);
    return Status::ok();
}

Status MemoFile::open(const std::string& tablePath, bool shared, bool readOnly, bool quiet) {
    if (m_file) return Status::ok();
    const std::string upper = memoPathFor(tablePath, ".FPT");
    for (const char* extension : {".FPT", ".fpt"}) {
        OpenRequest request{memoPathFor(tablePath, extension), OpenKind::Open, shared, readOnly, true};
        if (openFile(request, m_file).isOk()) break;
    }
    if (!m_file) return quiet ? Status::silent() : Status::error(E_FILE_OPEN, upper);
    m_path = m_file->path();
    m_shared = shared && !m_file->treatedLocal();
    uint8_t prologue[8];
    auto got = m_file->read(0, prologue, sizeof prologue);
    if (!got || *got != sizeof prologue) {
        (void)closeFile(m_file);
        m_file = nullptr;
        return quiet ? Status::silent() : Status::error(E_MEMO_FORMAT, m_path);
    }
    m_storedBlockSize = be32(prologue + 4);
    // Block sizes are 16-bit numbers; a larger one is damage, and taking it
    // would put new memos gigabytes past the end of the file.
    if (m_storedBlockSize > kMaxMemoBlockSize) {
        (void)closeFile(m_file);
        m_file = nullptr;
        return quiet ? Status::silent() : Status::error(E_MEMO_FORMAT, m_path);
    }
    m_blockSize = m_storedBlockSize ? m_storedBlockSize : kDefaultMemoBlockSize;
    return Status::ok();
}

Status MemoFile::close() {
    if (!m_file) return Status::ok();
    Status st = closeFile(m_file);
    m_file = nullptr;
    return st;
}

Status MemoFile::locate(uint32_t block, Located& out) {
    out = {};
    auto size = m_file->size();
    if (!size) return Status::error(E_READ_MEMO);
    const uint64_t offset = static_cast<uint64_t>(block) * m_blockSize;
    // Blocks inside the header or past the end hold no memo of this file.
    if (offset < kMemoHeaderSize || offset >= *size) return Status::ok();
    uint8_t header[kMemoBlockHeaderSize];
    auto got = m_file->read(offset, header, sizeof header);
    if (!got || *got != sizeof header) return Status::error(E_READ_MEMO);
    out.type = be32(header);
    out.length = be32(header + 4);
    out.present = header[3] < 0x80;
    return Status::ok();
}

Status MemoFile::readData(uint32_t block, uint32_t length, std::vector<uint8_t>& out) {
    const uint64_t start = static_cast<uint64_t>(block) * m_blockSize + kMemoBlockHeaderSize;
    auto size = m_file->size();
    // The length comes from the file: checked against the file before any
    // memory is set aside for it.
    if (!size || start > *size || length > *size - start) return Status::error(E_READ_MEMO);
    out.resize(length);
    for (uint32_t done = 0; done < length;) {
        const std::size_t step = std::min<std::size_t>(length - done, OpenFile::kMaxTransfer);
        auto got = m_file->read(start + done, out.data() + done, step);
        if (!got || *got != step) return Status::error(E_READ_MEMO);
        done += static_cast<uint32_t>(step);
    }
    return Status::ok();
}

Status MemoFile::readRaw(uint32_t block, uint32_t length, std::vector<uint8_t>& out) {
    out.clear();
    const uint64_t start = static_cast<uint64_t>(block) * m_blockSize;
    auto size = m_file->size();
    if (!size) return Status::error(E_READ_MEMO);
    if (block == 0 || start >= *size) return Status::ok();
    out.resize(static_cast<std::size_t>(std::min<uint64_t>(length, *size - start)));
    auto got = m_file->read(start, out.data(), out.size());
    if (!got) return Status::error(E_READ_MEMO);
    out.resize(*got);
    return Status::ok();
}

Status MemoFile::nextFree(uint32_t& block) {
    uint8_t word[4];
    auto got = m_file->read(0, word, sizeof word);
    if (!got || *got != sizeof word) return Status::error(E_READ_MEMO);
    auto size = m_file->size();
    if (!size) return Status::error(E_READ_MEMO);
    const uint64_t pastEnd = (*size + m_blockSize - 1) / m_blockSize;
    const uint64_t floor = std::max<uint64_t>(firstDataBlock(m_blockSize), pastEnd);
    // Every allocation writes its data before the lock goes, so the header
    // never points far past the file's end; when it does, it is damaged,
    // and the end of the file is the safe place to go on from.
    const uint64_t stated = be32(word);
    const uint64_t next = stated > floor + kNextFreeSlack ? floor : std::max(stated, floor);
    if (next > UINT32_MAX) return Status::error(E_MEMO_WRITE);
    block = static_cast<uint32_t>(next);
    return Status::ok();
}

Status MemoFile::allocate(uint64_t blocks, uint32_t& block) {
    uint32_t first = 0;
    Status st = nextFree(first);
    if (!st.isOk()) return st;
    const uint64_t after = first + blocks;
    // Block numbers live in 10 digits of the record and 32 bits of the header.
    if (after > UINT32_MAX) return Status::error(E_MEMO_WRITE);
    uint8_t word[4];
    putBe32(word, static_cast<uint32_t>(after));
    if (!m_file->write(0, word, sizeof word)) return Status::error(E_MEMO_WRITE);
    block = first;
    return Status::ok();
}

Status MemoFile::writeRun(uint64_t offset, const std::vector<Part>& parts, uint32_t length) {
    uint8_t header[kMemoBlockHeaderSize];
    putBe32(header, kMemoTypeText);
    putBe32(header + 4, length);
    if (!m_file->write(offset, header, sizeof header)) return Status::error(E_MEMO_WRITE);
    offset += sizeof header;
    for (const Part& part : parts) {
        for (std::size_t done = 0; done < part.length;) {
            const std::size_t step = std::min<std::size_t>(part.length - done, OpenFile::kMaxTransfer);
            if (!m_file->write(offset, part.data + done, step)) return Status::error(E_MEMO_WRITE);
            offset += step;
            done += step;
        }
    }
    return Status::ok();
}

Status MemoFile::overwrite(uint32_t block, const uint8_t* data, uint32_t length) {
    uint64_t offset = static_cast<uint64_t>(block) * m_blockSize + kMemoBlockHeaderSize;
    for (uint32_t done = 0; done < length;) {
        const uint32_t step = static_cast<uint32_t>(std::min<std::size_t>(length - done, OpenFile::kMaxTransfer));
        if (!m_file->write(offset, data + done, step)) return Status::error(E_MEMO_WRITE);
        offset += step;
        done += step;
    }
    return Status::ok();
}

Status MemoFile::write(const std::vector<Part>& parts, uint32_t oldBlock, Reuse reuse, uint32_t& block) {
    uint64_t total = 0;
    for (const Part& part : parts) total += part.length;
    if (total > UINT32_MAX - kMemoBlockHeaderSize) return Status::error(E_MEMO_WRITE);
    const uint32_t length = static_cast<uint32_t>(total);
    const uint64_t needed = blocksFor(length, m_blockSize);

    uint32_t target = 0;
    Status st = Status::ok();
    if (oldBlock != 0 && reuse != Reuse::Never) {
        Located old;
        st = locate(oldBlock, old);
        uint32_t next = 0;
        if (st.isOk()) st = nextFree(next);
        if (st.isOk() && old.present && oldBlock < next) {
            // The old memo's room as its header tells it, but never past the
            // allocated blocks: a damaged length must not let a new memo
            // spill over its neighbours.
            const uint64_t claimed = (static_cast<uint64_t>(old.length) + m_blockSize - 1) / m_blockSize;
            const uint64_t room = std::min<uint64_t>(claimed, next - oldBlock);
            if (reuse == Reuse::SingleBlockText ? (needed == 1 && old.length != 0 && room >= 1) : room >= needed)
                target = oldBlock;
        }
        // An old memo that cannot be read is left alone; the new one goes
        // to the end.
        st = Status::ok();
    }
    if (target == 0) st = allocate(needed, target);
    if (st.isOk()) st = writeRun(static_cast<uint64_t>(target) * m_blockSize, parts, length);
    if (st.isOk()) block = target;
    return st;
}

}  // namespace vcdx
