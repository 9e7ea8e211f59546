// Key insertion and removal in one tree (see tree_update.h).
#include "tree_update.h"

#include "leaf_edit.h"

#include <algorithm>

namespace vcdx::index {

namespace {

// Builds the page-error result with the node's offset behind the reason, as in "leaf changed in
// node at 4096".
IndexError damaged(uint32_t offset, const std::string& why) {
    return IndexError{kIndexPageError, why + " in node at " + std::to_string(offset)};
}

// Decides whether two leaves write their entries with the same field layout, which a merge into
// the right neighbour needs because the merged keys are encoded with the left leaf's widths and
// the neighbour keeps its attributes and links.
bool sameWidths(const LeafWidths& a, const LeafWidths& b) {
    return a.recordBits == b.recordBits && a.duplicateBits == b.duplicateBits && a.trailingBits == b.trailingBits &&
           a.entryBytes == b.entryBytes && a.recordMask == b.recordMask;
}

// Starts from a zeroed page, so bytes behind the last entry are zero; the header's key count is
// `count`.
Page interiorPage(uint16_t attributes, uint32_t left, uint32_t right, const InteriorEntry* entries, std::size_t count,
                  std::size_t keyLength) {
    Page page{};
    writeNodeHeader(NodeHeader{attributes, static_cast<uint16_t>(count), left, right}, page);
    for (std::size_t i = 0; i < count; ++i) writeInteriorEntry(page, keyLength, i, entries[i]);
    return page;
}

}  // namespace

// The cursor gets the same shape, so the descent and the update order keys alike.
void TreeUpdate::setTree(const TreeShape& tree) {
    m_tree = tree;
    m_cursor.setTree(tree);
}

// On success `inserted` is true only when the rewrite (and any split or parent change it sets off)
// succeeded; any failure leaves it false.
IndexError TreeUpdate::insert(const uint8_t* key, uint32_t record, bool& inserted) {
    CacheStep step(m_cache);
    inserted = false;
    const std::size_t keyLength = m_tree.keyLength;
    // A unique tree looks for the key of any record: the lower bound of
    // (key, 0) is the first equal key if there is one.
    IndexError error = m_cursor.descend(TreeCursor::Target::KeyRecord, key, keyLength, m_tree.unique ? 0 : record);
    if (!error.isOk()) return error;
    // The path is kept before the cursor is released, because every later step reads its pages
    // through the cache by this path; its last level names the leaf and the key position found.
    m_path = m_cursor.m_path;
    m_cursor.release();
    LeafNode& node = m_node;
    error = readLeaf(node);
    if (!error.isOk()) return error;
    // `at` is the lower bound, so the key goes in front of the first not-smaller key. If that key
    // is equal (and, outside a unique tree, of the same record), nothing changes.
    const std::size_t at = m_path.back().index;
    if (at < node.count() && m_tree.compare(node.key(at, keyLength), key, keyLength) == 0 &&
        (m_tree.unique || node.records[at] == record))
        return {};
    node.keys.insert(node.keys.begin() + static_cast<std::ptrdiff_t>(at * keyLength), key, key + keyLength);
    node.records.insert(node.records.begin() + static_cast<std::ptrdiff_t>(at), record);
    // Inserting at the end makes the new key the leaf's last, which its parent entry must then
    // follow; e.g. count 5 after the insert with `at` 4.
    error = rewriteLeaf(node, LeafEdit{at, true}, at + 1 == node.count());
    inserted = error.isOk();
    return error;
}

IndexError TreeUpdate::remove(const uint8_t* key, uint32_t record, bool& found, bool walkEqualKeys) {
    CacheStep step(m_cache);
    // The cursor decides whether the (key, record) pair is present; when not, nothing is read or
    // written.
    IndexError error = m_cursor.find(key, record, found, walkEqualKeys);
    if (!error.isOk() || !found) {
        m_cursor.release();
        return error;
    }
    m_path = m_cursor.m_path;
    m_cursor.release();
    LeafNode& node = m_node;
    error = readLeaf(node);
    if (!error.isOk()) return error;
    const std::size_t at = m_path.back().index;
    const std::size_t keyLength = m_tree.keyLength;
    node.keys.erase(node.keys.begin() + static_cast<std::ptrdiff_t>(at * keyLength),
                    node.keys.begin() + static_cast<std::ptrdiff_t>((at + 1) * keyLength));
    node.records.erase(node.records.begin() + static_cast<std::ptrdiff_t>(at));
    // After the erase `at == count()` means the removed key was the last one, so the leaf now ends
    // with another key (or is empty).
    return rewriteLeaf(node, LeafEdit{at, false}, at == node.count());
}

IndexError TreeUpdate::readLeaf(LeafNode& node) {
    const uint32_t offset = m_path.back().page;
    IndexError error;
    const Page* page = m_cache.read(offset, error);
    if (!page) return error;
    // Room for the key an insert adds, so that it moves no keys to new memory.
    const std::size_t room = std::min<std::size_t>(readNodeHeader(*page).keyCount, kLeafKeyArea) + 1;
    node.keys.reserve(room * m_tree.keyLength);
    node.records.reserve(room);
    std::string why;
    if (!decodeLeafNode(*page, m_tree.keyLength, m_tree.pad, node, why)) return damaged(offset, why);
    // The position came from the earlier descent; a position beyond the decoded keys means the
    // page no longer matches that path.
    if (m_path.back().index > node.count()) return damaged(offset, "leaf changed");
    return {};
}

// True when keys [first, last) all go into one fresh page with `widths`, tried key by key with a
// LeafWriter that refuses a key once the page is full.
bool TreeUpdate::fits(const LeafNode& node, Piece piece, const LeafWidths& widths) const {
    LeafWriter writer(m_tree.keyLength, m_tree.pad, widths);
    for (std::size_t i = piece.first; i < piece.last; ++i)
        if (!writer.add(node.key(i, m_tree.keyLength), node.records[i])) return false;
    return true;
}

// A parent entry for a leaf piece: the piece's last key, copied into a keyLength-byte string, its
// record and the child page.
InteriorEntry TreeUpdate::lastOf(const LeafNode& node, Piece piece, uint32_t page) const {
    const uint8_t* key = node.key(piece.last - 1, m_tree.keyLength);
    return InteriorEntry{std::string(reinterpret_cast<const char*>(key), m_tree.keyLength), node.records[piece.last - 1],
                         page};
}

IndexError TreeUpdate::rewriteLeaf(LeafNode& node, LeafEdit edit, bool lastChanged) {
    // The leaf is always the last level of m_path; level 0 means the tree is the root leaf alone.
    const std::size_t level = m_path.size() - 1;
    const uint32_t offset = m_path[level].page;
    const std::size_t keyLength = m_tree.keyLength;
    const bool root = level == 0;
    // A leaf whose record field cannot hold one of its records (or whose
    // counts cannot hold the key length) gets widths of its own.
    LeafWidths widths = node.widths;
    const uint32_t largest = node.count() ? *std::max_element(node.records.begin(), node.records.end()) : 0;
    // Example: widths whose record mask is 0xFFFF keep their fields while the largest record is
    // 65535, and are replaced once a record 70000 arrives.
    const bool keepsWidths =
        largest <= widths.recordMask && widths.duplicateMask >= keyLength && widths.trailingMask >= keyLength;
    if (!keepsWidths) widths = leafWidthsFor(keyLength, largest);

    // Only a non-root leaf is removed when empty; an empty root leaf stays and is encoded with no
    // keys.
    if (node.count() == 0 && !root) return removeNode(level, node.header);
    IndexError error;
    Page* target = m_cache.change(offset, error);
    if (!target) return error;
    // Mostly only the changed key and its neighbour are encoded anew, in
    // the leaf's own fields; the whole leaf is encoded when those cannot
    // hold the new entries (with wider ones) or the page disagrees.
    Page page;
    // The edit is tried in place first; when it fails the whole leaf is encoded with `widths`, and
    // only when neither fits a page is the leaf split.
    if (editLeaf(*target, node, edit, keyLength, m_tree.pad, page) ||
        encodeLeafKeys(node, 0, node.count(), keyLength, m_tree.pad, widths, node.header.attributes, node.header.left,
                       node.header.right, page)) {
        *target = page;
        // The parent names this leaf by its last key.
        if (root || !lastChanged) return {};
        return replaceInParent(level, {lastOf(node, Piece{0, node.count()}, offset)});
    }
    // A removal passes count() as the inserted position, so the appended case in splitLeaf never
    // applies to it.
    return splitLeaf(node, widths, edit.inserted ? edit.at : node.count());
}

std::vector<TreeUpdate::Piece> TreeUpdate::leafPieces(const LeafNode& node, const LeafWidths& widths,
                                                      std::size_t split) const {
    const std::size_t n = node.count();
    // Two pieces when both halves fit; otherwise greedy filling, used for the root split and when
    // a half overflows.
    if (split > 0 && split < n && fits(node, Piece{0, split}, widths) && fits(node, Piece{split, n}, widths))
        return {Piece{0, split}, Piece{split, n}};
    // Keys of very different stored lengths: fill leaf after leaf. A leaf
    // always holds at least one key.
    std::vector<Piece> pieces;
    LeafWriter writer(m_tree.keyLength, m_tree.pad, widths);
    Piece piece;
    // Example: keys A B C where C no longer fits after A B gives pieces {0,2} and {2,3}; the key
    // that failed opens the next page, and its add is not checked, as a fresh page holds at least
    // one key.
    for (std::size_t i = 0; i < n; ++i) {
        if (writer.add(node.key(i, m_tree.keyLength), node.records[i])) continue;
        piece.last = i;
        pieces.push_back(piece);
        piece.first = i;
        writer.reset(kAttributeLeaf, kNoPage, kNoPage);
        writer.add(node.key(i, m_tree.keyLength), node.records[i]);
    }
    piece.last = n;
    pieces.push_back(piece);
    return pieces;
}

IndexError TreeUpdate::splitLeaf(LeafNode& node, const LeafWidths& widths, std::size_t insertedAt) {
    const std::size_t level = m_path.size() - 1;
    const uint32_t offset = m_path[level].page;
    const std::size_t keyLength = m_tree.keyLength;
    const std::size_t n = node.count();
    // Attribute bits other than leaf and root are carried over to the rebuilt root.
    const uint16_t extra = node.header.attributes & ~(kAttributeLeaf | kAttributeRoot);
    IndexError error;

    if (level == 0) {
        // The root keeps its page: its keys go to new leaves and it becomes
        // an interior root naming them.
        const std::vector<Piece> pieces = leafPieces(node, widths, n / 2);
        std::vector<uint32_t> pages;
        error = newPages(pieces.size(), pages);
        if (!error.isOk()) return error;
        std::vector<InteriorEntry> entries;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            Page* target = m_cache.change(pages[i], error);
            if (!target) return error;
            const uint32_t left = i > 0 ? pages[i - 1] : kNoPage;
            const uint32_t right = i + 1 < pieces.size() ? pages[i + 1] : kNoPage;
            encodeLeafKeys(node, pieces[i].first, pieces[i].last, keyLength, m_tree.pad, widths, kAttributeLeaf, left,
                           right, *target);
            entries.push_back(lastOf(node, pieces[i], pages[i]));
        }
        Page* rootPage = m_cache.change(offset, error);
        if (!rootPage) return error;
        *rootPage = interiorPage(static_cast<uint16_t>(extra | kAttributeRoot), kNoPage, kNoPage, entries.data(),
                                 entries.size(), keyLength);
        return {};
    }

