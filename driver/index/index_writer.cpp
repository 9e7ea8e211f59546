// Writing index files (see index_writer.h).
#include "index_writer.h"

#include <algorithm>
#include <cstring>

namespace vcdx::index {

namespace {

// Write failures share code 2102 with page read errors in the reader.
constexpr int16_t kPageWriteError = 2102;
// The directory root sits right after the file header's two pages at 0 and 512.
constexpr uint32_t kDirectoryRoot = 1024;

IndexError fail(int16_t code, std::string text) { return IndexError{code, std::move(text)}; }

// Page 1 goes to `offset` and page 2 to `offset + 512`. Texts that do not fit fail before anything
// is written.
IndexError writeHeaderPages(PageStore& store, uint32_t offset, const TagHeader& header) {
    Page page1{}, page2{};
    if (!writeTagHeader(header, page1, page2)) return fail(kPageWriteError, "expression texts longer than a page");
    if (!store.write(offset, page1) || !store.write(offset + kPageSize, page2))
        return fail(kPageWriteError, "tag header at " + std::to_string(offset) + " not written");
    return {};
}

TagHeader directoryHeader(uint32_t root) {
    TagHeader header;
    header.root = root;
    header.keyLength = kTagNameLength;
    header.options = kOptionDirectory | kOptionCompound | kOptionCompact;
    return header;
}

// Sink that writes directory pages: the first into the existing root page,
// later ones at the end of the file.
class DirectorySink : public PageSink {
public:
    DirectorySink(PageStore& store, uint32_t first) : m_store(store), m_first(first) {}
    uint32_t allocate() override {
        if (!m_firstUsed) {
            m_firstUsed = true;
            return m_first;
        }
        return m_store.allocate();
    }
    bool write(uint32_t offset, const Page& page) override { return m_store.write(offset, page); }

private:
    PageStore& m_store;
    uint32_t m_first;
    bool m_firstUsed = false;
};

}  // namespace

bool MemoryPageStore::read(uint64_t offset, Page& out) {
    if (offset > m_bytes.size() || m_bytes.size() - offset < kPageSize) return false;
    std::memcpy(out.data(), m_bytes.data() + offset, kPageSize);
    return true;
}

uint32_t MemoryPageStore::allocate() {
    // Rounds the size up to a whole page before appending one: a 1000-byte store gets a page at
    // 1024 and grows to 1536. If the new page would reach kNoPage, it returns kNoPage and nothing
    // grows.
    const uint64_t end = (m_bytes.size() + kPageSize - 1) / kPageSize * kPageSize;
    if (end + kPageSize >= kNoPage) return kNoPage;
    m_bytes.resize(end + kPageSize, 0);
    return static_cast<uint32_t>(end);
}

bool MemoryPageStore::write(uint32_t offset, const Page& page) {
    // Writing past the end grows the buffer with zeros, so any pages between the old end and
    // `offset` read back as zero.
    if (uint64_t{offset} + kPageSize > m_bytes.size()) m_bytes.resize(uint64_t{offset} + kPageSize, 0);
    std::memcpy(m_bytes.data() + offset, page.data(), kPageSize);
    return true;
}

// "customer_name" becomes "CUSTOMER_N", and "ord" becomes "ORD" followed by seven spaces. Only
// ASCII a to z are upper-cased.
std::string directoryKey(const std::string& name) {
    std::string key = name.substr(0, kTagNameLength);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
    key.resize(kTagNameLength, ' ');
    return key;
}

IndexError writeEmptyCompound(PageStore& store) {
    // Only an empty store hands out 0 and then 512, so this both tests for emptiness and reserves
    // the two header pages.
    if (store.allocate() != 0 || store.allocate() != kPageSize) return fail(kPageWriteError, "store not empty");
    IndexError error = writeHeaderPages(store, 0, directoryHeader(kDirectoryRoot));
    if (!error.isOk()) return error;
    const uint32_t root = store.allocate();
    if (root != kDirectoryRoot) return fail(kPageWriteError, "directory root not at 1024");
    // The root is an empty leaf that carries both the leaf and root bits and has no neighbours.
    LeafWriter leaf(kTagNameLength, ' ', directoryRootWidths());
    leaf.reset(kAttributeLeaf | kAttributeRoot, kNoPage, kNoPage);
    if (!store.write(root, leaf.page())) return fail(kPageWriteError, "directory root not written");
    return {};
}

uint32_t allocateTagHeader(PageStore& store) {
    const uint32_t first = store.allocate();
    if (first == kNoPage) return kNoPage;
    // The two pages must be adjacent, because readers take page 2 at offset + 512; otherwise it
    // returns kNoPage.
    return store.allocate() == first + kPageSize ? first : kNoPage;
}

// The tag's header pages are written before the directory is reread, so if reopening fails they
// are already in the store. An old entry with the same key is dropped, and the entries are sorted
// so the builder receives keys in order.
IndexError finishCompoundTag(PageStore& store, uint32_t headerOffset, const std::string& name, const TagHeader& header) {
    IndexError error = writeHeaderPages(store, headerOffset, header);
    if (!error.isOk()) return error;

    IndexFileReader reader(store);
    error = reader.open();
    if (!error.isOk()) return error;
    std::vector<LeafKey> entries;
    error = reader.readAll(reader.fileHeader(), ' ', entries);
    if (!error.isOk()) return error;
    const std::string key = directoryKey(name);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const LeafKey& e) { return e.key == key; }),
                  entries.end());
    entries.push_back(LeafKey{headerOffset, key});
    std::sort(entries.begin(), entries.end(), [](const LeafKey& a, const LeafKey& b) { return a.key < b.key; });

    // The directory is rebuilt whole: its first page reuses the old root, so
    // a directory that fits one leaf stays at 1024; the record field is
    // widened for header offsets beyond 16 bits.
    uint32_t largest = 0;
    // The largest header offset decides the record width of the directory leaves.
    for (const LeafKey& e : entries) largest = std::max(largest, e.record);
    DirectorySink sink(store, reader.fileHeader().root);
    TreeBuilder builder(sink, kTagNameLength, ' ', leafWidthsFor(kTagNameLength, largest), false);
    for (const LeafKey& e : entries)
        if (!builder.add(reinterpret_cast<const uint8_t*>(e.key.data()), e.record))
            return fail(kPageWriteError, "directory not written");
    uint32_t root = kNoPage;
    if (!builder.finish(root)) return fail(kPageWriteError, "directory not written");

    // The file header keeps its other fields; the free list is reset to 0 and the change counter
    // is raised by one.
    TagHeader file = reader.fileHeader();
    file.root = root;
    file.freeList = 0;
    ++file.changeCounter;
    return writeHeaderPages(store, 0, file);
}

IndexError finishSingleIndex(PageStore& store, const TagHeader& header) {
    TagHeader single = header;
    // The compound bit is cleared and the compact bit set whatever the caller passed, so open()
    // reads the file as a single compact index.
    single.options = static_cast<uint8_t>((single.options & ~kOptionCompound) | kOptionCompact);
    return writeHeaderPages(store, 0, single);
}

}  // namespace vcdx::index
