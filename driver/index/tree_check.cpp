// Tree structure check (see tree_check.h).
#include "tree_check.h"

#include <unordered_set>

namespace vcdx::index {

namespace {

// One node as the check holds it: where it was read from, the raw page, and the header decoded
// from that page.
struct Node {
    uint32_t offset = kNoPage;
    Page page{};
    NodeHeader header;
};

// Prefix for every problem about one node, e.g. offset 1024 gives "node at 1024: ".
std::string at(uint32_t offset) { return "node at " + std::to_string(offset) + ": "; }

}  // namespace

// Walks the tree breadth first from tag.root. The offsets of each level are the children named by
// the entries of the level above, in entry order, so neighbour links are checked against that list
// across parent boundaries. The walk stops after the first level made of leaves. It returns at
// once, keeping the problems found so far, when an offset is bad, a node is reached twice, a leaf
// cannot be decoded or an interior count cannot be read.
TreeReport checkTree(PageSource& source, const TagHeader& tag, uint8_t pad, bool unique) {
    TreeReport report;
    auto problem = [&report](std::string text) { report.problems.push_back(std::move(text)); };
    // Whole pages only: a partial page at the end of the file is not counted, so an offset into it
    // fails the range check below.
    const uint64_t pages = source.size() / kPageSize;
    std::unordered_set<uint32_t> seen;
    std::vector<uint32_t> level{tag.root};
    // Kept index-aligned with `level`: expected[i] is the parent entry that led to level[i]. It is
    // empty for the root.
    std::vector<InteriorEntry> expected;  // what the level above says of each node of this level
    bool leafLevel = false;
    while (!level.empty() && !leafLevel) {
        ++report.levels;
        std::vector<uint32_t> below;
        std::vector<InteriorEntry> belowExpected;
        uint32_t previous = kNoPage;
        for (std::size_t i = 0; i < level.size(); ++i) {
            Node node;
            node.offset = level[i];
            // Offset 0 is never accepted as a node. For example, a 4096-byte file has 8 pages, so
            // offset 4096 (page 8) is outside it.
            if (node.offset % kPageSize != 0 || node.offset / kPageSize >= pages || node.offset == 0 ||
                !source.read(node.offset, node.page)) {
                problem("page offset " + std::to_string(node.offset) + " outside the file");
                return report;
            }
            // A node reached a second time means a loop or a shared child. Stopping here keeps the
            // walk finite.
            if (!seen.insert(node.offset).second || seen.size() > pages) {
                problem(at(node.offset) + "reached twice");
                return report;
            }
            node.header = readNodeHeader(node.page);
            // Only the single node of the first level is the root.
            const bool isRoot = report.levels == 1;
            if (node.header.isRoot() != isRoot) problem(at(node.offset) + (isRoot ? "root without root attribute" : "root attribute below the root"));
            // The first node decides whether this level is the leaf level, and every other node
            // must agree with it.
            if (i == 0) leafLevel = node.header.isLeaf();
            if (node.header.isLeaf() != leafLevel) problem(at(node.offset) + "leaves and interior nodes on one level");
            // `previous` starts as kNoPage, so the first node of a level must have no left link.
            if (node.header.left != previous) problem(at(node.offset) + "left link " + std::to_string(node.header.left) + ", expected " + std::to_string(previous));
            // The last node of the level must have no right neighbour.
            const uint32_t next = i + 1 < level.size() ? level[i + 1] : kNoPage;
            if (node.header.right != next) problem(at(node.offset) + "right link " + std::to_string(node.header.right) + ", expected " + std::to_string(next));
            previous = node.offset;

            std::string lastKey;
            uint32_t lastRecord = 0;
            if (node.header.isLeaf()) {
                std::vector<LeafKey> keys;
                std::string why;
                std::size_t free = 0;
                if (!decodeLeaf(node.page, tag.keyLength, pad, keys, why, &free)) {
                    problem(at(node.offset) + why);
                    return report;
                }
                // A leaf without keys is allowed only as the root, which is the case for an empty
                // tree.
                if (keys.empty() && !isRoot) problem(at(node.offset) + "empty leaf");
                // Bytes 12 and 13 of a leaf hold its free-space count, little-endian.
                const std::size_t field = readLe16(&node.page[12]);
                if (field != free)
                    problem(at(node.offset) + "free space field " + std::to_string(field) + ", the keys leave " + std::to_string(free));
                for (LeafKey& key : keys) {
                    if (!report.keys.empty()) {
                        const std::string& before = report.keys.back().key;
                        // Keys are compared bytewise as unsigned chars, against the last key of
                        // all leaves so far, so order is also checked across leaf boundaries.
                        // Equal keys pass unless the order is unique.
                        if (key.key < before || (unique && key.key == before))
                            problem(at(node.offset) + "key of record " + std::to_string(key.record) + " out of order");
                    }
                    report.keys.push_back(std::move(key));
                }
                // An empty leaf leaves lastKey empty and lastRecord 0, which are then compared
                // with its parent entry.
                if (!keys.empty()) {
                    lastKey = report.keys.back().key;
                    lastRecord = report.keys.back().record;
                }
            } else {
                const std::size_t count = node.header.keyCount;
                // A count of zero or beyond capacity is fatal, because the entries could not be
                // read to find the children.
                if (count == 0 || count > interiorCapacity(tag.keyLength)) {
                    problem(at(node.offset) + "key count " + std::to_string(count));
                    return report;
                }
                for (std::size_t e = 0; e < count; ++e) {
                    InteriorEntry entry = readInteriorEntry(node.page, tag.keyLength, e);
                    below.push_back(entry.child);
                    belowExpected.push_back(entry);
                }
                // An interior node's last entry is what its own parent entry must repeat.
                lastKey = belowExpected.back().key;
                lastRecord = belowExpected.back().record;
            }
            if (!expected.empty() && (lastKey != expected[i].key || lastRecord != expected[i].record))
                problem(at(node.offset) + "parent entry differs from the node's last key");
        }
        // The children just gathered become the next level, with their parent entries as its
        // expectations.
        level = std::move(below);
        expected = std::move(belowExpected);
    }
    return report;
}

}  // namespace vcdx::index
