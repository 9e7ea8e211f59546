// Writing index files: a new compound file (directory header at 0, empty
// directory root at 1024), a tag added to a compound file (header pages,
// its tree, its directory entry), and a single index file (header at 0,
// tree from 1024). The tree itself comes from a TreeBuilder on the store.
#pragma once

#include "index_file.h"
#include "tree_builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vcdx::index {

// Pages that can be read, written and appended: one index file.
class PageStore : public PageSource, public PageSink {};

// A store in memory (tests, and small files written at once).
class MemoryPageStore : public PageStore {
public:
    MemoryPageStore() = default;
    explicit MemoryPageStore(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    uint64_t size() const override { return m_bytes.size(); }
    bool read(uint64_t offset, Page& out) override;
    uint32_t allocate() override;
    bool write(uint32_t offset, const Page& page) override;
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Writes an empty compound file into an empty store.
IndexError writeEmptyCompound(PageStore& store);

// Takes the two header pages of a new tag at the end of the store; the
// tag's tree is built after them.
uint32_t allocateTagHeader(PageStore& store);

// Writes a tag's header (root set by the caller) at `headerOffset` and
// enters `name` (cut to 10 characters, upper-cased, space padded) into the
// directory, replacing an entry of the same name. Raises the change counter.
IndexError finishCompoundTag(PageStore& store, uint32_t headerOffset, const std::string& name, const TagHeader& header);

// Writes the header of a single index file at 0 (its first two pages are
// taken by allocateTagHeader on an empty store).
IndexError finishSingleIndex(PageStore& store, const TagHeader& header);

// The tag name as the directory stores it: at most 10 bytes, upper case,
// padded with spaces.
std::string directoryKey(const std::string& name);

}  // namespace vcdx::index
