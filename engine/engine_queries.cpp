// The view of the current table: queries (a bitmap from the orders where
// they answer, else a filter the driver hands back through service 3),
// counts, query bits and locate.
#include "engine.h"

#include "vcdx/codes.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vte {
namespace {

bool blank(const char* text)
{
    return std::all_of(text, text + std::strlen(text), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

} // namespace

// Counting may walk the view; the program's record stays where it was.
long Engine::viewCount(Area& area)
{
    WORKAREA* wa = area.workarea();
    const DriverCalls& calls = m_driver.calls();
    VALUE before{};
    int16_t atEnd = 0;
    uint32_t count = 0;
    if (!calls.recno(wa, &before) || !calls.eof(wa, &atEnd) || !calls.queryCount(wa, &count))
        return -1;
    VALUE after{};
    int16_t endAfter = 0;
    if (!calls.recno(wa, &after) || !calls.eof(wa, &endAfter))
        return -1;
    if ((after.data.i32 != before.data.i32 || endAfter != atEnd) && !restoreRecord(area, before.data.i32, atEnd != 0))
        return -1;
    return static_cast<long>(count);
}

bool Engine::clearView(Area& area)
{
    WORKAREA* wa = area.workarea();
    return m_driver.calls().clearQuery(wa) && m_driver.calls().clearFilter(wa);
}

long Engine::query(const char* text)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, -1L);
    if (!text) {
        m_errors.report(E_BAD_ADDRESS, "query");
        return finish(mark, false, -1L);
    }
    WORKAREA* wa = area->workarea();
    const DriverCalls& calls = m_driver.calls();
    // The type is learnt before anything changes, so that a bad expression
    // leaves the view as it was.
    bool everyRecord = blank(text);
    if (!everyRecord) {
        const VALUE* block = compiled(*area, text);
        if (!block)
            return finish(mark, false, -1L);
        if (block->decimals == 'C') {
            everyRecord = true;
        } else if (block->decimals != 'L') {
            m_errors.report(E_EXPR_NOT_LOGICAL, text);
            return finish(mark, false, -1L);
        }
    }
    // With the additive setting the driver adds the new query's records to
    // the view it keeps; "" still removes the view.
    const bool additive = m_task.get().additiveQuery != 0 && !everyRecord;
    if (!additive && !clearView(*area))
        return finish(mark, false, -1L);
    if (!everyRecord && !calls.setQuery(wa, text))
        return finish(mark, false, -1L);
    if (!calls.goTop(wa))
        return finish(mark, false, -1L);
    const long count = viewCount(*area);
    return finish(mark, count >= 0, count);
}

long Engine::count()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, -1L);
    const long counted = viewCount(*area);
    return finish(mark, counted >= 0, counted);
}

bool Engine::setQueryBit(long record, int flag)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    if (record < 1 || record > 0x7FFFFFFFL) {
        m_errors.report(E_RECNO, nullptr);
        return finish(mark, false);
    }
    WORKAREA* wa = area->workarea();
    const DriverCalls& calls = m_driver.calls();
    VALUE before{};
    int16_t atEnd = 0;
    if (!calls.recno(wa, &before) || !calls.eof(wa, &atEnd))
        return finish(mark, false);
    VALUE number{};
    number.type = VT_INT32;
    number.data.i32 = static_cast<int32_t>(record);
    if (!calls.setQueryBit(wa, flag ? 1 : 0, &number))
        return finish(mark, false);
    VALUE after{};
    if (!calls.recno(wa, &after))
        return finish(mark, false);
    if (after.data.i32 != before.data.i32 && !restoreRecord(*area, before.data.i32, atEnd != 0))
        return finish(mark, false);
    return finish(mark, true);
}

int Engine::locate(const char* text, int direction, int resume)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, -1);
    WORKAREA* wa = area->workarea();
    const DriverCalls& calls = m_driver.calls();
    const bool given = text && !blank(text);
    DBSCOPEINFO info{};
    info.condition = given ? text : nullptr;
    info.options = static_cast<uint16_t>((direction == 0 ? LOCATE_FORWARD : 0) | (given ? LOCATE_NEW : 0) |
                                         (resume ? LOCATE_CONTINUE : 0));
    // A new search starts at the first record of the view (the last one
    // going backward); the driver then tests from the current record on.
    if (!resume && !(direction == 0 ? calls.goTop(wa) : calls.goBottom(wa)))
        return finish(mark, false, -1);
    if (!calls.setLocate(wa, &info))
        return finish(mark, false, -1);
    return finish(mark, true, info.result != 0 ? 1 : 0);
}

bool Engine::setFilterText(const char* text)
{
    Area* area = m_areas.current();
    if (!area || !text) {
        m_errors.report(E_WORKAREA, nullptr);
        return false;
    }
    DBFILTERINFO info{};
    info.text = text;
    return m_driver.calls().setFilter(area->workarea(), &info) != 0;
}

} // namespace vte
