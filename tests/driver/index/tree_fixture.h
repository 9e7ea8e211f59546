// Test pieces for live trees: a free-list allocator over the header at
// offset 0 of a store in memory, a store that can be told to fail, and an
// empty tree to start from.
#pragma once

#include "index_writer.h"
#include "tree_update.h"

#include <set>

namespace vcdx::index::test {

// The free list as an index file keeps it: the head at offset 4 of the
// header page, each free page naming the next in its left-neighbour field.
class FreeListAllocator : public PageAllocator {
public:
    explicit FreeListAllocator(PageStore& store) : m_store(store) {}

    uint32_t allocate(IndexError& error) override {
        Page header{};
        if (!m_store.read(0, header)) return fail(error);
        const uint32_t head = readLe32(&header[4]);
        if (head == 0 || head == kNoPage) {
            const uint32_t offset = m_store.allocate();
            if (offset == kNoPage) return fail(error);
            return offset;
        }
        Page page{};
        if (!m_store.read(head, page)) return fail(error);
        writeLe32(&header[4], readLe32(&page[4]));
        if (!m_store.write(0, header)) return fail(error);
        m_free.erase(head);
        ++m_reused;
        return head;
    }

    IndexError release(uint32_t offset) override {
        Page header{};
        if (!m_store.read(0, header)) return IndexError{2102, "header"};
        Page page{};
        writeLe32(&page[4], readLe32(&header[4]));
        writeLe32(&header[4], offset);
        if (!m_store.write(offset, page) || !m_store.write(0, header)) return IndexError{2500, "free page"};
        m_free.insert(offset);
        ++m_released;
        return {};
    }

    const std::set<uint32_t>& freePages() const { return m_free; }
    std::size_t reused() const { return m_reused; }
    std::size_t released() const { return m_released; }

private:
    static uint32_t fail(IndexError& error) {
        error = IndexError{2500, "no page"};
        return kNoPage;
    }

    PageStore& m_store;
    std::set<uint32_t> m_free;
    std::size_t m_reused = 0;
    std::size_t m_released = 0;
};

// A store in memory whose writes (and reads) can be made to fail.
class FlakyStore : public MemoryPageStore {
public:
    using MemoryPageStore::MemoryPageStore;
    bool read(uint64_t offset, Page& out) override {
        ++reads;
        return !failReads && MemoryPageStore::read(offset, out);
    }
    bool write(uint32_t offset, const Page& page) override {
        ++writes;
        return !failWrites && MemoryPageStore::write(offset, page);
    }
    bool failReads = false;
    bool failWrites = false;
    std::size_t reads = 0;
    std::size_t writes = 0;
};

// Header pages at 0 and 512 (free list empty), an empty root leaf at 1024.
inline TagHeader makeEmptyTree(PageStore& store, uint16_t keyLength, uint8_t pad, uint64_t records = 0) {
    Page zero{};
    store.write(0, zero);
    store.write(kPageSize, zero);
    LeafWriter leaf(keyLength, pad, leafWidthsFor(keyLength, records));
    leaf.reset(kAttributeLeaf | kAttributeRoot, kNoPage, kNoPage);
    store.write(2 * kPageSize, leaf.page());
    TagHeader tag;
    tag.root = 2 * kPageSize;
    tag.keyLength = keyLength;
    tag.options = kOptionCompact;
    return tag;
}

inline TreeShape shapeOf(const TagHeader& tag, uint8_t pad, bool unique) {
    TreeShape shape;
    shape.root = tag.root;
    shape.keyLength = tag.keyLength;
    shape.pad = pad;
    shape.unique = unique;
    return shape;
}

}  // namespace vcdx::index::test
