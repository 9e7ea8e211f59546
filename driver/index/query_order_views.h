// The open orders of a work area as the optimiser reads them, and the few
// things filters ask of the orders: their positions released, the
// controlling order's scope and FOR condition.
#pragma once

#include "query_optimiser.h"

#include <memory>
#include <vector>

namespace vcdx {

// Views of the area's orders for one call; they read the orders' trees
// through a cursor of their own, leaving the orders' positions alone.
class OrderViews {
public:
    explicit OrderViews(DBFAREA& table);
    ~OrderViews();
    OrderViews(const OrderViews&) = delete;
    OrderViews& operator=(const OrderViews&) = delete;

    const query::OrderSet& set() const { return m_set; }
    // The controlling order has a scope.
    bool scoped() const { return m_scoped; }

private:
    std::vector<std::unique_ptr<query::OrderView>> m_views;
    query::OrderSet m_set;
    bool m_scoped = false;
};

// Every order of the area forgets where it stands, the controlling one its
// counted positions too.
void releaseOrderPositions(DBFAREA& table);
// Copies the controlling order's FOR text into `buffer` when it has one.
void controllingForText(DBFAREA& table, char* buffer);

}  // namespace vcdx
