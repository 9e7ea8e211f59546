// Memo fields of the current record: their kind and length, and their text,
// asked of the driver and copied into the program's buffer.
#include "engine.h"

#include "services.h"
#include "vcdx/codes.h"

#include <algorithm>
#include <cstring>

namespace vte {
namespace {

// Blocks the driver hands out come from the service table's allocator and
// go back through its free routine.
void freeDriverBlock(void* block)
{
    auto release = reinterpret_cast<VCDX_SVC_FREE>(serviceTable()->slot[SVC_FREE]);
    if (block && release)
        release(block);
}

} // namespace

int Engine::memoKind(int field, long* length)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, -1);
    const FieldInfo* info = resolveField(*area, field, nullptr);
    if (!info)
        return finish(mark, false, -1);
    if (info->letter != 'M') {
        m_errors.report(E_MEMO_REQUIRED, info->name);
        return finish(mark, false, -1);
    }
    VALUE value{};
    value.type = VT_ASK;
    if (!m_driver.calls().getValue(area->workarea(), static_cast<uint16_t>(field), &value))
        return finish(mark, false, -1);
    if (length)
        *length = static_cast<long>(value.extra);
    int kind = 1;
    if (value.type == VT_PICTURE)
        kind = 2;
    else if (value.type == VT_BLOB_FILE)
        kind = 3;
    else if (value.extra == 0)
        kind = 0;
    return finish(mark, true, kind);
}

long Engine::getMemo(int field, char* buffer, long size)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, -1L);
    if (!buffer || size < 1) {
        m_errors.report(E_BAD_ADDRESS, "memo buffer");
        return finish(mark, false, -1L);
    }
    const FieldInfo* info = resolveField(*area, field, nullptr);
    if (!info)
        return finish(mark, false, -1L);
    if (info->letter != 'M') {
        m_errors.report(E_MEMO_REQUIRED, info->name);
        return finish(mark, false, -1L);
    }
    VALUE value{};
    value.type = VT_MEMO;
    buffer[0] = '\0';
    if (!m_driver.calls().getValue(area->workarea(), static_cast<uint16_t>(field), &value))
        return finish(mark, false, -1L);
    const long length = value.data.ptr ? static_cast<long>(value.extra) : 0;
    if (value.data.ptr) {
        const auto shown = static_cast<std::size_t>(std::min(length, size - 1));
        std::memcpy(buffer, value.data.ptr, shown);
        buffer[shown] = '\0';
        freeDriverBlock(value.data.ptr);
    }
    return finish(mark, true, length);
}

int Engine::copyPicture(int field, unsigned owner)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, -1);
    const FieldInfo* info = resolveField(*area, field, nullptr);
    if (!info)
        return finish(mark, false, -1);
    VALUE value{};
    value.type = VT_PICTURE;
    value.length = static_cast<uint16_t>(owner); // the owner travels in the 16-bit Length
    if (!m_driver.calls().getValue(area->workarea(), static_cast<uint16_t>(field), &value))
        return finish(mark, false, -1);
    // Without a taker the driver hands back the bitmap file's bytes instead.
    if (value.extra != 0) {
        freeDriverBlock(value.data.ptr);
        return finish(mark, true, 0);
    }
    return finish(mark, true, 1);
}

} // namespace vte
