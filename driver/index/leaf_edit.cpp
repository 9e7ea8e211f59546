// In-place edits of compact leaves (see leaf_edit.h).
#include "leaf_edit.h"

#include "compact_leaf.h"

#include <algorithm>
#include <cstring>

namespace vcdx::index {

namespace {

// One entry as the bulk encoder writes it: the bytes shared with the
// previous key stop at the end of either key's non-pad part.
struct NewEntry {
    uint64_t value = 0;
    const uint8_t* bytes = nullptr;  // the stored key bytes
    std::size_t stored = 0;
    bool fits = false;               // its counts and record fit the leaf's fields
};

// The largest count a field of `bits` bits with `mask` holds.
std::size_t countLimit(unsigned bits, uint8_t mask) {
    return std::min<std::size_t>(mask, bits >= 8 ? 0xFF : (std::size_t{1} << bits) - 1);
}

NewEntry encodeEntry(const LeafNode& node, std::size_t i, std::size_t keyLength, uint8_t pad, const LeafWidths& w) {
    const uint8_t* key = node.key(i, keyLength);
    const std::size_t trailing = trailingPad(key, keyLength, pad);
    const std::size_t significant = keyLength - trailing;
    std::size_t duplicate = 0;
    if (i > 0) {
        const uint8_t* previous = node.key(i - 1, keyLength);
        duplicate = sharedPrefix(previous, key, std::min(significant, keyLength - trailingPad(previous, keyLength, pad)));
    }
    NewEntry entry;
    entry.value = (uint64_t{node.records[i]} & w.recordMask) | (uint64_t{duplicate} << w.recordBits) |
                  (uint64_t{trailing} << (w.recordBits + w.duplicateBits));
    entry.bytes = key + duplicate;
    entry.stored = significant - duplicate;
    // Leaves built in bulk may have count fields only as wide as their own
    // keys needed.
    entry.fits = node.records[i] <= w.recordMask && duplicate <= countLimit(w.duplicateBits, w.duplicateMask) &&
                 trailing <= countLimit(w.trailingBits, w.trailingMask);
    return entry;
}

// The entry of `bytes` bytes at `at` of the page, read as one word where
// the page has room for it.
uint64_t loadEntry(const Page& page, std::size_t at, std::size_t bytes) {
    if (at + 8 <= kPageSize) return index::loadEntry(page.data() + at, bytes);
    uint64_t value = 0;
    for (std::size_t b = bytes; b-- > 0;) value = (value << 8) | page[at + b];
    return value;
}

void storeEntry(uint8_t* p, std::size_t bytes, uint64_t value) {
    for (std::size_t b = 0; b < bytes; ++b) p[b] = static_cast<uint8_t>(value >> (8 * b));
}

}  // namespace

bool editLeaf(const Page& page, const LeafNode& node, LeafEdit edit, std::size_t keyLength, uint8_t pad, Page& out) {
    const LeafWidths w = leafWidthsOf(page);
    const std::size_t n = w.entryBytes;
    NodeHeader header = readNodeHeader(page);
    const std::size_t oldCount = header.keyCount;
    const std::size_t newCount = node.count();
    if (n == 0 || n > 8 || w.recordBits > 32 || oldCount * n > kLeafKeyArea || keyLength == 0 ||
        newCount != (edit.inserted ? oldCount + 1 : oldCount - 1) || edit.at > (edit.inserted ? oldCount : oldCount - 1) ||
        (oldCount == 0 && !edit.inserted))
        return false;

    // Entries [first, oldEnd) of the page give way to entries [first,
    // newEnd) of the node: the changed key and the one behind it, whose
    // predecessor is another now. Entries past them keep their bytes.
    const std::size_t first = edit.at;
    const std::size_t oldEnd = std::min(first + (edit.inserted ? 1 : 2), oldCount);
    const std::size_t newEnd = std::min(first + (edit.inserted ? 2 : 1), newCount);

    // Where the stored bytes of the page's entries lie: entry k ends at
    // top[k], the bytes going down from the end of the page in entry order.
    std::size_t top = kPageSize, firstTop = kPageSize, oldEndTop = kPageSize;
    const std::size_t entriesEnd = kLeafHeaderSize + oldCount * n;
    for (std::size_t k = 0; k < oldCount; ++k) {
        if (k == first) firstTop = top;
        if (k == oldEnd) oldEndTop = top;
        const uint64_t value = loadEntry(page, kLeafHeaderSize + k * n, n);
        const std::size_t duplicate = (value >> w.recordBits) & w.duplicateMask;
        const std::size_t trailing = (value >> (w.recordBits + w.duplicateBits)) & w.trailingMask;
        if (duplicate + trailing > keyLength) return false;
        const std::size_t stored = keyLength - duplicate - trailing;
        if (top < entriesEnd + stored) return false;
        top -= stored;
    }
    const std::size_t oldLow = top;
    if (first == oldCount) firstTop = oldLow;
    if (oldEnd == oldCount) oldEndTop = oldLow;

    NewEntry fresh[2];
    std::size_t freshBytes = 0;
    for (std::size_t k = first; k < newEnd; ++k) {
        fresh[k - first] = encodeEntry(node, k, keyLength, pad, w);
        if (!fresh[k - first].fits) return false;
        freshBytes += fresh[k - first].stored;
    }
    const std::size_t tailBytes = oldEndTop - oldLow;
    const std::size_t newEntriesEnd = kLeafHeaderSize + newCount * n;
    if (firstTop < freshBytes + tailBytes || firstTop - freshBytes - tailBytes < newEntriesEnd) return false;
    const std::size_t newLow = firstTop - freshBytes - tailBytes;

    // The header and the entries and key bytes before the change as they were.
    std::memcpy(out.data(), page.data(), kLeafHeaderSize + first * n);
    std::memcpy(&out[firstTop], &page[firstTop], kPageSize - firstTop);
    for (std::size_t k = first; k < newEnd; ++k) storeEntry(&out[kLeafHeaderSize + k * n], n, fresh[k - first].value);
    std::size_t at = firstTop;
    for (std::size_t k = first; k < newEnd; ++k) {
        at -= fresh[k - first].stored;
        std::memcpy(&out[at], fresh[k - first].bytes, fresh[k - first].stored);
    }
    // The entries behind keep their values; their bytes move as one block.
    std::memcpy(&out[kLeafHeaderSize + newEnd * n], &page[kLeafHeaderSize + oldEnd * n], (oldCount - oldEnd) * n);
    std::memcpy(&out[newLow], &page[oldLow], tailBytes);
    std::memset(&out[newEntriesEnd], 0, newLow - newEntriesEnd);

    header.keyCount = static_cast<uint16_t>(newCount);
    writeNodeHeader(header, out);
    writeLe16(&out[12], static_cast<uint16_t>(newLow - newEntriesEnd));
    return true;
}

}  // namespace vcdx::index