    // Keys appended at the very end of the tree leave the full leaf as it
    // is, so that keys arriving in order fill their leaves.
    const bool appended = insertedAt + 1 == n && node.header.right == kNoPage;
    // Example: 10 keys after appending the 10th at the tree's end gives split 9, so the old leaf
    // keeps 9 keys and the new leaf starts with 1; otherwise split 5 gives 5 and 5.
    const std::size_t split = appended ? n - 1 : n / 2;

    // Both halves are encoded once: moving the upper keys into the right
    // neighbour and splitting into a new leaf both use them. A half that
    // does not fit a page leaves the split to leafPieces.
    Page lower, upper;
    // The upper half is encoded with this leaf as its left link and the old right neighbour as its
    // right; the lower half keeps this leaf's header fields.
    const bool halves = split > 0 && split < n &&
                        encodeLeafKeys(node, 0, split, keyLength, m_tree.pad, widths, node.header.attributes,
                                       node.header.left, node.header.right, lower) &&
                        encodeLeafKeys(node, split, n, keyLength, m_tree.pad, widths, kAttributeLeaf, offset,
                                       node.header.right, upper);

    if (node.header.right != kNoPage && halves) {
        // The right neighbour takes the upper keys when it has room and
        // writes records as wide: no new page and no new parent entry.
        const Page* rightPage = m_cache.read(node.header.right, error);
        if (!rightPage) return error;
        // In front of the neighbour's keys the upper keys need their own
        // bytes, less at most one key that its first key may then share.
        const std::size_t needed = kLeafKeyArea - std::min<std::size_t>(readLe16(&upper[12]), kLeafKeyArea);
        if (needed <= std::size_t{readLe16(&(*rightPage)[12])} + keyLength) {
            LeafNode right;
            std::string why;
            if (!decodeLeafNode(*rightPage, keyLength, m_tree.pad, right, why))
                return damaged(node.header.right, why);
            // A neighbour that is not a leaf or writes with other widths is left alone and the
            // split takes a new page instead.
            if (right.header.isLeaf() && sameWidths(right.widths, widths)) {
                LeafNode merged;
                merged.keys.assign(node.keys.begin() + static_cast<std::ptrdiff_t>(split * keyLength), node.keys.end());
                merged.keys.insert(merged.keys.end(), right.keys.begin(), right.keys.end());
                merged.records.assign(node.records.begin() + static_cast<std::ptrdiff_t>(split), node.records.end());
                merged.records.insert(merged.records.end(), right.records.begin(), right.records.end());
                Page rightNew;
                if (encodeLeafKeys(merged, 0, merged.count(), keyLength, m_tree.pad, widths, right.header.attributes,
                                   right.header.left, right.header.right, rightNew)) {
                    Page* target = m_cache.change(node.header.right, error);
                    if (!target) return error;
                    *target = rightNew;
                    target = m_cache.change(offset, error);
                    if (!target) return error;
                    *target = lower;
                    // The neighbour's last key is unchanged, so only this leaf's parent entry, now
                    // naming its new last key, is replaced.
                    return replaceInParent(level, {lastOf(node, Piece{0, split}, offset)});
                }
            }
        }
    }

