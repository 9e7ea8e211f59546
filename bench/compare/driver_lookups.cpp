// The driver peer's operations on the copy with three orders: look-ups by
// dbfSeek (W3), the walk in TITLE order (W4), the query counts (W5) and
// the title changes with every order kept (W7).
#include "driver_peer.h"

#include "plan.h"

#include <cmath>
#include <cstring>

namespace bench {
namespace {

enum : uint16_t { kTitle = 1, kPrice = 4 };

// Titles as the driver gives them back may keep the field's trailing blanks.
bool sameTitle(const char* a, const char* b) {
    std::size_t n = std::strlen(a), m = std::strlen(b);
    while (n > 0 && a[n - 1] == ' ') --n;
    while (m > 0 && b[m - 1] == ' ') --m;
    return n == m && std::memcmp(a, b, n) == 0;
}

const char* queryText(Op op) {
    return op == Op::W5a ? "CATEGORY = 'Rock'" : "CATEGORY = 'Rock' .AND. PRICE > 50";
}

}  // namespace

bool DriverPeer::lookUp(std::string& error) {
    const DriverCalls& c = m_host.calls();
    WORKAREA* wa = m_host.workArea();
    const Workload& w = *m_context.workload;
    if (!openWithOrders(m_indexedTable, m_indexedBag, error) || !focus("TITLE", error)) return false;
    Check found;
    char key[101];
    for (uint32_t wanted : m_context.plan->lookups) {
        paddedTitle(w, w[wanted], key);
        VALUE value{};
        value.type = VT_CHAR;
        value.length = 100;
        value.data.text = key;
        int16_t hit = 0;
        if (!c.dbfSeek(wa, 0, &value)) return failed("dbfSeek", error);
        if (!c.dbfFound(wa, &hit)) return failed("dbfFound", error);
        if (!hit) continue;
        VALUE price{};
        price.type = VT_DOUBLE;
        if (!c.dbfGetValue(wa, kPrice, &price)) return failed("dbfGetValue", error);
        ++found.records;
        found.priceCents += std::llround(price.data.dbl * 100.0);
    }
    m_result = found;
    return close(error);
}

bool DriverPeer::walk(std::string& error) {
    const DriverCalls& c = m_host.calls();
    WORKAREA* wa = m_host.workArea();
    if (!openWithOrders(m_indexedTable, m_indexedBag, error) || !focus("TITLE", error)) return false;
    if (!c.dbfGoTop(wa)) return failed("dbfGoTop", error);
    Check walked;
    char title[128];
    int16_t eof = 0;
    if (!c.dbfEof(wa, &eof)) return failed("dbfEof", error);
    while (!eof) {
        VALUE text{};
        text.type = VT_CHAR;
        text.data.text = title;
        VALUE price{};
        price.type = VT_DOUBLE;
        if (!c.dbfGetValue(wa, kTitle, &text) || !c.dbfGetValue(wa, kPrice, &price)) {
            return failed("dbfGetValue", error);
        }
        ++walked.records;
        walked.priceCents += std::llround(price.data.dbl * 100.0);
        walked.orderHash = foldTitle(walked.orderHash, title, std::strlen(title));
        if (!c.dbfSkip(wa, 1)) return failed("dbfSkip", error);
        if (!c.dbfEof(wa, &eof)) return failed("dbfEof", error);
    }
    m_result = walked;
    return close(error);
}

// The query set (its bitmap built from the CATEGORY order) and the count
// are timed apart as well.
bool DriverPeer::count(Op op, std::string& error) {
    const DriverCalls& c = m_host.calls();
    WORKAREA* wa = m_host.workArea();
    if (!openWithOrders(m_indexedTable, m_indexedBag, error)) return false;
    const double start = clockMillis(m_context.cpuTime);
    if (!c.dbfSetQuery(wa, queryText(op))) return failed("dbfSetQuery", error);
    const double set = clockMillis(m_context.cpuTime);
    uint32_t counted = 0;
    if (!c.dbfQueryCount(wa, &counted)) return failed("dbfQueryCount", error);
    const double done = clockMillis(m_context.cpuTime);
    m_parts = {{"set", set - start}, {"count", done - set}};
    m_result = {counted, 0};
    return close(error);
}

// Each change goes to its record and puts the new title; the move to the
// next record writes the record and moves its keys.
bool DriverPeer::update(std::string& error) {
    const DriverCalls& c = m_host.calls();
    WORKAREA* wa = m_host.workArea();
    const Workload& w = *m_context.workload;
    if (!openWithOrders(m_indexedTable, m_indexedBag, error)) return false;
    m_indexedDirty = true;
    for (const TitleChange& change : m_context.plan->changes) {
        VALUE title{};
        title.type = VT_CHAR;
        title.data.text = const_cast<char*>(w.title(w[change.source]));
        if (!c.dbfGo(wa, static_cast<int32_t>(change.record) + 1)) return failed("dbfGo", error);
        if (!c.dbfPutValue(wa, kTitle, &title)) return failed("dbfPutValue", error);
    }
    return close(error);
}

// Every changed record holds its last title, and the TITLE order finds
// that title.
bool DriverPeer::checkUpdate(Check& result, std::string& error) {
    const DriverCalls& c = m_host.calls();
    WORKAREA* wa = m_host.workArea();
    const Workload& w = *m_context.workload;
    if (!openWithOrders(m_indexedTable, m_indexedBag, error) || !focus("TITLE", error)) return false;
    Check seen;
    char key[101], title[128];
    for (const TitleChange& f : m_context.plan->finalTitles()) {
        paddedTitle(w, w[f.source], key);
        VALUE text{};
        text.type = VT_CHAR;
        text.data.text = title;
        VALUE price{};
        price.type = VT_DOUBLE;
        if (!c.dbfGo(wa, static_cast<int32_t>(f.record) + 1) || !c.dbfGetValue(wa, kTitle, &text) ||
            !c.dbfGetValue(wa, kPrice, &price)) {
            return failed("reading a changed record", error);
        }
        if (!sameTitle(title, key)) continue;
        VALUE value{};
        value.type = VT_CHAR;
        value.length = 100;
        value.data.text = key;
        int16_t hit = 0;
        if (!c.dbfSeek(wa, 0, &value) || !c.dbfFound(wa, &hit)) return failed("dbfSeek", error);
        if (!hit || !c.dbfGetValue(wa, kTitle, &text) || !sameTitle(title, key)) continue;
        ++seen.records;
        seen.priceCents += std::llround(price.data.dbl * 100.0);
    }
    result = seen;
    return close(error);
}

}  // namespace bench
