// dbfOrderInfo: what the engine asks about the orders of a work area. The
// descriptive codes are answered here; the codes that need the order's
// position or scope go to the navigation code, the saved-bitmap codes to
// the query code.
#include "dbf_area.h"
#include "entry_guard.h"
#include "order_list.h"
#include "record_filter.h"
#include "order_moves.h"
#include "vcdx/entry.h"

#include <cstring>
#include <string>

namespace vcdx {
namespace {

// answerText copies at most 260 characters, leaving one byte for the terminator.
constexpr std::size_t kTextRoom = 261;  // the caller's buffer holds at least this much

// The numbers the engine passes as dbfOrderInfo's code; 91 to 98 are matched as bare numbers
// further down.
enum InfoCode : uint16_t {
    kControllingNumber = 1,
    kKeyExpression = 2,
    kFileName = 3,
    kKeyCount = 4,
    kKind = 5,
    kRelativePosition = 6,
    kGoRelative = 7,
    kTagName = 8,
    kSelectTag = 9,
    kFirstField = 10,
    kForExpression = 11,
    kScopeTop = 12,
    kScopeBottom = 13,
    kCurrentKey = 14,
    kStateBits = 15,
    kDescending = 16,
    kOrderCount = 17,
    kToggleDescending = 18,
};

Status answerText(VALUE& result, const std::string& text) {
    // The caller must supply the text buffer; without it the answer is an address error.
    if (!result.data.text) return Status::error(E_BAD_ADDRESS);
    // Longer texts are cut: a 300-character path is answered with length 260 and a terminator at
    // index 260.
    const std::size_t n = std::min(text.size(), kTextRoom - 1);
    std::memcpy(result.data.text, text.data(), n);
    result.data.text[n] = '\0';
    result.type = VT_CHAR;
    result.length = static_cast<uint16_t>(n);
    return Status::ok();
}

Status answerNumber(VALUE& result, int32_t n) {
    result.type = VT_INT32;
    result.data.i32 = n;
    return Status::ok();
}

Status answerFlag(VALUE& result, bool on) {
    result.type = VT_LOGICAL;
    result.data.logical = on ? 1 : 0;
    return Status::ok();
}

// Letters, digits and underscore make up a name in the key text.
bool identifierChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The first name in the key text that is a field of the table: names
// followed by "(" are functions, quoted texts are skipped.
std::string firstField(const DBFAREA& table, const std::string& key) {
    std::size_t i = 0;
    while (i < key.size()) {
        const char c = key[i];
        // A quote or '[' skips to its closing mark; an unclosed one ends the scan.
        if (c == '"' || c == '\'' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const std::size_t end = key.find(close, i + 1);
            i = end == std::string::npos ? key.size() : end + 1;
            continue;
        }
        // Scanning moves one character at a time past anything that cannot start a name, digits
        // included, so in "12ABC" the name read is "ABC".
        if (!identifierChar(c) || (c >= '0' && c <= '9')) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < key.size() && identifierChar(key[end])) ++end;
        std::string name = key.substr(i, end - i);
        std::size_t next = end;
        while (next < key.size() && key[next] == ' ') ++next;
        i = end;
        // The scan resumes at the name's end either way, so a function's arguments are scanned
        // next: in "STR(QTY,5)", QTY is the first field when the table has one.
        if (next < key.size() && key[next] == '(') continue;
        // Names are upper-cased before the exact comparison with the field names as stored.
        for (char& ch : name)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        for (uint16_t f = 0; f < table.m_fieldCount; ++f)
            if (name == table.m_fields[f].name) return name;
    }
    return "";
}

Status orderInfo(DBFAREA& table, uint16_t code, DBORDERINFO& info) {
    OrderList* list = OrderList::of(table, false);
    index::Order* current = list ? list->controlling() : nullptr;
    VALUE& result = info.result;
    switch (code) {
    // Codes that need no controlling order.
    case kTagName: {
        // A tag chosen through kSelectTag is answered in preference to the controlling order.
        index::Order* order = list && list->selected() ? list->selected() : current;
        if (!order) return Status::silent();
        return answerText(result, order->name());
    }
    case kSelectTag: {
        if (!list) return Status::silent();
        // An empty or missing tag name selects the controlling order; a tag not found selects null
        // and the call fails silently.
        index::Order* order = (info.tagName && *info.tagName) ? list->find(info.tagName) : current;
        list->select(order);
        return order ? Status::ok() : Status::silent();
    }
    case kOrderCount: return answerNumber(result, list ? list->count() : 0);
    case 91: case 92: case 93: case 94: case 95: case 96: case 97: case 98:
        return savedBitmapInfo(table, code, info); // the query's saved bitmaps
    default: break;
    }

    // Every remaining code is about the controlling order, so without one they all fail silently.
    if (!current) return Status::silent();
    switch (code) {
    case kControllingNumber: return answerNumber(result, current->number());
    case kKeyExpression: return answerText(result, current->keyText());
    case kFileName: {
        // The list is non-null here because current came from it; like kTagName, the selected tag
        // wins.
        index::Order* order = list->selected() ? list->selected() : current;
        return answerText(result, order->bag().path());
    }
    case kKind: return answerNumber(result, current->kind());
    case kFirstField: return answerText(result, firstField(table, current->keyText()));
    case kForExpression: return answerText(result, current->forText());
    // Only the two known state bits are reported; any other bits of the order are masked off.
    case kStateBits: return answerNumber(result, current->stateBits() & (index::kStateBit200 | index::kStateBit400));
    case kDescending: return answerFlag(result, current->descending());
    // Position, count, scope and current-key codes belong to navigation.
    case kKeyCount:
    case kRelativePosition:
    case kGoRelative:
    case kScopeTop:
    case kScopeBottom:
    case kCurrentKey:
    // These codes are forwarded with the controlling order to the navigation code.
    case kToggleDescending: return index::navigationInfo(table, *current, code, result);
    default: return Status::silent();
    }
}

}  // namespace
}  // namespace vcdx

extern "C" DBSTATUS VCDX_API dbfOrderInfo(WORKAREA* wa, uint16_t code, DBORDERINFO* info) {
    return vcdx::withTable(wa, [&](DBFAREA& t) -> vcdx::Status {
        // A null info block is an address error, since every answer is written into it.
        if (!info) return vcdx::Status::error(E_BAD_ADDRESS);
        return vcdx::orderInfo(t, code, *info);
    });
}
