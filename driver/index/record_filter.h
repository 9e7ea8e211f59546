// What hides records of a work area beyond its order: the filter, the
// locate condition, the query with its bitmaps, the engine's saved bitmaps,
// and the relations to child work areas. One RecordFilter hangs from
// DBFAREA::m_filter, made when the first of these is set and deleted when
// the table closes.
#pragma once

#include "dbf_area.h"
#include "module.h"
#include "query_bitmap.h"
#include "query_key_list.h"
#include "status.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vcdx {

// A relation from this work area (the parent) to a child. The child's
// pending-relation pointer points at `info`, which lives as long as the
// entry does.
struct RelationEntry {
    DBRELINFO info{};
    EngineBlock code;   // compiled in the parent
    std::string text;   // the relation expression (info.expression points here)
};

class RecordFilter {
public:
    // Compiled forms in engine memory; empty blocks mean "none".
    EngineBlock filterCode;
    std::string filterText;
    EngineBlock locateCode;
    EngineBlock queryCode;       // the query text is in its header
    // With `partial`: what a record of the query bitmap must still pass
    // (the query without the parts the bitmap answers); none = queryCode.
    EngineBlock residualCode;

    // The query bitmap is the one visibility reads; `second` is the last
    // built or edited one. `hasQuery` tells an empty query bitmap from none.
    QueryBitmap query;
    QueryBitmap second;
    bool hasQuery = false;
    bool hasSecond = false;
    bool partial = false;        // query bits are a superset: evaluate the expression too
    std::unique_ptr<KeyOrderedList> keyList; // a small result in key order

    std::map<uint16_t, QueryBitmap> saved; // the engine's numbered bitmaps
    std::vector<std::unique_ptr<RelationEntry>> relations;

    // Nothing left worth keeping: the area may drop this object.
    bool idle() const {
        return !filterCode && !locateCode && !queryCode && !hasQuery && !hasSecond && saved.empty() &&
               relations.empty();
    }
    void dropQuery();
    // The query bitmap was changed by hand (a bit, a combination, a file):
    // what was worked out from the optimiser's bitmap no longer holds.
    void queryEdited() {
        residualCode.reset();
        keyList.reset();
    }
};

// The area's RecordFilter, made on first use (throws std::bad_alloc).
RecordFilter& recordFilter(DBFAREA& table);
// Deletes the area's RecordFilter; relations pointing into it from children
// are withdrawn first.
void dropRecordFilter(DBFAREA& table);

// The visibility test of filtered moves, in this order: the filter, the
// engine's hide-deleted setting, the query bitmap (with the query
// expression when the bitmap is only a superset). A condition that cannot
// be evaluated hides the record. The controlling order's scope is kept by
// the order moves themselves.
bool recordVisible(DBFAREA& table);

// Whether the query bitmap hides `record`: moves pass over it unread.
bool queryExcludes(const DBFAREA& table, uint32_t record);

// After a record was written: its query bit follows the query expression.
void afterRecordWrite(DBFAREA& table);

// Compiles a condition for a filter, locate or query: 6800 with the text
// when it does not compile, 7800 when it is not logical.
Status compileCondition(WORKAREA* wa, const char* text, EngineBlock& out);
// Evaluates a compiled condition for the current record (loaded first).
Status evaluateCondition(DBFAREA& table, const void* code, bool& result);

// dbfSetFilter, dbfClearFilter, dbfFilterText.
Status setFilter(DBFAREA& table, DBFILTERINFO& info);
Status clearFilter(DBFAREA& table);
Status filterText(DBFAREA& table, char* buffer);
// dbfSetLocate: `found` receives the record found, 0 when none.
Status setLocate(DBFAREA& table, DBSCOPEINFO& info);
Status clearLocate(DBFAREA& table);

// dbfSetQueryBit and dbfGetQueryBit (3100 outside 1 to the record count).
Status setQueryBit(DBFAREA& table, bool on, int64_t record);
Status getQueryBit(DBFAREA& table, int64_t record, bool& on);
// dbfClearQuery.
Status clearQuery(DBFAREA& table);

// dbfOrderInfo codes 91 to 98: the saved bitmaps (query_saved_bitmaps.cpp).
Status savedBitmapInfo(DBFAREA& table, uint16_t code, DBORDERINFO& info);

}  // namespace vcdx
