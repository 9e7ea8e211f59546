// Relations: the parent's list, pending children, and positioning a child
// by the value of the relation expression: a seek in the child's
// controlling order, or in record order the record of that number.
#include "relations.h"

#include "entry_guard.h"

#include "expr_code.h"
#include "expr_compiler.h"
#include "expr_eval.h"
#include "key_encoding.h"
#include "order_list.h"
#include "order_seek.h"
#include "record_filter.h"
#include "vcdx/codes.h"
#include "vcdx/entry.h"
#include "work_areas.h"

#include <cstring>

namespace vcdx {
namespace {

// Finds the parent's stored copy of a relation. It first looks for the entry whose own info is
// `info` itself, since pending marks point there, then for the first entry in list order with the
// same child. Returns null when the parent area, its file or its filter is missing.
RelationEntry* findEntry(const DBRELINFO& info) {
    DBFAREA* parent = info.parent ? info.parent->dbf : nullptr;
    if (!parent || !parent->m_file || !parent->m_filter) return nullptr;
    for (const auto& r : parent->m_filter->relations)
        if (&r->info == &info) return r.get();
    for (const auto& r : parent->m_filter->relations)
        if (r->info.child == info.child) return r.get();
    return nullptr;
}

// Puts the child on the record the relation's value names.
Status position(DBFAREA& child, const expr::Value& v) {
    // With a controlling order the value is turned into a key and sought; without one it is read
    // as a record number.
    index::Order* order = child.m_orders ? child.m_orders->controlling() : nullptr;
    if (!order) {
        // Without an order a number is taken as a record number; any other
        // value finds nothing.
        Status st = child.refreshCount();
        if (!st.isOk()) return st;
        // Example with 10 records: 3.7 is in range and goes to record 3, because the cast
        // truncates; 0, 11 or a text value go to record 11, one past the last, and m_found stays
        // false.
        const double n = v.type == expr::kNumber ? v.number : 0;
        const bool inRange = n >= 1 && n <= child.count();
        st = child.go(inRange ? static_cast<int64_t>(n) : child.count() + 1);
        child.m_found = inRange && st.isOk();
        return st;
    }
    VALUE key{};
    std::string text;
    switch (v.type) {
    case expr::kChar:
    case expr::kDateText:
        // A text key is cut to the order's key length, so a 12-byte value in a 10-byte order seeks
        // its first 10 bytes; text against a non-character order falls through to the byte key
        // below.
        if (order->type() == index::KeyType::Character) {
            text.assign(v.text, std::min<std::size_t>(v.length, order->keyLength()));
            key.type = VT_CHAR;
            key.data.text = text.data();
            break;
        }
        [[fallthrough]];
    default: {
        std::array<uint8_t, 8> bytes{};
        std::size_t n = 8;
        // A logical order takes a single byte from whether the number is nonzero; every other
        // order gets the 8-byte number encoding, with a date text first turned into its day
        // number.
        if (order->type() == index::KeyType::Logical) {
            bytes[0] = index::encodeLogical(v.number != 0);
            n = 1;
        } else {
            const double number = v.type == expr::kDateText ? expr::asDay(v) : v.number;
            bytes = index::encodeNumber(number);
        }
        key.type = VT_DOUBLE;
        key.length = static_cast<uint16_t>(n);
        std::memcpy(key.data.bytes, bytes.data(), n);
    }
    }
    return index::seek(child, false, key);
}

}  // namespace

Status setRelation(DBFAREA& parent, const DBRELINFO& info) {
    if (!info.child) return Status::error(E_CHILD_AREA);
    if (!info.expression) return Status::error(E_BAD_ADDRESS);
    // The compiled bytes are copied into an engine block with kBlockSlack spare bytes; if the
    // block cannot be had, a silent status is returned.
    EngineBlock code;
    {
        std::vector<uint8_t> bytes;
        if (!expr::compileToBytes(parent.m_workarea, info.expression, bytes).isOk())
            return Status::error(E_EXPR_EVAL, info.expression);
        code = EngineBlock(bytes.size() + expr::kBlockSlack);
        if (!code) return Status::silent();
        std::memcpy(code.get(), bytes.data(), bytes.size());
    }
    // The entry keeps its own text and code, and its info points at them, so the stored relation
    // does not depend on the caller's strings. Held by unique_ptr, each entry and its info stay at
    // one address as the list grows, which pending marks rely on.
    auto entry = std::make_unique<RelationEntry>();
    entry->text = info.expression;
    entry->code = std::move(code);
    entry->info = info;
    entry->info.parent = parent.m_workarea;
    entry->info.expression = entry->text.c_str();
    entry->info.code = entry->code.get();
    recordFilter(parent).relations.push_back(std::move(entry));
    VCDX_TASKSTATE* ts = taskState();
    const ModuleState& m = moduleState();
    auto service = m.services ? reinterpret_cast<VCDX_SVC_NEW_RELATION>(m.services->slot[SVC_NEW_RELATION]) : nullptr;
    if (service) {
        // The service runs with the child's area current, then the previous area is restored; when
        // the child has no area number, the current area is left as it is.
        const uint16_t previous = ts ? ts->currentArea : 0;
        const uint16_t childArea = ts ? expr::areaNumberOf(*ts, info.child) : 0;
        if (ts && childArea) ts->currentArea = childArea;
        service(info.child);
        if (ts) ts->currentArea = previous;
    }
    return Status::ok();
}

Status clearRelations(DBFAREA& parent) {
    RecordFilter* f = parent.m_filter;
    if (!f) return Status::ok();
    // Pending marks that point into these entries are cleared first, since they would dangle once
    // the list is cleared.
    for (const auto& r : f->relations)
        if (r->info.child && r->info.child->pendingRel == &r->info) r->info.child->pendingRel = nullptr;
    f->relations.clear();
    return Status::ok();
}

Status childSync(WORKAREA* child, const DBRELINFO& info) {
    RelationEntry* entry = findEntry(info);
    // The child passed must be the one the found entry names; the mark uses the parent's copy, not
    // the caller's.
    if (!entry || entry->info.child != child) return Status::error(E_CHILD_AREA);
    child->pendingRel = &entry->info;
    return Status::ok();
}

Status syncChildren(DBFAREA& parent) {
    if (!parent.m_filter) return Status::ok();
    for (const auto& r : parent.m_filter->relations)
        if (r->info.child) r->info.child->pendingRel = &r->info;
    return Status::ok();
}

Status relationEval(const DBRELINFO& info) {
    RelationEntry* entry = findEntry(info);
    if (!entry) return Status::error(E_CHILD_AREA);
    WORKAREA* childArea = entry->info.child;
    DBFAREA* child = nullptr;
    Status st = checkArea(childArea, child);
    if (!st.isOk()) return st;
    // Only a pending mark for this very relation is cleared; if the child was pending on another
    // relation, it stays pending.
    if (childArea->pendingRel == &entry->info) childArea->pendingRel = nullptr;
    DBFAREA* parent = nullptr;
    st = checkArea(entry->info.parent, parent);
    if (!st.isOk()) return st;
    // The parent may itself wait for its own parent.
    st = settleRelation(entry->info.parent);
    if (!st.isOk()) return st;
    // A parent at end of file puts the child one past its last record.
    if (parent->m_eof) {
        st = child->refreshCount();
        return st.isOk() ? child->go(child->count() + 1) : st;
    }
    // The expression reads the parent's current record, so that record is loaded before the
    // evaluation.
    st = parent->ensureLoaded();
    if (!st.isOk()) return st;
    expr::Value v{};
    st = expr::evaluate(static_cast<const uint8_t*>(entry->code.get()), expr::Use::Key, v);
    if (!st.isOk()) return st;
    return position(*child, v);
}

Status forceRelation(WORKAREA* child) {
    if (!child || !child->pendingRel) return Status::ok();
    const DBRELINFO* pending = child->pendingRel;
    // The mark is cleared before the evaluation, so the child counts as settled even when the
    // evaluation fails.
    child->pendingRel = nullptr;
    return relationEval(*pending);
}

}  // namespace vcdx

