// Index file reader (see index_file.h).
#include "index_file.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace vcdx::index {

namespace {
constexpr int16_t kFormatError = 800;
constexpr int16_t kHeaderReadError = 2101;
constexpr int16_t kPageReadError = 2102;
constexpr std::size_t kMaxDepth = 32;  // far beyond any real tree of 2^32 keys

IndexError fail(int16_t code, std::string text) { return IndexError{code, std::move(text)}; }
}  // namespace

bool MemoryPageSource::read(uint64_t offset, Page& out) {
    if (offset > m_bytes.size() || m_bytes.size() - offset < kPageSize) return false;
    std::memcpy(out.data(), m_bytes.data() + offset, kPageSize);
    return true;
}

IndexError IndexFileReader::readPage(uint32_t offset, Page& out, int16_t code) {
    if (offset == kNoPage || offset % kPageSize != 0 || uint64_t{offset} + kPageSize > m_source.size())
        return fail(code, "page offset " + std::to_string(offset) + " outside the file");
    if (!m_source.read(offset, out)) return fail(code, "page at " + std::to_string(offset) + " unreadable");
    return {};
}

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
        if (!error.isOk()) {
            error.text = tag.name + ": " + error.text;
            return error;
        }
        m_tags.push_back(std::move(tag));
    }
    return {};
}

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
        if (node.keyCount == 0 || node.keyCount > interiorCapacity(tag.keyLength))
            return fail(kPageReadError, "interior node at " + std::to_string(offset) + " key count " +
                                            std::to_string(node.keyCount));
        offset = readInteriorEntry(page, tag.keyLength, 0).child;
    }
    return fail(kPageReadError, "tree deeper than " + std::to_string(kMaxDepth) + " levels");
}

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
        if (!decodeLeaf(page, tag.keyLength, pad, keys, why))
            return fail(kPageReadError, why + " in leaf at " + std::to_string(offset));
        for (const LeafKey& key : keys)
            if (!visit(key)) return {};
        offset = node.right;
    }
    return {};
}

IndexError IndexFileReader::readAll(const TagHeader& tag, uint8_t pad, std::vector<LeafKey>& out) {
    out.clear();
    return walk(tag, pad, [&out](const LeafKey& key) {
        out.push_back(key);
        return true;
    });
}

}  // namespace vcdx::index
