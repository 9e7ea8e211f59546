// The dbf entry points of filters, locate, queries and query bits: thin
// shims over record_filter and record_filter_query, each behind the
// work-area check (and, where they position or read, a pending relation's).
#include "entry_guard.h"
#include "query_order_views.h"
#include "record_filter.h"
#include "record_filter_query.h"
#include "relations.h"
#include "vcdx/entry.h"

using vcdx::Status;
using vcdx::withTable;

extern "C" {

// A null info is refused with E_BAD_ADDRESS inside the work-area check, so a bad work area is
// still reported first.
DBSTATUS VCDX_API dbfSetFilter(WORKAREA* wa, DBFILTERINFO* info) {
    return withTable(wa, [&](DBFAREA& t) { return info ? vcdx::setFilter(t, *info) : Status::error(E_BAD_ADDRESS); });
}

DBSTATUS VCDX_API dbfClearFilter(WORKAREA* wa) {
    return withTable(wa, [](DBFAREA& t) {
        // Order positions are released before clearFilter runs; the caller gets clearFilter's
        // status, not this call's.
        vcdx::releaseOrderPositions(t);
        return vcdx::clearFilter(t);
    });
}

DBSTATUS VCDX_API dbfFilterText(WORKAREA* wa, char* buffer) {
    return withTable(wa, [&](DBFAREA& t) {
        Status st = vcdx::filterText(t, buffer);
        // Only when filterText succeeded and neither filter code nor query code is set is the
        // buffer overwritten with the controlling order's FOR text; that call's outcome is not
        // checked.
        if (st.isOk() && buffer && !(t.m_filter && (t.m_filter->filterCode || t.m_filter->queryCode)))
            vcdx::controllingForText(t, buffer);
        return st;
    });
}

DBSTATUS VCDX_API dbfSetLocate(WORKAREA* wa, DBSCOPEINFO* info) {
    return withTable(wa, [&](DBFAREA& t) {
        if (!info) return Status::error(E_BAD_ADDRESS);
        // A pending relation is settled before the locate is set; if settling fails its status is
        // returned and setLocate is never called.
        Status st = vcdx::settleRelation(wa);
        return st.isOk() ? vcdx::setLocate(t, *info) : st;
    });
}

DBSTATUS VCDX_API dbfClearLocate(WORKAREA* wa) {
    return withTable(wa, [](DBFAREA& t) { return vcdx::clearLocate(t); });
}

DBSTATUS VCDX_API dbfSetQuery(WORKAREA* wa, const char* text) {
    return withTable(wa, [&](DBFAREA& t) {
        vcdx::OrderViews views(t);
        Status st = vcdx::setQuery(t, text, views.set());
        // Positions are released whether or not setQuery succeeded, and setQuery's status is what
        // the caller gets.
        vcdx::releaseOrderPositions(t);
        return st;
    });
}

DBSTATUS VCDX_API dbfTestQuery(WORKAREA* wa, const char* text) {
    vcdx::query::Outcome outcome = vcdx::query::Outcome::None;
    const DBSTATUS ok = withTable(wa, [&](DBFAREA& t) {
        vcdx::OrderViews views(t);
        return vcdx::testQuery(t, text, views.set(), outcome);
    });
    // On success the caller gets the query outcome cast to DBSTATUS, not a status; a failed
    // work-area check gives 0.
    return ok ? static_cast<DBSTATUS>(outcome) : 0;
}

DBSTATUS VCDX_API dbfClearQuery(WORKAREA* wa) {
    return withTable(wa, [](DBFAREA& t) {
        vcdx::releaseOrderPositions(t);
        return vcdx::clearQuery(t);
    });
}

DBSTATUS VCDX_API dbfQueryCount(WORKAREA* wa, uint32_t* count) {
    return withTable(wa, [&](DBFAREA& t) {
        if (!count) return Status::error(E_BAD_ADDRESS);
        // count is checked before the relation is settled, so a null pointer never triggers
        // positioning.
        Status st = vcdx::settleRelation(wa);
        if (!st.isOk()) return st;
        vcdx::OrderViews views(t);
        return vcdx::queryCount(t, views.set(), views.scoped(), *count);
    });
}

DBSTATUS VCDX_API dbfSetQueryBit(WORKAREA* wa, int16_t set, VALUE* recno) {
    return withTable(wa, [&](DBFAREA& t) {
        // The record number is taken from recno's 32-bit integer member, and any nonzero set is
        // passed on as true.
        return recno ? vcdx::setQueryBit(t, set != 0, recno->data.i32) : Status::error(E_BAD_ADDRESS);
    });
}

DBSTATUS VCDX_API dbfGetQueryBit(WORKAREA* wa, uint32_t recno) {
    bool on = false;
    const DBSTATUS ok = withTable(wa, [&](DBFAREA& t) { return vcdx::getQueryBit(t, recno, on); });
    // 1 means the check succeeded and the bit is on; a failed call also reads as 0, just like an
    // unset bit.
    return ok && on ? 1 : 0;
}

}  // extern "C"