    if (halves) {
        // The upper half goes to a new leaf linked in behind this one.
        std::vector<uint32_t> added;
        error = newPages(1, added);
        if (!error.isOk()) return error;
        const uint32_t page = added[0];
        // Byte 8 is the right link: the lower half now points at the new leaf, which already
        // points at the old right neighbour.
        writeLe32(&lower[8], page);
        Page* target = m_cache.change(offset, error);
        if (!target) return error;
        *target = lower;
        target = m_cache.change(page, error);
        if (!target) return error;
        *target = upper;
        if (node.header.right != kNoPage) {
            // The old right neighbour's left link (byte 4) is turned to the new leaf, keeping the
            // sibling chain in both directions.
            error = setLink(node.header.right, true, page);
            if (!error.isOk()) return error;
        }
        // The leaf's one parent entry becomes two, one per half, in key order.
        return replaceInParent(level, {lastOf(node, Piece{0, split}, offset), lastOf(node, Piece{split, n}, page)});
    }

    const std::vector<Piece> pieces = leafPieces(node, widths, split);
    std::vector<uint32_t> pages{offset};
    std::vector<uint32_t> added;
    // This leaf's page holds the first piece, so only pieces.size() - 1 new pages are needed.
    error = newPages(pieces.size() - 1, added);
    if (!error.isOk()) return error;
    pages.insert(pages.end(), added.begin(), added.end());
    std::vector<InteriorEntry> entries;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Page* target = m_cache.change(pages[i], error);
        if (!target) return error;
        const uint32_t left = i > 0 ? pages[i - 1] : node.header.left;
        const uint32_t right = i + 1 < pieces.size() ? pages[i + 1] : node.header.right;
        // Only the first piece keeps this leaf's attributes; later pieces are plain leaves.
        const uint16_t attributes = i == 0 ? node.header.attributes : kAttributeLeaf;
        encodeLeafKeys(node, pieces[i].first, pieces[i].last, keyLength, m_tree.pad, widths, attributes, left, right,
                       *target);
        entries.push_back(lastOf(node, pieces[i], pages[i]));
    }
    if (node.header.right != kNoPage) {
        // The last new page becomes the left neighbour of the old right neighbour.
        error = setLink(node.header.right, true, pages.back());
        if (!error.isOk()) return error;
    }
    return replaceInParent(level, entries);
}

