// The 512-byte pages of CDX and IDX files: tag headers with their
// expression page, node headers and interior-node entries. Every number
// taken from a page is checked by the reader before it is used.
//
// Tag header, page 1 (little-endian unless noted):
//   0   4  root node offset          4   4  free-list head (file header only)
//   8   4  change counter, BIG-endian 12  2  key length
//   14  1  options (see kOption*)    15 487 reserved, zero
//   502 2  0 ascending, 1 descending 504 2  FOR text offset in page 2
//   506 2  FOR text length + 1       508 2  zero
//   510 2  key text length + 1
// Page 2: key expression text, zero, FOR expression text, zero.
//
// Node header: 0 2 attributes (bit 1 root, bit 2 leaf; other bits occur in
// real files and are ignored), 2 2 key count, 4 4 left, 8 4 right (-1 none).
// Interior entry from offset 12, keyLength + 8 bytes each: key, record
// number (4, BIG-endian), child offset (4, BIG-endian).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vcdx::index {

inline constexpr std::size_t kPageSize = 512;
inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;
inline constexpr std::size_t kNodeHeaderSize = 12;
inline constexpr std::size_t kMaxKeyLength = 240;     // longest key a node can hold usefully
inline constexpr std::size_t kTagNameLength = 10;     // tag directory key length

inline constexpr uint8_t kOptionUnique = 0x01;
inline constexpr uint8_t kOptionScanKey = 0x02;       // with kOptionCustom only
inline constexpr uint8_t kOptionCustom = 0x04;
inline constexpr uint8_t kOptionFor = 0x08;
inline constexpr uint8_t kOptionCompact = 0x20;
inline constexpr uint8_t kOptionCompound = 0x40;
inline constexpr uint8_t kOptionDirectory = 0x80;

inline constexpr uint16_t kAttributeRoot = 0x01;
inline constexpr uint16_t kAttributeLeaf = 0x02;

using Page = std::array<uint8_t, kPageSize>;

inline uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readLe32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint32_t readBe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
inline void writeLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void writeLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void writeBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Page 1 and 2 of a tag header as fields.
struct TagHeader {
    uint32_t root = kNoPage;      // offset of the root node
    uint32_t freeList = 0;        // head of the free-page list (file header only)
    uint32_t changeCounter = 0;   // raised by each process that changed the file
    uint16_t keyLength = 0;       // bytes per key
    uint8_t options = 0;          // kOption* bits
    bool descending = false;
    std::string keyExpression;    // text of the key expression
    std::string forExpression;    // text of the FOR condition, empty = none

    bool isDirectory() const { return (options & kOptionDirectory) != 0; }
};

// Fills the two pages of a tag header. False when the texts do not fit
// the expression page.
bool writeTagHeader(const TagHeader& header, Page& page1, Page& page2);

// Takes a tag header apart. Fails (false, `why` set) when the key length is
// 0 or over kMaxKeyLength or the expression texts run off their page.
bool readTagHeader(const Page& page1, const Page& page2, TagHeader& out, std::string& why);

struct NodeHeader {
    uint16_t attributes = 0;
    uint16_t keyCount = 0;
    uint32_t left = kNoPage;
    uint32_t right = kNoPage;

    bool isRoot() const { return (attributes & kAttributeRoot) != 0; }
    bool isLeaf() const { return (attributes & kAttributeLeaf) != 0; }
};

NodeHeader readNodeHeader(const Page& page);
void writeNodeHeader(const NodeHeader& header, Page& page);

// Entries an interior node of this key length holds.
inline std::size_t interiorCapacity(std::size_t keyLength) {
    return (kPageSize - kNodeHeaderSize) / (keyLength + 8);
}

struct InteriorEntry {
    std::string key;          // keyLength bytes: the greatest key below `child`
    uint32_t record = 0;      // record number of that key
    uint32_t child = kNoPage; // offset of the child node
};

// Entry `i` of an interior node; the caller has checked i < key count and
// the count against interiorCapacity.
InteriorEntry readInteriorEntry(const Page& page, std::size_t keyLength, std::size_t i);
void writeInteriorEntry(Page& page, std::size_t keyLength, std::size_t i, const InteriorEntry& entry);

}  // namespace vcdx::index