// The dbf entry points of relations.
using vcdx::Status;
using vcdx::withTable;

extern "C" {

DBSTATUS VCDX_API dbfSetRel(WORKAREA* wa, DBRELINFO* info) {
    return withTable(wa, [&](DBFAREA& t) { return info ? vcdx::setRelation(t, *info) : Status::error(E_BAD_ADDRESS); });
}

DBSTATUS VCDX_API dbfClearRel(WORKAREA* wa) {
    return withTable(wa, [](DBFAREA& t) { return vcdx::clearRelations(t); });
}

DBSTATUS VCDX_API dbfChildSync(WORKAREA* wa, DBRELINFO* info) {
    // The work area itself is the child, and the table withTable hands over is not used; a null
    // info gives E_BAD_ADDRESS.
    return withTable(wa, [&](DBFAREA&) { return info ? vcdx::childSync(wa, *info) : Status::error(E_BAD_ADDRESS); });
}

DBSTATUS VCDX_API dbfForceRel(WORKAREA* wa) {
    return withTable(wa, [&](DBFAREA&) { return vcdx::forceRelation(wa); });
}

DBSTATUS VCDX_API dbfSyncChildren(WORKAREA* wa) {
    return withTable(wa, [](DBFAREA& t) { return vcdx::syncChildren(t); });
}

DBSTATUS VCDX_API dbfRelEval(WORKAREA* wa, DBRELINFO* info) {
    return withTable(wa, [&](DBFAREA&) { return info ? vcdx::relationEval(*info) : Status::error(E_BAD_ADDRESS); });
}

DBSTATUS VCDX_API dbfChildStart(WORKAREA* wa) {
    return withTable(wa, [&](DBFAREA&) {
        ++wa->childStarts;
        return Status::ok();
    });
}

DBSTATUS VCDX_API dbfChildEnd(WORKAREA* wa) {
    return withTable(wa, [&](DBFAREA&) {
        // The count of child starts never drops below zero.
        if (wa->childStarts > 0) --wa->childStarts;
        return Status::ok();
    });
}

}  // extern "C"
