// vcdx index and vcdx reindex: building orders of a table through the
// driver's own entry points, as the engine would.
#include "order_commands.h"

#include "dbf_area.h"
#include "driver_session.h"
#include "order_list.h"

#include <ostream>

namespace vcdxtool {

// Operand 0 is the tag and operand 1 is the key expression. With args.idx set, the tag name is
// left null and idx is the bag. Otherwise the tag name is passed, with args.bag as the bag when
// given.
Status runIndex(const OrderArguments& args, std::ostream& out) {
    DriverSession session;
    Status status = session.open(args.table, args.shared);
    if (!status.isOk()) return status;
    const std::string& tag = args.operands[0];
    DBORDERCREATEINFO info{};
    info.tagName = args.idx.empty() ? tag.c_str() : nullptr;
    info.bagName = !args.idx.empty() ? args.idx.c_str() : (args.bag.empty() ? nullptr : args.bag.c_str());
    info.keyExpression = args.operands[1].c_str();
    info.forExpression = args.forExpression.empty() ? nullptr : args.forExpression.c_str();
    // OC_UNIQUE and OC_DESCENDING are combined as bits, and each is included only when its option
    // is set.
    info.options = static_cast<uint16_t>((args.unique ? OC_UNIQUE : 0) | (args.descending ? OC_DESCENDING : 0));
    // The order is created through the driver's own dbfOrderCreate slot on the session's area.
    if (!session.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, session.area(), &info))
        return session.failure("index " + tag);
    // info.order is read after the call as the new order's number. The order line is printed only
    // when the session has an order list holding that entry.
    const vcdx::index::Order* order = session.orders() ? session.orders()->at(info.order) : nullptr;
    if (order) out << "order=" << info.order << " file=" << order->bag().path() << '\n';
    return session.close();
}

Status runReindex(const OrderArguments& args, std::ostream& out) {
    DriverSession session;
    Status status = session.open(args.table, args.shared);
    if (!status.isOk()) return status;
    const vcdx::OrderList* orders = session.orders();
    // Without an order list or with an empty one, the command fails before the rebuild is called.
    if (!orders || orders->count() == 0) return Status::failure(args.table + ": no orders to rebuild");
    if (!session.call<PFN_dbfOrderListRebuild>(SLOT_dbfOrderListRebuild, session.area()))
        return session.failure("reindex " + args.table);
    // The count printed is the number of orders in the list after the rebuild.
    out << "rebuilt=" << orders->count() << '\n';
    return session.close();
}

}  // namespace vcdxtool
