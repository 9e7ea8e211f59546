// Setting, testing and counting a query: the optimiser's bitmap becomes the
// query bitmap, a query no order helps with becomes an ordinary filter
// through the engine, and counts take the cheapest way that still gives
// the visible records.
#include "record_filter_query.h"

#include "expr_code.h"
#include "expr_compiler.h"
#include "order_moves.h"
#include "vcdx/codes.h"

#include <cstring>

namespace vcdx {
namespace {

// Hands a filter text to the engine, which sets it as its own filter (and
// so through dbfSetFilter); without the engine's service it is set here.
Status filterThroughEngine(DBFAREA& table, const char* text) {
    const ModuleState& m = moduleState();
    auto service = m.services ? reinterpret_cast<VCDX_SVC_SET_FILTER>(m.services->slot[SVC_SET_FILTER]) : nullptr;
    if (service) return service(text) ? Status::ok() : Status::silent();
    DBFILTERINFO info{};
    info.text = text;
    return setFilter(table, info);
}

// Where the area stands, to go back there after a walk over the records.
struct Spot {
    uint32_t record;
    explicit Spot(DBFAREA& t) : record(t.m_eof ? t.count() + 1 : t.m_recno) {}
};

// Evaluates the query for the records of a superset bitmap and clears the
// bits of those it is false for, so that the bitmap becomes exact.
Status settle(DBFAREA& table, const void* code, QueryBitmap& bits) {
    const Spot spot(table);
    for (uint32_t r = 1; r <= table.count(); ++r) {
        if (!bits.test(r)) continue;
        Status st = table.go(r);
        bool on = false;
        if (st.isOk()) st = evaluateCondition(table, code, on);
        if (!st.isOk()) return st;
        if (!on) bits.set(r, false);
    }
    return table.go(spot.record);
}

}  // namespace

Status setQuery(DBFAREA& table, const char* text, const query::OrderSet& orders) {
    EngineBlock code;
    Status st = compileCondition(table.m_workarea, text, code);
    if (!st.isOk()) return st;
    const VCDX_TASKSTATE* ts = taskState();
    const bool additive = ts && ts->additiveQuery;
    RecordFilter& f = recordFilter(table);
    f.keyList.reset();
    if (!additive) {
        f.dropQuery();
        st = clearFilter(table);
        if (!st.isOk()) return st;
    }
    st = table.refreshCount();
    if (!st.isOk()) return st;
    if (table.count() == 0 || orders.orders.empty()) {
        f.queryCode.reset();
        return filterThroughEngine(table, text);
    }
    query::Outcome outcome = query::Outcome::None;
    QueryBitmap bits;
    std::vector<uint8_t> residual;
    st = query::optimise(table, static_cast<const uint8_t*>(code.get()), orders, true, outcome, bits, &residual);
    if (!st.isOk()) return st;
    EngineBlock residualBlock;
    if (outcome == query::Outcome::Partial && !residual.empty()) {
        residualBlock = EngineBlock(residual.size() + expr::kBlockSlack);
        if (!residualBlock) return Status::silent();
        std::memcpy(residualBlock.get(), residual.data(), residual.size());
    }
    if (outcome == query::Outcome::None) {
        // A bitmap kept from an additive query stays and the filter narrows
        // it; a superset must be made exact first, as its expression goes.
        if (f.hasQuery && f.partial && f.queryCode) {
            st = settle(table, f.queryCode.get(), f.query);
            if (!st.isOk()) return st;
        }
        f.partial = false;
        f.queryCode.reset();
        f.residualCode.reset();
        return filterThroughEngine(table, text);
    }
    if (additive && f.hasQuery) {
        // The kept expression is replaced, so neither side may still need
        // its own expression: both are made exact before they are joined.
        if (f.partial && f.queryCode) st = settle(table, f.queryCode.get(), f.query);
        if (st.isOk() && outcome == query::Outcome::Partial) st = settle(table, code.get(), bits);
        if (!st.isOk()) return st;
        f.query.orWith(bits);
        f.partial = false;
        f.residualCode.reset();
    } else {
        f.query = bits;
        f.partial = outcome == query::Outcome::Partial;
        f.residualCode = std::move(residualBlock);
    }
    f.second = std::move(bits);
    f.hasQuery = true;
    f.hasSecond = true;
    f.queryCode = std::move(code);
    return Status::ok();
}

Status testQuery(DBFAREA& table, const char* text, const query::OrderSet& orders, query::Outcome& outcome) {
    outcome = query::Outcome::None;
    EngineBlock code;
    Status st = compileCondition(table.m_workarea, text, code);
    if (!st.isOk()) return st;
    if (orders.orders.empty()) return Status::ok();
    QueryBitmap unused;
    return query::optimise(table, static_cast<const uint8_t*>(code.get()), orders, false, outcome, unused);
}

Status queryCount(DBFAREA& table, const query::OrderSet& orders, bool scoped, uint32_t& count) {
    count = 0;
    Status st = table.flush();
    if (st.isOk()) st = table.refreshCount();
    if (!st.isOk() || table.count() == 0) return st;
    const RecordFilter* f = table.m_filter;
    const VCDX_TASKSTATE* ts = taskState();
    const bool hideDeleted = ts && ts->deleted;
    const bool filtered = f && f->filterCode;
    const query::OrderView* ctl = orders.controlling;
    // An order that does not hold every record hides the others from moves.
    const bool orderHides = ctl && (ctl->unique() || ctl->forCode() || ctl->custom());
    if (f && f->hasQuery && !scoped && !orderHides && !filtered && !f->partial && !hideDeleted) {
        count = f->query.countUpTo(table.count());
        // The list only spares later moves their walk over the keys: when
        // it cannot be made, they walk.
        if (index::Order* order = index::controllingOrder(table)) (void)buildKeyList(table, *order, count);
        return Status::ok();
    }
    if (!f || (!f->hasQuery && !filtered)) {
        if (!scoped && !orderHides && !hideDeleted) {
            count = table.count();
            return Status::ok();
        }
    }
    const Spot spot(table);
    if (f && f->hasQuery && !scoped && !orderHides) {
        // An order that holds every record shows the same records as the
        // table does, so the count may go in record order, where only the
        // records of the bitmap need a look.
        uint32_t seen = 0;
        f->query.forEachSet(table.count(), [&](uint32_t r) {
            st = table.go(r);
            if (!st.isOk()) return false;
            if (table.passes()) ++seen;
            return true;
        });
        if (!st.isOk()) return st;
        count = seen;
        return table.go(spot.record);
    }
    st = table.goTop();
    while (st.isOk() && !table.m_eof) {
        ++count;
        st = table.skipFilter(1);
    }
    if (!st.isOk()) return st;
    return table.go(spot.record);
}

}  // namespace vcdx
