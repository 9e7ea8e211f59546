// Top, bottom and skip in the controlling order, and the counted and
// relative positions (see order_moves.h).
#include "order_moves.h"

#include "dbf_area.h"
#include "julian_date.h"
#include "number_text.h"
#include "order_list.h"
#include "order_navigator.h"
#include "query_key_list.h"

#include <cmath>
#include <cstring>

namespace vcdx::index {

// The constructor and destructor are defined here, where TreeCursor is a complete type, as
// std::unique_ptr needs in order to delete it.
OrderPosition::OrderPosition() = default;
OrderPosition::~OrderPosition() = default;

// The cursor object is kept. Only its place and the record it stood for are dropped, so the next
// sync searches again.
void OrderPosition::release() {
    if (m_cursor) m_cursor->release();
    m_record = 0;
    m_before = false;
}

namespace {

// Every move starts with the table's record written and its count known.
Status prepare(DBFAREA& table) {
    Status st = table.flush();
    if (st.isOk()) st = table.refreshCount();
    return st;
}

// Passes over records hidden from filtered moves, in the order's
// direction; none left: the end position with BOF set, as a table with no
// visible record has.
Status skipHidden(DBFAREA& table, Navigator& nav, bool forward) {
    // Each pass steps one key in the order's direction and loads that record until one passes. Top
    // passes forward, bottom backward.
    while (!table.passes()) {
        bool moved = false;
        Status st = nav.step(forward, moved);
        if (!st.isOk()) return st;
        // Either the order ran out or the next key lies outside the scope.
        if (!moved || !nav.inScope()) {
            table.toPhantom();
            table.m_bof = true;
            return Status::ok();
        }
        nav.land();
    }
    return Status::ok();
}

Status goEnd(DBFAREA& table, Order& order, bool top) {
    Status st = prepare(table);
    if (!st.isOk()) return st;
    IndexUse use(order.bag(), *table.m_workarea);
    if (!use.isOk()) return use.status();
    // A small query result knows its first and last record in this order.
    bool listed = false;
    // When `listed` comes back true, the key list has already placed the area.
    st = endByKeyList(table, order, top, listed);
    if (!st.isOk() || listed) return st;
    Navigator nav(table, order);
    bool positioned = false;
    st = top ? nav.first(positioned) : nav.last(positioned);
    if (!st.isOk()) return st;
    // Either the order is empty or no key lies in the scope.
    if (!positioned) {
        table.toPhantom();
        table.m_bof = true;
        return Status::ok();
    }
    nav.land();
    st = skipHidden(table, nav, top);
    // The record changed, so the cached relative position no longer holds.
    order.m_cachedPosition = 0;
    return st;
}

// Steps `count` keys that count (query bitmap) on or back.
Status stepKeys(DBFAREA& table, Navigator& nav, int64_t count, bool forward) {
    uint32_t lastCounted = table.m_recno;
    // Only keys that pass the query bitmap use up a step. From A, with keys A (counted), B (not
    // counted), C (counted) and D (counted), count 2 passes B and lands on D.
    for (int64_t i = 0; i < count;) {
        bool moved = false;
        Status st = nav.step(forward, moved);
        if (!st.isOk()) return st;
        if (!moved || !nav.inScope()) {
            // Off the far end: the end position.
            if (forward) {
                table.toPhantom();
                return Status::ok();
            }
            // Before the first key: back onto it, BOF set; onto the last
            // record that counted when the first key does not.
            if (moved) st = nav.step(true, moved);
            if (!st.isOk()) return st;
            nav.land();
            // The first key does not count, so the area goes back to the last counted record. The
            // released cursor will search from that record next time.
            if (!nav.counts()) {
                table.m_recno = lastCounted;
                table.m_loaded = false;
                nav.position().release();
            }
            table.m_bof = true;
            return Status::ok();
        }
        nav.land();
        if (nav.counts()) {
            ++i;
            lastCounted = table.m_recno;
        }
    }
    return Status::ok();
}

}  // namespace

Order* controllingOrder(DBFAREA& table) { return table.m_orders ? table.m_orders->controlling() : nullptr; }

Status orderGoTop(DBFAREA& table, Order& order) { return goEnd(table, order, true); }

Status orderGoBottom(DBFAREA& table, Order& order) { return goEnd(table, order, false); }

Status orderSkip(DBFAREA& table, Order& order, int32_t count) {
    Status st = prepare(table);
    if (!st.isOk()) return st;
    // A skip of 0, or a forward skip at the end position, moves nothing.
    if (count == 0 || (count > 0 && table.m_eof)) {
        // Nothing to move: the record is read again, the end position stays.
        if (table.m_eof) {
            table.toPhantom();
        } else {
            table.m_bof = false;
            table.m_loaded = false;
        }
        return Status::ok();
    }
    IndexUse use(order.bag(), *table.m_workarea);
    if (!use.isOk()) return use.status();
    // A small query result goes from record to record by its list.
    bool listed = false;
    st = skipByKeyList(table, order, count, listed);
    if (!st.isOk() || listed) return st;
    Navigator nav(table, order);
    order.m_cachedPosition = 0;
    // The magnitude is taken in 64 bits so that -2147483648 becomes 2147483648 without overflow.
    int64_t steps = count < 0 ? -static_cast<int64_t>(count) : count;
    if (table.m_eof) {
        // Back from the end position: the last key is the first step.
        bool positioned = false;
        st = nav.last(positioned);
        if (!st.isOk()) return st;
        if (!positioned) {
            table.toPhantom();
            table.m_bof = true;
            return Status::ok();
        }
        nav.land();
        // A skip of -1 from the end position is used up by landing on the last key, provided that
        // key counts.
        if (nav.counts()) --steps;
    } else {
        // The cursor is placed on the current record's key before stepping.
        st = nav.sync();
        if (!st.isOk()) return st;
    }
    table.m_bof = false;
    return stepKeys(table, nav, steps, count > 0);
}

Status orderSkipFilter(DBFAREA& table, Order& order, int32_t count) {
    Status st = prepare(table);
    // A count of 0 just rereads the record through orderSkip(table, order, 0).
    if (!st.isOk() || count == 0) return st.isOk() ? orderSkip(table, order, 0) : st;
    const int32_t step = count < 0 ? -1 : 1;
    const int64_t steps = count < 0 ? -static_cast<int64_t>(count) : count;
    const bool startedAtEnd = table.m_eof;
    uint32_t lastPassed = table.m_recno;
    for (int64_t i = 0; i < steps; ++i) {
        // Each orderSkip moves one counted key. The inner loop repeats it until the record passes
        // the filter.
        do {
            st = orderSkip(table, order, step);
            // A forward run off the end stops at the end position reached by orderSkip.
            if (!st.isOk() || table.m_eof) return st;
            // orderSkip sets BOF when a backward step runs off the first key.
            if (step < 0 && table.m_bof) {
                if (startedAtEnd) {
                    table.toPhantom();
                } else {
                    // On the first step, lastPassed is the record the call began on.
                    st = table.go(lastPassed);
                }
                table.m_bof = true;
                return st;
            }
        } while (!table.passes());
        lastPassed = table.m_recno;
    }
    return Status::ok();
}

Status orderKeyCount(DBFAREA& table, Order& order, uint64_t& count) {
    Status st = table.flush();
    if (!st.isOk()) return st;
    IndexUse use(order.bag(), *table.m_workarea);
    if (!use.isOk()) return use.status();
    // The cache is used only when it is nonzero and the cache's change count has not moved since.
    // An empty order is therefore counted on every call.
    if (order.m_cachedKeyCount && order.position.countSeen == order.cache().changes()) {
        count = order.m_cachedKeyCount;
        return Status::ok();
    }
    Navigator nav(table, order);
    count = 0;
    // Without a scope, the cursor counts every key. With a scope, the keys are walked from the
    // first in scope until the first one past it.
    if (!nav.scope().active()) {
        IndexError e = nav.cursor().count(count);
        if (!e.isOk()) return Status::error(e.code, e.text);
    } else {
        bool at = false;
        st = nav.first(at);
        while (st.isOk() && at) {
            ++count;
            st = nav.step(true, at);
            at = at && nav.inScope();
        }
        if (!st.isOk()) return st;
    }
    // The work area has not moved; its position is found again next time.
    nav.position().release();
    order.m_cachedKeyCount = count;
    order.position.countSeen = order.cache().changes();
    return Status::ok();
}

Status orderRelativePosition(DBFAREA& table, Order& order, double& position) {
    uint64_t keys = 0;
    Status st = orderKeyCount(table, order, keys);
    if (!st.isOk()) return st;
    // At the end position with keys the answer is 1. An empty order answers 0, even at the end
    // position.
    if (table.m_eof || keys == 0) {
        position = table.m_eof && keys ? 1.0 : 0.0;
        return Status::ok();
    }
    // The place is counted again when none is cached or the work area has moved to another record.
    if (!order.m_cachedPosition || order.m_currentRecord != table.m_recno) {
        IndexUse use(order.bag(), *table.m_workarea);
        if (!use.isOk()) return use.status();
        Navigator nav(table, order);
        st = nav.sync();
        if (!st.isOk()) return st;
        // Counted back to the first key in scope.
        uint64_t place = 1;
        bool moved = true;
        while (true) {
            st = nav.step(false, moved);
            if (!st.isOk()) return st;
            if (!moved || !nav.inScope()) break;
            ++place;
        }
        nav.position().release();
        order.m_cachedPosition = place;
        order.m_currentRecord = table.m_recno;
    }
    // Place 3 of 5 keys gives (3-1)/(5-1) = 0.5. A single key gives 0.
    position = keys > 1 ? static_cast<double>(order.m_cachedPosition - 1) / static_cast<double>(keys - 1) : 0.0;
    if (position > 1.0) position = 1.0;
    return Status::ok();
}

Status orderGoRelative(DBFAREA& table, Order& order, double position) {
    uint64_t keys = 0;
    Status st = orderKeyCount(table, order, keys);
    if (!st.isOk()) return st;
    // An empty order goes to top, which leaves the area at the phantom record with BOF set.
    if (keys == 0) return goEnd(table, order, true);
    if (!(position > 0.0)) position = 0.0;  // NaN as well
    if (position > 1.0) position = 1.0;
    // With 5 keys, 0.5 gives llround(2.0) = 2, the third key, and 0.3 gives llround(1.2) = 1, the
    // second.
    const uint64_t target = static_cast<uint64_t>(std::llround(position * static_cast<double>(keys - 1)));
    st = goEnd(table, order, true);
    // A target of 0 is top itself. EOF after top means no visible record is left to step from.
    if (!st.isOk() || table.m_eof || target == 0) return st;
    IndexUse use(order.bag(), *table.m_workarea);
    if (!use.isOk()) return use.status();
    Navigator nav(table, order);
    st = nav.sync();
    if (!st.isOk()) return st;
    // These steps ignore the filter and the query bitmap. Running out of scope stops on the last
    // key in scope.
    for (uint64_t i = 0; i < target; ++i) {
        bool moved = false;
        st = nav.step(true, moved);
        if (!st.isOk()) return st;
        if (!moved || !nav.inScope()) break;
        nav.land();
    }
    order.m_cachedPosition = 0;
    return Status::ok();
}

Status orderCurrentKeyText(DBFAREA& table, Order& order, char* out, uint16_t& length) {
    Status st = table.flush();
    if (!st.isOk()) return st;
    {
        IndexUse use(order.bag(), *table.m_workarea);
        if (!use.isOk()) return use.status();
        Navigator nav(table, order);
        // At the end position the cursor is not placed, and the key is built from whatever record
        // the table then loads.
        if (!table.m_eof) st = nav.sync();
        if (!st.isOk()) return st;
    }
    st = table.ensureLoaded();
    if (!st.isOk()) return st;
    uint8_t key[kMaxKeyLength];
    st = order.buildKey(table.m_workarea, table.m_current, key);
    if (!st.isOk()) return st;
    switch (order.type()) {
    case KeyType::Character:
        length = order.keyLength();
        std::memcpy(out, key, length);
        break;
    case KeyType::Numeric:
        // Numbers are written 24 characters wide with 8 decimals.
        length = 24;
        formatNumber(decodeNumber(key), 24, 8, out);
        break;
    case KeyType::Date:
        length = 8;
        digitsFromJulian(static_cast<int32_t>(decodeDate(key)), out);
        break;
    case KeyType::Logical:
        length = 1;
        out[0] = static_cast<char>(key[0]);
        break;
    }
    // The terminator needs one byte past `length`, up to 261 bytes in all.
    out[length] = 0;
    return Status::ok();
}

}  // namespace vcdx::index
