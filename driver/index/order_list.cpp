// The orders of one work area (see order_list.h).
#include "order_list.h"

#include "dbf_area.h"
#include "vcdx/codes.h"

#include <algorithm>
#include <filesystem>

namespace vcdx {

namespace {
// Upper-cases ASCII letters only: a to z are shifted by 32, the distance from 'a' to 'A', and
// every other byte, including non-ASCII ones, passes through unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Equal only when the lengths match, so "NAME" and "NAME " differ; find therefore trims the wanted
// name before comparing.
bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// Only trailing spaces go; leading ones stay, so "  NAME  " becomes "  NAME".
std::string trimmed(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}
}  // namespace

// A dot counts only when it comes after the last slash or backslash: "dir.v1/table" has no
// extension, and "a.cdx" gives "CDX".
std::string upperExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), upper);
    return ext;
}

// Publishing at once gives the work area an empty order table, with count 0 and natural order,
// before any file is opened.
OrderList::OrderList(DBFAREA& table) : m_table(table) { publish(); }

// clear closes every file and republishes; its status is dropped because a destructor has no way
// to return it.
OrderList::~OrderList() {
    (void)clear();
    // The engine must not keep a pointer into the list once it is gone.
    if (WORKAREA* wa = m_table.m_workarea) {
        wa->orders = nullptr;
        wa->orderCount = 0;
        wa->currentOrder = 0;
    }
    m_table.m_currentOrder = nullptr;
}

// With `make` false, a table that never opened an index gets null, so callers must check the
// result.
OrderList* OrderList::of(DBFAREA& table, bool make) {
    if (!table.m_orders && make) table.m_orders = new OrderList(table);
    return table.m_orders;
}

// The list is deleted even when closing a file failed, and the status from clear is still
// returned. The destructor's own clear then finds no files left.
Status OrderList::closeAll(DBFAREA& table) {
    if (!table.m_orders) return Status::ok();
    Status st = table.m_orders->clear();
    delete table.m_orders;
    table.m_orders = nullptr;
    return st;
}

// Numbers start at 1. Number 0, natural order, and any number past the count both give null.
index::Order* OrderList::at(uint16_t number) const {
    if (number == 0 || number > m_orders.size()) return nullptr;
    return m_orders[number - 1].get();
}

index::Order* OrderList::find(std::string_view tag) const {
    // Names longer than a tag name can be were cut when the tag was made.
    std::string wanted = trimmed(tag);
    // A longer name from the caller is cut to the same length the stored name was cut to, so the
    // two can still match.
    if (wanted.size() > index::kTagNameLength) wanted.resize(index::kTagNameLength);
    for (const auto& order : m_orders)
        if (!order->name().empty() && sameNoCase(order->name(), wanted)) return order.get();
    return nullptr;
}

// An exact path match is tried first, then the canonical forms, so "./x.cdx" and "x.cdx" name the
// same file. When the wanted path cannot be made canonical, only exact matches count.
index::IndexBag* OrderList::bagByPath(const std::string& path) const {
    std::error_code ec;
    const auto wanted = std::filesystem::weakly_canonical(path, ec);
    for (const auto& bag : m_bags) {
        std::error_code ec2;
        if (bag->path() == path || (!ec && std::filesystem::weakly_canonical(bag->path(), ec2) == wanted && !ec2))
            return bag.get();
    }
    return nullptr;
}

// Numbers follow vector position. With five orders, closing a file that holds orders 2 and 3
// renumbers old 4 and 5 as 2 and 3. Each file's own list is rebuilt in list order, so its front()
// is its lowest-numbered order.
void OrderList::renumber() {
    for (std::size_t i = 0; i < m_orders.size(); ++i) m_orders[i]->setNumber(static_cast<uint16_t>(i + 1));
    for (auto& bag : m_bags) bag->orders().clear();
    for (auto& order : m_orders) order->bag().orders().push_back(order.get());
}

// Slot 0 stays null so the engine can index by order number; three orders give a four-slot array.
// Every publish hands out data() again, because assign may reallocate.
void OrderList::publish() {
    m_published.assign(m_orders.size() + 1, nullptr);
    for (std::size_t i = 0; i < m_orders.size(); ++i) m_published[i + 1] = m_orders[i].get();
    // A controlling number past the count falls back to natural order.
    if (m_controlling > m_orders.size()) m_controlling = 0;
    WORKAREA* wa = m_table.m_workarea;
    if (wa) {
        wa->currentOrder = m_controlling;
        wa->orderCount = count();
        wa->orders = m_published.data();
    }
    m_table.m_currentOrder = controlling();
}

bool OrderList::focus(uint16_t number) {
    // Zero passes this check, so focus(0) selects natural order.
    if (number > m_orders.size()) return false;
    m_controlling = number;
    // Each cursor's place is forgotten, so the next move finds it again from the work area's
    // record.
    releasePositions();
    publish();
    return true;
}

void OrderList::releasePositions() {
    for (auto& order : m_orders) order->releasePosition();
}

