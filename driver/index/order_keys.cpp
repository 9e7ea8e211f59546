// QKEYVAL's view of the orders: an order of the work area found by its tag
// and that order's key built for the current record, decoded by key type.
#include "order_keys.h"

#include "dbf_area.h"
#include "order_list.h"
#include "vcdx/codes.h"

#include <cstring>
#include <string>

namespace vcdx::expr {

namespace {

// Null when the work area, its table or the table's file is missing, when OrderList::of gives no
// list, or when no order has the tag.
index::Order* orderOf(WORKAREA* wa, std::string_view tag) {
    if (!wa || !wa->dbf || !wa->dbf->m_file) return nullptr;
    OrderList* list = OrderList::of(*wa->dbf, false);
    return list ? list->find(tag) : nullptr;
}

}  // namespace

// Gives 0 for an unknown tag, else the expression type code that matches the order's key type.
char orderKeyType(WORKAREA* wa, std::string_view tag) {
    const index::Order* order = orderOf(wa, tag);
    if (!order) return 0;
    switch (order->type()) {
    case index::KeyType::Character: return kChar;
    case index::KeyType::Numeric: return kNumber;
    case index::KeyType::Date: return kDay;
    case index::KeyType::Logical: return kLogical;
    }
    // Reached only for a key type outside the four handled above.
    return 0;
}

Status orderKeyValue(WORKAREA* wa, std::string_view tag, EvalArea& area, Value& out) {
    const index::Order* order = orderOf(wa, tag);
    if (!order) return Status::error(E_EXPR_EVAL, std::string(tag));
    DBFAREA& table = *wa->dbf;
    // The current record is loaded first, because the key is built from table.m_current.
    Status st = table.ensureLoaded();
    if (!st.isOk()) return st;
    // Sized to the largest key any order can have, so every order's key fits.
    uint8_t key[index::kMaxKeyLength];
    st = order->buildKey(wa, table.m_current, key);
    if (!st.isOk()) return st;
    switch (order->type()) {
    case index::KeyType::Character: {
        // A character key is copied into the area's storage so the Value outlives this local
        // buffer; a failed reservation is reported as E_EXPR_MAX_PARAMS.
        char* text = area.reserve(order->keyLength());
        if (!text) return Status::error(E_EXPR_MAX_PARAMS);
        std::memcpy(text, key, order->keyLength());
        // The text has no terminator; the Value carries its length instead.
        out = Value{text, 0, order->keyLength(), kChar};
        return Status::ok();
    }
    case index::KeyType::Numeric: out = Value{nullptr, index::decodeNumber(key), 0, kNumber}; return Status::ok();
    case index::KeyType::Date:
        out = Value{nullptr, static_cast<double>(index::decodeDate(key)), 0, kDay};
        return Status::ok();
    // Only a 'T' key is true; any other byte gives 0.0.
    case index::KeyType::Logical: out = Value{nullptr, key[0] == 'T' ? 1.0 : 0.0, 0, kLogical}; return Status::ok();
    }
    return Status::error(E_EXPR_EVAL, std::string(tag));
}

}  // namespace vcdx::expr
