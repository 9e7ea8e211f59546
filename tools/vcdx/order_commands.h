// The commands on a table's orders, run on the driver linked into the tool
// (driver_session.h). Each writes its output to `out` and returns the
// status the program exits with.
#ifndef VCDXTOOL_ORDER_COMMANDS_H
#define VCDXTOOL_ORDER_COMMANDS_H

#include "order_arguments.h"
#include "status.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace vcdx::index {
class Order;
}

namespace vcdxtool {

// index TABLE TAG EXPR [...]: prints "order=N file=PATH".
Status runIndex(const OrderArguments& args, std::ostream& out);
// reindex TABLE: prints "rebuilt=N".
Status runReindex(const OrderArguments& args, std::ostream& out);
// tags TABLE: one line per open order.
Status runTags(const OrderArguments& args, std::ostream& out);
// keys TABLE TAG: record, tab, key by key type.
Status runKeysOfOrder(const OrderArguments& args, std::ostream& out);
// check TABLE: every open order against the table's records.
Status runCheckOfTable(const OrderArguments& args, std::ostream& out);

// Runs whichever order command `words` names.
Status runOrderCommand(const std::vector<std::string>& words, std::ostream& out);

// Control bytes (binary keys of other programs' key types) as \xHH.
std::string printableKey(const std::string& text);
// The name `tags` and `check` show: the tag, or "(single)" for an IDX order.
std::string orderLabel(const vcdx::index::Order& order);

}  // namespace vcdxtool

#endif
