// Moving a work area in its controlling order: top, bottom and skip within
// the order's scope, the order's position kept in step with the work area,
// and the counted and relative positions of dbfOrderInfo. Each call runs
// inside the index file's use bracket; the table's record position is only
// changed once the order has found where to go.
//
// BOF and EOF: past the last key in scope the area goes to the end position
// (EOF); before the first key in scope it stays on that first record with
// BOF set. A descending order runs from its greatest key.
#pragma once

#include "order_scope.h"
#include "order_seek_key.h"
#include "status.h"
#include "vcdx/records.h"

#include <cstdint>
#include <memory>

struct DBFAREA;

namespace vcdx::index {

class Order;
class TreeCursor;

// Where one order stands, kept with the order between calls.
class OrderPosition {
public:
    OrderPosition();
    ~OrderPosition();
    OrderPosition(const OrderPosition&) = delete;
    OrderPosition& operator=(const OrderPosition&) = delete;

    // The range the order is limited to (dbfSetScope).
    OrderScope scope;
    // The cache's change count when the key count was taken: another
    // program's changes drop the cache, and the count with it.
    uint64_t countSeen = ~uint64_t{0};

    // Forgets the cursor's place (the next move starts from the root).
    void release();

private:
    friend class Navigator;
    std::unique_ptr<TreeCursor> m_cursor;
    uint64_t m_seen = ~uint64_t{0}; // cache changes when the cursor was last placed for m_record
    uint32_t m_record = 0;          // record the cursor was placed for, 0 none
    bool m_before = false;          // that record is not in the order: the cursor rests on the next key
    BoundCompare m_compare;         // the cursor's key comparison, refreshed by each call
};

// The controlling order of a table, null in natural order.
Order* controllingOrder(DBFAREA& table);

// The moves of DBFAREA when an order controls the table.
Status orderGoTop(DBFAREA& table, Order& order);
Status orderGoBottom(DBFAREA& table, Order& order);
Status orderSkip(DBFAREA& table, Order& order, int32_t count);
// dbfSkipFilter in the order: each of `count` steps moves one key and then
// on past hidden records. Running off the end gives the end position;
// running off the beginning returns to the last visible record passed,
// with BOF set (the end position when the call began there).
Status orderSkipFilter(DBFAREA& table, Order& order, int32_t count);

// Keys in the order within its scope (counted once, then cached until the
// order changes).
Status orderKeyCount(DBFAREA& table, Order& order, uint64_t& count);
// The current key's place in the order (within the scope) from 0 to 1;
// 1 at the end position.
Status orderRelativePosition(DBFAREA& table, Order& order, double& position);
// Goes to the key at `position` (0 the first key in scope, 1 the last).
Status orderGoRelative(DBFAREA& table, Order& order, double position);
// The key of the current record, the order first placed on it: character
// keys as stored, numbers in 24 characters with 8 decimals, dates as
// CCYYMMDD, logicals T or F. `out` has room for 261 bytes.
Status orderCurrentKeyText(DBFAREA& table, Order& order, char* out, uint16_t& length);

// The codes of dbfOrderInfo that need the order's position or scope: 4 key
// count, 6 relative position, 7 go to a relative position (read from
// result.data.dbl), 12 and 13 the scope's top and bottom text, 14 the
// current key as text, 18 toggle the descending flag (the previous value
// answered). Texts go to result.data.text (261 bytes). Other codes fail
// silently.
Status navigationInfo(DBFAREA& table, Order& order, uint16_t code, VALUE& result);

}  // namespace vcdx::index
