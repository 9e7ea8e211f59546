// The key-ordered list of a small query result: the few records of the
// query bitmap in the controlling order's key order, so that top, bottom
// and skip in that order go from one record of the result to the next
// without walking the keys between them. Built when a count finds the
// result small; it stands only while the order's pages are unchanged since
// (another program's change, a key written, an append all change them), and
// is dropped with the query or whenever its bitmap is edited.
#pragma once

#include "status.h"

#include <cstdint>
#include <vector>

struct DBFAREA;

namespace vcdx {
namespace index {
class Order;
}

struct KeyListEntry {
    uint32_t record = 0;
    int32_t previous = -1; // entry before in key order, -1 = none
    int32_t next = -1;     // entry after, -1 = none
};

struct KeyOrderedList {
    // The order it was built for: its address alone could be a later
    // order's, so where its tree lies and the table's size are kept too.
    const index::Order* order = nullptr;
    const void* bag = nullptr;
    uint32_t headerOffset = 0, root = 0, records = 0;
    uint64_t seen = 0;                 // the order's page changes when it was built
    std::vector<KeyListEntry> entries; // entry 0 is the first in key order
    std::vector<uint8_t> keys;         // entry i's key at i * keyLength
    uint16_t keyLength = 0;
    int32_t first = -1, last = -1;

    const uint8_t* key(std::size_t entry) const { return keys.data() + entry * keyLength; }

    // The entry of `record`, -1 when it is not in the list.
    int32_t find(uint32_t record) const;
};

// Results of 2 to kKeyListMost records, at most a fifth of the table, get
// a list (for an ascending order that holds every record).
inline constexpr uint32_t kKeyListMost = 128;

// Builds the list of the query bitmap's `count` records for `order` when
// the result is small enough and the order has none yet. The area's
// position is kept.
Status buildKeyList(DBFAREA& table, index::Order& order, uint32_t count);

// Skips `count` records of the result from the current record in `order`
// by the list (the current record must be one of them, or the area at its
// end going back). `done` stays false when the list cannot answer: the
// caller walks the tree then.
Status skipByKeyList(DBFAREA& table, index::Order& order, int32_t count, bool& done);

// Seeks `key` (its first `length` bytes compared) among the records of the
// result in `order`, with the rules of a seek in the tree: the first listed
// key at or after it that matches as `soft` and `exact` allow, passing
// records that are hidden; the end position when none does. `found` tells
// whether a key matched. `done` stays false when the list cannot answer.
Status seekByKeyList(DBFAREA& table, index::Order& order, const uint8_t* key, uint16_t length, bool soft,
                     bool exact, bool& found, bool& done);

// Goes to the first (last) record of the result in `order` when the list
// can tell and that record is visible; `done` false otherwise.
Status endByKeyList(DBFAREA& table, index::Order& order, bool top, bool& done);

}  // namespace vcdx