// `entries` empty removes the child's entry, one entry replaces it, several split it; the parent
// is then rewritten, which may climb further.
IndexError TreeUpdate::replaceInParent(std::size_t level, const std::vector<InteriorEntry>& entries) {
    const std::size_t parentLevel = level - 1;
    const uint32_t parent = m_path[parentLevel].page;
    IndexError error;
    const Page* page = m_cache.read(parent, error);
    if (!page) return error;
    std::vector<InteriorEntry> current;
    std::string why;
    if (!decodeInterior(*page, m_tree.keyLength, current, why)) return damaged(parent, why);
    // The parent's path index is the entry that named the child during the descent.
    const std::size_t at = m_path[parentLevel].index;
    if (at >= current.size()) return damaged(parent, "interior node changed");
    // An identical single entry leaves the parent untouched, which stops the change from climbing
    // further up.
    if (entries.size() == 1 && entries[0].child == current[at].child && entries[0].record == current[at].record &&
        entries[0].key == current[at].key)
        return {};
    current.erase(current.begin() + static_cast<std::ptrdiff_t>(at));
    current.insert(current.begin() + static_cast<std::ptrdiff_t>(at), entries.begin(), entries.end());
    return rewriteInterior(parentLevel, current);
}

IndexError TreeUpdate::rewriteInterior(std::size_t level, std::vector<InteriorEntry>& entries) {
    const uint32_t offset = m_path[level].page;
    const std::size_t keyLength = m_tree.keyLength;
    const std::size_t capacity = interiorCapacity(keyLength);
    IndexError error;
    const Page* before = m_cache.read(offset, error);
    if (!before) return error;
    const NodeHeader header = readNodeHeader(*before);
    const bool root = level == 0;
    const uint16_t extra = header.attributes & ~(kAttributeLeaf | kAttributeRoot);

    // A non-root interior node left without entries is removed, which then removes its own entry
    // from its parent.
    if (entries.empty()) {
        if (!root) return removeNode(level, header);
        // The last key of the tree has gone: the root is an empty leaf again.
        LeafWriter leaf(keyLength, m_tree.pad, leafWidthsFor(keyLength, 0));
        leaf.reset(static_cast<uint16_t>(extra | kAttributeRoot | kAttributeLeaf), kNoPage, kNoPage);
        Page* target = m_cache.change(offset, error);
        if (!target) return error;
        *target = leaf.page();
        return {};
    }
    // The node's old last entry decides below whether its own parent entry must change.
    const InteriorEntry oldLast = header.keyCount ? readInteriorEntry(*before, keyLength, header.keyCount - 1u)
                                                  : InteriorEntry{};
    if (entries.size() <= capacity) {
        Page* target = m_cache.change(offset, error);
        if (!target) return error;
        *target = interiorPage(header.attributes, header.left, header.right, entries.data(), entries.size(), keyLength);
        const InteriorEntry& last = entries.back();
        // A parent entry only follows when the last key or record of this node differs; the child
        // page alone does not matter, since the entry keeps naming this node.
        if (root || (last.key == oldLast.key && last.record == oldLast.record)) return {};
        return replaceInParent(level, {InteriorEntry{last.key, last.record, offset}});
    }

    // Split into as few nodes as hold the entries, evenly (the lower part
    // stays); a root moves all of them to new nodes and keeps its page.
    const std::size_t nodes = (entries.size() + capacity - 1) / capacity;
    std::vector<uint32_t> pages;
    if (!root) pages.push_back(offset);
    std::vector<uint32_t> added;
    error = newPages(root ? nodes : nodes - 1, added);
    if (!error.isOk()) return error;
    pages.insert(pages.end(), added.begin(), added.end());
    const uint32_t outerLeft = root ? kNoPage : header.left;
    const uint32_t outerRight = root ? kNoPage : header.right;
    std::vector<InteriorEntry> above;
    std::size_t first = 0;
    for (std::size_t i = 0; i < nodes; ++i) {
        const std::size_t count = (entries.size() - first) / (nodes - i);
        const uint32_t left = i > 0 ? pages[i - 1] : outerLeft;
        const uint32_t right = i + 1 < nodes ? pages[i + 1] : outerRight;
        // New interior nodes get attributes 0; only a non-root node's first part keeps its header
        // attributes.
        const uint16_t attributes = (!root && i == 0) ? header.attributes : 0;
        Page* target = m_cache.change(pages[i], error);
        if (!target) return error;
        *target = interiorPage(attributes, left, right, &entries[first], count, keyLength);
        const InteriorEntry& last = entries[first + count - 1];
        // Each new node is named above by its last entry's key and record.
        above.push_back(InteriorEntry{last.key, last.record, pages[i]});
        first += count;
    }
    if (root) {
        Page* target = m_cache.change(offset, error);
        if (!target) return error;
        *target = interiorPage(static_cast<uint16_t>(extra | kAttributeRoot), kNoPage, kNoPage, above.data(),
                               above.size(), keyLength);
        return {};
    }
    if (header.right != kNoPage) {
        error = setLink(header.right, true, pages.back());
        if (!error.isOk()) return error;
    }
    return replaceInParent(level, above);
}

