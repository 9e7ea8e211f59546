// Reading an index file page by page: the header at offset 0, the tag
// directory of a compound file, and the leaves of a tag in key order.
// Every page offset is checked against the file before it is read, and
// every chain is walked with a bound, so a damaged file gives an error
// code (800 kind, 2101 header, 2102 page) instead of a crash or a hang.
#pragma once

#include "compact_leaf.h"
#include "index_page.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vcdx::index {

// Where the pages come from: a file, or bytes in memory in tests.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual uint64_t size() const = 0;
    // Reads 512 bytes at `offset`; false when they cannot all be read.
    virtual bool read(uint64_t offset, Page& out) = 0;
};

// A source over bytes held in memory.
class MemoryPageSource : public PageSource {
public:
    explicit MemoryPageSource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    uint64_t size() const override { return m_bytes.size(); }
    bool read(uint64_t offset, Page& out) override;

private:
    std::vector<uint8_t> m_bytes;
};

// An error found in an index file: its code and a text naming the place.
struct IndexError {
    int16_t code = 0;      // 0 none, 800 kind, 2101 header, 2102 page
    std::string text;
    bool isOk() const { return code == 0; }
};

struct TagInfo {
    std::string name;        // upper case, no trailing spaces; empty in a single index file
    uint32_t headerOffset = 0;
    TagHeader header;
};

class IndexFileReader {
public:
    explicit IndexFileReader(PageSource& source) : m_source(source) {}

    // Reads the header at 0 and, in a compound file, every directory entry
    // and tag header. Only compact files are read (800 otherwise).
    IndexError open();
    // The same, and the older single index file with full keys in its
    // nodes as well (for inspecting files of other programs).
    IndexError openAny();

    bool compound() const { return m_compound; }
    const TagHeader& fileHeader() const { return m_fileHeader; }
    const std::vector<TagInfo>& tags() const { return m_tags; }

    // Calls `visit` for every key of the tag in leaf-chain order, each key
    // rebuilt with `pad`. Stops early when `visit` returns false.
    IndexError walk(const TagHeader& tag, uint8_t pad, const std::function<bool(const LeafKey&)>& visit);

    // Keys of one tree in order (used for the directory and by tests).
    IndexError readAll(const TagHeader& tag, uint8_t pad, std::vector<LeafKey>& out);

private:
    IndexError readPage(uint32_t offset, Page& out, int16_t code);
    IndexError openFullKeyIndex(const Page& header);
    IndexError readHeader(uint32_t offset, TagHeader& out);
    IndexError firstLeaf(const TagHeader& tag, uint32_t& leaf);

    PageSource& m_source;
    bool m_compound = false;
    TagHeader m_fileHeader;
    std::vector<TagInfo> m_tags;
};

}  // namespace vcdx::index
