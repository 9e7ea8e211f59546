// Nodes of a live tree taken apart for searching and changing: a leaf's
// keys as one flat array with their records, an interior node's entries,
// and the key comparison the tree is ordered by.
#pragma once

#include "compact_leaf.h"
#include "index_page.h"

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
        return function ? function(context, a, b, length) : std::memcmp(a, b, length);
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

// The first position in [0, count) whose (key, record) is not less than
// (`key`, `record`) compared over the whole key; count when none.
std::size_t leafLowerBound(const LeafNode& node, const TreeShape& tree, const uint8_t* key, uint32_t record);
// The first position whose key is not less than `key` over `length` bytes.
std::size_t leafLowerBoundKey(const LeafNode& node, const TreeShape& tree, const uint8_t* key, std::size_t length);

// Entries of an interior node, checked against its capacity.
bool decodeInterior(const Page& page, std::size_t keyLength, std::vector<InteriorEntry>& out, std::string& why);

}  // namespace vcdx::index
