// Cursor steps for seek and the order moves (see order_navigator.h).
#include "order_navigator.h"

#include "dbf_area.h"
#include "key_maintenance.h"
#include "module.h"
#include "record_filter.h"

#include <cstring>

namespace vcdx::index {

// The Navigator works on the order's own OrderPosition, so a cursor made here outlives this object
// and is reused by the next one.
Navigator::Navigator(DBFAREA& table, Order& order)
    : m_table(table), m_order(order), m_position(order.position),
      m_character(order.type() == KeyType::Character) {
    const TreeShape shape = treeShapeOf(order);
    if (!m_position.m_cursor) {
        m_position.m_cursor = std::make_unique<TreeCursor>(order.cache(), shape);
    } else if (m_position.m_cursor->tree().root != shape.root) {
        m_position.m_cursor->setTree(shape);
        m_position.m_record = 0;
    }
    // Character keys compare by the current collation, taken again for each Navigator. The
    // comparator lives in the position, so the pointer handed to the cursor stays valid.
    if (m_character) {
        m_position.m_compare = BoundCompare::current();
        m_position.m_cursor->setCompare(KeyCompare{&BoundCompare::call, &m_position.m_compare});
    }
}

Status Navigator::fail(const IndexError& e) const { return Status::error(e.code, e.text); }

void Navigator::placed() {
    m_position.m_seen = m_order.cache().changes();
    m_position.m_record = cursor().positioned() ? cursor().record() : 0;
}

Status Navigator::sync() {
    TreeCursor& c = cursor();
    // Nothing needs doing when the cursor already stands for this record, the cache has not
    // changed since, and it is either on a key or resting before one.
    if (m_position.m_record == m_table.m_recno && m_position.m_seen == m_order.cache().changes() &&
        (c.positioned() || m_position.m_before))
        return Status::ok();
    Status st = m_table.ensureLoaded();
    if (!st.isOk()) return st;
    uint8_t key[kMaxKeyLength];
    st = m_order.buildKey(m_table.m_workarea, m_table.m_current, key);
    if (!st.isOk()) return st;
    bool found = false;
    // When the record's exact key and record number are not found, the cursor seeks the next key
    // and m_before records that it rests before it.
    IndexError e = c.find(key, m_table.m_recno, found);
    if (!e.isOk()) return fail(e);
    m_position.m_before = !found;
    if (!found) {
        bool positioned = false;
        e = c.seek(key, m_order.keyLength(), positioned);
        if (!e.isOk()) return fail(e);
    }
    m_position.m_seen = m_order.cache().changes();
    m_position.m_record = m_table.m_recno;
    return Status::ok();
}

Status Navigator::step(bool forward, bool& moved) {
    TreeCursor& c = cursor();
    // `up` is the physical direction through the tree, so a forward step in a descending order
    // moves down.
    const bool up = forward != m_order.descending();
    IndexError e;
    if (m_position.m_before) {
        // Resting before the cursor's key: up reaches that key itself.
        m_position.m_before = false;
        if (up) {
            // The cursor already stands on the following key, so the step lands there when it is
            // positioned.
            moved = c.positioned();
        } else if (!c.positioned()) {
            e = c.last(moved);
        } else {
            e = c.previous(moved);
        }
    } else if (!c.positioned()) {
        // An unplaced cursor has nothing to step from.
        moved = false;
    } else {
        e = up ? c.next(moved) : c.previous(moved);
    }
    if (!e.isOk()) return fail(e);
    placed();
    return Status::ok();
}

Status Navigator::lowerBound(const uint8_t* key, uint16_t length, bool& positioned) {
    m_position.m_before = false;
    IndexError e = cursor().seek(key, length, positioned);
    if (!e.isOk()) return fail(e);
    placed();
    return Status::ok();
}

Status Navigator::upperBound(const uint8_t* key, uint16_t length, bool& positioned) {
    TreeCursor& c = cursor();
    m_position.m_before = false;
    // Aim just past every key beginning with `key`: the bytes taken as one
    // number and raised by one. The steps that follow correct the landing
    // for a comparison that is not bytewise, so the result holds under any
    // collation; with bytes they take at most one step.
    uint8_t next[kMaxKeyLength];
    std::memcpy(next, key, length);
    int i = length - 1;
    while (i >= 0 && next[i] == 0xFF) next[i--] = 0;
    IndexError e;
    bool at = false;
    // A key made only of 0xFF bytes has nothing above it, so the search goes straight to the last
    // key.
    if (i >= 0) {
        ++next[i];
        e = c.seek(next, length, at);
    }
    // No key at or above the target: start from the last key.
    if (e.isOk() && !at) e = c.last(at);
    if (!e.isOk()) return fail(e);
    positioned = at;
    if (!at) {
        placed();
        return Status::ok();
    }
    const uint16_t l = length;
    const auto cmp = [&] { return compare(c.key(), key, l); };
    bool moved = true;
    // Steps forward over keys that still compare at or below `key`.
    while (cmp() <= 0 && moved) {
        e = c.next(moved);
        if (!e.isOk()) return fail(e);
    }
    // Steps back until a key no greater than `key` is reached. Running off the front means no such
    // key exists.
    while (cmp() > 0) {
        e = c.previous(moved);
        if (!e.isOk()) return fail(e);
        if (!moved) {
            positioned = false;
            break;
        }
    }
    placed();
    return Status::ok();
}

Status Navigator::first(bool& positioned) {
    // A descending order starts from the high bound, found through upperBound as the last key at
    // or below it.
    const ScopeBound* start = m_order.descending() ? scope().high() : scope().low();
    Status st = Status::ok();
    if (!start) {
        m_position.m_before = false;
        IndexError e = m_order.descending() ? cursor().last(positioned) : cursor().first(positioned);
        if (!e.isOk()) return fail(e);
        placed();
    } else if (m_order.descending()) {
        st = upperBound(start->key.data(), start->key.length, positioned);
    } else {
        st = lowerBound(start->key.data(), start->key.length, positioned);
    }
    // The landing can still fall outside the scope, for example when the low bound lies above
    // every key.
    if (st.isOk() && positioned) positioned = inScope();
    return st;
}

Status Navigator::last(bool& positioned) {
    const ScopeBound* end = m_order.descending() ? scope().low() : scope().high();
    Status st = Status::ok();
    if (!end) {
        m_position.m_before = false;
        IndexError e = m_order.descending() ? cursor().first(positioned) : cursor().last(positioned);
        if (!e.isOk()) return fail(e);
        placed();
    } else if (m_order.descending()) {
        st = lowerBound(end->key.data(), end->key.length, positioned);
    } else {
        st = upperBound(end->key.data(), end->key.length, positioned);
    }
    if (st.isOk() && positioned) positioned = inScope();
    return st;
}

bool Navigator::inScope() const {
    return !scope().active() || scope().holds(m_position.m_cursor->key(), m_character);
}

// Clears BOF and EOF. The record is marked not loaded, so it is read again on its next use.
void Navigator::land() {
    m_table.m_bof = false;
    m_table.m_eof = false;
    m_table.m_recno = cursor().record();
    m_table.m_loaded = false;
    placed();
}

bool Navigator::counts() {
    const RecordFilter* filter = m_table.m_filter;
    // Without a filter or a query bitmap, every record counts.
    return !filter || !filter->hasQuery || filter->query.test(m_table.m_recno);
}

}  // namespace vcdx::index
