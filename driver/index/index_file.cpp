// Index file reader (see index_file.h).
#include "index_file.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace vcdx::index {

namespace {
// Error codes carried in IndexError::code: 800 for a file of the wrong kind, 2101 for a header
// that cannot be read or parsed, and 2102 for a node page.
constexpr int16_t kFormatError = 800;
constexpr int16_t kHeaderReadError = 2101;
constexpr int16_t kPageReadError = 2102;
// Caps the descent in firstLeaf, so a cycle among interior nodes ends in an error instead of an
// endless loop.
constexpr std::size_t kMaxDepth = 32;  // far beyond any real tree of 2^32 keys

IndexError fail(int16_t code, std::string text) { return IndexError{code, std::move(text)}; }

// Entries of key + 4-byte pointer in a node of the older single index file.
std::size_t fullKeyCapacity(std::size_t keyLength) { return (kPageSize - kNodeHeaderSize) / (keyLength + 4); }

// Entry i starts at 12 + i*(keyLength+4), with the key bytes first and then a big-endian record
// number. The count is checked against fullKeyCapacity before any entry is read, so every entry
// lies inside the page; with keyLength 10 the capacity is 500/14 = 35. On failure `out` is left
// empty.
bool decodeFullKeyLeaf(const Page& page, std::size_t keyLength, std::vector<LeafKey>& out, std::string& why) {
    out.clear();
    const std::size_t count = readLe16(&page[2]);
    if (count > fullKeyCapacity(keyLength)) {
        why = "leaf key count " + std::to_string(count);
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* entry = &page[kNodeHeaderSize + i * (keyLength + 4)];
        out.push_back(LeafKey{readBe32(entry + keyLength), std::string(reinterpret_cast<const char*>(entry), keyLength)});
    }
    return true;
}
}  // namespace

bool MemoryPageSource::read(uint64_t offset, Page& out) {
    // The first test stops the subtraction from wrapping. Together the two tests need all 512
    // bytes inside the buffer, so a 1024-byte buffer accepts offsets only up to 512.
    if (offset > m_bytes.size() || m_bytes.size() - offset < kPageSize) return false;
    std::memcpy(out.data(), m_bytes.data() + offset, kPageSize);
    return true;
}

// Rejects kNoPage, offsets not on a page boundary and pages ending past the source's size, all
// with the caller's `code`, so the caller decides whether a bad offset counts as a header error or
// a page error. The sum is taken in 64 bits so an offset near 2^32 cannot wrap.
IndexError IndexFileReader::readPage(uint32_t offset, Page& out, int16_t code) {
    if (offset == kNoPage || offset % kPageSize != 0 || uint64_t{offset} + kPageSize > m_source.size())
        return fail(code, "page offset " + std::to_string(offset) + " outside the file");
    if (!m_source.read(offset, out)) return fail(code, "page at " + std::to_string(offset) + " unreadable");
    return {};
}

// A header spans two consecutive pages: fields at `offset` and expression texts at `offset + 512`.
// The overflow test comes before the second read because that sum is computed in 32 bits.
IndexError IndexFileReader::readHeader(uint32_t offset, TagHeader& out) {
    Page page1{}, page2{};
    IndexError error = readPage(offset, page1, kHeaderReadError);
    if (error.isOk() && offset > UINT32_MAX - kPageSize) error = fail(kHeaderReadError, "tag header at the end of the file");
    if (error.isOk()) error = readPage(offset + kPageSize, page2, kHeaderReadError);
    if (!error.isOk()) return error;
    std::string why;
    if (!readTagHeader(page1, page2, out, why)) return fail(kHeaderReadError, why + " in tag header at " + std::to_string(offset));
    return {};
}

// The older single index file keeps full keys in every node:
//   0 4 root, 4 4 free list, 8 4 end of file, 12 2 key length, 14 1 options
//   (0x20 clear), 15 1 signature, 16 220 key expression, 236 220 FOR text.
// Nodes: the usual 12-byte header, then entries of key + 4-byte big-endian
// pointer (record number in a leaf, child offset in an interior node).
IndexError IndexFileReader::openFullKeyIndex(const Page& page) {
    constexpr std::size_t kKeyText = 16, kForText = 236, kTextRoom = 220;
    TagHeader& h = m_fileHeader;
    h = TagHeader{};
    h.root = readLe32(&page[0]);
    h.freeList = readLe32(&page[4]);
    h.keyLength = readLe16(&page[12]);
    h.options = page[14];
    // This layout has no tag directory, so compound or directory bits are refused. The compact bit
    // is clear in the header kept here, so walk and firstLeaf later take the full-key path for
    // this tag.
    if (h.keyLength == 0 || h.keyLength > kMaxKeyLength || (h.options & (kOptionCompound | kOptionDirectory)) != 0)
        return fail(kHeaderReadError, "key length " + std::to_string(h.keyLength) + ", options " + std::to_string(h.options));
    // Reads a text up to its zero byte, or all 220 bytes when its room holds no zero.
    auto text = [&page](std::size_t at) {
        const auto* begin = page.data() + at;
        return std::string(begin, std::find(begin, begin + kTextRoom, uint8_t{0}));
    };
    h.keyExpression = text(kKeyText);
    h.forExpression = text(kForText);
    m_compound = false;
    m_tags.push_back(TagInfo{"", 0, h});
    return {};
}

