// Building orders from a table's records into the work area's index files:
// a new tag or single index file (dbfOrderCreate) and the rewrite of every
// open index file (dbfOrderListRebuild), with progress sent to the engine's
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
Status createOrder(WORKAREA* wa, DBFAREA& table, const DBORDERCREATEINFO& info, uint16_t& number);

// dbfOrderListRebuild: every index file rewritten from its records in
// order-list order. A file only this work area has open is built whole
// beside it (name plus "~") and renamed over it, so a failure or a crash
// leaves that file as it was; files before it stay rebuilt. A silent
// failure without open orders; 750 for a compound file of a shared table
// (nothing rebuilt then); 1600 when the new file cannot be created.
Status rebuildOrders(WORKAREA* wa, DBFAREA& table);

}  // namespace vcdx
