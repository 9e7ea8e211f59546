// The query entry points' work over a set of orders (see query_optimiser.h):
// dbfSetQuery, dbfTestQuery and dbfQueryCount.
#pragma once

#include "query_optimiser.h"
#include "record_filter.h"

namespace vcdx {

// Compiles the query (6800, 7800: the previous query stays), clears the
// current query and the filter unless the engine's additive setting is on,
// and sets the optimiser's bitmap; a query the orders cannot help with, or
// one on a table without records or orders, goes to the engine as a filter.
Status setQuery(DBFAREA& table, const char* text, const query::OrderSet& orders);
// What the optimiser would make of the text, changing nothing.
Status testQuery(DBFAREA& table, const char* text, const query::OrderSet& orders, query::Outcome& outcome);
// The number of visible records; `scoped` when the controlling order has
// a scope. The work area's position is kept.
Status queryCount(DBFAREA& table, const query::OrderSet& orders, bool scoped, uint32_t& count);

}  // namespace vcdx
