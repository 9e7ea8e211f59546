// The records side of building an order: the key and FOR expressions of a
// new order compiled against a work area, the key type and length learnt
// from the blank record, the keys of the records in record order, and a
// page store over a driver file to build into.
#pragma once

#include "file_layer.h"
#include "index_writer.h"
#include "key_encoding.h"
#include "order_build.h"
#include "expr_value.h"
#include "query_bitmap.h"
#include "status.h"
#include "vcdx/records.h"

#include <optional>
#include <string_view>
#include <vector>

namespace vcdx::index {

// The records a build reads. Without `bitmap`, every record, keyed when it
// passes the FOR condition. With it, only the records whose bit is set, the
// bitmap standing for the FOR condition, which is tested as well only with
// `recheck`. A record read must also pass `alsoPass` (compiled; empty =
// nothing), as the records of a query bitmap that is only a superset of
// its query must pass the query.
struct RecordChoice {
    std::optional<QueryBitmap> bitmap;
    bool recheck = false;
    std::vector<uint8_t> alsoPass;
    // How many records the build reads of a table of `count`.
    uint64_t reads(uint32_t count) const { return bitmap ? bitmap->countUpTo(count) : count; }
};

struct OrderSource {
    std::vector<uint8_t> key;           // compiled key expression
    std::vector<uint8_t> condition;     // compiled FOR condition, empty = none
    KeyType type = KeyType::Character;
    uint16_t length = 0;                // key bytes
    RecordChoice records;               // every record unless chosen otherwise
};

// Compiles both texts and evaluates the key on the blank record (the work
// area is left there). Errors: the compiler's codes for the key, 5050 for a
// key of length 0 or over 240, 6800 when the FOR text does not compile,
// 7800 when it is not logical.
Status prepareOrder(WORKAREA* wa, std::string_view keyText, std::string_view forText, OrderSource& out);

// The key bytes of an evaluated key value, exactly `length` long: text
// cut or padded with spaces, numbers and dates in their 8-byte encoding.
void encodeKeyValue(const expr::Value& v, KeyType type, uint16_t length, std::vector<uint8_t>& out);
// The same into `out`, which holds `length` bytes.
void encodeKeyValue(const expr::Value& v, KeyType type, uint16_t length, uint8_t* out);

// Reads the chosen records of the table in record order (see RecordChoice)
// and emits the key of each that passes (a null key for the others).
// Evaluation errors end it.
SortError produceKeys(WORKAREA* wa, const OrderSource& source, const EmitKey& emit);

// Pages of an index file opened through the file layer; growth is tracked
// here so that allocation needs no size query.
class FilePageStore : public PageStore {
public:
    explicit FilePageStore(FileHandle file);
    uint64_t size() const override { return m_end; }
    bool read(uint64_t offset, Page& out) override;
    uint32_t allocate() override;
    bool write(uint32_t offset, const Page& page) override;

private:
    FileHandle m_file;
    uint64_t m_end = 0;
};

}  // namespace vcdx::index
