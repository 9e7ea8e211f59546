// Decoded tree nodes (see tree_node.h).
#include "tree_node.h"

namespace vcdx::index {

LeafWidths leafWidthsOf(const Page& page) {
    LeafWidths w;
    w.recordMask = readLe32(&page[14]);
    w.duplicateMask = page[18];
    w.trailingMask = page[19];
    w.recordBits = page[20];
    w.duplicateBits = page[21];
    w.trailingBits = page[22];
    w.entryBytes = page[23];
    return w;
}

bool decodeLeafNode(const Page& page, std::size_t keyLength, uint8_t pad, LeafNode& out, std::string& why) {
    out.header = readNodeHeader(page);
    out.widths = leafWidthsOf(page);
    const LeafWidths& w = out.widths;
    const unsigned r = w.recordBits, d = w.duplicateBits, n = w.entryBytes;
    if (n == 0 || n > 8 || r + d + w.trailingBits > n * 8u || r > 32) {
        why = "leaf field widths";
        return false;
    }
    const std::size_t count = out.header.keyCount;
    if (count * n > kLeafKeyArea) {
        why = "leaf key count " + std::to_string(count);
        return false;
    }
    out.keys.resize(count * keyLength);
    out.records.resize(count);
    const std::size_t entriesEnd = kLeafHeaderSize + count * n;
    std::size_t low = kPageSize;
    uint8_t* target = out.keys.data();
    for (std::size_t i = 0; i < count; ++i, target += keyLength) {
        const uint8_t* entry = &page[kLeafHeaderSize + i * n];
        uint64_t value = 0;
        for (std::size_t b = n; b-- > 0;) value = (value << 8) | entry[b];
        const std::size_t duplicate = (value >> r) & w.duplicateMask;
        const std::size_t trailing = (value >> (r + d)) & w.trailingMask;
        if ((i == 0 && duplicate != 0) || duplicate + trailing > keyLength) {
            why = "leaf entry " + std::to_string(i) + " counts";
            return false;
        }
        const std::size_t stored = keyLength - duplicate - trailing;
        if (low < entriesEnd + stored) {
            why = "leaf entry " + std::to_string(i) + " key bytes overlap the entries";
            return false;
        }
        low -= stored;
        if (duplicate > 0) std::memcpy(target, target - keyLength, duplicate);
        std::memcpy(target + duplicate, &page[low], stored);
        std::memset(target + duplicate + stored, pad, trailing);
        out.records[i] = static_cast<uint32_t>(value & w.recordMask);
    }
    return true;
}

bool encodeLeafKeys(const LeafNode& node, std::size_t first, std::size_t last, std::size_t keyLength, uint8_t pad,
                    const LeafWidths& widths, uint16_t attributes, uint32_t left, uint32_t right, Page& out) {
    LeafWriter writer(keyLength, pad, widths);
    writer.reset(attributes, left, right);
    for (std::size_t i = first; i < last; ++i)
        if (!writer.add(node.key(i, keyLength), node.records[i])) return false;
    out = writer.page();
    return true;
}

std::size_t leafLowerBound(const LeafNode& node, const TreeShape& tree, const uint8_t* key, uint32_t record) {
    std::size_t low = 0, high = node.count();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        const int c = tree.compare(node.key(mid, tree.keyLength), key, tree.keyLength);
        if (c < 0 || (c == 0 && node.records[mid] < record))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

std::size_t leafLowerBoundKey(const LeafNode& node, const TreeShape& tree, const uint8_t* key, std::size_t length) {
    std::size_t low = 0, high = node.count();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (tree.compare(node.key(mid, tree.keyLength), key, length) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

bool decodeInterior(const Page& page, std::size_t keyLength, std::vector<InteriorEntry>& out, std::string& why) {
    const NodeHeader header = readNodeHeader(page);
    if (header.keyCount > interiorCapacity(keyLength)) {
        why = "interior key count " + std::to_string(header.keyCount);
        return false;
    }
    out.clear();
    out.reserve(header.keyCount + 2u);
    for (std::size_t i = 0; i < header.keyCount; ++i) out.push_back(readInteriorEntry(page, keyLength, i));
    return true;
}

}  // namespace vcdx::index
