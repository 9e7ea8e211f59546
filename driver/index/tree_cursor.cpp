// Cursor over one tree (see tree_cursor.h).
#include "tree_cursor.h"

#include <algorithm>

namespace vcdx::index {

namespace {

// Deeper than any tree a 4 GB file can hold even with two entries a node;
// more levels mean a loop of interior nodes.
constexpr std::size_t kMaxDepth = 40;

// Every structural failure becomes error kIndexPageError, with the reason and the node's offset in
// its text.
IndexError damaged(uint32_t offset, const std::string& why) {
    return IndexError{kIndexPageError, why + " in node at " + std::to_string(offset)};
}

// Interior entries follow the node header back to back. Each holds keyLength key bytes, a 4-byte
// record and a 4-byte child. For example, with keyLength 10, entry 2 starts at kNodeHeaderSize +
// 36.
const uint8_t* entryAt(const Page& page, std::size_t keyLength, std::size_t i) {
    return page.data() + kNodeHeaderSize + i * (keyLength + 8);
}

// The child offset is big-endian and sits after the key and the record.
uint32_t childAt(const Page& page, std::size_t keyLength, std::size_t i) {
    return readBe32(entryAt(page, keyLength, i) + keyLength + 4);
}

}  // namespace

// Clearing m_leafOffset makes loadLeaf decode again even if the new tree's leaf has the same
// offset.
void TreeCursor::setTree(const TreeShape& tree) {
    m_tree = tree;
    m_leafOffset = kNoPage;
    release();
}

// Also empties the path pinned in the cache, so none of this tree's pages stays pinned for the
// cursor.
void TreeCursor::release() {
    m_positioned = false;
    m_path.clear();
    m_cache.setPath({});
}

// Hands the node offsets, root first, to the cache. The copy is capped at kMaxDepth to fit the
// array; descend never builds a longer path.
void TreeCursor::pinPath() {
    uint32_t pages[kMaxDepth];
    const std::size_t depth = std::min(m_path.size(), kMaxDepth);
    for (std::size_t i = 0; i < depth; ++i) pages[i] = m_path[i].page;
    m_cache.setPath(pages, depth);
}

// Skips decoding when the same leaf was decoded and the cache counter has not changed since. On a
// decode failure m_leafOffset is cleared, so the next call decodes again instead of trusting a
// half-filled m_leaf.
IndexError TreeCursor::loadLeaf(uint32_t offset, const Page* held) {
    if (offset == m_leafOffset && m_leafSeen == m_cache.changes()) return {};
    IndexError error;
    const Page* page = held ? held : m_cache.read(offset, error);
    if (!page) return error;
    std::string why;
    if (!m_leaf.reset(*page, m_tree.keyLength, m_tree.pad, why)) {
        m_leafOffset = kNoPage;
        return damaged(offset, why);
    }
    m_leafOffset = offset;
    m_leafSeen = m_cache.changes();
    return {};
}

// An index equal to the key count (one past the last key) is accepted without decoding;
// settleForward then moves on to the next leaf.
IndexError TreeCursor::reach(std::size_t index) {
    std::string why;
    if (index < m_leaf.count() && !m_leaf.reach(index, why)) {
        const uint32_t offset = m_leafOffset;
        m_leafOffset = kNoPage;
        return damaged(offset, why);
    }
    return {};
}

// Rebuilds m_path from the root and leaves m_positioned false; callers set it after settleForward
// or last. Counting depth catches loops of interior nodes, which would otherwise descend forever.
IndexError TreeCursor::descend(Target target, const uint8_t* key, std::size_t length, uint32_t record) {
    m_positioned = false;
    m_path.clear();
    const std::size_t keyLength = m_tree.keyLength;
    const std::size_t capacity = interiorCapacity(keyLength);
    uint32_t offset = m_tree.root;
    for (std::size_t depth = 0;; ++depth) {
        if (depth >= kMaxDepth) return damaged(offset, "tree deeper than " + std::to_string(kMaxDepth) + " levels");
        IndexError error;
        const Page* page = m_cache.read(offset, error);
        if (!page) return error;
        const NodeHeader header = readNodeHeader(*page);
        if (header.isLeaf()) {
            error = loadLeaf(offset, page);
            if (!error.isOk()) return error;
            std::size_t index = 0;
            std::string why;
            bool sound = true;
            switch (target) {
            // KeyRecord compares whole keys and then records; Key compares only the first `length`
            // bytes, so the index lands on the first key with that prefix.
            case Target::KeyRecord: sound = m_leaf.lowerBound(m_tree, key, keyLength, &record, index, why); break;
            case Target::Key: sound = m_leaf.lowerBound(m_tree, key, length, nullptr, index, why); break;
            case Target::First: index = 0; break;
            // In an empty leaf, Last gives index 0, which last() then treats as nothing to read.
            case Target::Last: index = m_leaf.count() ? m_leaf.count() - 1 : 0; break;
            }
            if (!sound) {
                m_leafOffset = kNoPage;
                return damaged(offset, why);
            }
            error = reach(index);
            if (!error.isOk()) return error;
            // The leaf level's count is the decoded key count, which next() and stepLeaf use to
            // see where the leaf ends.
            m_path.push_back(PathLevel{offset, static_cast<uint16_t>(index), static_cast<uint16_t>(m_leaf.count())});
            break;
        }
        const std::size_t count = header.keyCount;
        if (count == 0 || count > capacity) return damaged(offset, "interior key count " + std::to_string(count));
        // First and Last take the outermost entry. Only key targets search.
        std::size_t index = target == Target::Last ? count - 1 : 0;
        if (target == Target::KeyRecord || target == Target::Key) {
            // Each entry holds the last key of its child: the first entry
            // not below the search key leads to it; past every entry, the
            // last child is where the key would go.
            std::size_t low = 0, high = count;
            // Example: entry keys B, D, F. Key C gives low 1, the child whose last key is D. Key G
            // gives low 3, clamped to 2, the last child; there the leaf lower bound is its count
            // and settleForward finds no key.
            while (low < high) {
                const std::size_t mid = (low + high) / 2;
                const uint8_t* entry = entryAt(*page, keyLength, mid);
                bool below;
                if (target == Target::Key) {
                    below = m_tree.compare(entry, key, length) < 0;
                } else {
                    const int c = m_tree.compare(entry, key, keyLength);
                    // When the keys are equal, the record stored after the key bytes breaks the
                    // tie, matching the leaf order of equal keys by record.
                    below = c < 0 || (c == 0 && readBe32(entry + keyLength) < record);
                }
                if (below)
                    low = mid + 1;
                else
                    high = mid;
            }
            index = low < count ? low : count - 1;
        }
        m_path.push_back(PathLevel{offset, static_cast<uint16_t>(index), static_cast<uint16_t>(count)});
        offset = childAt(*page, keyLength, index);
    }
    // Stamps the position with the cache counter, so stale() can later see that the cache changed
    // behind it.
    m_seen = m_cache.changes();
    pinPath();
    return {};
}

// Climbs from the leaf's parent to the nearest level that has an entry in the wanted direction,
// moves that entry, then walks down through each child's first or last entry to a new leaf. A path
// of one level (the root is a leaf) has no neighbour to step to.
IndexError TreeCursor::stepLeaf(bool forward, bool& moved) {
    moved = false;
    if (m_path.size() < 2) return {};
    const std::size_t leafLevel = m_path.size() - 1;
    std::size_t level = leafLevel;
    // The post-decrement starts the climb at the leaf's parent.
    while (level-- > 0) {
        const PathLevel& at = m_path[level];
        if (forward ? at.index + 1u < at.count : at.index > 0) break;
        // Even the root has no entry left this way, so the cursor is at the end of the tree.
        if (level == 0) return {};  // at the end of the tree
    }
    m_path[level].index = static_cast<uint16_t>(forward ? m_path[level].index + 1 : m_path[level].index - 1);
    const std::size_t keyLength = m_tree.keyLength;
    for (std::size_t l = level; l < leafLevel; ++l) {
        IndexError error;
        const Page* page = m_cache.read(m_path[l].page, error);
        if (!page) return error;
        // The interior page is read again, so an entry index that is now beyond its count means
        // the node shrank since the path was taken.
        if (m_path[l].index >= readNodeHeader(*page).keyCount) return damaged(m_path[l].page, "interior node changed");
        const uint32_t child = childAt(*page, keyLength, m_path[l].index);
        const Page* below = m_cache.read(child, error);
        if (!below) return error;
        const NodeHeader header = readNodeHeader(*below);
        // Every node one level above the leaf level must lead to a leaf, and every node above that
        // to an interior node.
        if (header.isLeaf() != (l + 1 == leafLevel)) return damaged(child, "leaves and interior nodes on one level");
        std::size_t count = header.keyCount;
        if (l + 1 == leafLevel) {
            error = loadLeaf(child);
            if (!error.isOk()) return error;
            count = m_leaf.count();
        } else if (count == 0 || count > interiorCapacity(keyLength)) {
            return damaged(child, "interior key count " + std::to_string(count));
        }
        // Forward starts at the first key or entry, backward at the last; an empty leaf gets index
        // 0.
        const std::size_t index = forward || count == 0 ? 0 : count - 1;
        if (l + 1 == leafLevel) {
            error = reach(index);
            if (!error.isOk()) return error;
        }
        m_path[l + 1] = PathLevel{child, static_cast<uint16_t>(index), static_cast<uint16_t>(count)};
    }
    m_seen = m_cache.changes();
    pinPath();
    moved = true;
    return {};
}

// Keeps stepping forward while the leaf index is past its keys, which skips empty leaves. More
// steps than the cache's page limit can only come from a loop in the leaf path. When the path
// cannot step on, it returns without error and `positioned` false.
IndexError TreeCursor::settleForward(bool& positioned) {
    positioned = false;
    for (uint64_t steps = 0; m_path.back().index >= m_leaf.count(); ++steps) {
        if (steps > m_cache.pageLimit()) return damaged(m_leafOffset, "leaf chain longer than the file");
        bool moved = false;
        IndexError error = stepLeaf(true, moved);
        if (!error.isOk() || !moved) return error;
    }
    positioned = m_positioned = true;
    return {};
}

IndexError TreeCursor::seek(const uint8_t* key, std::size_t length, bool& positioned) {
    CacheStep step(m_cache);
    positioned = false;
    // A longer search key is clipped, so the prefix compared never exceeds the stored key.
    if (length > m_tree.keyLength) length = m_tree.keyLength;
    IndexError error = descend(Target::Key, key, length, 0);
    if (!error.isOk()) return error;
    return settleForward(positioned);
}

// First tries the place the key and record order gives. An exact match there is the common case
// and costs one descent.
IndexError TreeCursor::find(const uint8_t* key, uint32_t record, bool& found, bool walkEqualKeys) {
    CacheStep step(m_cache);
    found = false;
    const std::size_t keyLength = m_tree.keyLength;
    IndexError error = descend(Target::KeyRecord, key, keyLength, record);
    bool positioned = false;
    if (error.isOk()) error = settleForward(positioned);
    if (!error.isOk()) return error;
    if (positioned && this->record() == record && m_tree.compare(this->key(), key, keyLength) == 0) {
        found = true;
        return {};
    }
    if (!walkEqualKeys) {
        m_positioned = false;
        return {};
    }
    // Equal keys out of record order (written by another program): look
    // at every key equal to this one.
    error = descend(Target::Key, key, keyLength, 0);
    if (error.isOk()) error = settleForward(positioned);
    // Walks forward over every key equal to the search key. The walk ends at the first different
    // key or at the end of the tree.
    while (error.isOk() && positioned && m_tree.compare(this->key(), key, keyLength) == 0) {
        if (this->record() == record) {
            found = true;
            return {};
        }
        // The walk may cross many leaves; none of them is needed once
        // left, and the caller holds no page while it finds.
        if (m_path.back().index + 1u >= m_leaf.count()) m_cache.clearInUse();
        bool moved = false;
        error = next(moved);
        // At the end of the tree next() leaves moved false and the cursor on the last key, which
        // ends the loop.
        positioned = moved;
    }
    // A key that was not found always leaves the cursor unpositioned, as the header promises.
    m_positioned = false;
    return error;
}

IndexError TreeCursor::first(bool& positioned) {
    CacheStep step(m_cache);
    IndexError error = descend(Target::First, nullptr, 0, 0);
    if (!error.isOk()) return error;
    return settleForward(positioned);
}

IndexError TreeCursor::last(bool& positioned) {
    CacheStep step(m_cache);
    positioned = false;
    IndexError error = descend(Target::Last, nullptr, 0, 0);
    // The rightmost leaf may be empty. This steps back to the nearest leaf with keys, with the
    // same bound against loops. If there is none, the tree is empty and `positioned` stays false.
    for (uint64_t steps = 0; error.isOk() && m_leaf.count() == 0; ++steps) {
        if (steps > m_cache.pageLimit()) return damaged(m_leafOffset, "leaf chain longer than the file");
        bool moved = false;
        error = stepLeaf(false, moved);
        if (!moved) return error;
    }
    if (!error.isOk()) return error;
    // The descent left index 0 in an empty leaf, so the index is set to the last key of the leaf
    // that holds keys.
    m_path.back().index = static_cast<uint16_t>(m_leaf.count() - 1);
    error = reach(m_leaf.count() - 1);
    if (!error.isOk()) return error;
    positioned = m_positioned = true;
    return {};
}

IndexError TreeCursor::resync(bool& exact) {
    exact = false;
    // The key is copied first because descend decodes a new leaf into m_leaf, which is where key()
    // points.
    m_keyCopy.assign(key(), key() + m_tree.keyLength);
    const uint32_t wanted = record();
    IndexError error = descend(Target::KeyRecord, m_keyCopy.data(), m_tree.keyLength, wanted);
    bool positioned = false;
    if (error.isOk()) error = settleForward(positioned);
    if (!error.isOk()) return error;
    // Exact only when the same key and record were found. Otherwise the cursor sits on the first
    // key above the old one, if there is one.
    exact = positioned && record() == wanted && m_tree.compare(key(), m_keyCopy.data(), m_tree.keyLength) == 0;
    return {};
}

IndexError TreeCursor::next(bool& moved) {
    CacheStep step(m_cache);
    moved = false;
    if (!m_positioned) return {};
    if (stale()) {
        bool exact = false;
        IndexError error = resync(exact);
        // When the old key is gone, the lower bound already is the next key, so resync's position
        // is the result of the move.
        if (!error.isOk() || !exact) {
            moved = m_positioned;  // the key that took the old one's place
            return error;
        }
    }
    PathLevel& leaf = m_path.back();
    if (leaf.index + 1u < m_leaf.count()) {
        IndexError error = reach(leaf.index + 1u);
        if (!error.isOk()) {
            m_positioned = false;
            return error;
        }
        ++leaf.index;
        moved = true;
        return {};
    }
    // Kept so the cursor can return to the last key when no later leaf has one.
    const std::vector<PathLevel> saved = m_path;
    // Moving the index past the last key makes settleForward step into the following leaves.
    ++leaf.index;
    bool positioned = false;
    IndexError error = settleForward(positioned);
    if (!error.isOk()) {
        m_positioned = false;
        return error;
    }
    if (!positioned) {  // stay on the last key
        m_path = saved;
        // Stepping may have decoded other leaves into m_leaf, so the saved leaf is decoded again.
        error = loadLeaf(m_path.back().page);
        m_positioned = error.isOk();
        pinPath();
        return error;
    }
    moved = true;
    return {};
}

IndexError TreeCursor::previous(bool& moved) {
    CacheStep step(m_cache);
    moved = false;
    if (!m_positioned) return {};
    // After resync the cursor is on the old key or on the key after it. Either way, stepping back
    // one key below gives the key before the old one.
    if (stale()) {
        bool exact = false;
        IndexError error = resync(exact);
        if (!error.isOk()) return error;
        // No key at or after the old one is left, so the key before it is the last key of the
        // tree.
        if (!m_positioned) {  // everything from the old key on has gone
            bool positioned = false;
            error = last(positioned);
            moved = positioned;
            return error;
        }
    }
    PathLevel& leaf = m_path.back();
    if (leaf.index > 0) {
        --leaf.index;
        moved = true;
        return {};
    }
    const std::vector<PathLevel> saved = m_path;
    IndexError error;
    // Steps back over empty leaves, bounded like the forward walk.
    for (uint64_t steps = 0;; ++steps) {
        if (steps > m_cache.pageLimit()) {
            error = damaged(m_leafOffset, "leaf chain longer than the file");
            break;
        }
        bool stepped = false;
        error = stepLeaf(false, stepped);
        if (!error.isOk()) break;
        if (!stepped) {  // stay on the first key
            m_path = saved;
            error = loadLeaf(m_path.back().page);
            m_positioned = error.isOk();
            pinPath();
            return error;
        }
        // The first leaf with keys gives its last key.
        if (m_leaf.count() > 0) {
            m_path.back().index = static_cast<uint16_t>(m_leaf.count() - 1);
            error = reach(m_leaf.count() - 1);
            if (!error.isOk()) break;
            moved = true;
            return {};
        }
    }
    m_positioned = false;
    return error;
}

// Goes down the first entries to the leftmost leaf, then follows right links and adds up each
// header's key count. No leaf is decoded, and a loop in the links is caught by the page limit.
IndexError TreeCursor::count(uint64_t& keys) {
    CacheStep step(m_cache);
    keys = 0;
    uint32_t offset = m_tree.root;
    for (std::size_t depth = 0;; ++depth) {
        if (depth >= kMaxDepth) return damaged(offset, "tree deeper than " + std::to_string(kMaxDepth) + " levels");
        IndexError error;
        const Page* page = m_cache.peek(offset, error);
        if (!page) return error;
        const NodeHeader header = readNodeHeader(*page);
        if (header.isLeaf()) break;
        if (header.keyCount == 0 || header.keyCount > interiorCapacity(m_tree.keyLength))
            return damaged(offset, "interior key count " + std::to_string(header.keyCount));
        offset = childAt(*page, m_tree.keyLength, 0);
    }
    for (uint64_t steps = 0; offset != kNoPage; ++steps) {
        if (steps > m_cache.pageLimit()) return damaged(offset, "leaf chain longer than the file");
        IndexError error;
        const Page* page = m_cache.peek(offset, error);
        if (!page) return error;
        const NodeHeader header = readNodeHeader(*page);
        if (!header.isLeaf()) return damaged(offset, "leaf chain reaches an interior node");
        keys += header.keyCount;
        offset = header.right;
    }
    return {};
}

}  // namespace vcdx::index
