// Nodes of a live tree taken apart for searching and changing: a leaf's
// keys as one flat array with their records, an interior node's entries,
// and the key comparison the tree is ordered by.
#pragma once

#include "compact_leaf.h"
#include "index_page.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vcdx::index {

// How two keys compare over a length: the engine's comparison for
// character keys under a collation, unsigned bytes for everything else.
struct KeyCompare {
    using Function = int (*)(const void* context, const uint8_t* a, const uint8_t* b, std::size_t length);
    Function function = nullptr;   // null: unsigned bytes
    const void* context = nullptr; // handed to `function`

    int operator()(const uint8_t* a, const uint8_t* b, std::size_t length) const {
        return function ? function(context, a, b, length) : compareBytes(a, b, length);
    }
    // Keys mostly differ in their first bytes: a plain loop ends sooner
    // than a library call gets going.
    static int compareBytes(const uint8_t* a, const uint8_t* b, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i)
            if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        return 0;
    }
};

// What a tree is: where its root lies and how its keys look.
struct TreeShape {
    uint32_t root = kNoPage;
    uint16_t keyLength = 0;
    uint8_t pad = ' ';          // stripped from the end of keys in leaves
    bool unique = false;        // equal keys are kept once
    KeyCompare compare;
};

struct LeafNode {
    NodeHeader header;
    LeafWidths widths;
    std::vector<uint8_t> keys;     // count() * keyLength bytes, in key order
    std::vector<uint32_t> records; // record number of each key

    std::size_t count() const { return records.size(); }
    const uint8_t* key(std::size_t i, std::size_t keyLength) const { return keys.data() + i * keyLength; }
};

// The widths a leaf page declares (checked by decodeLeafNode).
LeafWidths leafWidthsOf(const Page& page);

// Decodes a leaf page; false with `why` when its widths, counts or stored
// bytes do not fit the page.
bool decodeLeafNode(const Page& page, std::size_t keyLength, uint8_t pad, LeafNode& out, std::string& why);

// Encodes keys [first, last) of `node` into `out` with `widths`, the
// header fields taken from the arguments. False when they do not fit one
// page (`out` is then undefined).
bool encodeLeafKeys(const LeafNode& node, std::size_t first, std::size_t last, std::size_t keyLength, uint8_t pad,
                    const LeafWidths& widths, uint16_t attributes, uint32_t left, uint32_t right, Page& out);

// A leaf read key by key as far as a search needs: a search that stops
// early does not pay for the keys behind it. Holds a copy of the page, so
// it stays readable whatever the cache drops.
class LeafScan {
public:
    // Takes the page; false with `why` when its widths or key count do not
    // fit a page.
    bool reset(const Page& page, std::size_t keyLength, uint8_t pad, std::string& why);

    const NodeHeader& header() const { return m_header; }
    std::size_t count() const { return m_count; }
    // Makes keys [0, i] readable; false with `why` when an entry does not
    // fit the page.
    bool reach(std::size_t i, std::string& why) { return i < m_decoded || decodeTo(i, why); }
    const uint8_t* key(std::size_t i) const { return m_keys.data() + i * m_keyLength; }
    uint32_t record(std::size_t i) const { return m_records[i]; }

    // The first position whose key is not less than `key` over `length`
    // bytes (with `record`: whose (key, record) over the whole key is not
    // less); count() when none. False on a damaged entry.
    bool lowerBound(const TreeShape& tree, const uint8_t* key, std::size_t length, const uint32_t* record,
                    std::size_t& at, std::string& why);

private:
    bool decodeTo(std::size_t i, std::string& why);

    // Bytes decodeTo moves at once.
    static constexpr std::size_t kChunk = 16;
    // The page with room behind it, so that an entry of any width is read
    // as one 8-byte load and key bytes are moved in whole chunks.
    std::array<uint8_t, kPageSize + kChunk> m_page{};
    NodeHeader m_header;
    std::size_t m_keyLength = 0;
    uint8_t m_pad = ' ';
    unsigned m_recordBits = 0, m_duplicateBits = 0, m_entryBytes = 0;
    uint32_t m_recordMask = 0;
    uint8_t m_duplicateMask = 0, m_trailingMask = 0;
    std::size_t m_count = 0;
    std::size_t m_decoded = 0;      // keys decoded so far
    std::size_t m_low = kPageSize;  // lowest stored key byte used so far
    std::vector<uint8_t> m_keys;    // decoded keys, keyLength bytes each
    std::vector<uint32_t> m_records;
};

// Entries of an interior node, checked against its capacity.
bool decodeInterior(const Page& page, std::size_t keyLength, std::vector<InteriorEntry>& out, std::string& why);

}  // namespace vcdx::index
