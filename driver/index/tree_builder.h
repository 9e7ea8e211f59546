// Bulk loading of one B-tree from keys in sorted order: leaves are filled
// completely one after the other, each with the narrowest field widths its
// keys allow, then each interior level is written from the last keys of
// the level below, up to a single root.
#pragma once

#include "compact_leaf.h"
#include "index_page.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vcdx::index {

// Where built pages go. Pages are taken in increasing offsets so that a
// leaf can name its right neighbour before that neighbour is written.
class PageSink {
public:
    virtual ~PageSink() = default;
    // Offset of a new page (a multiple of 512); kNoPage when the file
    // cannot grow any more.
    virtual uint32_t allocate() = 0;
    virtual bool write(uint32_t offset, const Page& page) = 0;
};

class TreeBuilder {
public:
    // `widths` bound the leaves: no leaf is wider, and a record number
    // beyond its mask fails the build.
    TreeBuilder(PageSink& sink, std::size_t keyLength, uint8_t pad, const LeafWidths& widths, bool unique);

    // Adds the next key (keyLength bytes, not less than the key before).
    // In a unique tree a key equal to the one before is skipped. False when
    // a page could not be allocated or written.
    bool add(const uint8_t* key, uint32_t record);
    // Writes the last leaf and the interior levels; `root` receives the
    // root's offset. False on a write failure.
    bool finish(uint32_t& root);

    uint64_t keyCount() const { return m_keys; }

private:
    bool closeLeaf(uint16_t attributes, uint32_t right);
    bool buildLevel(std::vector<InteriorEntry>& level, bool& done, uint32_t& root);

    PageSink& m_sink;
    std::size_t m_keyLength;
    bool m_unique;
    LeafWidths m_widths;
    LeafPacker m_leaf;
    uint32_t m_leafOffset = kNoPage;
    uint32_t m_leftLeaf = kNoPage;
    std::vector<InteriorEntry> m_leaves;  // last key, record and offset of each written leaf
    uint64_t m_keys = 0;
    bool m_failed = false;
};

}  // namespace vcdx::index
