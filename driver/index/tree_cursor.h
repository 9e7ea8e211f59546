// A position in one tree of an index file: the path from the root (page,
// entry index and key count per level) down to a key of a leaf, with that
// key and its record. Moves by key (lower bound), to one key of one
// record, to either end, and key by key in both directions.
//
// Every page comes through the order's PageCache. A cursor notices when
// the cache was changed or dropped behind it and finds its key again
// before the next move. Errors: 2102 for a page outside the file, an
// unreadable page or a node that does not fit its page.
#pragma once

#include "page_cache.h"
#include "tree_node.h"

#include <cstdint>
#include <vector>

namespace vcdx::index {

struct PathLevel {
    uint32_t page = kNoPage;  // offset of the node
    uint16_t index = 0;       // entry (interior) or key (leaf) position in it
    uint16_t count = 0;       // keys in the node
};

class TreeCursor {
public:
    TreeCursor(PageCache& cache, const TreeShape& tree) : m_cache(cache), m_tree(tree) {}

    const TreeShape& tree() const { return m_tree; }
    // The tree moved (another root, other widths of comparison): the cursor
    // forgets its position.
    void setTree(const TreeShape& tree);
    // Another function for the same order of keys (one bound to the
    // settings of the current call); the position stays.
    void setCompare(const KeyCompare& compare) { m_tree.compare = compare; }

    // Goes to the first key not less than `key` over `length` bytes (at most
    // the key length). `positioned` false: no such key, the cursor is at
    // the end (not positioned).
    IndexError seek(const uint8_t* key, std::size_t length, bool& positioned);
    // Goes to the key `key` (key-length bytes) of `record`. Equal keys are
    // kept in record order; when the key is not where that order puts it
    // and `walkEqualKeys` is set, every equal key is looked at (trees of
    // other programs). `found` false leaves the cursor unpositioned.
    IndexError find(const uint8_t* key, uint32_t record, bool& found, bool walkEqualKeys = true);
    // The first or the last key; `positioned` false in an empty tree.
    IndexError first(bool& positioned);
    IndexError last(bool& positioned);
    // One key on along the leaves. `moved` false at the end: the cursor
    // stays on the last (first) key. When the key under the cursor has gone
    // since the cursor was placed, next() goes to the key that took its
    // place, previous() to the key before it.
    IndexError next(bool& moved);
    IndexError previous(bool& moved);

    bool positioned() const { return m_positioned; }
    // The key under the cursor (key-length bytes) and its record; valid
    // while positioned() until the next call.
    const uint8_t* key() const { return m_leaf.key(m_path.back().index); }
    uint32_t record() const { return m_leaf.record(m_path.back().index); }
    const std::vector<PathLevel>& path() const { return m_path; }

    // Keys in the tree, counted by walking the leaf chain.
    IndexError count(uint64_t& keys);
    // Forgets the position; the next move starts from the root.
    void release();

private:
    friend class TreeUpdate;
    enum class Target { KeyRecord, Key, First, Last };

    // From the root down to a leaf by `target`; the leaf index is the lower
    // bound (count when every key of the leaf is less).
    IndexError descend(Target target, const uint8_t* key, std::size_t length, uint32_t record);
    // Decodes the leaf at `offset`; `held` is that page when the caller has
    // just read it in this step (it is not read again).
    IndexError loadLeaf(uint32_t offset, const Page* held = nullptr);
    // Makes the key at `index` of the current leaf readable.
    IndexError reach(std::size_t index);
    // Steps the path to the next (previous) leaf; `moved` false at the end.
    IndexError stepLeaf(bool forward, bool& moved);
    // Moves over leaves that hold no key at the index (an index past the
    // last key, empty leaves); `positioned` false at the end of the tree.
    IndexError settleForward(bool& positioned);
    IndexError resync(bool& exact);
    bool stale() const { return m_positioned && m_seen != m_cache.changes(); }
    void pinPath();

    PageCache& m_cache;
    TreeShape m_tree;
    std::vector<PathLevel> m_path;   // root first, leaf last
    LeafScan m_leaf;                 // the leaf at the end of the path
    uint32_t m_leafOffset = kNoPage;
    uint64_t m_leafSeen = ~uint64_t{0}; // cache changes when m_leaf was decoded
    uint64_t m_seen = 0;             // cache changes when the position was taken
    bool m_positioned = false;
    std::vector<uint8_t> m_keyCopy;  // the key being found again after a change
};

}  // namespace vcdx::index
