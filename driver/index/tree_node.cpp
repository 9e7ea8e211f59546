// Decoded tree nodes (see tree_node.h).
#include "tree_node.h"

#include <algorithm>

namespace vcdx::index {

// The leaf header holds the record mask in bytes 14 to 17 (little-endian), the duplicate and
// trailing masks in bytes 18 and 19, the three bit widths in bytes 20 to 22, and the entry size in
// byte 23.
LeafWidths leafWidthsOf(const Page& page) {
    LeafWidths w;
    w.recordMask = readLe32(&page[14]);
    w.duplicateMask = page[18];
    w.trailingMask = page[19];
    w.recordBits = page[20];
    w.duplicateBits = page[21];
    w.trailingBits = page[22];
    w.entryBytes = page[23];
    return w;
}

// Each entry is an n-byte little-endian value: the low r bits are the record, the next d bits
// count the leading bytes shared with the previous key, and the bits above them count the trailing
// pad bytes. The remaining key bytes are stored downward from the page end. For example, with
// keyLength 8, duplicate 3 and trailing 2, the entry copies 3 bytes from the previous key, reads 3
// from the page and adds 2 pad bytes.
bool decodeLeafNode(const Page& page, std::size_t keyLength, uint8_t pad, LeafNode& out, std::string& why) {
    out.header = readNodeHeader(page);
    out.widths = leafWidthsOf(page);
    const LeafWidths& w = out.widths;
    const unsigned r = w.recordBits, d = w.duplicateBits, n = w.entryBytes;
    // The three fields must fit in n bytes, and a record of at most 32 bits fits a uint32_t.
    if (n == 0 || n > 8 || r + d + w.trailingBits > n * 8u || r > 32) {
        why = "leaf field widths";
        return false;
    }
    const std::size_t count = out.header.keyCount;
    // The entry array alone must fit in the leaf's key area.
    if (count * n > kLeafKeyArea) {
        why = "leaf key count " + std::to_string(count);
        return false;
    }
    out.keys.resize(count * keyLength);
    out.records.resize(count);
    const std::size_t entriesEnd = kLeafHeaderSize + count * n;
    // `low` marks the start of the lowest key bytes read so far, so the first key's bytes end at
    // the page end.
    std::size_t low = kPageSize;
    uint8_t* target = out.keys.data();
    for (std::size_t i = 0; i < count; ++i, target += keyLength) {
        const uint8_t* entry = &page[kLeafHeaderSize + i * n];
        uint64_t value = 0;
        for (std::size_t b = n; b-- > 0;) value = (value << 8) | entry[b];
        const std::size_t duplicate = (value >> r) & w.duplicateMask;
        const std::size_t trailing = (value >> (r + d)) & w.trailingMask;
        // The first key has no previous key to share bytes with.
        if ((i == 0 && duplicate != 0) || duplicate + trailing > keyLength) {
            why = "leaf entry " + std::to_string(i) + " counts";
            return false;
        }
        const std::size_t stored = keyLength - duplicate - trailing;
        // Key bytes growing down must not reach into the entry array.
        if (low < entriesEnd + stored) {
            why = "leaf entry " + std::to_string(i) + " key bytes overlap the entries";
            return false;
        }
        low -= stored;
        if (duplicate > 0) std::memcpy(target, target - keyLength, duplicate);
        std::memcpy(target + duplicate, &page[low], stored);
        std::memset(target + duplicate + stored, pad, trailing);
        out.records[i] = static_cast<uint32_t>(value & w.recordMask);
    }
    return true;
}

// Packs keys [first, last) of a decoded node into a new page with the given links and widths. It
// returns false as soon as the writer refuses a key, and `out` is then not written.
bool encodeLeafKeys(const LeafNode& node, std::size_t first, std::size_t last, std::size_t keyLength, uint8_t pad,
                    const LeafWidths& widths, uint16_t attributes, uint32_t left, uint32_t right, Page& out) {
    LeafWriter writer(keyLength, pad, widths);
    writer.reset(attributes, left, right);
    for (std::size_t i = first; i < last; ++i)
        if (!writer.add(node.key(i, keyLength), node.records[i])) return false;
    out = writer.page();
    return true;
}


// Copies the page so later lazy decoding does not depend on the cache page staying put. It decodes
// no key; the buffers only ever grow, so they are reused across leaves.
bool LeafScan::reset(const Page& page, std::size_t keyLength, uint8_t pad, std::string& why) {
    std::memcpy(m_page.data(), page.data(), kPageSize);
    m_header = readNodeHeader(page);
    m_keyLength = keyLength;
    m_pad = pad;
    m_recordMask = readLe32(&page[14]);
    m_duplicateMask = page[18];
    m_trailingMask = page[19];
    m_recordBits = page[20];
    m_duplicateBits = page[21];
    m_entryBytes = page[23];
    m_decoded = 0;
    m_low = kPageSize;
    m_count = 0;
    if (m_entryBytes == 0 || m_entryBytes > 8 || m_recordBits + m_duplicateBits + page[22] > m_entryBytes * 8u ||
        m_recordBits > 32) {
        why = "leaf field widths";
        return false;
    }
    if (std::size_t{m_header.keyCount} * m_entryBytes > kLeafKeyArea) {
        why = "leaf key count " + std::to_string(m_header.keyCount);
        return false;
    }
    m_count = m_header.keyCount;
    // Room behind the last key: decodeTo moves bytes in whole chunks.
    if (m_keys.size() < m_count * keyLength + kChunk) m_keys.resize(m_count * keyLength + kChunk);
    if (m_records.size() < m_count) m_records.resize(m_count);
    return true;
}

// Continues from m_decoded and m_low, because each key is rebuilt from the one before it. Each key
// is decoded once, in order, up to `i`. On failure the saved progress is left unchanged.
bool LeafScan::decodeTo(std::size_t i, std::string& why) {
    if (i >= m_count) {
        why = "leaf key " + std::to_string(i) + " past the key count";
        return false;
    }
    // Members in locals: the key stores below could alias them otherwise.
    const std::size_t n = m_entryBytes, length = m_keyLength;
    const unsigned r = m_recordBits, d = m_duplicateBits;
    const uint64_t duplicateMask = m_duplicateMask, trailingMask = m_trailingMask, recordMask = m_recordMask;
    const std::size_t entriesEnd = kLeafHeaderSize + m_count * n;
    const uint8_t pad = m_pad;
    uint8_t padChunk[kChunk];
    std::memset(padChunk, pad, kChunk);
    const uint8_t* page = m_page.data();
    uint8_t* keys = m_keys.data();
    uint32_t* records = m_records.data();
    std::size_t low = m_low;
    for (std::size_t j = m_decoded; j <= i; ++j) {
        const uint64_t value = loadEntry(page + kLeafHeaderSize + j * n, n);
        const std::size_t duplicate = (value >> r) & duplicateMask;
        const std::size_t trailing = (value >> (r + d)) & trailingMask;
        if ((j == 0 && duplicate != 0) || duplicate + trailing > length) {
            why = "leaf entry " + std::to_string(j) + " counts";
            return false;
        }
        const std::size_t stored = length - duplicate - trailing;
        if (low < entriesEnd + stored) {
            why = "leaf entry " + std::to_string(j) + " key bytes overlap the entries";
            return false;
        }
        low -= stored;
        uint8_t* target = keys + j * length;
        // Short keys are copied byte-exact.
        if (length < kChunk) {
            if (duplicate > 0) std::memcpy(target, target - length, duplicate);
            std::memcpy(target + duplicate, page + low, stored);
            if (trailing > 0) std::memset(target + duplicate + stored, pad, trailing);
        } else {
            // Whole chunks, each part spilling up to a chunk past its end:
            // the next part (or the room behind the last key) takes the
            // spill, and keys past this one are not decoded yet. The page
            // has a chunk of room behind it too.
            for (std::size_t k = 0; k < duplicate; k += kChunk) std::memcpy(target + k, target - length + k, kChunk);
            for (std::size_t k = 0; k < stored; k += kChunk) std::memcpy(target + duplicate + k, page + low + k, kChunk);
            uint8_t* padFrom = target + duplicate + stored;
            for (std::size_t k = 0; k < trailing; k += kChunk) std::memcpy(padFrom + k, padChunk, kChunk);
        }
        // The record is the value's low bits under the record mask.
        records[j] = static_cast<uint32_t>(value & recordMask);
    }
    // Progress is saved only when every key up to `i` decoded.
    m_low = low;
    m_decoded = i + 1;
    return true;
}

// `at` ends at m_count when every key is below the search key, which the cursor then steps past.
bool LeafScan::lowerBound(const TreeShape& tree, const uint8_t* key, std::size_t length, const uint32_t* record,
                          std::size_t& at, std::string& why) {
    // Keys are rebuilt front to back, each from the one before, so the
    // search walks forward and stops at the first key not below.
    for (at = 0; at < m_count; ++at) {
        // A few keys at a time: one call per key costs more than the keys
        // decoded beyond the one found.
        if (at >= m_decoded && !decodeTo(std::min(at + 7, m_count - 1), why)) return false;
        const int c = tree.compare(this->key(at), key, length);
        // With a record, equal keys are ordered by record and the first one not below it is taken;
        // without one, the first equal key is taken.
        if (c > 0 || (c == 0 && (!record || m_records[at] >= *record))) return true;
    }
    return true;
}

// Unlike the cursor, this accepts a count of zero. Only a count above capacity is refused, and
// `out` is left untouched then.
bool decodeInterior(const Page& page, std::size_t keyLength, std::vector<InteriorEntry>& out, std::string& why) {
    const NodeHeader header = readNodeHeader(page);
    if (header.keyCount > interiorCapacity(keyLength)) {
        why = "interior key count " + std::to_string(header.keyCount);
        return false;
    }
    out.clear();
    out.reserve(header.keyCount + 2u);
    for (std::size_t i = 0; i < header.keyCount; ++i) out.push_back(readInteriorEntry(page, keyLength, i));
    return true;
}

}  // namespace vcdx::index
