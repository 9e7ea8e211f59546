// Search keys: the bytes a seek or a scope bound compares with an order's
// keys, built from the caller's value by the order's key type, and the
// comparison of such a key with stored keys over its length.
#pragma once

#include "index_page.h"
#include "key_encoding.h"
#include "status.h"
#include "vcdx/records.h"
#include "vcdx/services.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vcdx::index {

struct SearchKey {
    std::array<uint8_t, kMaxKeyLength> bytes{}; // the key, `length` bytes used
    uint16_t length = 0;                        // bytes compared, at most the key length

    const uint8_t* data() const { return bytes.data(); }
};

// A key from text by key type: numeric text gives the 8-byte number key,
// date text (the engine's date format, or eight CCYYMMDD digits) the date
// key with a blank or unreadable date as day 0, "T", "Y", "t", "y" (also
// with a leading dot) the logical true key and anything else false;
// character text is taken as it is, cut to the key length, and its length
// is the compared length. `ts` may be null (American dates, 1900s).
SearchKey keyFromText(KeyType type, uint16_t keyLength, std::string_view text, const VCDX_TASKSTATE* ts);

// The search key of a seek value: VT_CHAR text converted by keyFromText;
// any other type gives `length` key bytes (at most the key length) in
// data.bytes, or at data.ptr when more than eight. 3150 for a null text or
// pointer.
Status searchKeyOf(KeyType type, uint16_t keyLength, const VALUE& value, const VCDX_TASKSTATE* ts, SearchKey& out);

// Three-way comparison of `length` bytes of a stored key with a search key:
// character keys through the engine's comparison service under the task's
// collation (bytes when the engine gives none), others as unsigned bytes.
int compareKey(const uint8_t* stored, const uint8_t* search, uint16_t length, bool character);

// compareKey for character keys with the engine's service and the task's
// collation looked up once, for the many comparisons of one call: a seek
// compares a few dozen keys, and finding the service and the task state
// again for each cost more than the comparison itself.
struct BoundCompare {
    VCDX_SVC_KEY_COMPARE service = nullptr; // null: unsigned bytes
    uint16_t collation = 0;

    // The engine's comparison and the collation as they are now.
    static BoundCompare current();
    int operator()(const uint8_t* stored, const uint8_t* search, uint16_t length) const {
        if (service) return service(stored, search, length, collation, 1);
        const int c = std::memcmp(stored, search, length);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // The same as a tree's key comparison, with the BoundCompare as context.
    static int call(const void* context, const uint8_t* a, const uint8_t* b, std::size_t length) {
        return (*static_cast<const BoundCompare*>(context))(a, b, static_cast<uint16_t>(length));
    }
};

}  // namespace vcdx::index
