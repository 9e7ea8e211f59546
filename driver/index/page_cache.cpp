// Page cache of one order (see page_cache.h).
#include "page_cache.h"

#include <algorithm>
#include <bit>

namespace vcdx::index {

namespace {

IndexError fail(int16_t code, std::string text) { return IndexError{code, std::move(text)}; }

}  // namespace

void PageCache::OffsetIndex::set(uint32_t offset, Entry* entry) {
    if ((m_size + 1) * 2 > m_slots.size()) grow();
    std::size_t i = home(offset);
    while (m_slots[i].offset != 0 && m_slots[i].offset != offset) i = (i + 1) & m_mask;
    if (m_slots[i].offset == 0) ++m_size;
    m_slots[i] = Slot{offset, entry};
}

void PageCache::OffsetIndex::erase(uint32_t offset) {
    if (m_slots.empty()) return;
    std::size_t hole = home(offset);
    while (m_slots[hole].offset != offset) {
        if (m_slots[hole].offset == 0) return;
        hole = (hole + 1) & m_mask;
    }
    // Later slots of the same probe run move back into the hole, so that
    // no look-up meets an empty slot before its offset.
    for (std::size_t j = (hole + 1) & m_mask; m_slots[j].offset != 0; j = (j + 1) & m_mask) {
        const std::size_t at = home(m_slots[j].offset);
        if (((j - at) & m_mask) >= ((j - hole) & m_mask)) {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole] = Slot{};
    --m_size;
}

void PageCache::OffsetIndex::clear() {
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    m_size = 0;
}

void PageCache::OffsetIndex::grow() {
    std::vector<Slot> old = std::move(m_slots);
    const std::size_t capacity = std::max<std::size_t>(16, old.size() * 2);
    m_slots.assign(capacity, Slot{});
    m_mask = capacity - 1;
    m_shift = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    m_size = 0;
    for (const Slot& slot : old)
        if (slot.offset != 0) set(slot.offset, slot.entry);
}

PageCache::PageCache(PageStore& store, std::size_t capacity)
    : m_store(store), m_capacity(std::max<std::size_t>(capacity, 2)) {}

PageCache::Entry& PageCache::add(uint32_t offset) {
    if (m_entries.size() >= m_capacity) trim();
    std::unique_ptr<Entry> entry;
    if (m_spare.empty()) {
        entry = std::make_unique<Entry>();
    } else {
        entry = std::move(m_spare.back());
        m_spare.pop_back();
    }
    entry->offset = offset;
    entry->inUseStep = 0;
    entry->dirty = false;
    entry->used = ++m_clock;
    entry->slot = m_entries.size();
    m_index.set(offset, entry.get());
    m_entries.push_back(std::move(entry));
    return *m_entries.back();
}

void PageCache::remove(Entry& entry) {
    // Order does not matter: the clock says which page is newest.
    const std::size_t i = entry.slot;
    m_index.erase(entry.offset);
    if (i + 1 != m_entries.size()) {
        std::swap(m_entries[i], m_entries.back());
        m_entries[i]->slot = i;
    }
    // Trimmed entries are kept for the pages that come next: handing them
    // back to the allocator a trim at a time made it give memory back to
    // the system and fault it in again. Held and spare entries together
    // stay within the capacity (and the pages in use beyond it).
    m_spare.push_back(std::move(m_entries.back()));
    m_entries.pop_back();
}

void PageCache::markDirty(Entry& entry) {
    if (entry.dirty) return;
    entry.dirty = true;
    m_dirty.push_back(entry.offset);
}

PageCache::Entry* PageCache::fetch(uint32_t offset, IndexError& error) {
    if (Entry* held = find(offset)) {
        // The clock moves with every use, so the trim keeps the page used last.
        held->used = ++m_clock;
        markInUse(*held);
        return held;
    }
    // Offset 0 holds a header, never a node; anything else must be a whole
    // page inside the file.
    if (offset == 0 || offset % kPageSize != 0 || uint64_t{offset} + kPageSize > m_store.size()) {
        error = fail(kIndexPageError, "page offset " + std::to_string(offset) + " outside the file");
        return nullptr;
    }
    Entry& entry = add(offset);
    if (!m_store.read(offset, entry.page)) {
        remove(entry);
        error = fail(kIndexPageError, "page at " + std::to_string(offset) + " unreadable");
        return nullptr;
    }
    markInUse(entry);
    return &entry;
}

const Page* PageCache::read(uint32_t offset, IndexError& error) {
    Entry* entry = fetch(offset, error);
    return entry ? &entry->page : nullptr;
}

const Page* PageCache::peek(uint32_t offset, IndexError& error) {
    const Entry* held = find(offset);
    const uint64_t step = held ? held->inUseStep : 0;
    Entry* entry = fetch(offset, error);
    if (!entry) return nullptr;
    entry->inUseStep = step;
    return &entry->page;
}

Page* PageCache::change(uint32_t offset, IndexError& error) {
    Entry* entry = fetch(offset, error);
    if (!entry) return nullptr;
    markDirty(*entry);
    ++m_changes;
    return &entry->page;
}

Page* PageCache::create(uint32_t offset, IndexError& error) {
    discard(offset);  // counts as a change
    const Page zero{};
    if (offset == 0 || offset % kPageSize != 0 || !m_store.write(offset, zero)) {
        error = fail(kIndexWriteError, "new page at " + std::to_string(offset) + " not written");
        return nullptr;
    }
    Entry& entry = add(offset);
    entry.page.fill(0);
    markInUse(entry);
    markDirty(entry);
    return &entry.page;
}

void PageCache::discard(uint32_t offset) {
    ++m_changes;
    if (Entry* entry = find(offset)) remove(*entry);
}

bool PageCache::onPath(uint32_t offset) const {
    return std::find(m_path.begin(), m_path.begin() + m_pathLength, offset) != m_path.begin() + m_pathLength;
}

void PageCache::trim() {
    if (m_entries.size() < 2) return;
    // The least recently used pages go until a quarter of the room is
    // free again, so a trim's cost spreads over the pages added after it.
    // The newest page stays whatever its marks, and so do pages in use
    // and the current path.
    uint64_t newest = 0;
    for (const auto& entry : m_entries) newest = std::max(newest, entry->used);
    std::vector<Entry*>& candidates = m_candidates;
    candidates.clear();
    for (const auto& entry : m_entries)
        if (entry->used != newest && !inUse(*entry) && !onPath(entry->offset)) candidates.push_back(entry.get());
    const std::size_t keep = m_capacity - std::max<std::size_t>(m_capacity / 4, 1);
    const std::size_t excess = m_entries.size() > keep ? m_entries.size() - keep : 0;
    const std::size_t count = std::min(excess, candidates.size());
    if (count < candidates.size())
        std::nth_element(candidates.begin(), candidates.begin() + count, candidates.end(),
                         [](const Entry* a, const Entry* b) { return a->used < b->used; });
    for (std::size_t i = 0; i < count; ++i) {
        Entry& entry = *candidates[i];
        if (entry.dirty) {
            if (!m_store.write(entry.offset, entry.page)) {
                // Kept changed; flush() reports the failure.
                if (m_trimError.isOk())
                    m_trimError = fail(kIndexWriteError, "page at " + std::to_string(entry.offset) + " not written");
                continue;
            }
            entry.dirty = false;
        }
        remove(entry);
    }
    // The lists name offsets; those of pages gone or no longer marked are
    // dropped here so that they stay as short as the pages they stand for.
    if (m_dirty.size() > m_capacity) {
        std::erase_if(m_dirty, [&](uint32_t offset) {
            const Entry* entry = find(offset);
            return !entry || !entry->dirty;
        });
    }
}

void PageCache::clearInUse() { ++m_step; }

IndexError PageCache::flush() {
    IndexError error = m_trimError;
    m_trimError = {};
    std::vector<uint32_t> failed;
    for (uint32_t offset : m_dirty) {
        Entry* entry = find(offset);
        if (!entry || !entry->dirty) continue;
        if (!m_store.write(entry->offset, entry->page)) {
            if (error.isOk()) error = fail(kIndexWriteError, "page at " + std::to_string(entry->offset) + " not written");
            failed.push_back(offset);
            continue;
        }
        entry->dirty = false;
    }
    m_dirty = std::move(failed);
    return error;
}

void PageCache::drop() {
    m_entries.clear();
    m_index.clear();
    m_dirty.clear();
    m_pathLength = 0;
    m_trimError = {};
    ++m_changes;
}

bool PageCache::hasChanges() const {
    return std::any_of(m_dirty.begin(), m_dirty.end(), [&](uint32_t offset) {
        const Entry* entry = m_index.find(offset);
        return entry && entry->dirty;
    });
}

CacheStep::CacheStep(PageCache& cache) : m_cache(cache) { ++m_cache.m_depth; }

CacheStep::~CacheStep() {
    if (--m_cache.m_depth == 0) m_cache.clearInUse();
}

}  // namespace vcdx::index
