// The order entry points: opening, closing, choosing and building orders.
// Each is a shim over the work area's OrderList (order_list.h) and the
// builds of order_create.h and order_rebuild.h.
#include "entry_guard.h"
#include "order_create.h"
#include "order_list.h"
#include "order_rebuild.h"
#include "vcdx/entry.h"

using vcdx::OrderList;
using vcdx::Status;

extern "C" {

DBSTATUS VCDX_API dbfOrderListAdd(WORKAREA* wa, DBORDERINFO* info) {
    return vcdx::withTable(wa, [&](DBFAREA& t) -> Status {
        uint16_t number = 0;
        Status st = OrderList::of(t, true)->add(wa, info ? info->bagName : nullptr, number);
        if (info) info->order = number;
        return st;
    });
}

DBSTATUS VCDX_API dbfOrderListClear(WORKAREA* wa) {
    return vcdx::withTable(wa, [&](DBFAREA& t) -> Status {
        OrderList* list = OrderList::of(t, false);
        return list ? list->clear() : Status::ok();
    });
}

DBSTATUS VCDX_API dbfOrderListDelete(WORKAREA* wa, DBORDERINFO* /*info*/) {
    return vcdx::withTable(wa, [&](DBFAREA& t) -> Status {
        OrderList* list = OrderList::of(t, false);
        if (!list || !list->controlling()) return Status::ok();
        // A tag of a compound file stays; the call fails without a report.
        if (list->controlling()->bag().compound()) return Status::silent();
        bool removed = false;
        return list->removeControlling(removed);
    });
}

DBSTATUS VCDX_API dbfOrderListFocus(WORKAREA* wa, DBORDERINFO* info) {
    return vcdx::withTable(wa, [&](DBFAREA& t) -> Status {
        if (!info) return Status::error(E_BAD_ADDRESS);
        OrderList* list = OrderList::of(t, true);
        const uint16_t previous = list->controllingNumber();
        if (!list->focus(info->order)) return Status::error(E_ORDER_SELECT);
        info->order = previous;
        return Status::ok();
    });
}

DBSTATUS VCDX_API dbfOrderListRebuild(WORKAREA* wa) {
    return vcdx::withTable(wa, [&](DBFAREA& t) { return vcdx::rebuildOrders(wa, t); });
}

DBSTATUS VCDX_API dbfOrderCreate(WORKAREA* wa, DBORDERCREATEINFO* info) {
    return vcdx::withTable(wa, [&](DBFAREA& t) -> Status {
        if (!info || !info->keyExpression) return Status::error(E_BAD_ADDRESS);
        uint16_t number = 0;
        Status st = vcdx::createOrder(wa, t, *info, number);
        info->order = number;
        return st;
    });
}

}  // extern "C"
