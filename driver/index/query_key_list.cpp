// Building and following the key-ordered list of a small query result (see
// query_key_list.h). The list gives the same records in the same order as
// the walk over the order's keys would: the records whose query bit is set,
// sorted by key as the tree holds them, equal keys by record number.
#include "query_key_list.h"

#include "dbf_area.h"
#include "order.h"
#include "order_seek_key.h"
#include "record_filter.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace vcdx {
namespace {

// The list of the area's query for `order`, while nothing changed under it.
const KeyOrderedList* currentList(DBFAREA& table, index::Order& order) {
    const RecordFilter* f = table.m_filter;
    if (!f || !f->hasQuery || !f->keyList) return nullptr;
    const KeyOrderedList& list = *f->keyList;
    if (list.order != &order || list.bag != &order.bag() || list.headerOffset != order.headerOffset() ||
        list.root != order.root() || list.records != table.count() || list.seen != order.cache().changes() ||
        list.entries.empty())
        return nullptr;
    // A scope keeps keys out that the list would give.
    if (order.position.scope.active() || order.descending()) return nullptr;
    return &list;
}

// Stands on `record` of the list; the order finds its key again from the
// record at its next move.
void land(DBFAREA& table, index::Order& order, uint32_t record) {
    table.m_recno = record;
    table.m_bof = false;
    table.m_eof = false;
    table.m_loaded = false;
    order.position.release();
    order.m_cachedPosition = 0;
}

}  // namespace

int32_t KeyOrderedList::find(uint32_t record) const {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].record == record) return static_cast<int32_t>(i);
    return -1;
}

Status buildKeyList(DBFAREA& table, index::Order& order, uint32_t count) {
    RecordFilter* f = table.m_filter;
    if (!f || !f->hasQuery || count < 2 || count > kKeyListMost || count > table.count() / 5) return Status::ok();
    if (order.descending() || order.unique() || order.hasFor() || order.custom()) return Status::ok();
    if (order.position.scope.active() || currentList(table, order)) return Status::ok();
    f->keyList.reset();
    const uint16_t length = order.keyLength();
    std::vector<uint32_t> records;
    f->query.forEachSet(table.count(), [&](uint32_t r) {
        records.push_back(r);
        return records.size() <= kKeyListMost;
    });
    if (records.size() != count) return Status::ok();

    // Each record's key, read through the ordinary record path.
    const uint32_t spot = table.m_eof ? table.count() + 1 : table.m_recno;
    const bool bof = table.m_bof, found = table.m_found;
    std::vector<uint8_t> keys(std::size_t{count} * length);
    Status st = Status::ok();
    for (uint32_t i = 0; i < count && st.isOk(); ++i) {
        st = table.go(records[i]);
        if (st.isOk()) st = order.buildKey(table.m_workarea, table.m_current, keys.data() + std::size_t{i} * length);
    }
    Status back = table.go(spot);
    table.m_bof = table.m_bof || bof;
    table.m_found = found;
    if (!st.isOk()) return st;
    if (!back.isOk()) return back;

    const bool character = order.type() == index::KeyType::Character;
    std::vector<uint32_t> at(count);
    std::iota(at.begin(), at.end(), 0u);
    std::sort(at.begin(), at.end(), [&](uint32_t a, uint32_t b) {
        const int c = index::compareKey(keys.data() + std::size_t{a} * length, keys.data() + std::size_t{b} * length,
                                        length, character);
        return c != 0 ? c < 0 : records[a] < records[b];
    });
    auto list = std::make_unique<KeyOrderedList>();
    list->order = &order;
    list->bag = &order.bag();
    list->headerOffset = order.headerOffset();
    list->root = order.root();
    list->records = table.count();
    list->seen = order.cache().changes();
    list->keyLength = length;
    list->keys.resize(keys.size());
    for (uint32_t i = 0; i < count; ++i) {
        KeyListEntry e;
        e.record = records[at[i]];
        e.previous = static_cast<int32_t>(i) - 1;
        e.next = i + 1 < count ? static_cast<int32_t>(i) + 1 : -1;
        list->entries.push_back(e);
        std::memcpy(list->keys.data() + std::size_t{i} * length, keys.data() + std::size_t{at[i]} * length, length);
    }
    list->first = 0;
    list->last = static_cast<int32_t>(count) - 1;
    f->keyList = std::move(list);
    return Status::ok();
}

Status skipByKeyList(DBFAREA& table, index::Order& order, int32_t count, bool& done) {
    done = false;
    const KeyOrderedList* list = currentList(table, order);
    if (!list || count == 0) return Status::ok();
    int64_t steps = count < 0 ? -int64_t{count} : count;
    int32_t i = -1;
    if (table.m_eof) {
        if (count > 0) return Status::ok();
        // Back from the end: the last record of the result is the first step.
        i = list->last;
        --steps;
    } else {
        i = list->find(table.m_recno);
        if (i < 0) return Status::ok();
    }
    for (; steps > 0; --steps) {
        const int32_t next = count > 0 ? list->entries[i].next : list->entries[i].previous;
        if (next < 0) break;
        i = next;
    }
    done = true;
    if (steps > 0 && count > 0) {
        table.toPhantom();
        order.position.release();
        order.m_cachedPosition = 0;
        return Status::ok();
    }
    land(table, order, list->entries[i].record);
    // Run off the first record going back: it stays, BOF set.
    if (steps > 0) table.m_bof = true;
    return Status::ok();
}

Status seekByKeyList(DBFAREA& table, index::Order& order, const uint8_t* key, uint16_t length, bool soft,
                     bool exact, bool& found, bool& done) {
    found = false;
    done = false;
    const KeyOrderedList* list = currentList(table, order);
    if (!list || length > list->keyLength) return Status::ok();
    done = true;
    const bool character = order.type() == index::KeyType::Character;
    // Records left out of the list have their query bit clear, so the
    // tree's walk would pass them as hidden: starting at the first listed
    // key at or after the search key gives the same record.
    std::size_t i = 0;
    std::size_t n = list->entries.size();
    while (n > 0) {
        const std::size_t half = n / 2;
        if (index::compareKey(list->key(i + half), key, length, character) < 0) {
            i += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    for (; i < list->entries.size(); ++i) {
        const uint8_t* stored = list->key(i);
        bool matched = index::compareKey(stored, key, length, character) == 0;
        bool whole = matched;
        for (uint16_t b = length; whole && b < list->keyLength; ++b) whole = stored[b] == order.pad();
        const bool stay = whole || (matched && (soft || !exact)) || (!matched && soft);
        if (!stay) break;
        land(table, order, list->entries[i].record);
        if (table.passes()) {
            found = matched;
            return Status::ok();
        }
    }
    table.toPhantom();
    order.position.release();
    order.m_cachedPosition = 0;
    return Status::ok();
}

Status endByKeyList(DBFAREA& table, index::Order& order, bool top, bool& done) {
    done = false;
    const KeyOrderedList* list = currentList(table, order);
    if (!list) return Status::ok();
    land(table, order, list->entries[top ? list->first : list->last].record);
    // A filter or the deleted setting may hide it: the tree walk decides.
    done = table.passes();
    return Status::ok();
}

}  // namespace vcdx
