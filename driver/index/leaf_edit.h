// One key into or out of a compact leaf without encoding the whole leaf
// again: only the entries whose neighbour changed are encoded anew, the
// others keep their bytes and move as blocks. A leaf changed this way
// holds exactly what encoding all its keys with the same widths would give
// (except for zero bytes in the free gap), so readers see no difference.
#pragma once

#include "tree_node.h"

#include <cstddef>
#include <cstdint>

namespace vcdx::index {

struct LeafEdit {
    std::size_t at = 0;     // position of the key in the leaf after (insert) or before (removal) the change
    bool inserted = false;  // false: the key at `at` was removed
};

// `page` is the leaf as stored before the change and `node` its keys after
// it (decoded from `page`, then one key inserted or removed at edit.at).
// Writes the changed leaf into `out` (another page than `page`) and
// returns true; false, with `out` undefined, when the keys no longer fit
// the page, the page's fields cannot hold a new entry's record number or
// counts, or the page does not agree with `node` (the caller then encodes
// the whole leaf, with wider fields where needed, or splits it).
bool editLeaf(const Page& page, const LeafNode& node, LeafEdit edit, std::size_t keyLength, uint8_t pad, Page& out);

}  // namespace vcdx::index
