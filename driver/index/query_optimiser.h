// The query optimiser: turns a compiled logical expression, as far as the
// open orders allow, into a bitmap of the records for which it is true.
// Comparisons of a record-dependent side with a constant are answered from
// key ranges of a matching order, connectives combine the bitmaps. The
// outcome is full (the bitmap is the answer), partial (a superset: the
// expression must still be evaluated for the records in it) or none.
// It may change how fast a query is answered, never which records it gives.
#pragma once

#include "dbf_area.h"
#include "key_encoding.h"
#include "query_bitmap.h"
#include "status.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace vcdx::query {

// One open order as the optimiser reads it.
class OrderView {
public:
    virtual ~OrderView() = default;
    virtual std::string_view tagName() const = 0;
    // Compiled forms (with their header) of the key expression and of the
    // FOR condition (null when the order has none).
    virtual const uint8_t* keyCode() const = 0;
    virtual const uint8_t* forCode() const = 0;
    virtual bool unique() const = 0;
    virtual bool custom() const = 0;
    virtual index::KeyType keyType() const = 0;
    virtual uint16_t keyLength() const = 0;
    // Visits every key, keyLength() bytes each with its record, in ascending
    // key order (a descending order too), from the first key not below
    // `from` (from the first key when `from` is empty), until `visit`
    // returns false.
    using Visit = std::function<bool(const uint8_t* key, uint32_t record)>;
    virtual Status walk(std::string_view from, const Visit& visit) = 0;
    // The same walk in runs: neighbouring keys whose first `prefix` bytes
    // agree come as one call with those bytes and their records, so that
    // building a bitmap compares once per run. This version groups the
    // keys of walk(); orders that can read runs straight from their pages
    // do better.
    using RunVisit = std::function<bool(const uint8_t* prefix, const uint32_t* records, std::size_t count)>;
    virtual Status walkRuns(std::string_view from, std::size_t prefix, const RunVisit& visit);
};

// The orders of a work area, in list order, and the controlling one.
struct OrderSet {
    std::vector<OrderView*> orders;
    OrderView* controlling = nullptr;
};

enum class Outcome : int16_t { None = 0, Partial = 1, Full = 2 };

// Optimises the compiled query `code` of `table` over `orders`. With
// `build` the bitmap is made for the table's current record count (exact
// for Full, a superset for Partial, untouched for None); without it only
// the outcome is worked out and no order is read. For Partial, `residual`
// (when given) receives a compiled condition that decides for a record of
// the bitmap as the whole query would: the parts the bitmap answers
// exactly are left out of it.
Status optimise(DBFAREA& table, const uint8_t* code, const OrderSet& orders, bool build, Outcome& outcome,
                QueryBitmap& bitmap, std::vector<uint8_t>* residual = nullptr);

}  // namespace vcdx::query
