// Search keys from seek and scope values (see order_seek_key.h).
#include "order_seek_key.h"

#include "date_text.h"
#include "julian_date.h"
#include "module.h"
#include "number_text.h"
#include "vcdx/codes.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vcdx::index {

namespace {

// The text is read first under the task's date format and epoch, and otherwise as eight sortable
// digits.
int64_t dayOfText(std::string_view text, const VCDX_TASKSTATE* ts) {
    const std::string zeroTerminated(text);
    // The buffer has room for eight date digits and a terminator.
    char digits[9] = {};
    if (parseDateText(zeroTerminated.c_str(), ts ? ts->dateFormat : nullptr, ts ? ts->epoch : 0, digits)) {
        if (auto day = julianFromDigits(digits)) return *day;
    }
    // Sortable digits are what keys and DTOS show, so they are accepted
    // whatever the date format says.
    if (text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (auto day = julianFromDigits(text.data())) return *day;
    }
    // A blank or unreadable text gives day 0.
    return 0;
}

bool logicalOfText(std::string_view text) {
    // ".T." and "t" give true, while "" and "." give false.
    if (!text.empty() && text.front() == '.') text.remove_prefix(1);
    if (text.empty()) return false;
    const char c = text.front();
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

}  // namespace

SearchKey keyFromText(KeyType type, uint16_t keyLength, std::string_view text, const VCDX_TASKSTATE* ts) {
    SearchKey key;
    // Capping the room at kMaxKeyLength keeps every copy inside bytes, whatever key length the
    // order reports.
    const uint16_t room = std::min<uint16_t>(keyLength, static_cast<uint16_t>(kMaxKeyLength));
    switch (type) {
    case KeyType::Character:
        // With a key length of 10, "SMITH" gives length 5 and "SMITHSONIAN" is cut to 10.
        key.length = static_cast<uint16_t>(std::min<std::size_t>(text.size(), room));
        std::memcpy(key.bytes.data(), text.data(), key.length);
        break;
    case KeyType::Numeric: {
        // Numeric and date keys take their length from the encoding, not from keyLength.
        const auto k = encodeNumber(parseNumber(text.data(), text.size()));
        key.length = static_cast<uint16_t>(k.size());
        std::memcpy(key.bytes.data(), k.data(), k.size());
        break;
    }
    case KeyType::Date: {
        const auto k = encodeDate(dayOfText(text, ts));
        key.length = static_cast<uint16_t>(k.size());
        std::memcpy(key.bytes.data(), k.data(), k.size());
        break;
    }
    case KeyType::Logical:
        key.length = 1;
        key.bytes[0] = encodeLogical(logicalOfText(text));
        break;
    }
    return key;
}

Status searchKeyOf(KeyType type, uint16_t keyLength, const VALUE& value, const VCDX_TASKSTATE* ts, SearchKey& out) {
    if (value.type == VT_CHAR) {
        if (!value.data.text) return Status::error(E_BAD_ADDRESS);
        if (type == KeyType::Character) {
            // The common seek, built in place: the text as it is, cut to the key.
            const uint16_t room = std::min<uint16_t>(keyLength, static_cast<uint16_t>(kMaxKeyLength));
            // strnlen reads no more than room bytes of the text, and the zero fill clears bytes
            // left over from an earlier use of out.
            out.length = static_cast<uint16_t>(strnlen(value.data.text, room));
            std::memcpy(out.bytes.data(), value.data.text, out.length);
            std::fill(out.bytes.begin() + out.length, out.bytes.end(), uint8_t{0});
            return Status::ok();
        }
        out = keyFromText(type, keyLength, value.data.text, ts);
        return Status::ok();
    }
    // Other value types carry raw key bytes, which are copied as they are, up to the key length.
    const uint16_t room = std::min<uint16_t>(keyLength, static_cast<uint16_t>(kMaxKeyLength));
    out = SearchKey{};
    out.length = std::min(value.length, room);
    const void* from = value.data.bytes;
    // Lengths up to the size of the inline data.bytes are read from it; longer ones are read
    // through data.ptr.
    if (value.length > sizeof value.data.bytes) {
        if (!value.data.ptr) return Status::error(E_BAD_ADDRESS);
        from = value.data.ptr;
    }
    std::memcpy(out.bytes.data(), from, out.length);
    return Status::ok();
}

BoundCompare BoundCompare::current() {
    BoundCompare bound;
    const VCDX_SERVICES* services = moduleState().services;
    // An engine without services, or with an empty comparison slot, leaves service null, and
    // comparisons then fall back to unsigned bytes.
    bound.service = services ? reinterpret_cast<VCDX_SVC_KEY_COMPARE>(services->slot[SVC_KEY_COMPARE]) : nullptr;
    if (bound.service) {
        const VCDX_TASKSTATE* ts = taskState();
        bound.collation = ts ? ts->collation : 0;
    }
    return bound;
}

int compareKey(const uint8_t* stored, const uint8_t* search, uint16_t length, bool character) {
    // Character keys look up the service and the collation again on every call, while BoundCompare
    // holds them for many comparisons.
    if (character) return BoundCompare::current()(stored, search, length);
    const int c = std::memcmp(stored, search, length);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace vcdx::index