// Byte 14 is the options byte in both layouts, so its compact bit picks the reader before anything
// else is parsed. When the bit is set, open() reads the header again as two pages.
IndexError IndexFileReader::openAny() {
    m_tags.clear();
    Page page{};
    IndexError error = readPage(0, page, kHeaderReadError);
    if (!error.isOk()) return error;
    if ((page[14] & kOptionCompact) == 0) return openFullKeyIndex(page);
    return open();
}

IndexError IndexFileReader::open() {
    m_tags.clear();
    IndexError error = readHeader(0, m_fileHeader);
    if (!error.isOk()) return error;
    if ((m_fileHeader.options & kOptionCompact) == 0) return fail(kFormatError, "not a compact index file");
    m_compound = (m_fileHeader.options & kOptionCompound) != 0;
    if (!m_compound) {
        m_tags.push_back(TagInfo{"", 0, m_fileHeader});
        return {};
    }
    if (!m_fileHeader.isDirectory() || m_fileHeader.keyLength != kTagNameLength)
        return fail(kFormatError, "compound file without a tag directory");
    std::vector<LeafKey> entries;
    // Each directory entry's record field holds the offset of that tag's header, and its key is
    // the tag name.
    error = readAll(m_fileHeader, ' ', entries);
    if (!error.isOk()) return error;
    for (const LeafKey& entry : entries) {
        TagInfo tag;
        tag.name = entry.key;
        while (!tag.name.empty() && (tag.name.back() == ' ' || tag.name.back() == '\0')) tag.name.pop_back();
        std::transform(tag.name.begin(), tag.name.end(), tag.name.begin(),
                       [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
        tag.headerOffset = entry.record;
        error = readHeader(entry.record, tag.header);
        // The tag name is put in front of the error text; tags read before the failing one stay in
        // m_tags.
        if (!error.isOk()) {
            error.text = tag.name + ": " + error.text;
            return error;
        }
        m_tags.push_back(std::move(tag));
    }
    return {};
}

// Follows entry 0 of each interior node down to the first node with the leaf bit, which is the
// leftmost leaf where the chain starts.
IndexError IndexFileReader::firstLeaf(const TagHeader& tag, uint32_t& leaf) {
    uint32_t offset = tag.root;
    Page page{};
    for (std::size_t depth = 0; depth < kMaxDepth; ++depth) {
        IndexError error = readPage(offset, page, kPageReadError);
        if (!error.isOk()) return error;
        const NodeHeader node = readNodeHeader(page);
        if (node.isLeaf()) {
            leaf = offset;
            return {};
        }
        const bool compact = (tag.options & kOptionCompact) != 0;
        // Interior entries take keyLength+8 bytes in compact files and keyLength+4 in full-key
        // ones. A count of zero, or one above that page capacity, is rejected before entry 0 is
        // read.
        const std::size_t capacity = compact ? interiorCapacity(tag.keyLength) : fullKeyCapacity(tag.keyLength);
        if (node.keyCount == 0 || node.keyCount > capacity)
            return fail(kPageReadError, "interior node at " + std::to_string(offset) + " key count " +
                                            std::to_string(node.keyCount));
        offset = compact ? readInteriorEntry(page, tag.keyLength, 0).child : readBe32(&page[kNodeHeaderSize + tag.keyLength]);
    }
    return fail(kPageReadError, "tree deeper than " + std::to_string(kMaxDepth) + " levels");
}

// Follows `right` links from the leftmost leaf until kNoPage, decoding each leaf by the tag's
// compact bit. A visit returning false ends the walk with no error.
IndexError IndexFileReader::walk(const TagHeader& tag, uint8_t pad, const std::function<bool(const LeafKey&)>& visit) {
    uint32_t offset = 0;
    IndexError error = firstLeaf(tag, offset);
    if (!error.isOk()) return error;
    // A chain can visit each page of the file at most once; more means a loop.
    std::unordered_set<uint32_t> seen;
    Page page{};
    std::vector<LeafKey> keys;
    std::string why;
    while (offset != kNoPage) {
        if (!seen.insert(offset).second) return fail(kPageReadError, "loop in the leaf chain at " + std::to_string(offset));
        error = readPage(offset, page, kPageReadError);
        if (!error.isOk()) return error;
        const NodeHeader node = readNodeHeader(page);
        if (!node.isLeaf()) return fail(kPageReadError, "leaf chain reaches an interior node at " + std::to_string(offset));
        const bool decoded = (tag.options & kOptionCompact) != 0 ? decodeLeaf(page, tag.keyLength, pad, keys, why)
                                                                 : decodeFullKeyLeaf(page, tag.keyLength, keys, why);
        if (!decoded)
            return fail(kPageReadError, why + " in leaf at " + std::to_string(offset));
        for (const LeafKey& key : keys)
            if (!visit(key)) return {};
        offset = node.right;
    }
    return {};
}

// `out` is cleared first, so after an error it holds the keys read before the failure.
IndexError IndexFileReader::readAll(const TagHeader& tag, uint8_t pad, std::vector<LeafKey>& out) {
    out.clear();
    return walk(tag, pad, [&out](const LeafKey& key) {
        out.push_back(key);
        return true;
    });
}

}  // namespace vcdx::index
