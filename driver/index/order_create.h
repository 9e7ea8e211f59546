// Building a new order from a table's records: a tag of a compound file or
// a single index file (dbfOrderCreate), with progress sent to the engine's
// progress handle. One build runs at a time in the process.
#pragma once

#include "order_list.h"
#include "status.h"
#include "vcdx/records.h"

#include <cstdint>

namespace vcdx {

// dbfOrderCreate. The order's number in `number`. Errors: 750 (a tag in
// the production index of a shared table), 5050, 6800, 7800 and the
// compiler's codes (expressions), 800 (an existing file of another kind),
// 1600 (a file that cannot be created), 5800, 4900, 4300, 2000 (read-only
// table). On failure the order list is as before and no work file remains.
// An order with a FOR condition made while a query bitmap is set is built
// from the bitmap's records instead of the condition (which OC_REEVALUATE
// asks to be tested as well); the query is cleared once the order is made,
// and kept as it was when the creation fails. A custom order takes no
// records and leaves the query alone.
Status createOrder(WORKAREA* wa, DBFAREA& table, const DBORDERCREATEINFO& info, uint16_t& number);

}  // namespace vcdx
