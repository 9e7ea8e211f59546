// The custom-order key routine (see custom_key.h).
#include "custom_key.h"

#include "dbf_area.h"
#include "key_maintenance.h"
#include "order_list.h"
#include "tree_cursor.h"
#include "vcdx/codes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vcdx::index {

namespace {

// The success answer; every other exit of customOrderKey returns 0.
constexpr DBSTATUS kDone = static_cast<DBSTATUS>(0xFFFF);

// The key this record holds in the order, found by walking the order: the
// key of a caller-supplied order cannot be computed from the record.
Status keyOfRecord(Order& order, uint32_t record, std::vector<uint8_t>& key, bool& found) {
    found = false;
    // The walk runs from the order's first key and checks each entry's record number, so its cost
    // grows with the order. When the record has no key here, found stays false and the status is
    // still ok.
    TreeCursor cursor(order.cache(), treeShapeOf(order));
    bool on = false;
    IndexError error = cursor.first(on);
    while (error.isOk() && on) {
        if (cursor.record() == record) {
            key.assign(cursor.key(), cursor.key() + order.keyLength());
            found = true;
            return Status::ok();
        }
        // The walk crosses every leaf; none is needed again.
        order.cache().clearInUse();
        error = cursor.next(on);
    }
    // A failed step ends the loop and is reported with the index file's path.
    return error.isOk() ? Status::ok() : Status::error(error.code, order.bag().path());
}

Status placeKey(DBFAREA& table, Order& order, bool add, const char* keyText, bool& changed) {
    WORKAREA* wa = table.m_workarea;
    const uint32_t record = table.m_recno;
    // The record must be in m_current before the FOR test and any computed key read it.
    Status st = table.ensureLoaded();
    if (!st.isOk()) return st;
    // Starting all blanks pads a short caller text: with key length 10 and keyText "ABC" the key
    // is "ABC" and 7 spaces. A null keyText gives an all-blank key.
    std::vector<uint8_t> key(order.keyLength(), ' ');
    std::vector<uint8_t> old;
    bool held = false;
    if (order.customKeys()) {
        const std::size_t given = keyText ? std::min<std::size_t>(std::strlen(keyText), key.size()) : 0;
        if (given) std::memcpy(key.data(), keyText, given);
        st = keyOfRecord(order, record, old, held);
    } else {
        st = order.buildKey(wa, table.m_current, key.data());
        // For a computed key, the old key is taken to be the one the record computes now, so
        // removal looks for that key. found below tells whether it was there.
        old = key;
        held = true;  // looked for below
    }
    if (!st.isOk()) return st;
    if (held) {
        bool found = false;
        // Removal comes first, so re-adding a record replaces its key rather than giving it a
        // second one.
        st = removeOrderKey(order, old.data(), record, found);
        if (!st.isOk()) return st;
        changed = changed || found;
    }
    if (!add) return Status::ok();
    bool passes = true;
    st = order.passesFor(wa, table.m_current, passes);
    // A record failing the FOR condition is left out without an error.
    if (!st.isOk() || !passes) return st;
    bool inserted = false;
    st = insertOrderKey(order, key.data(), record, inserted);
    // The insertion's own status is replaced by one naming the order.
    if (!st.isOk()) return Status::error(E_ORDER_KEY_INSERT, order.name());
    changed = changed || inserted;
    return Status::ok();
}

}  // namespace

DBSTATUS VCDX_API customOrderKey(WORKAREA* wa, const char* tag, int16_t add, char* keyText) {
    try {
        DBFAREA* table = nullptr;
        Status st = checkArea(wa, table);
        if (!st.isOk()) {
            st.report();
            return 0;
        }
        OrderList* list = table->m_orders;
        Order* order = !list ? nullptr : (tag && *tag) ? list->find(tag) : list->controlling();
        // At end of file there is no current record to place, so nothing is reported and the
        // answer is 0.
        if (!order || !order->custom() || table->m_eof) return 0;
        bool changed = false;
        {
            IndexUse use(order->bag(), *wa);
            st = use.status();
            if (st.isOk()) st = placeKey(*table, *order, add != 0, keyText, changed);
            if (changed) {
                use.changed();
                // Once a key went in or out, the cached count and position no longer match the
                // order.
                order->m_cachedKeyCount = 0;
                order->m_cachedPosition = 0;
            }
            // finish runs whether or not placeKey succeeded, and its status is merged into st.
            keepFirst(st, use.finish());
        }
        // keyText is cleared after failures as well as successes.
        if (keyText) keyText[0] = '\0';
        if (!st.isOk()) {
            st.report();
            return 0;
        }
        return kDone;
    } catch (...) {
        // Any exception from the calls above ends here, reported as E_ALLOC_VTE with no name.
        reportError(E_ALLOC_VTE, nullptr);
        return 0;
    }
}

}  // namespace vcdx::index
