// vcdx tags TABLE and vcdx keys TABLE TAG: the open orders of a table as
// the driver opens them, and the keys of one order decoded by its key type.
#include "order_commands.h"

#include "dbf_area.h"
#include "driver_session.h"
#include "index_file.h"
#include "order_list.h"

#include <functional>
#include <ostream>

namespace vcdxtool {

using vcdx::index::Order;

namespace {


// Joins the flags that are set with commas, always in the order unique, descending, custom, so
// unique plus custom gives "unique,custom"; an order with none of them shows "-", so the column is
// never empty.
std::string flagsOf(const Order& order) {
    std::string flags;
    auto add = [&](bool on, const char* name) {
        if (on) flags += (flags.empty() ? "" : ",") + std::string(name);
    };
    add(order.unique(), "unique");
    add(order.descending(), "descending");
    add(order.custom(), "custom");
    return flags.empty() ? "-" : flags;
}

// Keeps the text after the last '/' or '\\', so "data\\t.cdx" gives "t.cdx"; a path with neither
// separator is returned whole.
std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Walks the order's leaves; false with `problem` set when the file fails.
bool walkKeys(Order& order, const std::function<bool(const vcdx::index::LeafKey&)>& visit, std::string& problem) {
    // The reader works on the file the order lives in and walks from the order's header, using its
    // pad.
    vcdx::index::IndexFileReader reader(order.bag());
    const vcdx::index::IndexError error = reader.walk(order.header(), order.pad(), visit);
    if (error.isOk()) return true;
    // A failed walk becomes a message such as "error 5: " followed by the reader's text.
    problem = "error " + std::to_string(error.code) + ": " + error.text;
    return false;
}

}  // namespace

// An order with an empty name is shown as "(single)".
std::string orderLabel(const Order& order) { return order.name().empty() ? "(single)" : order.name(); }

// For each open order, walks all its leaves to count keys and then prints one tab-separated line.
// The first order whose walk fails ends the command with that error, and lines already printed
// stay on the output.
Status runTags(const OrderArguments& args, std::ostream& out) {
    DriverSession session;
    Status status = session.open(args.table, args.shared);
    if (!status.isOk()) return status;
    vcdx::OrderList* orders = session.orders();
    // With no order list the count is 0 and nothing is printed; orders are numbered from 1, so the
    // loop runs 1..count.
    const uint16_t count = orders ? orders->count() : 0;
    for (uint16_t n = 1; n <= count; ++n) {
        Order& order = *orders->at(n);
        uint64_t keys = 0;
        std::string problem;
        // The visitor only counts and returns true so the walk goes on through every leaf.
        if (!walkKeys(order, [&](const vcdx::index::LeafKey&) { return ++keys, true; }, problem))
            return Status::failure(orderLabel(order) + ": " + problem);
        out << orderLabel(order) << "\tfile=" << fileName(order.bag().path())
            << "\tkind=" << (order.bag().compound() ? "compound" : "single") << "\tkey=" << order.keyText()
            << "\tfor=" << order.forText() << "\ttype=" << static_cast<char>(order.type())
            << "\tlength=" << order.keyLength() << "\tkeys=" << keys << "\tflags=" << flagsOf(order) << '\n';
    }
    return session.close();
}

Status runKeysOfOrder(const OrderArguments& args, std::ostream& out) {
    DriverSession session;
    Status status = session.open(args.table, args.shared);
    if (!status.isOk()) return status;
    vcdx::OrderList* orders = session.orders();
    const std::string& tag = args.operands[0];
    // A missing order list and an unknown tag give the same failure.
    Order* order = orders ? orders->find(tag) : nullptr;
    if (!order) return Status::failure(args.table + ": no open order '" + tag + "'");
    std::string problem;
    const vcdx::index::KeyType type = order->type();
    if (!walkKeys(
            *order,
            [&](const vcdx::index::LeafKey& key) {
                // One line per key: the record number, a tab, then the key decoded by the order's
                // key type.
                out << key.record << '\t' << printableKey(vcdx::index::keyText(type, key.key)) << '\n';
                return true;
            },
            problem))
        return Status::failure(tag + ": " + problem);
    return session.close();
}

// Any command other than the four named here falls through to runCheckOfTable, so
// parseOrderArguments decides which words can reach this point.
Status runOrderCommand(const std::vector<std::string>& words, std::ostream& out) {
    OrderArguments args;
    Status status = parseOrderArguments(words, args);
    if (!status.isOk()) return status;
    if (args.command == "index") return runIndex(args, out);
    if (args.command == "reindex") return runReindex(args, out);
    if (args.command == "tags") return runTags(args, out);
    if (args.command == "keys") return runKeysOfOrder(args, out);
    return runCheckOfTable(args, out);
}

}  // namespace vcdxtool
