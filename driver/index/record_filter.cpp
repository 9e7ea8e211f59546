// The RecordFilter of a work area: its life, the visibility test, filters,
// locate, query bits and the query's upkeep when records are written.
#include "record_filter.h"

#include "expr_code.h"
#include "expr_compiler.h"
#include "expr_eval.h"
#include "vcdx/codes.h"

#include <cstring>

namespace vcdx {

void RecordFilter::dropQuery() {
    queryCode.reset();
    residualCode.reset();
    keyList.reset();
    query = QueryBitmap();
    second = QueryBitmap();
    hasQuery = false;
    hasSecond = false;
    partial = false;
}

RecordFilter& recordFilter(DBFAREA& table) {
    if (!table.m_filter) table.m_filter = new RecordFilter();
    return *table.m_filter;
}

void dropRecordFilter(DBFAREA& table) {
    RecordFilter* f = table.m_filter;
    if (!f) return;
    // A child still waiting for one of our relations would otherwise
    // follow a pointer into freed memory at its next move.
    for (const auto& r : f->relations)
        if (r->info.child && r->info.child->pendingRel == &r->info) r->info.child->pendingRel = nullptr;
    table.m_filter = nullptr;
    delete f;
}

Status compileCondition(WORKAREA* wa, const char* text, EngineBlock& out) {
    if (!text) return Status::error(E_BAD_ADDRESS);
    std::vector<uint8_t> code;
    if (!expr::compileToBytes(wa, text, code).isOk()) return Status::error(E_EXPR_EVAL, text);
    Status st = expr::requireLogical(code.data());
    if (!st.isOk()) return st;
    EngineBlock block(code.size() + expr::kBlockSlack);
    if (!block) return Status::silent();
    std::memcpy(block.get(), code.data(), code.size());
    out = std::move(block);
    return Status::ok();
}

Status evaluateCondition(DBFAREA& table, const void* code, bool& result) {
    result = false;
    Status st = table.ensureLoaded();
    if (!st.isOk()) return st;
    expr::Value v{};
    st = expr::evaluate(static_cast<const uint8_t*>(code), expr::Use::Condition, v);
    if (!st.isOk()) return st;
    result = v.type == expr::kLogical && v.number != 0;
    return Status::ok();
}

namespace {

bool holds(DBFAREA& table, const void* code) {
    bool result = false;
    return evaluateCondition(table, code, result).isOk() && result;
}

// Byte length of a compiled form, header included, end marker included.
uint32_t codeLength(const void* block) {
    expr::CodeHeader h;
    if (!expr::readHeader(static_cast<const uint8_t*>(block), h)) return 0;
    const uint8_t* p = h.code;
    for (;;) {
        const uint16_t row = expr::readU16(p);
        p += 2;
        if (row == expr::kEndOfCode) break;
        p += expr::operandBytes(p, row);
    }
    return static_cast<uint32_t>(p - static_cast<const uint8_t*>(block));
}

}  // namespace

bool recordVisible(DBFAREA& table) {
    // The scope of the controlling order needs no test here: moves in that
    // order never leave the scope's key range. The query bit is looked at
    // first as it needs no record read; the conditions have no side
    // effects, so the order of the tests changes nothing else.
    RecordFilter* f = table.m_filter;
    if (f && f->hasQuery && !f->query.test(table.m_recno)) return false;
    if (f && f->filterCode && !holds(table, f->filterCode.get())) return false;
    const VCDX_TASKSTATE* ts = taskState();
    if (ts && ts->deleted) {
        if (!table.ensureLoaded().isOk()) return false;
        if (table.m_current[0] == '*' || table.m_current[0] == 'D') return false;
    }
    if (f && f->hasQuery && f->partial && f->queryCode &&
        !holds(table, f->residualCode ? f->residualCode.get() : f->queryCode.get()))
        return false;
    return true;
}

bool queryExcludes(const DBFAREA& table, uint32_t record) {
    const RecordFilter* f = table.m_filter;
    return f && f->hasQuery && !f->query.test(record);
}

void afterRecordWrite(DBFAREA& table) {
    RecordFilter* f = table.m_filter;
    if (!f || !f->queryCode || (!f->hasQuery && !f->hasSecond)) return;
    // A record the query cannot be evaluated for is hidden, as the
    // visibility test would hide it.
    const bool on = holds(table, f->queryCode.get());
    f->keyList.reset();
    if (f->hasQuery) f->query.set(table.m_recno, on);
    if (f->hasSecond) f->second.set(table.m_recno, on);
}

Status setFilter(DBFAREA& table, DBFILTERINFO& info) {
    EngineBlock code;
    Status st = compileCondition(table.m_workarea, info.text, code);
    if (!st.isOk()) return st;
    RecordFilter& f = recordFilter(table);
    f.filterText = info.text;
    f.filterCode = std::move(code);
    // The caller sees the kept code; it stays the driver's, valid until the
    // filter is cleared or replaced.
    info.code = VALUE{};
    info.code.type = VT_COMPILED;
    info.code.decimals = 'L';
    info.code.extra = codeLength(f.filterCode.get());
    info.code.data.ptr = f.filterCode.get();
    return Status::ok();
}

Status clearFilter(DBFAREA& table) {
    if (table.m_filter) {
        table.m_filter->filterCode.reset();
        table.m_filter->filterText.clear();
    }
    return Status::ok();
}

Status filterText(DBFAREA& table, char* buffer) {
    if (!buffer) return Status::error(E_BAD_ADDRESS);
    const RecordFilter* f = table.m_filter;
    std::string_view text;
    if (f && f->filterCode) text = f->filterText;
    else if (f && f->queryCode) text = expr::sourceText(static_cast<const uint8_t*>(f->queryCode.get()));
    else return Status::ok();
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return Status::ok();
}

Status setLocate(DBFAREA& table, DBSCOPEINFO& info) {
    info.result = 0;
    if (info.options & LOCATE_NEW) {
        EngineBlock code;
        Status st = compileCondition(table.m_workarea, info.condition, code);
        if (!st.isOk()) return st;
        recordFilter(table).locateCode = std::move(code);
    }
    if (!table.m_filter || !table.m_filter->locateCode) return Status::error(E_LOCATE_UNDEFINED);
    const void* condition = table.m_filter->locateCode.get();
    const bool forward = (info.options & LOCATE_FORWARD) != 0;
    const int32_t step = forward ? 1 : -1;
    Status st = table.refreshCount();
    if (!st.isOk()) return st;
    const uint32_t start = table.m_eof ? table.count() + 1 : table.m_recno;
    // A backward move that meets the first visible record stays on it with
    // BOF set: that record was looked at already.
    auto ranOut = [&] { return table.m_eof || (!forward && table.m_bof); };
    bool done = false;
    if (info.options & LOCATE_CONTINUE) {
        st = table.skipFilter(step);
        if (!st.isOk()) return st;
        done = ranOut();
    }
    while (!done && !table.m_eof) {
        if (table.passes()) {
            bool hit = false;
            st = evaluateCondition(table, condition, hit);
            if (!st.isOk()) return st;
            if (hit) {
                info.result = table.m_recno;
                return Status::ok();
            }
        }
        st = table.skipFilter(step);
        if (!st.isOk()) return st;
        done = ranOut();
    }
    return table.go(start);
}

Status clearLocate(DBFAREA& table) {
    if (table.m_filter) table.m_filter->locateCode.reset();
    return Status::ok();
}

Status setQueryBit(DBFAREA& table, bool on, int64_t record) {
    Status st = table.refreshCount();
    if (!st.isOk()) return st;
    if (record < 1 || record > table.count()) return Status::error(E_RECNO);
    RecordFilter& f = recordFilter(table);
    f.queryEdited();
    if (!f.hasSecond) {
        f.second = QueryBitmap(QueryBitmap::bytesFor(table.count()));
        f.hasSecond = true;
    }
    f.second.set(static_cast<uint32_t>(record), on);
    // The bit goes into the query bitmap as well rather than the second
    // bitmap over it: after an additive query the query bitmap holds more
    // than the last bitmap built, and a copy would lose those records.
    if (!f.hasQuery) {
        f.query = f.second;
        f.hasQuery = true;
    } else {
        f.query.set(static_cast<uint32_t>(record), on);
    }
    return Status::ok();
}

Status getQueryBit(DBFAREA& table, int64_t record, bool& on) {
    on = false;
    Status st = table.refreshCount();
    if (!st.isOk()) return st;
    if (record < 1 || record > table.count()) return Status::error(E_RECNO);
    on = table.m_filter && table.m_filter->hasQuery && table.m_filter->query.test(static_cast<uint32_t>(record));
    return Status::ok();
}

Status clearQuery(DBFAREA& table) {
    if (table.m_filter) table.m_filter->dropQuery();
    return Status::ok();
}

}  // namespace vcdx
