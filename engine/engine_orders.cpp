// Orders of the current table: the production index opened with it, tag
// names and numbers, the controlling order, seeks, scopes and rebuilds, each
// over the driver's order entry points.
#include "engine.h"

#include "vcdx/codes.h"

#include <cstring>

namespace vte {
namespace {

// dbfOrderInfo codes.
enum : uint16_t {
    kInfoKeyExpression = 2,
    kInfoTagName = 8,
    kInfoSelectTag = 9,
    kInfoOrderCount = 17,
};

void copyOut(const char* text, size_t length, char* buffer, int size)
{
    const size_t n = std::min(length, static_cast<size_t>(size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

} // namespace

bool Engine::orderCount(Area& area, int& count)
{
    DBORDERINFO info{};
    if (!m_driver.calls().orderInfo(area.workarea(), kInfoOrderCount, &info))
        return false;
    count = info.result.data.i32;
    return true;
}

// A text answer of dbfOrderInfo, through the area's text room (the driver
// writes up to 261 bytes there).
bool Engine::orderText(Area& area, uint16_t code, char* buffer, int size)
{
    char* text = area.text();
    text[0] = '\0';
    DBORDERINFO info{};
    info.result.type = VT_CHAR;
    info.result.data.text = text;
    if (!m_driver.calls().orderInfo(area.workarea(), code, &info))
        return false;
    copyOut(text, strnlen(text, Area::kTextRoom - 1), buffer, size);
    return true;
}

// The driver names only the controlling order's tag (or the one a name
// selected, which the empty selection resets to the controlling one), so
// each order is made controlling in turn; the names are kept until the
// order list changes. The current record is not moved by a change of focus.
const std::vector<std::string>* Engine::tagNames(Area& area)
{
    if (area.tagsKnown())
        return &area.tags();
    int count = 0;
    if (!orderCount(area, count))
        return nullptr;
    WORKAREA* wa = area.workarea();
    const DriverCalls& calls = m_driver.calls();
    const uint16_t focus = wa->currentOrder;
    std::vector<std::string> names;
    char name[16];
    bool ok = true;
    for (int n = 1; ok && n <= count; ++n) {
        DBORDERINFO info{};
        info.order = static_cast<uint16_t>(n);
        DBORDERINFO select{};
        ok = calls.orderListFocus(wa, &info) && calls.orderInfo(wa, kInfoSelectTag, &select) &&
             orderText(area, kInfoTagName, name, sizeof name);
        if (ok)
            names.emplace_back(name);
    }
    DBORDERINFO back{};
    back.order = focus;
    ok = calls.orderListFocus(wa, &back) && ok;
    if (!ok)
        return nullptr;
    area.tags() = std::move(names);
    area.setTagsKnown(true);
    return &area.tags();
}

int Engine::tagArea(const char* tag)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, 0);
    if (!tag) {
        m_errors.report(E_BAD_ADDRESS, "tag name");
        return finish(mark, false, 0);
    }
    const std::vector<std::string>* names = tagNames(*area);
    if (!names)
        return finish(mark, false, 0);
    std::string_view wanted = tag;
    while (!wanted.empty() && wanted.back() == ' ')
        wanted.remove_suffix(1);
    for (size_t i = 0; i < names->size(); ++i)
        if (equalNoCase((*names)[i], wanted))
            return finish(mark, true, static_cast<int>(i) + 1);
    m_errors.report(E_ORDER_SELECT, tag);
    return finish(mark, false, 0);
}

bool Engine::tagName(int order, char* buffer, int size)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    if (!buffer || size < 1) {
        m_errors.report(E_BAD_ADDRESS, "tag buffer");
        return finish(mark, false);
    }
    buffer[0] = '\0';
    const std::vector<std::string>* names = tagNames(*area);
    if (!names)
        return finish(mark, false);
    if (order < 1 || static_cast<size_t>(order) > names->size()) {
        m_errors.report(E_ORDER_SELECT, std::to_string(order).c_str());
        return finish(mark, false);
    }
    const std::string& name = (*names)[static_cast<size_t>(order) - 1];
    copyOut(name.data(), name.size(), buffer, size);
    return finish(mark, true);
}

int Engine::setOrder(int order)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, -1);
    if (order < 0 || order > UINT16_MAX) {
        m_errors.report(E_ORDER_SELECT, std::to_string(order).c_str());
        return finish(mark, false, -1);
    }
    DBORDERINFO info{};
    info.order = static_cast<uint16_t>(order);
    if (!m_driver.calls().orderListFocus(area->workarea(), &info))
        return finish(mark, false, -1);
    return finish(mark, true, static_cast<int>(info.order));
}

