// The steps that seek and the moves in an order are made of: the order's
// cursor placed for the work area's record, one key on or back in the
// order's direction, the first and last key within the scope, and landing
// the work area on a key's record. One Navigator lives for one call.
#pragma once

#include "order.h"
#include "order_moves.h"
#include "order_seek_key.h"
#include "tree_cursor.h"

#include <cstring>

struct DBFAREA;

namespace vcdx::index {

class Navigator {
public:
    Navigator(DBFAREA& table, Order& order);

    TreeCursor& cursor() { return *m_position.m_cursor; }
    OrderPosition& position() { return m_position; }
    const OrderScope& scope() const { return m_position.scope; }
    bool character() const { return m_character; }
    bool descending() const { return m_order.descending(); }

    // Places the cursor on the current record's key. A record the order
    // does not hold (its FOR condition fails) rests just before the next
    // greater key, so that one step on reaches that key.
    Status sync();

    // One key on (`forward`) or back in the order's direction. `moved`
    // false at either end of the tree, the cursor staying where it was.
    Status step(bool forward, bool& moved);
    // The first or last key of the order within its scope (in the order's
    // direction); `positioned` false when the scope holds no key.
    Status first(bool& positioned);
    Status last(bool& positioned);
    // In key order: the first key not less than `key` over `length`, and
    // the last key not greater; `positioned` false when there is none.
    Status lowerBound(const uint8_t* key, uint16_t length, bool& positioned);
    Status upperBound(const uint8_t* key, uint16_t length, bool& positioned);

    // Three-way comparison of `length` bytes of a stored key with a search
    // key, as the order compares them.
    int compare(const uint8_t* stored, const uint8_t* search, uint16_t length) const {
        if (m_character) return m_position.m_compare(stored, search, length);
        const int c = std::memcmp(stored, search, length);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }

    // Whether the key under the cursor lies in the scope.
    bool inScope() const;
    // The work area goes to the record of the key under the cursor (read
    // when next needed).
    void land();
    // Whether the current record counts for moves: a query bitmap, when
    // one is active, has its bit set.
    bool counts();

private:
    Status fail(const IndexError& e) const;
    void placed();

    DBFAREA& m_table;
    Order& m_order;
    OrderPosition& m_position;
    bool m_character;
};

}  // namespace vcdx::index
