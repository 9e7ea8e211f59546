// Bulk loading of a B-tree (see tree_builder.h).
#include "tree_builder.h"

#include <algorithm>
#include <cstring>

namespace vcdx::index {

TreeBuilder::TreeBuilder(PageSink& sink, std::size_t keyLength, uint8_t pad, const LeafWidths& widths, bool unique)
    : m_sink(sink), m_keyLength(keyLength), m_unique(unique), m_widths(widths), m_leaf(keyLength, pad, widths) {}

// Writes the current leaf with the given attributes and right neighbour, then records its last key
// and record, with its page, as an entry for the level above.
bool TreeBuilder::closeLeaf(uint16_t attributes, uint32_t right) {
    if (!m_sink.write(m_leafOffset, m_leaf.finish(attributes, right))) return false;
    m_leaves.push_back(InteriorEntry{m_leaf.lastKey(), m_leaf.lastRecord(), m_leafOffset});
    return true;
}

bool TreeBuilder::add(const uint8_t* key, uint32_t record) {
    if (m_failed) return false;
    // A record number above the leaf's mask fails the builder; every later add and finish then
    // returns false.
    if (record > m_widths.recordMask) return !(m_failed = true);  // would be cut in the leaf
    // A unique order drops a key equal to the leaf's last one, which removes every duplicate only
    // when equal keys arrive next to each other, as they do in key order.
    if (m_unique && m_leaf.keyCount() > 0 && std::memcmp(m_leaf.lastKey().data(), key, m_keyLength) == 0) return true;
    if (m_leafOffset == kNoPage) {
        m_leafOffset = m_sink.allocate();
        if (m_leafOffset == kNoPage) return !(m_failed = true);
        m_leaf.reset(kNoPage);
    }
    if (m_leaf.add(key, record)) {
        ++m_keys;
        return true;
    }
    // The next page is allocated before the full leaf is written, so the leaf can name it as its
    // right neighbour; the new leaf names the full one as its left.
    const uint32_t next = m_sink.allocate();
    if (next == kNoPage || !closeLeaf(kAttributeLeaf, next)) return !(m_failed = true);
    m_leftLeaf = m_leafOffset;
    m_leafOffset = next;
    m_leaf.reset(m_leftLeaf);
    if (!m_leaf.add(key, record)) return !(m_failed = true);  // an empty leaf holds any key
    ++m_keys;
    return true;
}

bool TreeBuilder::buildLevel(std::vector<InteriorEntry>& level, bool& done, uint32_t& root) {
    const std::size_t capacity = interiorCapacity(m_keyLength);
    // Entries go into nodes of `capacity` each: 250 entries with a capacity of 100 make nodes of
    // 100, 100 and 50. Each right neighbour is allocated ahead so the node can name it, and only a
    // level of one node is marked root.
    const std::size_t nodes = (level.size() + capacity - 1) / capacity;
    std::vector<InteriorEntry> above;
    above.reserve(nodes);
    uint32_t offset = m_sink.allocate();
    uint32_t left = kNoPage;
    for (std::size_t n = 0; n < nodes; ++n) {
        if (offset == kNoPage) return false;
        const std::size_t first = n * capacity;
        const std::size_t count = std::min(capacity, level.size() - first);
        const uint32_t right = n + 1 < nodes ? m_sink.allocate() : kNoPage;
        if (n + 1 < nodes && right == kNoPage) return false;
        Page page{};
        writeNodeHeader(NodeHeader{static_cast<uint16_t>(nodes == 1 ? kAttributeRoot : 0),
                                   static_cast<uint16_t>(count), left, right},
                        page);
        for (std::size_t i = 0; i < count; ++i) writeInteriorEntry(page, m_keyLength, i, level[first + i]);
        if (!m_sink.write(offset, page)) return false;
        const InteriorEntry& last = level[first + count - 1];
        above.push_back(InteriorEntry{last.key, last.record, offset});
        left = offset;
        offset = right;
    }
    done = nodes == 1;
    if (done) root = above[0].child;
    level = std::move(above);
    return true;
}

// With no keys, one empty leaf is the root, and a tree of a single leaf is that leaf marked both
// leaf and root. Otherwise the last leaf is closed with no right neighbour, and levels are built
// until one of them holds a single node.
bool TreeBuilder::finish(uint32_t& root) {
    if (m_failed) return false;
    if (m_leafOffset == kNoPage) {  // no keys: one empty root leaf
        m_leafOffset = m_sink.allocate();
        if (m_leafOffset == kNoPage) return false;
        m_leaf.reset(kNoPage);
    }
    if (m_leaves.empty()) {
        root = m_leafOffset;
        return m_sink.write(m_leafOffset, m_leaf.finish(kAttributeLeaf | kAttributeRoot, kNoPage));
    }
    if (!closeLeaf(kAttributeLeaf, kNoPage)) return false;
    std::vector<InteriorEntry> level = std::move(m_leaves);
    bool done = false;
    while (!done)
        if (!buildLevel(level, done, root)) return false;
    return true;
}

}  // namespace vcdx::index