bool Engine::indexKey(char* buffer, int size)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    if (!buffer || size < 1) {
        m_errors.report(E_BAD_ADDRESS, "key buffer");
        return finish(mark, false);
    }
    buffer[0] = '\0';
    // Record order has no key: an empty text, not a failure.
    if (area->workarea()->currentOrder == 0)
        return finish(mark, true);
    return finish(mark, orderText(*area, kInfoKeyExpression, buffer, size));
}

int Engine::indexOpen(const char* path)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, 0);
    if (!path || !*path) {
        m_errors.report(E_BAD_ADDRESS, "index path");
        return finish(mark, false, 0);
    }
    DBORDERINFO info{};
    info.bagName = path;
    area->setTagsKnown(false);
    const bool ok = m_driver.calls().orderListAdd(area->workarea(), &info);
    return finish(mark, ok, ok ? static_cast<int>(info.order) : 0);
}

int Engine::tagCreate(const char* bag, const char* tag, const char* key, const char* condition, int options)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, 0);
    if (!key || (!tag && !bag) || options < 0 || options > (ZR_TAG_UNIQUE | ZR_TAG_DESCENDING | ZR_TAG_REEVALUATE)) {
        m_errors.report(E_BAD_ADDRESS, !key ? "key expression" : (!tag && !bag ? "tag name" : "options"));
        return finish(mark, false, 0);
    }
    DBORDERCREATEINFO info{};
    info.bagName = bag && *bag ? bag : nullptr;
    info.tagName = tag && *tag ? tag : nullptr;
    info.keyExpression = key;
    info.forExpression = condition && *condition ? condition : nullptr;
    info.options = static_cast<uint16_t>((options & ZR_TAG_UNIQUE ? OC_UNIQUE : 0) |
                                         (options & ZR_TAG_DESCENDING ? OC_DESCENDING : 0) |
                                         (options & ZR_TAG_REEVALUATE ? OC_REEVALUATE : 0));
    area->setTagsKnown(false);
    WORKAREA* wa = area->workarea();
    if (!m_driver.calls().orderCreate(wa, &info))
        return finish(mark, false, 0);
    // A new tag of a compound file is reopened with the file and left
    // aside, a single index file is made controlling: the engine makes
    // every new order controlling, whatever its kind.
    DBORDERINFO focus{};
    focus.order = info.order;
    const bool ok = m_driver.calls().orderListFocus(wa, &focus) && m_driver.calls().goTop(wa);
    return finish(mark, ok, ok ? static_cast<int>(info.order) : 0);
}

int Engine::seek(const char* key)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, -1);
    if (!key) {
        m_errors.report(E_BAD_ADDRESS, "key");
        return finish(mark, false, -1);
    }
    // The driver reads the text only, but takes it through a writable slot.
    std::string text = key;
    VALUE value{};
    value.type = VT_CHAR;
    value.data.text = text.data();
    WORKAREA* wa = area->workarea();
    const DriverCalls& calls = m_driver.calls();
    if (!calls.seek(wa, m_task.get().softSeek ? 1 : 0, &value))
        return finish(mark, false, -1);
    int16_t flag = 0;
    if (!calls.found(wa, &flag))
        return finish(mark, false, -1);
    return finish(mark, true, flag ? 1 : 0);
}

int Engine::found()
{
    return askFlag(m_driver.calls().found);
}

bool Engine::setScope(const char* low, const char* high)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    WORKAREA* wa = area->workarea();
    const DriverCalls& calls = m_driver.calls();
    if (!low && !high)
        return finish(mark, calls.clearScope(wa));
    if (wa->currentOrder == 0) {
        m_errors.report(E_ORDER_SELECT, "0");
        return finish(mark, false);
    }
    DBSCOPE scope{low, high};
    // The current record may lie outside the new limit; the view starts
    // at its first record, as after any change of what is in view.
    return finish(mark, calls.setScope(wa, &scope) && calls.goTop(wa));
}

bool Engine::restoreRecord(Area& area, long record, bool atEnd)
{
    WORKAREA* wa = area.workarea();
    if (!atEnd)
        return m_driver.calls().go(wa, static_cast<int32_t>(record));
    uint32_t count = 0;
    return m_driver.calls().recCount(wa, &count) && m_driver.calls().go(wa, static_cast<int32_t>(count) + 1);
}

bool Engine::reindex()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    int count = 0;
    if (!orderCount(*area, count))
        return finish(mark, false);
    // Nothing to rebuild is no failure.
    if (count == 0)
        return finish(mark, true);
    WORKAREA* wa = area->workarea();
    const DriverCalls& calls = m_driver.calls();
    VALUE recno{};
    int16_t atEnd = 0;
    if (!calls.recno(wa, &recno) || !calls.eof(wa, &atEnd))
        return finish(mark, false);
    if (!calls.orderListRebuild(wa))
        return finish(mark, false);
    return finish(mark, restoreRecord(*area, recno.data.i32, atEnd != 0));
}

} // namespace vte
