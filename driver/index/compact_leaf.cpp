// Compact leaf codec (layout in compact_leaf.h).
#include "compact_leaf.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vcdx::index {

namespace {

// Builds widths from the three bit counts and the entry size, and derives each field's mask from
// its width. For example, r 12, d 4 and t 4 give masks 0xFFF, 0x0F and 0x0F.
LeafWidths makeWidths(unsigned r, unsigned d, unsigned t, unsigned entryBytes) {
    LeafWidths w;
    w.recordBits = static_cast<uint8_t>(r);
    w.duplicateBits = static_cast<uint8_t>(d);
    w.trailingBits = static_cast<uint8_t>(t);
    w.entryBytes = static_cast<uint8_t>(entryBytes);
    // Shifting a 32-bit one by 32 or more is undefined in C++, so a width of 32 or more takes the
    // full mask directly.
    w.recordMask = r >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << r) - 1;
    w.duplicateMask = static_cast<uint8_t>((1u << d) - 1);
    w.trailingMask = static_cast<uint8_t>((1u << t) - 1);
    return w;
}

// Reads exactly `bytes` bytes, highest index first, so p[0] ends up as the low byte; {0x34, 0x12}
// gives 0x1234. Unlike loadEntry, it never touches bytes past the entry.
uint64_t readEntry(const uint8_t* p, std::size_t bytes) {
    uint64_t v = 0;
    for (std::size_t i = bytes; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

}  // namespace

// For example, 4095 gives 12, 4096 gives 13 and 0 gives 0.
unsigned significantBits(uint64_t value) { return static_cast<unsigned>(std::bit_width(value)); }

// Worked case: keyLength 10 gives d = 4. A recordCount of 1000 gives r = 10, which is raised to
// 12. Then r + 2d = 20, so r grows to 16, giving 24 bits and 3-byte entries.
LeafWidths leafWidthsFor(std::size_t keyLength, uint64_t recordCount) {
    const unsigned d = significantBits(keyLength);
    unsigned r = significantBits(recordCount);
    if (r < 12) r = 12;
    while ((r + 2 * d) % 8 != 0) ++r;
    return makeWidths(r, d, d, (r + 2 * d) / 8);
}

// 16 + 4 + 4 = 24 bits, so entries fill exactly three bytes, the same whole-byte rule
// leafWidthsFor keeps.
LeafWidths directoryRootWidths() { return makeWidths(16, 4, 4, 3); }

// Takes the widths and masks from the page's own header, so leaves with different widths decode
// alike. Each key is rebuilt from the previous key's first `duplicate` bytes, then its stored
// bytes taken downward from the page end, then `trailing` pad bytes.
bool decodeLeaf(const Page& page, std::size_t keyLength, uint8_t pad, std::vector<LeafKey>& out, std::string& why,
                std::size_t* freeBytes) {
    out.clear();
    const NodeHeader node = readNodeHeader(page);
    const uint32_t recordMask = readLe32(&page[14]);
    const uint8_t duplicateMask = page[18];
    const uint8_t trailingMask = page[19];
    const unsigned r = page[20], d = page[21], t = page[22], n = page[23];
    // n is at most 8 because an entry must fit a uint64_t. r is at most 32 because the record is
    // 32 bits. All three fields must fit inside the entry's bytes.
    if (n == 0 || n > 8 || r + d + t > n * 8u || r > 32) {
        why = "leaf field widths";
        return false;
    }
    // Bounds the entry array by the 488-byte key area before any entry is read, so entriesEnd
    // never passes the page.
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
        // The first entry has an empty `previous`, so any nonzero duplicate count fails there. The
        // second test keeps `keyLength - duplicate - trailing` from wrapping around.
        if (duplicate > previous.size() || duplicate + trailing > keyLength) {
            why = "leaf entry " + std::to_string(i) + " counts";
            return false;
        }
        const std::size_t stored = keyLength - duplicate - trailing;
        // Stops key bytes from running down into the entry array. For example, 10 three-byte
        // entries end at 54, so with `low` at 60 a key storing 8 bytes fails.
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
        // `previous` holds the full rebuilt key, pad included, which the next entry's duplicate
        // count indexes into.
        previous = key.key;
        out.push_back(std::move(key));
    }
    // Free space comes from the decoded layout, not from the count stored at offset 12.
    if (freeBytes) *freeBytes = low - entriesEnd;
    return true;
}

