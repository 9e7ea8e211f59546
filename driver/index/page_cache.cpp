// Page cache of one order (see page_cache.h).
#include "page_cache.h"

#include <algorithm>

namespace vcdx::index {

namespace {

IndexError fail(int16_t code, std::string text) { return IndexError{code, std::move(text)}; }

}  // namespace

PageCache::Entry* PageCache::find(uint32_t offset) {
    for (const auto& entry : m_entries)
        if (entry->offset == offset) return entry.get();
    return nullptr;
}

PageCache::Entry& PageCache::add(uint32_t offset) {
    if (m_entries.size() >= kTrimAt) trim();
    std::unique_ptr<Entry> entry;
    if (m_spare.empty()) {
        entry = std::make_unique<Entry>();
    } else {
        entry = std::move(m_spare.back());
        m_spare.pop_back();
    }
    entry->offset = offset;
    entry->inUse = false;
    entry->dirty = false;
    entry->used = ++m_clock;
    m_entries.push_back(std::move(entry));
    return *m_entries.back();
}

void PageCache::remove(std::size_t i) {
    // Order does not matter: the clock says which page is newest.
    std::swap(m_entries[i], m_entries.back());
    if (m_spare.size() < kTrimAt) m_spare.push_back(std::move(m_entries.back()));
    m_entries.pop_back();
}

PageCache::Entry* PageCache::fetch(uint32_t offset, IndexError& error) {
    if (Entry* held = find(offset)) {
        // The clock moves with every use, so the trim keeps the page used last.
        held->used = ++m_clock;
        held->inUse = true;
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
        remove(m_entries.size() - 1);
        error = fail(kIndexPageError, "page at " + std::to_string(offset) + " unreadable");
        return nullptr;
    }
    entry.inUse = true;
    return &entry;
}

const Page* PageCache::read(uint32_t offset, IndexError& error) {
    Entry* entry = fetch(offset, error);
    return entry ? &entry->page : nullptr;
}

const Page* PageCache::peek(uint32_t offset, IndexError& error) {
    const Entry* held = find(offset);
    const bool wasInUse = held && held->inUse;
    Entry* entry = fetch(offset, error);
    if (!entry) return nullptr;
    entry->inUse = wasInUse;
    return &entry->page;
}

Page* PageCache::change(uint32_t offset, IndexError& error) {
    Entry* entry = fetch(offset, error);
    if (!entry) return nullptr;
    entry->dirty = true;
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
    entry.inUse = true;
    entry.dirty = true;
    return &entry.page;
}

void PageCache::discard(uint32_t offset) {
    ++m_changes;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->offset == offset) {
            remove(i);
            return;
        }
    }
}

bool PageCache::onPath(uint32_t offset) const {
    return std::find(m_path.begin(), m_path.end(), offset) != m_path.end();
}

void PageCache::trim() {
    if (m_entries.size() < 2) return;
    // The newest page is the one used last; it stays whatever its marks.
    uint64_t newest = 0;
    for (const auto& entry : m_entries) newest = std::max(newest, entry->used);
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        Entry& entry = *m_entries[i];
        if (entry.used == newest || entry.inUse || onPath(entry.offset)) continue;
        if (entry.dirty && !m_store.write(entry.offset, entry.page)) {
            // Kept changed; flush() reports the failure.
            if (m_trimError.isOk())
                m_trimError = fail(kIndexWriteError, "page at " + std::to_string(entry.offset) + " not written");
            continue;
        }
        remove(i);
    }
}

void PageCache::clearInUse() {
    for (const auto& entry : m_entries) entry->inUse = false;
}

IndexError PageCache::flush() {
    IndexError error = m_trimError;
    m_trimError = {};
    for (const auto& entry : m_entries) {
        if (!entry->dirty) continue;
        if (!m_store.write(entry->offset, entry->page)) {
            if (error.isOk()) error = fail(kIndexWriteError, "page at " + std::to_string(entry->offset) + " not written");
            continue;
        }
        entry->dirty = false;
    }
    return error;
}

void PageCache::drop() {
    m_entries.clear();
    m_path.clear();
    m_trimError = {};
    ++m_changes;
}

bool PageCache::hasChanges() const {
    return std::any_of(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->dirty; });
}

CacheStep::CacheStep(PageCache& cache) : m_cache(cache) { ++m_cache.m_depth; }

CacheStep::~CacheStep() {
    if (--m_cache.m_depth == 0) m_cache.clearInUse();
}

}  // namespace vcdx::index
