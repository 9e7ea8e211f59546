// Compact leaf codec (layout in compact_leaf.h).
#include "compact_leaf.h"

#include <algorithm>
#include <cstring>

namespace vcdx::index {

namespace {

LeafWidths makeWidths(unsigned r, unsigned d, unsigned t) {
    LeafWidths w;
    w.recordBits = static_cast<uint8_t>(r);
    w.duplicateBits = static_cast<uint8_t>(d);
    w.trailingBits = static_cast<uint8_t>(t);
    w.entryBytes = static_cast<uint8_t>((r + d + t) / 8);
    w.recordMask = r >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << r) - 1;
    w.duplicateMask = static_cast<uint8_t>((1u << d) - 1);
    w.trailingMask = static_cast<uint8_t>((1u << t) - 1);
    return w;
}

uint64_t readEntry(const uint8_t* p, std::size_t bytes) {
    uint64_t v = 0;
    for (std::size_t i = bytes; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

}  // namespace

unsigned significantBits(uint64_t value) {
    unsigned bits = 0;
    while (bits < 64 && (value >> bits) != 0) ++bits;
    return bits;
}

LeafWidths leafWidthsFor(std::size_t keyLength, uint64_t recordCount) {
    const unsigned d = significantBits(keyLength);
    unsigned r = significantBits(recordCount);
    if (r < 12) r = 12;
    while ((r + 2 * d) % 8 != 0) ++r;
    return makeWidths(r, d, d);
}

LeafWidths directoryRootWidths() { return makeWidths(16, 4, 4); }

bool decodeLeaf(const Page& page, std::size_t keyLength, uint8_t pad, std::vector<LeafKey>& out, std::string& why,
                std::size_t* freeBytes) {
    out.clear();
    const NodeHeader node = readNodeHeader(page);
    const uint32_t recordMask = readLe32(&page[14]);
    const uint8_t duplicateMask = page[18];
    const uint8_t trailingMask = page[19];
    const unsigned r = page[20], d = page[21], t = page[22], n = page[23];
    if (n == 0 || n > 8 || r + d + t > n * 8u || r > 32) {
        why = "leaf field widths";
        return false;
    }
    if (std::size_t{node.keyCount} * n > kLeafKeyArea) {
        why = "leaf key count " + std::to_string(node.keyCount);
        return false;
    }
    const std::size_t entriesEnd = kLeafHeaderSize + std::size_t{node.keyCount} * n;
    std::size_t low = kPageSize;
    std::string previous;
    out.reserve(node.keyCount);
    for (std::size_t i = 0; i < node.keyCount; ++i) {
        const uint64_t value = readEntry(&page[kLeafHeaderSize + i * n], n);
        const std::size_t duplicate = (value >> r) & duplicateMask;
        const std::size_t trailing = (value >> (r + d)) & trailingMask;
        if (duplicate > previous.size() || duplicate + trailing > keyLength) {
            why = "leaf entry " + std::to_string(i) + " counts";
            return false;
        }
        const std::size_t stored = keyLength - duplicate - trailing;
        if (low < entriesEnd + stored) {
            why = "leaf entry " + std::to_string(i) + " key bytes overlap the entries";
            return false;
        }
        low -= stored;
        LeafKey key;
        key.record = static_cast<uint32_t>(value & recordMask);
        key.key.reserve(keyLength);
        key.key.assign(previous, 0, duplicate);
        key.key.append(reinterpret_cast<const char*>(&page[low]), stored);
        key.key.append(trailing, static_cast<char>(pad));
        previous = key.key;
        out.push_back(std::move(key));
    }
    if (freeBytes) *freeBytes = low - entriesEnd;
    return true;
}

LeafWriter::LeafWriter(std::size_t keyLength, uint8_t pad, const LeafWidths& widths)
    : m_keyLength(keyLength), m_pad(pad), m_widths(widths) {
    reset(kAttributeLeaf, kNoPage, kNoPage);
}

void LeafWriter::reset(uint16_t attributes, uint32_t left, uint32_t right) {
    m_page.fill(0);
    m_node = NodeHeader{attributes, 0, left, right};
    m_count = 0;
    m_free = kLeafKeyArea;
    m_low = kPageSize;
    m_previous.clear();
    m_previousSignificant = 0;
    m_lastRecord = 0;
    writeHeader();
}

void LeafWriter::writeHeader() {
    m_node.keyCount = static_cast<uint16_t>(m_count);
    writeNodeHeader(m_node, m_page);
    writeLe16(&m_page[12], static_cast<uint16_t>(m_free));
    writeLe32(&m_page[14], m_widths.recordMask);
    m_page[18] = m_widths.duplicateMask;
    m_page[19] = m_widths.trailingMask;
    m_page[20] = m_widths.recordBits;
    m_page[21] = m_widths.duplicateBits;
    m_page[22] = m_widths.trailingBits;
    m_page[23] = m_widths.entryBytes;
}

bool LeafWriter::add(const uint8_t* key, uint32_t record) {
    std::size_t trailing = 0;
    while (trailing < m_keyLength && key[m_keyLength - 1 - trailing] == m_pad) ++trailing;
    const std::size_t significant = m_keyLength - trailing;
    // Shared bytes stop at the end of either key's non-pad part: readers
    // of other programs rebuild them from the previous key's stored bytes
    // alone, without its restored pad.
    const std::size_t limit = std::min(significant, m_previousSignificant);
    std::size_t duplicate = 0;
    if (m_count > 0) {
        while (duplicate < limit && static_cast<uint8_t>(m_previous[duplicate]) == key[duplicate]) ++duplicate;
    }
    const std::size_t stored = significant - duplicate;
    const std::size_t n = m_widths.entryBytes;
    if (m_free < n + stored) return false;

    const uint64_t value = (uint64_t{record} & m_widths.recordMask) | (uint64_t{duplicate} << m_widths.recordBits) |
                           (uint64_t{trailing} << (m_widths.recordBits + m_widths.duplicateBits));
    uint8_t* entry = &m_page[kLeafHeaderSize + m_count * n];
    for (std::size_t i = 0; i < n; ++i) entry[i] = static_cast<uint8_t>(value >> (8 * i));
    m_low -= stored;
    std::memcpy(&m_page[m_low], key + duplicate, stored);
    m_free -= n + stored;
    ++m_count;
    m_previous.assign(reinterpret_cast<const char*>(key), m_keyLength);
    m_previousSignificant = significant;
    m_lastRecord = record;
    writeHeader();
    return true;
}

}  // namespace vcdx::index