LeafWriter::LeafWriter(std::size_t keyLength, uint8_t pad, const LeafWidths& widths)
    : m_keyLength(keyLength), m_pad(pad), m_widths(widths) {
    m_previous.reserve(keyLength);
    reset(kAttributeLeaf, kNoPage, kNoPage);
}

// An empty leaf has all 488 key-area bytes free, with key bytes starting at the page end.
void LeafWriter::reset(uint16_t attributes, uint32_t left, uint32_t right) {
    m_page.fill(0);
    m_node = NodeHeader{attributes, 0, left, right};
    m_count = 0;
    m_free = kLeafKeyArea;
    m_low = kPageSize;
    m_previous.clear();
    m_previousSignificant = 0;
    m_lastRecord = 0;
}

// The key count and free bytes are written only here, so page() must come after the last add for
// the header to be current.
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
    const std::size_t trailing = trailingPad(key, m_keyLength, m_pad);
    const std::size_t significant = m_keyLength - trailing;
    // Shared bytes stop at the end of either key's non-pad part: readers
    // of other programs rebuild them from the previous key's stored bytes
    // alone, without its restored pad.
    const std::size_t duplicate =
        m_count > 0 ? sharedPrefix(reinterpret_cast<const uint8_t*>(m_previous.data()), key,
                                   std::min(significant, m_previousSignificant))
                    : 0;
    // For example, with a pad of spaces, previous "ABCD  " and key "ABXY  ": significant is 4,
    // duplicate is 2, stored is 2 ("XY") and trailing is 2.
    const std::size_t stored = significant - duplicate;
    const std::size_t n = m_widths.entryBytes;
    // The check comes before any write, so a key that does not fit leaves the page untouched.
    if (m_free < n + stored) return false;

    const uint64_t value = (uint64_t{record} & m_widths.recordMask) | (uint64_t{duplicate} << m_widths.recordBits) |
                           (uint64_t{trailing} << (m_widths.recordBits + m_widths.duplicateBits));
    uint8_t* entry = &m_page[kLeafHeaderSize + m_count * n];
    // Stores the entry little-endian: byte i gets bits 8i to 8i+7.
    for (std::size_t i = 0; i < n; ++i) entry[i] = static_cast<uint8_t>(value >> (8 * i));
    // Key bytes grow down from the page end as entries grow up from offset 24; m_free is the gap
    // between them.
    m_low -= stored;
    std::memcpy(&m_page[m_low], key + duplicate, stored);
    m_free -= n + stored;
    ++m_count;
    // Keeps the whole key, pad included, so the next add can compare prefixes against it.
    m_previous.assign(reinterpret_cast<const char*>(key), m_keyLength);
    m_previousSignificant = significant;
    m_lastRecord = record;
    return true;
}

LeafPacker::LeafPacker(std::size_t keyLength, uint8_t pad, const LeafWidths& widest)
    : m_keyLength(keyLength), m_pad(pad), m_widest(widest) {
    m_previous.reserve(keyLength);
}

// Each field starts at the narrowest width a leaf may have; add only widens them.
void LeafPacker::reset(uint32_t left) {
    m_page.fill(0);
    m_left = left;
    m_count = 0;
    m_stored = 0;
    // Every field keeps at least one bit, as the record count's widths
    // always have: no reader meets a field of width 0.
    m_recordBits = 12;
    m_duplicateBits = 1;
    m_trailingBits = 1;
    m_previous.clear();
    m_previousSignificant = 0;
    m_lastRecord = 0;
}

// Rounds up to whole bytes; for example, 12 + 1 + 1 = 14 bits gives 2 bytes.
std::size_t LeafPacker::entryBytes(unsigned recordBits, unsigned duplicateBits, unsigned trailingBits) {
    return (recordBits + duplicateBits + trailingBits + 7) / 8;
}

