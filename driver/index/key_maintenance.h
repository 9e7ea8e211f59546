// Keeping the orders of a table in step with its records: after a record
// image is written, each open order loses the key of the old image and
// gains the key of the new one. Tree changes go through the order's page
// cache and the free list of its index file, inside the file's use bracket
// (the lock of a shared file, changed pages written before it ends).
#pragma once

#include "order.h"
#include "status.h"
#include "tree_update.h"
#include "vcdx/records.h"

#include <cstdint>

struct DBFAREA;

namespace vcdx::index {

// What an order's tree looks like to the cursor and the updater: its keys
// compared by the engine's comparison when they are character keys.
TreeShape treeShapeOf(const Order& order);

// One key of one record into or out of an order, inside a use bracket the
// caller holds. `inserted` false when a unique order already holds the key;
// `found` false when the order does not hold this key of this record. Page
// errors come back with their code (2102, 2500) and the file's path.
Status insertOrderKey(Order& order, const uint8_t* key, uint32_t record, bool& inserted);
Status removeOrderKey(Order& order, const uint8_t* key, uint32_t record, bool& found, bool walkEqualKeys = true);

// After the current record of `table` was written: `isNew` when it was
// appended and no order holds its keys yet, else `oldImage` is the record
// as it was stored before. Custom orders only follow records they hold.
// 4650 when a plain order lacks the old key, 4750 when a key cannot be
// inserted; key and FOR evaluation errors as the evaluator gives them.
Status maintainKeys(DBFAREA& table, const uint8_t* oldImage, bool isNew);

}  // namespace vcdx::index
