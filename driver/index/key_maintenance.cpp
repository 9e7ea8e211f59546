// Orders following record writes (see key_maintenance.h).
#include "key_maintenance.h"

#include "dbf_area.h"
#include "order_list.h"
#include "order_seek_key.h"
#include "vcdx/codes.h"

#include <cstring>

namespace vcdx::index {

namespace {

int engineCompare(const void*, const uint8_t* a, const uint8_t* b, std::size_t length) {
    return compareKey(a, b, static_cast<uint16_t>(length), true);
}

Status pageFailure(const Order& order, const IndexError& error) {
    return Status::error(error.code, order.bag().path());
}

// One order after one record write: the old key out, the new key in.
// `changed` is set as soon as the tree was changed.
Status followRecord(Order& order, WORKAREA* wa, const uint8_t* oldImage, const uint8_t* newImage, uint32_t record,
                    bool isNew, bool& changed) {
    // A custom order never gains records by itself; one of caller-supplied
    // keys has no key a record image could give.
    if ((order.custom() && isNew) || order.customKeys()) return Status::ok();
    const std::size_t length = order.keyLength();
    uint8_t newKey[kMaxKeyLength];
    uint8_t oldKey[kMaxKeyLength];
    Status st = order.buildKey(wa, newImage, newKey);
    if (!st.isOk()) return st;
    bool newPasses = true;
    st = order.passesFor(wa, newImage, newPasses);
    if (!st.isOk()) return st;
    bool oldPasses = true;
    if (!isNew) {
        st = order.buildKey(wa, oldImage, oldKey);
        if (!st.isOk()) return st;
        st = order.passesFor(wa, oldImage, oldPasses);
        if (!st.isOk()) return st;
        // The same key that passed (or failed) before: the tree already
        // says what it should.
        if (std::memcmp(oldKey, newKey, length) == 0 && oldPasses == newPasses) return Status::ok();
    }
    order.m_cachedKeyCount = 0;
    order.m_cachedPosition = 0;

    if (!isNew) {
        // An old image that failed the FOR condition left no key, and a
        // custom order mostly lacks the record: the search stops where
        // record order puts the key instead of looking at every equal key.
        bool found = false;
        st = removeOrderKey(order, oldKey, record, found, oldPasses && !order.custom());
        if (!st.isOk()) return st;
        if (found) {
            changed = true;
            if (order.hasFor() && order.m_forCount > 0) --order.m_forCount;
        } else if (order.custom()) {
            return Status::ok();  // follows only records it holds
        } else if (!order.unique() && !order.hasFor()) {
            return Status::error(E_ORDER_KEY_DELETE, order.name());
        }
    }
    if (!newPasses) return Status::ok();
    bool inserted = false;
    st = insertOrderKey(order, newKey, record, inserted);
    if (!st.isOk()) return Status::error(E_ORDER_KEY_INSERT, order.name());
    if (inserted) {
        changed = true;
        if (order.hasFor()) ++order.m_forCount;
    }
    return Status::ok();
}

}  // namespace

TreeShape treeShapeOf(const Order& order) {
    TreeShape shape;
    shape.root = order.root();
    shape.keyLength = order.keyLength();
    shape.pad = order.pad();
    shape.unique = order.unique();
    if (order.type() == KeyType::Character) shape.compare.function = &engineCompare;
    return shape;
}

Status insertOrderKey(Order& order, const uint8_t* key, uint32_t record, bool& inserted) {
    // The index file's free list gives and takes the pages.
    TreeUpdate& update = order.updater();
    update.setTree(treeShapeOf(order));
    const IndexError error = update.insert(key, record, inserted);
    return error.isOk() ? Status::ok() : pageFailure(order, error);
}

Status removeOrderKey(Order& order, const uint8_t* key, uint32_t record, bool& found, bool walkEqualKeys) {
    // The index file's free list gives and takes the pages.
    TreeUpdate& update = order.updater();
    update.setTree(treeShapeOf(order));
    const IndexError error = update.remove(key, record, found, walkEqualKeys);
    return error.isOk() ? Status::ok() : pageFailure(order, error);
}

Status maintainKeys(DBFAREA& table, const uint8_t* oldImage, bool isNew) {
    OrderList* list = table.m_orders;
    if (!list || list->count() == 0) return Status::ok();
    WORKAREA* wa = table.m_workarea;
    Status result = Status::ok();
    for (const auto& bag : list->bags()) {
        if (bag->orders().empty()) continue;
        IndexUse use(*bag, *wa);
        if (!use.isOk()) {
            keepFirst(result, use.status());
            continue;
        }
        // One order that cannot follow does not stop the others.
        for (Order* order : bag->orders()) {
            bool changed = false;
            keepFirst(result, followRecord(*order, wa, oldImage, table.m_current, table.m_recno, isNew, changed));
            if (changed) use.changed();
        }
        // The bracket writes the changed pages (and the header, when the
        // free list moved) even after a failure, so the file stays whole.
        keepFirst(result, use.finish());
    }
    return result;
}

}  // namespace vcdx::index