bool LeafPacker::add(const uint8_t* key, uint32_t record) {
    const std::size_t trailing = trailingPad(key, m_keyLength, m_pad);
    const std::size_t significant = m_keyLength - trailing;
    // As in LeafWriter: shared bytes end with either key's non-pad part.
    const std::size_t duplicate =
        m_count > 0 ? sharedPrefix(reinterpret_cast<const uint8_t*>(m_previous.data()), key,
                                   std::min(significant, m_previousSignificant))
                    : 0;
    const std::size_t stored = significant - duplicate;
    // Widths only grow. A key with record 5000 (13 bits) widens r from 12 to 13 for every entry of
    // this leaf.
    const unsigned r = std::max(m_recordBits, significantBits(record));
    const unsigned d = std::max(m_duplicateBits, significantBits(duplicate));
    const unsigned t = std::max(m_trailingBits, significantBits(trailing));
    // Widening resizes every earlier entry too, so all m_count + 1 entries are measured at the new
    // size, along with all stored bytes. An empty leaf skips the test and always takes its first
    // key.
    if (m_count > 0 && (m_count + 1) * entryBytes(r, d, t) + m_stored + stored > kLeafKeyArea) return false;

    m_recordBits = r;
    m_duplicateBits = d;
    m_trailingBits = t;
    // Entries stay unencoded until finish(), because later keys may still widen the fields.
    m_entries[m_count++] = Entry{record, static_cast<uint8_t>(duplicate), static_cast<uint8_t>(trailing)};
    m_stored += stored;
    // A key's bytes go to their final place at once, since their position depends only on the
    // bytes stored before them, not on the widths.
    std::memcpy(&m_page[kPageSize - m_stored], key + duplicate, stored);
    m_previous.assign(reinterpret_cast<const char*>(key), m_keyLength);
    m_previousSignificant = significant;
    m_lastRecord = record;
    return true;
}

// Spare bits of the last entry byte go first to d, up to widest.duplicateBits, then to t, then to
// r, up to 32. For example, r 12, d 4 and t 4 give 20 bits and 3 bytes, leaving 4 spare bits, so r
// becomes 16.
LeafWidths LeafPacker::widths() const {
    if (m_count == 0) return m_widest;
    const std::size_t n = entryBytes(m_recordBits, m_duplicateBits, m_trailingBits);
    unsigned spare = static_cast<unsigned>(8 * n) - m_recordBits - m_duplicateBits - m_trailingBits;
    auto widen = [&spare](unsigned bits, unsigned upTo) {
        const unsigned more = upTo > bits ? std::min(spare, upTo - bits) : 0;
        spare -= more;
        return bits + more;
    };
    const unsigned d = widen(m_duplicateBits, m_widest.duplicateBits);
    const unsigned t = widen(m_trailingBits, m_widest.trailingBits);
    const unsigned r = widen(m_recordBits, 32);
    return makeWidths(r, d, t, static_cast<unsigned>(n));
}

const Page& LeafPacker::finish(uint16_t attributes, uint32_t right) {
    const LeafWidths w = widths();
    const std::size_t n = w.entryBytes;
    // Each entry is encoded with the final widths here, since only now are they known.
    for (std::size_t i = 0; i < m_count; ++i) {
        const Entry& e = m_entries[i];
        const uint64_t value = uint64_t{e.record} | (uint64_t{e.duplicate} << w.recordBits) |
                               (uint64_t{e.trailing} << (w.recordBits + w.duplicateBits));
        uint8_t* entry = &m_page[kLeafHeaderSize + i * n];
        for (std::size_t b = 0; b < n; ++b) entry[b] = static_cast<uint8_t>(value >> (8 * b));
    }
    writeNodeHeader(NodeHeader{attributes, static_cast<uint16_t>(m_count), m_left, right}, m_page);
    // The free count is 488 minus the entry array and the stored key bytes.
    writeLe16(&m_page[12], static_cast<uint16_t>(kLeafKeyArea - m_count * n - m_stored));
    writeLe32(&m_page[14], w.recordMask);
    m_page[18] = w.duplicateMask;
    m_page[19] = w.trailingMask;
    m_page[20] = w.recordBits;
    m_page[21] = w.duplicateBits;
    m_page[22] = w.trailingBits;
    m_page[23] = w.entryBytes;
    return m_page;
}

}  // namespace vcdx::index
