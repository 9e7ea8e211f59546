// Verifies the structure of one tree of an index file level by level:
// neighbour links, the root attribute only on the root, every interior
// entry equal to the last key and record of its child, key counts and the
// leaf free-space field, and keys in ascending order (strictly ascending
// in a unique order). Each problem is one line of text.
#pragma once

#include "index_file.h"

#include <string>
#include <vector>

namespace vcdx::index {

struct TreeReport {
    std::vector<std::string> problems;
    std::vector<LeafKey> keys;   // the leaf keys in chain order
    std::size_t levels = 0;
};

// Checks the tree of `tag`; pages are read through `source`, never more
// pages than the file holds.
TreeReport checkTree(PageSource& source, const TagHeader& tag, uint8_t pad, bool unique);

}  // namespace vcdx::index
