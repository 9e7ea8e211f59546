// Changing one tree of an index file key by key: insertion with leaf
// splits (or a move of the upper keys into the right neighbour), parent
// entries kept equal to the last key of their child, interior splits, a
// root that keeps its page when it splits; removal with emptied nodes
// unlinked and given back to the free list.
//
// Changed pages stay in the order's PageCache until it is flushed; new
// pages are written at once. Errors: 2102 for a page that cannot be read
// or a node that does not fit its page, 2500 for a new page that cannot be
// had or written, and whatever the allocator reports.
#pragma once

#include "leaf_edit.h"
#include "page_cache.h"
#include "tree_cursor.h"

#include <cstdint>
#include <vector>

namespace vcdx::index {

// Where the pages of new nodes come from and where emptied ones go: the
// free list of the index file, whose head the file header keeps.
class PageAllocator {
public:
    virtual ~PageAllocator() = default;
    // A page for a new node: the head of the free list, else a new page at
    // the end of the file. kNoPage with `error` set when none can be had.
    virtual uint32_t allocate(IndexError& error) = 0;
    // Puts a page the tree no longer uses at the head of the free list (its
    // left-neighbour field names the next free page).
    virtual IndexError release(uint32_t offset) = 0;
};

class TreeUpdate {
public:
    TreeUpdate(PageCache& cache, const TreeShape& tree, PageAllocator& allocator)
        : m_cache(cache), m_tree(tree), m_allocator(allocator), m_cursor(cache, tree) {}

    void setTree(const TreeShape& tree);

    // Inserts `key` (key-length bytes) of `record` behind the equal keys of
    // lower records. `inserted` false, with success, when the tree already
    // holds the key of this record, or any record's key in a unique tree.
    IndexError insert(const uint8_t* key, uint32_t record, bool& inserted);
    // Removes `key` of `record`; `found` false (and nothing changed) when
    // the tree does not hold it. `walkEqualKeys` as for TreeCursor::find.
    IndexError remove(const uint8_t* key, uint32_t record, bool& found, bool walkEqualKeys = true);

private:
    struct Piece {
        std::size_t first = 0;
        std::size_t last = 0;   // one past
    };

    // The leaf at the end of m_path, all its keys decoded.
    IndexError readLeaf(LeafNode& node);
    // Writes `node` back after the one-key change `edit`; `lastChanged`
    // when its last key is another now.
    IndexError rewriteLeaf(LeafNode& node, LeafEdit edit, bool lastChanged);
    IndexError splitLeaf(LeafNode& node, const LeafWidths& widths, std::size_t insertedAt);
    IndexError rewriteInterior(std::size_t level, std::vector<InteriorEntry>& entries);
    // Puts `entries` where the parent of the node at `level` names it.
    IndexError replaceInParent(std::size_t level, const std::vector<InteriorEntry>& entries);
    IndexError removeNode(std::size_t level, const NodeHeader& header);
    IndexError setLink(uint32_t offset, bool left, uint32_t value);
    // Pages for `count` new nodes, in order.
    IndexError newPages(std::size_t count, std::vector<uint32_t>& pages);
    std::vector<Piece> leafPieces(const LeafNode& node, const LeafWidths& widths, std::size_t split) const;
    bool fits(const LeafNode& node, Piece piece, const LeafWidths& widths) const;
    InteriorEntry lastOf(const LeafNode& node, Piece piece, uint32_t page) const;

    PageCache& m_cache;
    TreeShape m_tree;
    PageAllocator& m_allocator;
    TreeCursor m_cursor;            // finds the path the change goes up
    LeafNode m_node;                // the changed leaf, its buffers kept between changes
    std::vector<PathLevel> m_path;  // that path, root first
};

}  // namespace vcdx::index
