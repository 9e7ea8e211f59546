// Rewriting every open index file of a work area from its records
// (dbfOrderListRebuild), on its own or fed by a pack that reads the
// records anyway, with progress sent to the engine's progress handle.
#pragma once

#include "order_list.h"
#include "status.h"

#include <cstdint>
#include <memory>

namespace vcdx {

// dbfOrderListRebuild: every index file rewritten from its records in
// order-list order. A file only this work area has open is built whole
// beside it (name plus "~") and renamed over it, so a failure or a crash
// leaves that file as it was; files before it stay rebuilt. A silent
// failure without open orders; 750 for a compound file of a shared table
// (nothing rebuilt then); 1600 when the new file cannot be created.
Status rebuildOrders(WORKAREA* wa, DBFAREA& table);

// Orders a pack's rebuild loaded from their old trees since the process
// started (for tests and measurements).
uint64_t ordersCarriedOver();

class TableRebuild;

// The rebuild of every order of an exclusive table fed by a caller that
// reads the records anyway (pack, as it copies the live records into the
// new table), so that the table is read once; the files written are those
// rebuildOrders writes for the finished table.
class OrderRebuildFeed {
public:
    // Null when there is nothing to feed: no open orders, a shared or
    // read-only table, another build running, or an order whose expressions
    // may ask for the record count (known only at the end). The caller then
    // rebuilds once the table is finished.
    static std::unique_ptr<OrderRebuildFeed> start(WORKAREA* wa, DBFAREA& table);
    ~OrderRebuildFeed();
    OrderRebuildFeed(const OrderRebuildFeed&) = delete;
    OrderRebuildFeed& operator=(const OrderRebuildFeed&) = delete;

    // The record in `image` (not changed), record `former` of the table
    // being read, as record `record` of the finished table; records come
    // in order from 1, keeping the order they had. A failure (an expression
    // that cannot be evaluated) makes the feed useless: drop it and rebuild
    // the usual way, which reports the failure.
    Status add(const uint8_t* image, uint32_t record, uint32_t former);
    // Once the finished table is in place: writes every index file from the
    // keys fed, or rebuilds the usual way when the table does not hold
    // exactly the records fed. An order whose old tree holds exactly the
    // keys fed (renumbered) is loaded from that tree without a sort; any
    // other reads the finished table again. Errors as rebuildOrders.
    Status finish();

private:
    OrderRebuildFeed(WORKAREA* wa, DBFAREA& table);

    WORKAREA* m_wa;
    DBFAREA& m_table;
    std::unique_ptr<TableRebuild> m_rebuild;
};

}  // namespace vcdx
