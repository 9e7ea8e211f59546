// The dbfOrderInfo answers that come from an order's position and scope
// (see navigationInfo in order_moves.h).
#include "order_moves.h"

#include "dbf_area.h"
#include "order.h"
#include "vcdx/codes.h"

#include <cstring>
#include <string>

namespace vcdx::index {

namespace {

// A missing buffer answers E_BAD_ADDRESS. Text longer than 260 bytes is cut so the terminator
// still fits.
Status answerText(VALUE& result, const char* text, std::size_t length) {
    if (!result.data.text) return Status::error(E_BAD_ADDRESS);
    constexpr std::size_t kRoom = 260;  // the caller's buffer holds 261 bytes
    if (length > kRoom) length = kRoom;
    std::memcpy(result.data.text, text, length);
    result.data.text[length] = '\0';
    result.type = VT_CHAR;
    result.length = static_cast<uint16_t>(length);
    return Status::ok();
}

// A side of the scope that is not set answers an empty text.
Status answerBound(VALUE& result, const std::optional<ScopeBound>& bound) {
    return bound ? answerText(result, bound->text.data(), bound->text.size()) : answerText(result, "", 0);
}

}  // namespace

Status navigationInfo(DBFAREA& table, Order& order, uint16_t code, VALUE& result) {
    switch (code) {
    case 4: {
        uint64_t count = 0;
        Status st = orderKeyCount(table, order, count);
        if (!st.isOk()) return st;
        result.type = VT_INT32;
        // The count is capped at the int32 maximum, so 3,000,000,000 keys answer 2147483647.
        result.data.i32 = count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(count);
        return Status::ok();
    }
    case 6: {
        double position = 0;
        Status st = orderRelativePosition(table, order, position);
        if (!st.isOk()) return st;
        result.type = VT_DOUBLE;
        result.data.dbl = position;
        return Status::ok();
    }
    // result.data.dbl is read as input here, and nothing is written back into `result`.
    case 7: return orderGoRelative(table, order, result.data.dbl);
    case 12: return answerBound(result, order.position.scope.top());
    case 13: return answerBound(result, order.position.scope.bottom());
    case 14: {
        if (!result.data.text) return Status::error(E_BAD_ADDRESS);
        uint16_t length = 0;
        Status st = orderCurrentKeyText(table, order, result.data.text, length);
        if (!st.isOk()) return st;
        result.type = VT_CHAR;
        result.length = length;
        return Status::ok();
    }
    case 18: {
        const bool previous = order.descending();
        order.setDescending(!previous);
        // The keys stay where they are; only the way through them turns.
        order.releasePosition();
        // The cached key count is dropped so the next request counts again.
        order.m_cachedKeyCount = 0;
        result.type = VT_LOGICAL;
        result.data.logical = previous ? 1 : 0;
        return Status::ok();
    }
    // Codes outside this set fail silently, for another handler to answer.
    default: return Status::silent();
    }
}

}  // namespace vcdx::index