IndexError TreeUpdate::removeNode(std::size_t level, const NodeHeader& header) {
    const uint32_t offset = m_path[level].page;
    IndexError error;
    // The neighbours are joined to each other around the node before it goes; either may be
    // kNoPage at the ends.
    if (header.left != kNoPage) error = setLink(header.left, false, header.right);
    if (error.isOk() && header.right != kNoPage) error = setLink(header.right, true, header.left);
    if (!error.isOk()) return error;
    // The page leaves the cache before it returns to the free list, so no cached copy of it is
    // written over its free-list use.
    m_cache.discard(offset);
    error = m_allocator.release(offset);
    if (!error.isOk()) return error;
    // With the node gone, its entry is taken out of the parent, which may remove that parent in
    // turn.
    return replaceInParent(level, {});
}

// `left` picks the left-neighbour link at byte 4, otherwise the right link at byte 8, of a page
// changed in the cache.
IndexError TreeUpdate::setLink(uint32_t offset, bool left, uint32_t value) {
    IndexError error;
    Page* page = m_cache.change(offset, error);
    if (!page) return error;
    writeLe32(&(*page)[left ? 4 : 8], value);
    return {};
}

IndexError TreeUpdate::newPages(std::size_t count, std::vector<uint32_t>& pages) {
    pages.clear();
    for (std::size_t i = 0; i < count; ++i) {
        IndexError error;
        const uint32_t offset = m_allocator.allocate(error);
        // An allocator that gives no page without naming an error still yields a write error.
        if (offset == kNoPage) return error.isOk() ? IndexError{kIndexWriteError, "no page for a new node"} : error;
        // Each new page is created in the cache, so the split can then change it like any cached
        // page.
        if (!m_cache.create(offset, error)) return error;
        pages.push_back(offset);
    }
    return {};
}

}  // namespace vcdx::index
