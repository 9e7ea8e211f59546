// The orders of one work area: the open index files, their orders in
// order-list order (numbered from 1), the controlling order (mirrored into
// WORKAREA::currentOrder, orderCount and orders, and DBFAREA::m_currentOrder),
// and the operations of the order entry points. Hung from DBFAREA::m_orders
// on the first open and deleted with the table.
#pragma once

#include "index_bag.h"
#include "order.h"
#include "status.h"
#include "vcdx/records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct DBFAREA;

namespace vcdx {

class OrderList {
public:
    explicit OrderList(DBFAREA& table);
    ~OrderList();
    OrderList(const OrderList&) = delete;
    OrderList& operator=(const OrderList&) = delete;

    // The table's list, made on first use (null when the table has none
    // and `make` is false).
    static OrderList* of(DBFAREA& table, bool make);
    // Closes every index file and deletes the list (table close).
    static Status closeAll(DBFAREA& table);

    uint16_t count() const { return static_cast<uint16_t>(m_orders.size()); }
    // Order `number` (from 1); null when there is none.
    index::Order* at(uint16_t number) const;
    // The order with this tag name, compared without regard to case.
    index::Order* find(std::string_view tag) const;
    index::Order* controlling() const { return at(m_controlling); }
    uint16_t controllingNumber() const { return m_controlling; }
    // Makes order `number` controlling (0 = natural order); false when no
    // such order is open. Releases every order's position.
    bool focus(uint16_t number);
    const std::vector<std::unique_ptr<index::IndexBag>>& bags() const { return m_bags; }

    // The order code 9 of dbfOrderInfo selected for codes 3 and 8.
    index::Order* selected() const { return m_selected; }
    void select(index::Order* order) { m_selected = order; }

    // dbfOrderListAdd: opens `bagName` (null: the table's own .CDX); the
    // number of its first new order in `number`. 800 for a file of the
    // wrong kind, 1800 when it cannot be opened, 2101/2102, 6800.
    Status add(WORKAREA* wa, const char* bagName, uint16_t& number);
    // dbfOrderListClear: closes every index file; natural order.
    Status clear();
    // dbfOrderListDelete: closes the controlling order when it is the
    // order of a single index file; `removed` false when nothing happened.
    Status removeControlling(bool& removed);
    // Closes one index file and its orders (numbers close up behind it).
    Status closeBag(index::IndexBag* bag);
    // The open file of this path, or null.
    index::IndexBag* bagByPath(const std::string& path) const;

    // Releases the position of every order (focus, rebuild, seek reset).
    void releasePositions();
    // The table's production index path: TABLE.CDX beside the table (an
    // existing file's spelling of the extension wins).
    std::string productionPath() const;

    DBFAREA& table() { return m_table; }

private:
    void renumber();
    void publish();
    Status openBag(WORKAREA* wa, const std::string& path, bool compound, uint16_t& first);

    DBFAREA& m_table;
    std::vector<std::unique_ptr<index::IndexBag>> m_bags;
    std::vector<std::unique_ptr<index::Order>> m_orders;  // order-list order
    std::vector<void*> m_published;                        // WORKAREA::orders, indexed from 1
    uint16_t m_controlling = 0;
    index::Order* m_selected = nullptr;
};

// The extension of a path in upper case ("" when it has none).
std::string upperExtension(const std::string& path);

}  // namespace vcdx