std::string OrderList::productionPath() const {
    const std::string table = m_table.m_path;
    const std::size_t slash = table.find_last_of("/\\");
    const std::size_t dot = table.find_last_of('.');
    const std::string base =
        (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? table : table.substr(0, dot);
    // The upper-case spelling is tried first. An error while checking for a file is taken as the
    // file not existing.
    for (const char* ext : {".CDX", ".cdx"}) {
        std::error_code ec;
        if (std::filesystem::exists(base + ext, ec)) return base + ext;
    }
    // A new file follows the spelling of the table's own extension.
    const bool lower = dot != std::string::npos && dot + 1 < table.size() && table[dot + 1] >= 'a' && table[dot + 1] <= 'z';
    return base + (lower ? ".cdx" : ".CDX");
}

// All tags are tried before any order joins the list, so a failure leaves the list as it was. The
// IndexUse bracket is held only while the tags are read.
Status OrderList::openBag(WORKAREA* wa, const std::string& path, bool compound, uint16_t& first) {
    std::unique_ptr<index::IndexBag> bag;
    Status st = index::IndexBag::open(path, compound, m_table.m_shared, m_table.m_readOnly, bag);
    if (!st.isOk()) return st;
    std::vector<std::unique_ptr<index::Order>> opened;
    Status firstFailure = Status::ok();
    {
        index::IndexUse use(*bag, *wa);
        if (!use.isOk()) return use.status();
        for (const index::TagInfo& tag : bag->tags()) {
            std::unique_ptr<index::Order> order;
            Status one = index::Order::open(*bag, tag.headerOffset, tag.name, wa, order);
            // A tag whose expressions no longer compile stays closed; the
            // others of the file are still opened.
            if (!one.isOk()) {
                keepFirst(firstFailure, std::move(one));
                continue;
            }
            opened.push_back(std::move(order));
        }
    }
    // A file whose tags all fail is not kept. A file with no tags at all is kept with a status of
    // ok, and `first` then points past the list.
    if (opened.empty() && !firstFailure.isOk()) return firstFailure;
    // `first` is the number of the first new order: with two orders already open it is 3.
    first = static_cast<uint16_t>(m_orders.size() + 1);
    for (auto& order : opened) m_orders.push_back(std::move(order));
    m_bags.push_back(std::move(bag));
    renumber();
    // The order of a single-index file takes control at once. A compound file leaves the
    // controlling order as it was, and so does a file that opened no order, because `first` then
    // exceeds the count.
    if (!compound && first <= m_orders.size()) m_controlling = first;
    publish();
    return firstFailure;
}

Status OrderList::add(WORKAREA* wa, const char* bagName, uint16_t& number) {
    // A null or empty name means the production index beside the table.
    std::string path = (bagName && *bagName) ? std::string(bagName) : productionPath();
    std::string ext = upperExtension(path);
    if (ext.empty()) {
        // With no extension, "orders" opens "orders.CDX".
        path += ".CDX";
        ext = "CDX";
    }
    bool compound = ext != "IDX";
    if (ext != "CDX" && ext != "IDX") {
        // Another extension: the file's own header tells its kind.
        std::unique_ptr<index::IndexBag> probe;
        // The probe opens the file as compound, not shared and read-only, and is closed when
        // `probe` goes out of scope. If it fails, the file is opened as a single index.
        compound = index::IndexBag::open(path, true, false, true, probe).isOk();
    }
    if (index::IndexBag* open = bagByPath(path)) {
        // Adding a file that is already open is not an error: `number` is its first order, or 0
        // when it has none.
        number = open->orders().empty() ? 0 : open->orders().front()->number();
        return Status::ok();
    }
    return openBag(wa, path, compound, number);
}

Status OrderList::closeBag(index::IndexBag* bag) {
    if (!bag) return Status::ok();
    // The controlling order is held by pointer across the erase, so its new number can be read
    // after renumbering.
    index::Order* current = controlling();
    // When the controlling order belongs to the file being closed, natural order follows.
    if (current && &current->bag() == bag) current = nullptr;
    if (m_selected && &m_selected->bag() == bag) m_selected = nullptr;
    Status result = Status::ok();
    // Pages are flushed while the orders still exist. A failing flush does not stop the close.
    for (index::Order* order : bag->orders()) keepFirst(result, order->flushPages());
    m_orders.erase(std::remove_if(m_orders.begin(), m_orders.end(), [&](const auto& o) { return &o->bag() == bag; }),
                   m_orders.end());
    keepFirst(result, bag->close());
    m_bags.erase(std::remove_if(m_bags.begin(), m_bags.end(), [&](const auto& b) { return b.get() == bag; }),
                 m_bags.end());
    renumber();
    // This number is read after renumber, so it is the order's new place.
    m_controlling = current ? current->number() : 0;
    publish();
    return result;
}

Status OrderList::clear() {
    Status result = Status::ok();
    while (!m_bags.empty()) keepFirst(result, closeBag(m_bags.back().get()));
    m_orders.clear();
    m_controlling = 0;
    m_selected = nullptr;
    publish();
    return result;
}

Status OrderList::removeControlling(bool& removed) {
    removed = false;
    index::Order* current = controlling();
    // Only the order of a single-index file is removed. A compound tag, or natural order, leaves
    // `removed` false and changes nothing.
    if (!current || current->bag().compound()) return Status::ok();
    removed = true;
    m_controlling = 0;
    return closeBag(&current->bag());
}

}  // namespace vcdx
