// OrderView over the orders of an order list: each walk is one use of the
// index file with a tree cursor of its own, so that building a bitmap
// leaves the positions the moves keep untouched.
#include "query_order_views.h"

#include "order_list.h"
#include "order_seek_key.h"
#include "query_leaf_runs.h"
#include "tree_cursor.h"

#include <cstring>

namespace vcdx {
namespace {

// Comparison plugged into the tree shape for character keys only; the leading context pointer is
// ignored, and the length fits the 16-bit key length an order reports.
int characterCompare(const void*, const uint8_t* a, const uint8_t* b, std::size_t length) {
    return index::compareKey(a, b, static_cast<uint16_t>(length), true);
}

// Forwards each accessor to one index::Order of the table; both walks open their own IndexUse and
// TreeCursor per call, so nothing stays held between calls.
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
        index::TreeCursor cursor(m_order.cache(), shape());
        bool on = false;
        index::IndexError e = start(cursor, from, on);
        // A visitor returning false leaves `e` ok, so the use is still finished normally; a cursor
        // error returns without finish().
        while (e.isOk() && on) {
            if (!visit(cursor.key(), cursor.record())) break;
            e = cursor.next(on);
        }
        if (!e.isOk()) return Status::error(e.code, e.text);
        return use.finish();
    }

    // The cursor finds the first key; from there the leaves are read along
    // their right-hand links, each decoded once and only as far into its
    // keys as the runs need.
    Status walkRuns(std::string_view from, std::size_t prefix, const RunVisit& visit) override {
        index::IndexUse use(m_order.bag(), *m_table.m_workarea);
        if (!use.isOk()) return use.status();
        index::PageCache& cache = m_order.cache();
        index::TreeCursor cursor(cache, shape());
        bool on = false;
        index::IndexError e = start(cursor, from, on);
        if (!e.isOk()) return Status::error(e.code, e.text);
        if (!on) return use.finish();
        // The deepest path entry is the leaf holding the first key and that key's index; only this
        // first leaf is scanned from `at`, and the loop step resets it to 0 for every later leaf.
        uint32_t leaf = cursor.path().back().page;
        std::size_t at = cursor.path().back().index;
        query::LeafRuns runs(m_order.keyLength(), m_order.pad(), prefix);
        for (uint64_t steps = 0; leaf != index::kNoPage; ++steps, at = 0) {
            // More leaves than the cache can hold pages means the right-hand links cannot be a
            // proper chain, so a cycle ends as an error instead of an endless walk.
            if (steps > cache.pageLimit()) return damaged(leaf, "leaf chain longer than the file");
            const index::Page* page = cache.peek(leaf, e);
            if (!page) return Status::error(e.code, e.text);
            const index::NodeHeader header = index::readNodeHeader(*page);
            if (!header.isLeaf()) return damaged(leaf, "leaf chain reaches an interior node");
            bool stopped = false;
            std::string why;
            // Each scan flushes its own runs, so equal prefixes split over two leaves reach the
            // visitor as two calls (e.g. 3 records at a leaf's end and 2 at the next leaf's start
            // give calls of 3 and 2).
            if (!runs.scan(*page, at, visit, stopped, why)) return damaged(leaf, why);
            if (stopped) break;
            // The chain ends at kNoPage, after the last leaf.
            leaf = header.right;
        }
        return use.finish();
    }

private:
    index::TreeShape shape() const {
        index::TreeShape s;
        s.root = m_order.root();
        s.keyLength = m_order.keyLength();
        s.pad = m_order.pad();
        s.unique = m_order.unique();
        // Other key types leave the shape's default compare in place.
        if (m_order.type() == index::KeyType::Character) s.compare.function = &characterCompare;
        return s;
    }
    // An empty `from` starts at the first key; a longer one is cut to the key length, so a 12-byte
    // `from` on a 10-byte key seeks with its first 10 bytes.
    index::IndexError start(index::TreeCursor& cursor, std::string_view from, bool& on) const {
        return from.empty() ? cursor.first(on)
                            : cursor.seek(reinterpret_cast<const uint8_t*>(from.data()),
                                          std::min<std::size_t>(from.size(), m_order.keyLength()), on);
    }
    static Status damaged(uint32_t offset, const std::string& why) {
        return Status::error(index::kIndexPageError, why + " in node at " + std::to_string(offset));
    }


    DBFAREA& m_table;
    index::Order& m_order;
};

}  // namespace

// List positions run from 1 to count(); empty positions get no view, and the controlling order is
// recognised by pointer identity.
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
    // An area without an order list has no positions to release.
    OrderList* list = OrderList::of(table, false);
    if (!list) return;
    list->releasePositions();
    // Counted positions are worked out afresh for what is visible now.
    if (index::Order* o = list->controlling()) {
        o->m_cachedKeyCount = 0;
        o->m_cachedPosition = 0;
    }
}

// `buffer` must hold the FOR text plus its terminating zero; it is left untouched when there is no
// controlling order or it has no FOR condition.
void controllingForText(DBFAREA& table, char* buffer) {
    OrderList* list = OrderList::of(table, false);
    index::Order* o = list ? list->controlling() : nullptr;
    if (!o || !o->hasFor()) return;
    std::memcpy(buffer, o->forText().data(), o->forText().size());
    buffer[o->forText().size()] = 0;
}

}  // namespace vcdx
