// OrderView over the orders of an order list: each walk is one use of the
// index file with a tree cursor of its own, so that building a bitmap
// leaves the positions the moves keep untouched.
#include "query_order_views.h"

#include "order_list.h"
#include "order_seek_key.h"
#include "tree_cursor.h"

#include <cstring>

namespace vcdx {
namespace {

int characterCompare(const void*, const uint8_t* a, const uint8_t* b, std::size_t length) {
    return index::compareKey(a, b, static_cast<uint16_t>(length), true);
}

class ListedOrder : public query::OrderView {
public:
    ListedOrder(DBFAREA& table, index::Order& order) : m_table(table), m_order(order) {}

    std::string_view tagName() const override { return m_order.name(); }
    const uint8_t* keyCode() const override { return m_order.keyCode().data(); }
    const uint8_t* forCode() const override { return m_order.hasFor() ? m_order.forCode().data() : nullptr; }
    bool unique() const override { return m_order.unique(); }
    bool custom() const override { return m_order.custom(); }
    index::KeyType keyType() const override { return m_order.type(); }
    uint16_t keyLength() const override { return m_order.keyLength(); }

    Status walk(std::string_view from, const Visit& visit) override {
        index::IndexUse use(m_order.bag(), *m_table.m_workarea);
        if (!use.isOk()) return use.status();
        index::TreeShape shape;
        shape.root = m_order.root();
        shape.keyLength = m_order.keyLength();
        shape.pad = m_order.pad();
        shape.unique = m_order.unique();
        if (m_order.type() == index::KeyType::Character) shape.compare.function = &characterCompare;
        index::TreeCursor cursor(m_order.cache(), shape);
        bool on = false;
        index::IndexError e =
            from.empty() ? cursor.first(on)
                         : cursor.seek(reinterpret_cast<const uint8_t*>(from.data()),
                                       std::min<std::size_t>(from.size(), m_order.keyLength()), on);
        while (e.isOk() && on) {
            if (!visit(cursor.key(), cursor.record())) break;
            e = cursor.next(on);
        }
        if (!e.isOk()) return Status::error(e.code, e.text);
        return use.finish();
    }

private:
    DBFAREA& m_table;
    index::Order& m_order;
};

}  // namespace

OrderViews::OrderViews(DBFAREA& table) {
    OrderList* list = OrderList::of(table, false);
    if (!list) return;
    for (uint16_t n = 1; n <= list->count(); ++n) {
        index::Order* o = list->at(n);
        if (!o) continue;
        m_views.push_back(std::make_unique<ListedOrder>(table, *o));
        m_set.orders.push_back(m_views.back().get());
        if (o == list->controlling()) m_set.controlling = m_views.back().get();
    }
}

OrderViews::~OrderViews() = default;

void releaseOrderPositions(DBFAREA& table) {
    OrderList* list = OrderList::of(table, false);
    if (!list) return;
    list->releasePositions();
    // Counted positions are worked out afresh for what is visible now.
    if (index::Order* o = list->controlling()) {
        o->m_cachedKeyCount = 0;
        o->m_cachedPosition = 0;
    }
}

void controllingForText(DBFAREA& table, char* buffer) {
    OrderList* list = OrderList::of(table, false);
    index::Order* o = list ? list->controlling() : nullptr;
    if (!o || !o->hasFor()) return;
    std::memcpy(buffer, o->forText().data(), o->forText().size());
    buffer[o->forText().size()] = 0;
}

}  // namespace vcdx
