// The pages of one order's tree held in memory: fetched for reading or for
// change, new pages written at once, changed pages written back by flush()
// or when they are trimmed, everything forgotten when another process has
// changed the file.
#pragma once

#include "index_file.h"
#include "index_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vcdx::index {

inline constexpr int16_t kIndexWriteError = 2500;  // "File write error"
inline constexpr int16_t kIndexPageError = 2102;   // "File read error, index page"

class PageCache {
public:
    // Pages an order holds by default: enough for the upper levels of a
    // tree of millions of long keys, so that random look-ups find every
    // interior node in memory, while a small index never comes near it.
    static constexpr std::size_t kDefaultPages = 8192;  // about 4.5 MiB

    // `capacity`: pages held before a newly added page makes the cache
    // trim the least recently used quarter (at least 2).
    explicit PageCache(PageStore& store, std::size_t capacity = kDefaultPages);
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    // The page at `offset`, marked in use until clearInUse(). Null with
    // `error` set (2102) when the offset is not a node page of the file or
    // the page cannot be read. The pointer stays valid while the page is in
    // use; the caller must not keep it past clearInUse().
    const Page* read(uint32_t offset, IndexError& error);
    // The same page without the in-use mark, for walks over many pages:
    // valid only until the next call on the cache.
    const Page* peek(uint32_t offset, IndexError& error);
    // The same page for change: it is written back by flush() or trim.
    Page* change(uint32_t offset, IndexError& error);
    // A page newly given to the tree: zero-filled, written to the file at
    // once (2500 when that fails) and held for change.
    Page* create(uint32_t offset, IndexError& error);
    // Forgets a page without writing it (it was given back to the free list).
    void discard(uint32_t offset);

    // Pages of the current root-to-leaf path are never trimmed.
    // A path is at most kMaxPath pages (a deeper tree is damaged).
    static constexpr std::size_t kMaxPath = 40;
    void setPath(const std::vector<uint32_t>& offsets) { setPath(offsets.data(), offsets.size()); }
    void setPath(const uint32_t* offsets, std::size_t count) {
        m_pathLength = count < kMaxPath ? count : kMaxPath;
        std::copy(offsets, offsets + m_pathLength, m_path.begin());
    }
    // Ends an operation's step: every page may be trimmed again.
    void clearInUse();
    // Writes every changed page (2500 on the first failure; the pages not
    // written stay changed).
    IndexError flush();
    // Forgets every page, changed or not: the file was changed elsewhere.
    void drop();

    bool hasChanges() const;
    std::size_t size() const { return m_entries.size(); }
    std::size_t capacity() const { return m_capacity; }
    // Raised whenever a page may have changed (fetched for change, created,
    // discarded, dropped), so holders of decoded pages know to read again.
    uint64_t changes() const { return m_changes; }
    // Pages the file holds: a bound for walks along links.
    uint64_t pageLimit() const { return m_store.size() / kPageSize; }

private:
    friend class CacheStep;
    struct Entry {
        uint32_t offset = 0;
        uint64_t inUseStep = 0; // in use while it equals m_step
        bool dirty = false;
        std::size_t slot = 0; // position in m_entries
        uint64_t used = 0;    // clock of the last fetch: the highest is the newest
        Page page{};
    };

    // Page offsets to entries, open addressing with linear probing: a
    // look-up reads one slot (offset and entry side by side) where a node
    // map reads a bucket and then a node. Offset 0 marks an empty slot (it
    // holds the file header, never a node).
    class OffsetIndex {
    public:
        Entry* find(uint32_t offset) const {
            if (m_slots.empty()) return nullptr;
            for (std::size_t i = home(offset);; i = (i + 1) & m_mask) {
                if (m_slots[i].offset == offset) return m_slots[i].entry;
                if (m_slots[i].offset == 0) return nullptr;
            }
        }
        void set(uint32_t offset, Entry* entry);
        void erase(uint32_t offset);
        void clear();

    private:
        struct Slot {
            uint32_t offset = 0;
            Entry* entry = nullptr;
        };
        std::size_t home(uint32_t offset) const {
            return static_cast<std::size_t>(((offset / kPageSize) * 0x9E3779B97F4A7C15ull) >> m_shift);
        }
        void grow();

        std::vector<Slot> m_slots;  // a power of two, at most half full
        std::size_t m_mask = 0;
        unsigned m_shift = 64;
        std::size_t m_size = 0;
    };

    Entry* find(uint32_t offset) { return m_index.find(offset); }
    Entry* fetch(uint32_t offset, IndexError& error);
    Entry& add(uint32_t offset);
    void remove(Entry& entry);
    void markInUse(Entry& entry) { entry.inUseStep = m_step; }
    bool inUse(const Entry& entry) const { return entry.inUseStep == m_step; }
    void markDirty(Entry& entry);
    void trim();
    bool onPath(uint32_t offset) const;

    PageStore& m_store;
    std::size_t m_capacity;
    // Entries live on the heap, so pages do not move; the map finds them.
    std::vector<std::unique_ptr<Entry>> m_entries;
    OffsetIndex m_index;
    std::vector<std::unique_ptr<Entry>> m_spare;   // dropped entries, reused before allocating
    std::vector<Entry*> m_candidates;              // the trim's work list, kept between trims
    // Offsets of changed pages: a flush visits these, not every page held.
    // An offset may be listed after its page went or was written; the
    // lookup then skips it.
    std::vector<uint32_t> m_dirty;
    // Pages marked in use carry the current step; ending the step clears
    // every mark at once.
    uint64_t m_step = 1;
    uint64_t m_clock = 0;
    std::array<uint32_t, kMaxPath> m_path{};
    std::size_t m_pathLength = 0;
    uint64_t m_changes = 0;
    IndexError m_trimError;       // a write that failed while trimming, reported by flush()
    int m_depth = 0;              // CacheSteps open
};

// Marks one public operation on a cache; the outermost one clears the
// in-use marks when it ends, so nested calls keep their pages.
class CacheStep {
public:
    explicit CacheStep(PageCache& cache);
    ~CacheStep();
    CacheStep(const CacheStep&) = delete;
    CacheStep& operator=(const CacheStep&) = delete;

private:
    PageCache& m_cache;
};

}  // namespace vcdx::index
