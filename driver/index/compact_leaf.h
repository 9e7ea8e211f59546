// The compact leaf: key-information entries growing up from offset 24,
// key bytes growing down from the end of the page, each key stored without
// the bytes it shares with the key before it and without its trailing pad.
//
//   12  2  free bytes in the key area     18 1  duplicate-count mask
//   14  4  record-number mask             19 1  trailing-count mask
//   20  1  record-number bits (r)         21 1  duplicate-count bits (d)
//   22  1  trailing-count bits (t)        23 1  bytes per entry (N)
//   24 488 entries, then free space, then key bytes ending at 512
// An entry is an N-byte little-endian integer: record number in bits
// 0..r-1, duplicate count in the next d bits, trailing count in the next t.
#pragma once

#include "index_page.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vcdx::index {

// Pad bytes at the end of a key, compared a word at a time: most keys of
// a text field are more pad than text.
inline std::size_t trailingPad(const uint8_t* key, std::size_t length, uint8_t pad) {
    const uint64_t pads = 0x0101010101010101ull * pad;
    std::size_t n = length;
    for (uint64_t word; n >= 8; n -= 8) {
        std::memcpy(&word, key + n - 8, 8);
        if (word == pads) continue;
        // The word's last bytes are its high ones: the pad bytes among them
        // are counted at once, sparing a byte loop that mispredicts its end.
        if constexpr (std::endian::native == std::endian::little)
            return length - n + static_cast<std::size_t>(std::countl_zero(word ^ pads)) / 8;
        break;
    }
    while (n > 0 && key[n - 1] == pad) --n;
    return length - n;
}

// Leading bytes `a` and `b` share, at most `limit`.
inline std::size_t sharedPrefix(const uint8_t* a, const uint8_t* b, std::size_t limit) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (uint64_t x, y; i + 8 <= limit; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return i + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
        }
    }
    while (i < limit && a[i] == b[i]) ++i;
    return i;
}

// The little-endian entry of `bytes` bytes at `p`; 8 bytes may be read.
inline uint64_t loadEntry(const uint8_t* p, std::size_t bytes) {
    uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, p, sizeof value);
        return bytes >= 8 ? value : value & ((uint64_t{1} << (8 * bytes)) - 1);
    }
    for (std::size_t b = bytes; b-- > 0;) value = (value << 8) | p[b];
    return value;
}

inline constexpr std::size_t kLeafHeaderSize = 24;
inline constexpr std::size_t kLeafKeyArea = kPageSize - kLeafHeaderSize;  // 488

struct LeafWidths {
    uint8_t recordBits = 0;
    uint8_t duplicateBits = 0;
    uint8_t trailingBits = 0;
    uint8_t entryBytes = 0;      // N
    uint32_t recordMask = 0;
    uint8_t duplicateMask = 0;
    uint8_t trailingMask = 0;
};

// The smallest b with 2^b > value (0 for 0).
unsigned significantBits(uint64_t value);

// Widths that hold any key of a table: d = t = bits of the key length,
// r = bits of the record count but at least 12, r widened until r + d + t
// fills whole bytes. Leaves written one at a time take these; a bulk build
// bounds its leaves by them (LeafPacker).
LeafWidths leafWidthsFor(std::size_t keyLength, uint64_t recordCount);

// The widths an empty directory root starts with (r 16, d 4, t 4).
LeafWidths directoryRootWidths();

struct LeafKey {
    uint32_t record = 0;
    std::string key;   // full key, keyLength bytes, pad restored
};

// Decodes every key of a leaf page with the leaf's own widths. Fails
// (false, `why` set) when the widths, the key count, the counts of an entry
// or the stored bytes do not fit the page. `freeBytes`, when given, gets
// the bytes between the last entry and the lowest stored key byte.
bool decodeLeaf(const Page& page, std::size_t keyLength, uint8_t pad, std::vector<LeafKey>& out, std::string& why,
                std::size_t* freeBytes = nullptr);

// Fills one leaf page key by key in key order, with fixed widths.
class LeafWriter {
public:
    LeafWriter(std::size_t keyLength, uint8_t pad, const LeafWidths& widths);

    // Starts an empty leaf with these neighbour links and attributes.
    void reset(uint16_t attributes, uint32_t left, uint32_t right);
    // Adds a key of keyLength bytes; false (nothing changed) when it does
    // not fit. The caller has checked record <= recordMask.
    bool add(const uint8_t* key, uint32_t record);

    std::size_t keyCount() const { return m_count; }
    std::size_t freeBytes() const { return m_free; }
    // The page with its header fields current.
    Page& page() {
        writeHeader();
        return m_page;
    }
    const std::string& lastKey() const { return m_previous; }
    uint32_t lastRecord() const { return m_lastRecord; }

private:
    void writeHeader();

    std::size_t m_keyLength;
    uint8_t m_pad;
    LeafWidths m_widths;
    Page m_page{};
    NodeHeader m_node;
    std::size_t m_count = 0;
    std::size_t m_free = kLeafKeyArea;
    std::size_t m_low = kPageSize;   // lowest stored key byte
    std::string m_previous;          // last key added, in full (keyLength bytes once a key is in)
    std::size_t m_previousSignificant = 0; // its length without trailing pad
    uint32_t m_lastRecord = 0;
};

// Fills the leaves of a bulk build: each leaf gets the narrowest field
// widths its own keys need (record bits from its largest record, at least
// 12; duplicate and trailing bits from its largest counts, at least 1), so
// that short entries leave room for more keys. Bits left over in the
// entry's last byte go to the counts up to the widths of `widest`, then to
// the record number, so a leaf that saves nothing gets exactly `widest`.
// Readers take each leaf's widths from the leaf itself.
class LeafPacker {
public:
    LeafPacker(std::size_t keyLength, uint8_t pad, const LeafWidths& widest);

    // Starts an empty leaf whose left neighbour is `left`.
    void reset(uint32_t left);
    // Adds a key of keyLength bytes; false (nothing changed) when it does
    // not fit. An empty leaf takes any key. The caller has checked
    // record <= widest.recordMask.
    bool add(const uint8_t* key, uint32_t record);
    // Lays the entries out with the leaf's widths (an empty leaf gets
    // `widest`) and returns the finished page.
    const Page& finish(uint16_t attributes, uint32_t right);

    std::size_t keyCount() const { return m_count; }
    const std::string& lastKey() const { return m_previous; }
    uint32_t lastRecord() const { return m_lastRecord; }
    // The widths finish() gives the keys added so far.
    LeafWidths widths() const;

private:
    struct Entry {
        uint32_t record;
        uint8_t duplicate;
        uint8_t trailing;
    };
    static std::size_t entryBytes(unsigned recordBits, unsigned duplicateBits, unsigned trailingBits);

    std::size_t m_keyLength;
    uint8_t m_pad;
    LeafWidths m_widest;
    Page m_page{};
    uint32_t m_left = kNoPage;
    Entry m_entries[kLeafKeyArea / 2];  // at least 2 bytes an entry (12 record bits)
    std::size_t m_count = 0;
    std::size_t m_stored = 0;          // key bytes stored so far
    unsigned m_recordBits = 12, m_duplicateBits = 1, m_trailingBits = 1;
    std::string m_previous;
    std::size_t m_previousSignificant = 0;
    uint32_t m_lastRecord = 0;
};

}  // namespace vcdx::index
