// vcdx check TABLE: every open order of a table checked against the table:
// the tree's structure (as check --file does), then every record's key
// computed from its own image: each record passing the FOR condition must
// have exactly its key, once (in a unique order: each key value present
// once, held by a record that gives it). A user's repair aid: it names
// what is wrong and exits 1.
#include "order_commands.h"

#include "dbf_area.h"
#include "driver_session.h"
#include "order_list.h"
#include "tree_check.h"

#include <map>
#include <ostream>
#include <set>

namespace vcdxtool {

using vcdx::index::Order;

namespace {

constexpr std::size_t kShownProblems = 100;  // per order; the rest are counted

std::string shown(const Order& order, const std::string& key) {
    return "'" + printableKey(vcdx::index::keyText(order.type(), key)) + "'";
}

// The key each record passing the FOR condition gives, by record number.
Status recordKeys(DriverSession& session, Order& order, std::map<uint32_t, std::string>& out) {
    DBFAREA& table = *session.table();
    vcdx::Status st = table.refreshCount();
    std::string key(order.keyLength(), '\0');
    for (uint32_t record = 1; st.isOk() && record <= table.count(); ++record) {
        st = table.go(record);
        if (st.isOk()) st = table.ensureLoaded();
        bool passes = false;
        if (st.isOk()) st = order.passesFor(session.area(), table.m_current, passes);
        if (!st.isOk() || !passes) continue;
        st = order.buildKey(session.area(), table.m_current, reinterpret_cast<uint8_t*>(key.data()));
        if (st.isOk()) out[record] = key;
    }
    if (!st.isOk())
        return Status::failure(orderLabel(order) + ": records not read (error " + std::to_string(st.code()) + ")");
    return Status::ok();
}

void compareKeys(const Order& order, uint32_t count, const std::vector<vcdx::index::LeafKey>& tree,
                 const std::map<uint32_t, std::string>& expected, std::vector<std::string>& problems) {
    std::map<uint32_t, std::size_t> seen;
    for (const vcdx::index::LeafKey& k : tree) {
        const std::string at = "record " + std::to_string(k.record) + ": ";
        if (k.record < 1 || k.record > count) {
            problems.push_back(at + "no such record (key " + shown(order, k.key) + ")");
            continue;
        }
        if (++seen[k.record] == 2) problems.push_back(at + "listed more than once");
        const auto want = expected.find(k.record);
        if (want == expected.end())
            problems.push_back(at + "has key " + shown(order, k.key) + " but does not pass the FOR condition");
        else if (want->second != k.key)
            problems.push_back(at + "key " + shown(order, k.key) + " where the record gives " + shown(order, want->second));
    }
    if (order.unique()) {
        std::set<std::string> present;
        for (const vcdx::index::LeafKey& k : tree) present.insert(k.key);
        for (const auto& [record, key] : expected)
            if (present.insert(key).second)
                problems.push_back("key " + shown(order, key) + " of record " + std::to_string(record) + " missing");
        return;
    }
    for (const auto& [record, key] : expected)
        if (!seen.count(record)) problems.push_back("record " + std::to_string(record) + ": key " + shown(order, key) + " missing");
}

}  // namespace

Status runCheckOfTable(const OrderArguments& args, std::ostream& out) {
    DriverSession session;
    Status status = session.open(args.table, args.shared);
    if (!status.isOk()) return status;
    vcdx::OrderList* orders = session.orders();
    const uint16_t count = orders ? orders->count() : 0;
    std::size_t total = 0;
    for (uint16_t n = 1; n <= count; ++n) {
        Order& order = *orders->at(n);
        vcdx::index::TreeReport report = vcdx::index::checkTree(order.bag(), order.header(), order.pad(), order.unique());
        std::vector<std::string>& problems = report.problems;
        // Keys a program placed by hand follow no expression: only the
        // tree is checked.
        if (!order.custom()) {
            std::map<uint32_t, std::string> expected;
            status = recordKeys(session, order, expected);
            if (!status.isOk()) return status;
            compareKeys(order, session.table()->count(), report.keys, expected, problems);
        }
        out << orderLabel(order) << ": " << report.keys.size() << " keys, " << report.levels << " levels, "
            << (problems.empty() ? "ok" : std::to_string(problems.size()) + " problems") << '\n';
        for (std::size_t i = 0; i < problems.size() && i < kShownProblems; ++i) out << "  " << problems[i] << '\n';
        if (problems.size() > kShownProblems) out << "  ... " << problems.size() - kShownProblems << " more\n";
        total += problems.size();
    }
    if (count == 0) out << "no orders\n";
    Status closed = session.close();
    if (total) return Status::failure(args.table + ": " + std::to_string(total) + " problems");
    return closed;
}

}  // namespace vcdxtool
