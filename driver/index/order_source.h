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
#include "status.h"
#include "vcdx/records.h"

#include <string_view>
#include <vector>

namespace vcdx::index {

struct OrderSource {
    std::vector<uint8_t> key;           // compiled key expression
    std::vector<uint8_t> condition;     // compiled FOR condition, empty = none
    KeyType type = KeyType::Character;
    uint16_t length = 0;                // key bytes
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

// Reads every record of the table in record order and emits the key of
// each record that passes the FOR condition (a null key for the others).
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
