// Seek and scopes in the controlling order (see order_seek.h).
#include "order_seek.h"

#include "dbf_area.h"
#include "expr_compiler.h"
#include "module.h"
#include "order_navigator.h"
#include "query_key_list.h"
#include "vcdx/codes.h"

#include <algorithm>

namespace vcdx::index {

namespace {

// None means the stored key differs within the search key's length, Partial that it agrees there
// but goes on with bytes other than the order's pad, and Exact that it agrees and the rest is all
// pad.
enum class Match { None, Partial, Exact };

// How the key under the cursor meets the search key.
Match matchOf(const Navigator& nav, const Order& order, const uint8_t* stored, const SearchKey& key) {
    // Only key.length bytes are compared, so a short search key meets every stored key that begins
    // with it.
    if (nav.compare(stored, key.data(), key.length) != 0) return Match::None;
    // With a key length of 10 and the search "AB" (length 2), the stored "ABC" stops at byte 2 as
    // Partial, while "AB" followed by eight pad bytes is Exact; a search key of full length skips
    // this loop and is Exact.
    for (uint16_t i = key.length; i < order.keyLength(); ++i)
        if (stored[i] != order.pad()) return Match::Partial;
    return Match::Exact;
}

// Where a key lies against the scope in the order's direction: -1 before
// the top, 1 after the bottom, 0 inside.
int againstScope(const OrderScope& scope, const SearchKey& key, bool character, bool descending) {
    const auto compare = [&](const ScopeBound& b) {
        // The comparison runs over the shorter of the two keys, so the search "ABZ" against a high
        // bound "AB" compares two bytes, finds them equal and is not above the range.
        const uint16_t n = key.length < b.key.length ? key.length : b.key.length;
        return compareKey(key.data(), b.key.data(), n, character);
    };
    // low() and high() give the range in ascending key order, so below and above are worked out in
    // ascending terms first.
    const ScopeBound* low = scope.low();
    const ScopeBound* high = scope.high();
    const int below = low && compare(*low) < 0 ? 1 : 0;
    const int above = high && compare(*high) > 0 ? 1 : 0;
    // Navigation in a descending order begins at the high end, so a key above the high bound lies
    // before the top.
    if (descending) return above ? -1 : (below ? 1 : 0);
    return below ? -1 : (above ? 1 : 0);
}

}  // namespace

Status seek(DBFAREA& table, bool softSeek, const VALUE& value) {
    Order* order = controllingOrder(table);
    if (!order) return Status::error(E_ORDER_SELECT);
    // Pending record changes are written and the record count refreshed before the count check and
    // the key search rely on them.
    Status st = table.flush();
    if (st.isOk()) st = table.refreshCount();
    if (!st.isOk()) return st;
    // The found flag and the cached count and position are reset before any outcome, so every
    // return below leaves them cleared unless it sets them.
    table.m_found = false;
    order->m_cachedKeyCount = 0;
    order->m_cachedPosition = 0;
    // An empty table gives the end position, not found.
    if (table.count() == 0) {
        table.toPhantom();
        return Status::ok();
    }
    const VCDX_TASKSTATE* ts = taskState();
    SearchKey key;
    st = searchKeyOf(order->type(), order->keyLength(), value, ts, key);
    if (!st.isOk()) return st;
    // Soft seek is on when either the call or the task setting asks for it.
    const bool soft = softSeek || (ts && ts->softSeek);
    const bool exact = ts && ts->exact;

    IndexUse use(order->bag(), *table.m_workarea);
    if (!use.isOk()) return use.status();
    Navigator nav(table, *order);
    if (nav.scope().active()) {
        const int side = againstScope(nav.scope(), key, nav.character(), order->descending());
        // A soft seek before the scope lands on the first key of the scope and steps past records
        // that fail the filter; m_found stays false.
        if (side < 0 && soft) {
            bool positioned = false;
            st = nav.first(positioned);
            if (!st.isOk()) return st;
            if (!positioned) {
                table.toPhantom();
                return Status::ok();
            }
            nav.land();
            while (!table.passes()) {
                bool moved = false;
                st = nav.step(true, moved);
                if (!st.isOk()) return st;
                // The end of the order or the end of the scope gives the end position.
                if (!moved || !nav.inScope()) {
                    table.toPhantom();
                    return Status::ok();
                }
                nav.land();
            }
            return Status::ok();
        }
        // Past the scope, or before it without soft seek, nothing in the range can match.
        if (side != 0) {
            table.toPhantom();
            return Status::ok();
        }
    }

    if (order->descending() && exact && !soft && nav.character()) {
        // Downwards the longer keys that begin with the text come before
        // the text itself; with the exact setting only the whole key can
        // match, so that is what is looked for.
        std::fill(key.bytes.begin() + key.length, key.bytes.begin() + order->keyLength(), order->pad());
        // With a key length of 5 the search "AB" becomes "AB" and three pad bytes, so only a
        // stored key that is exactly "AB" matches.
        key.length = order->keyLength();
    }
    bool listed = false, found = false;
    st = seekByKeyList(table, *order, key.data(), key.length, soft, exact, found, listed);
    if (!st.isOk()) return st;
    // When the key list reports that it handled the seek, its found value is taken and the
    // position it left stands.
    if (listed) {
        table.m_found = found;
        return Status::ok();
    }
    bool positioned = false;
    // A descending order starts from the upper bound and an ascending one from the lower bound, so
    // the first key met is the first candidate in the order's direction.
    st = order->descending() ? nav.upperBound(key.data(), key.length, positioned)
                             : nav.lowerBound(key.data(), key.length, positioned);
    if (!st.isOk()) return st;
    while (true) {
        if (!positioned || !nav.inScope()) {
            table.toPhantom();
            return Status::ok();
        }
        const Match match = matchOf(nav, *order, nav.cursor().key(), key);
        // These rules follow the outcome table in order_seek.h; for example, with exact on and no
        // soft seek, a Partial match ends at the end position.
        const bool stay = match == Match::Exact || (match == Match::Partial && (soft || !exact)) ||
                          (match == Match::None && soft);
        if (!stay) {
            table.toPhantom();
            return Status::ok();
        }
        nav.land();
        // A record that fails the filter is passed over, and the next key is matched again from
        // the top of the loop.
        if (table.passes()) {
            table.m_found = match != Match::None;
            return Status::ok();
        }
        // At the end of the order, step clears positioned and the next pass of the loop gives the
        // end position.
        st = nav.step(true, positioned);
        if (!st.isOk()) return st;
    }
}

Status setScope(DBFAREA& table, const DBSCOPE& request) {
    Order* order = controllingOrder(table);
    if (!order) return Status::error(E_ORDER_SELECT);
    OrderScope scope;
    // The scope is built in a local first and moved in only after its condition compiles, so a
    // failed compile keeps the previous scope.
    scope.set(order->type(), order->keyLength(), order->descending(), request.top, request.bottom, taskState());
    if (scope.active()) {
        // The condition uses the bound texts as set() stored them, with character bounds already
        // cut to the key length.
        const std::string text = scopeConditionText(order->keyText(), order->type(), order->descending(),
                                                    scope.top() ? scope.top()->text.c_str() : nullptr,
                                                    scope.bottom() ? scope.bottom()->text.c_str() : nullptr);
        Status st = expr::compileToBytes(table.m_workarea, text, scope.condition);
        if (!st.isOk()) return st;
    }
    order->position.scope = std::move(scope);
    // The cached count and position depend on the scope, so they are reset here and in clearScope.
    order->m_cachedKeyCount = 0;
    order->m_cachedPosition = 0;
    return Status::ok();
}

Status clearScope(DBFAREA& table) {
    Order* order = controllingOrder(table);
    if (!order) return Status::error(E_ORDER_SELECT);
    order->position.scope.clear();
    order->m_cachedKeyCount = 0;
    order->m_cachedPosition = 0;
    return Status::ok();
}

}  // namespace vcdx::index
