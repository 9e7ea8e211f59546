// Page cache of one order (see page_cache.h).
#include "page_cache.h"

#include <algorithm>

namespace vcdx::index {

namespace {

IndexError fail(int16_t code, std::string text) { return IndexError{code, std::move(text)}; }

}  // namespace

PageCache::Entry& PageCache::add(uint32_t offset) {
    if (m_entries.size() >= kTrimAt) trim();
    m_entries.emplace_front();
    Entry& entry = m_entries.front();
    entry.offset = offset;
    m_index[offset] = m_entries.begin();
    return entry;
}

PageCache::Entry* PageCache::fetch(uint32_t offset, IndexError& error) {
    const auto found = m_index.find(offset);
    if (found != m_index.end()) {
        // Recently used pages move to the front, so the trim takes the
        // pages unused longest.
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        found->second->inUse = true;
        return &*found->second;
    }
    // Offset 0 holds a header, never a node; anything else must be a whole
    // page inside the file.
    if (offset == 0 || offset % kPageSize != 0 || uint64_t{offset} + kPageSize > m_store.size()) {
        error = fail(kIndexPageError, "page offset " + std::to_string(offset) + " outside the file");
        return nullptr;
    }
    Page page;
    if (!m_store.read(offset, page)) {
        error = fail(kIndexPageError, "page at " + std::to_string(offset) + " unreadable");
        return nullptr;
    }
    Entry& entry = add(offset);
    entry.page = page;
    entry.inUse = true;
    return &entry;
}

const Page* PageCache::read(uint32_t offset, IndexError& error) {
    Entry* entry = fetch(offset, error);
    return entry ? &entry->page : nullptr;
}

const Page* PageCache::peek(uint32_t offset, IndexError& error) {
    const auto found = m_index.find(offset);
    const bool wasInUse = found != m_index.end() && found->second->inUse;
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
    entry.inUse = true;
    entry.dirty = true;
    return &entry.page;
}

void PageCache::discard(uint32_t offset) {
    ++m_changes;
    const auto found = m_index.find(offset);
    if (found == m_index.end()) return;
    m_entries.erase(found->second);
    m_index.erase(found);
}

bool PageCache::onPath(uint32_t offset) const {
    return std::find(m_path.begin(), m_path.end(), offset) != m_path.end();
}

void PageCache::trim() {
    if (m_entries.size() < 2) return;
    // The newest page is the one used last; it stays whatever its marks.
    for (auto it = std::next(m_entries.begin()); it != m_entries.end();) {
        Entry& entry = *it;
        if (entry.inUse || onPath(entry.offset)) {
            ++it;
            continue;
        }
        if (entry.dirty && !m_store.write(entry.offset, entry.page)) {
            // Kept changed; flush() reports the failure.
            if (m_trimError.isOk())
                m_trimError = fail(kIndexWriteError, "page at " + std::to_string(entry.offset) + " not written");
            ++it;
            continue;
        }
        m_index.erase(entry.offset);
        it = m_entries.erase(it);
    }
}

void PageCache::clearInUse() {
    for (Entry& entry : m_entries) entry.inUse = false;
}

IndexError PageCache::flush() {
    IndexError error = m_trimError;
    m_trimError = {};
    for (Entry& entry : m_entries) {
        if (!entry.dirty) continue;
        if (!m_store.write(entry.offset, entry.page)) {
            if (error.isOk()) error = fail(kIndexWriteError, "page at " + std::to_string(entry.offset) + " not written");
            continue;
        }
        entry.dirty = false;
    }
    return error;
}

void PageCache::drop() {
    m_entries.clear();
    m_index.clear();
    m_path.clear();
    m_trimError = {};
    ++m_changes;
}

bool PageCache::hasChanges() const {
    return std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.dirty; });
}

CacheStep::CacheStep(PageCache& cache) : m_cache(cache) { ++m_cache.m_depth; }

CacheStep::~CacheStep() {
    if (--m_cache.m_depth == 0) m_cache.clearInUse();
}

}  // namespace vcdx::index
