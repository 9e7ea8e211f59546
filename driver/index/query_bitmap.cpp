// Bit operations of record bitmaps and their files.
#include "query_bitmap.h"

#include "file_layer.h"
#include "vcdx/codes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vcdx {

// Record 0 has no bit and is ignored. Clearing a record beyond the end needs no growth, since
// bytes that are not there already read as clear.
void QueryBitmap::set(uint32_t record, bool on) {
    if (record == 0) return;
    const std::size_t byte = (record - 1) / 8;
    if (byte >= m_bytes.size()) {
        if (!on) return;
        // Growth at least doubles the size and leaves 128 spare bytes (1024 records) past the
        // target byte. For example, record 9000 in a 1000-byte bitmap falls in byte 1124, so the
        // size becomes max(1252, 2000) = 2000 bytes.
        m_bytes.resize(std::max(byte + 128, m_bytes.size() * 2), 0);
    }
    if (on) m_bytes[byte] = static_cast<uint8_t>(m_bytes[byte] | mask(record));
    else m_bytes[byte] = static_cast<uint8_t>(m_bytes[byte] & ~mask(record));
}

void QueryBitmap::fill(bool ones) { std::fill(m_bytes.begin(), m_bytes.end(), ones ? 0xFF : 0x00); }

// Every byte flips, including the spare bytes past the table's records, which become all ones
// until clearAfter trims them.
void QueryBitmap::invert() {
    for (uint8_t& b : m_bytes) b = static_cast<uint8_t>(~b);
}

void QueryBitmap::andWith(const QueryBitmap& other) {
    if (other.size() > size()) m_bytes.resize(other.size(), 0);
    // Bytes past the other bitmap's end are ANDed with zero, so they end up clear.
    for (std::size_t i = 0; i < m_bytes.size(); ++i) m_bytes[i] &= i < other.size() ? other.m_bytes[i] : 0;
}

void QueryBitmap::orWith(const QueryBitmap& other) {
    if (other.size() > size()) m_bytes.resize(other.size(), 0);
    for (std::size_t i = 0; i < other.size(); ++i) m_bytes[i] |= other.m_bytes[i];
}

void QueryBitmap::xorWith(const QueryBitmap& other) {
    if (other.size() > size()) m_bytes.resize(other.size(), 0);
    for (std::size_t i = 0; i < other.size(); ++i) m_bytes[i] ^= other.m_bytes[i];
}

void QueryBitmap::clearAfter(uint32_t count) {
    const std::size_t full = count / 8;
    // When `count`'s whole bytes already cover the bitmap, no bit lies after it.
    if (full >= m_bytes.size()) return;
    const unsigned kept = count % 8;
    std::size_t from = full;
    if (kept) {
        // Keeps the top `kept` bits of the partial byte. For count 10, byte 0 stays whole, byte 1
        // keeps 0xC0 (0xFF00 >> 2, truncated to a byte) for records 9 and 10, and every byte from
        // 2 on is zeroed.
        m_bytes[full] &= static_cast<uint8_t>(0xFF00u >> kept);
        from = full + 1;
    }
    std::fill(m_bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, m_bytes.size())), m_bytes.end(), 0);
}

namespace {

// Bits set in a word. Written out rather than std::popcount, which without
// a machine-specific build becomes a library call per word.
inline unsigned bitsIn(uint64_t v) {
    // Adds bits in pairs, then nibbles, then bytes. The multiply then sums all eight byte counts
    // into the top byte.
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned>((v * 0x0101010101010101ull) >> 56);
}

}  // namespace

uint32_t QueryBitmap::countUpTo(uint32_t count) const {
    const std::size_t full = std::min<std::size_t>(count / 8, m_bytes.size());
    const uint8_t* bytes = m_bytes.data();
    uint32_t n = 0;
    std::size_t i = 0;
    // Whole bytes are counted eight at a time. memcpy reads each word without an alignment demand,
    // and byte order does not change a count.
    for (; i + 8 <= full; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        n += bitsIn(word);
    }
    for (; i < full; ++i) n += bitsIn(bytes[i]);
    if (full < m_bytes.size() && count % 8)
        n += bitsIn(static_cast<uint8_t>(bytes[full] & (0xFF00u >> (count % 8))));
    return n;
}

Status QueryBitmap::writeFile(const std::string& path) const {
    OpenFile* file = nullptr;
    // Replace creates the file anew. Any failure to open is reported as a create error with the
    // path, and the status from openFile is dropped.
    Status st = openFile(OpenRequest{path, OpenKind::Replace, false, false, true}, file);
    if (!st.isOk()) return Status::error(E_FILE_CREATE, path);
    bool written = true;
    // Writes in pieces of at most kMaxTransfer bytes and stops at the first failed piece. The file
    // is closed even after a failure, and a write error is reported in place of the close status.
    for (std::size_t at = 0; written && at < m_bytes.size(); at += OpenFile::kMaxTransfer) {
        const std::size_t n = std::min(OpenFile::kMaxTransfer, m_bytes.size() - at);
        written = file->write(at, m_bytes.data() + at, n);
    }
    Status closed = closeFile(file);
    if (!written) return Status::error(E_WRITE, path);
    return closed;
}

Status QueryBitmap::readFile(const std::string& path, std::size_t minimum, QueryBitmap& out) {
    OpenFile* file = nullptr;
    Status st = openFile(OpenRequest{path, OpenKind::Open, true, true, false}, file);
    if (!st.isOk()) return st;
    const auto size = file->size();
    if (!size) {
        (void)closeFile(file);
        return Status::error(E_READ);
    }
    if (*size == 0) {
        (void)closeFile(file);
        return Status::errorByCode(E_SEEK_ZERO);
    }
    // Bitmaps never exceed 512 MB (2^32 records); a larger file is not one.
    if (*size > (uint64_t{1} << 29)) {
        (void)closeFile(file);
        return Status::error(E_READ, path);
    }
    // The buffer takes the larger of the file's size and `minimum`. Only the file's bytes are
    // read, so the rest stay zero: records with no bit set.
    std::vector<uint8_t> bytes(std::max<std::size_t>(static_cast<std::size_t>(*size), minimum), 0);
    bool read = true;
    for (std::size_t at = 0; read && at < *size; at += OpenFile::kMaxTransfer) {
        const std::size_t n = std::min<std::size_t>(OpenFile::kMaxTransfer, static_cast<std::size_t>(*size) - at);
        const auto got = file->read(at, bytes.data() + at, n);
        // A short read counts as a failure, just like a failed one.
        read = got && *got == n;
    }
    Status closed = closeFile(file);
    if (!read) return Status::error(E_READ, path);
    if (!closed.isOk()) return closed;
    // `out` is replaced only after a full read and a good close. On any error it keeps its old
    // bytes.
    out.m_bytes = std::move(bytes);
    return Status::ok();
}

}  // namespace vcdx
