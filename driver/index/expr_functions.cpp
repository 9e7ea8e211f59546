// Function routines of dates, numbers and work-area facts, and the dispatch
// of every function row to its routine.
#include "date_text.h"
#include "functions.h"
#include "julian_date.h"
#include "order_keys.h"
#include "vcdx/codes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace vcdx::expr {
namespace {

const char* dateFormat(const EvalContext& ctx) { return ctx.ts->dateFormat[0] ? ctx.ts->dateFormat : "MM/DD/YY"; }

// Day numbers outside 1..2147483647 become 0, the blank date, and that includes NaN because both
// comparisons are false for it. This keeps the cast within int32_t.
int32_t dayNumber(double day) { return day >= 1 && day < 2147483647.0 ? static_cast<int32_t>(day) : 0; }

// The eight date digits of a date value (spaces for a blank date).
void digitsOf(const Value& v, char digits[8]) {
    // A date field's text is taken byte for byte, so a blank field keeps its spaces. Any other
    // date or number goes back to digits through its day number.
    if (v.type == kDateText && v.length >= 8) {
        std::memcpy(digits, v.text, 8);
        return;
    }
    digitsFromJulian(dayNumber(asDay(v)), digits);
}

// Reads `count` digits starting at offset `from` of the CCYYMMDD form. Any non-digit, such as the
// spaces of a blank date, gives 0. For the digits "12345678", from 4 and count 2 give 56.
int datePart(const Value& v, int from, int count) {
    char digits[8];
    digitsOf(v, digits);
    int n = 0;
    for (int i = from; i < from + count; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return 0;
        n = n * 10 + (digits[i] - '0');
    }
    return n;
}

// The std::string dies when the caller returns and a Value only points at its bytes, so the text
// is copied into the evaluation area first.
Status copyText(const std::string& s, EvalContext& ctx, Value& out) {
    char* p = nullptr;
    Status st = ctx.newText(s.size(), p);
    if (!st.isOk()) return st;
    std::memcpy(p, s.data(), s.size());
    out = charValue(p, s.size());
    return Status::ok();
}

// The local date is built as CCYYMMDD digits and then turned into a day number. Each modulo keeps
// its field within its printf width, so the digits stay eight. A failed localtime or conversion
// gives 0.
double today() {
    const std::time_t now = std::time(nullptr);
    const std::tm* t = std::localtime(&now); // the driver runs on one thread
    if (!t) return 0;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d%02d%02d", (t->tm_year + 1900) % 10000, (t->tm_mon + 1) % 100,
                  t->tm_mday % 100);
    const auto day = julianFromDigits(digits);
    return day ? *day : 0;
}

// Gives 24-hour local time as "HH:MM:SS", or "00:00:00" when localtime fails. The buffer is local,
// so copyText moves the text into the area.
Status clockText(EvalContext& ctx, Value& out) {
    const std::time_t now = std::time(nullptr);
    const std::tm* t = std::localtime(&now);
    char text[16] = "00:00:00";
    if (t) std::snprintf(text, sizeof text, "%02d:%02d:%02d", t->tm_hour % 100, t->tm_min % 100, t->tm_sec % 100);
    return copyText(text, ctx, out);
}

// CTOD: a date text by the engine's date format and epoch.
double dateFromText(const Value& v, const EvalContext& ctx) {
    // Copies the text up to its first zero byte into a local buffer so that parseDateText gets a C
    // string. Texts of 64 bytes or more give 0, the blank date.
    char text[64];
    if (v.length >= sizeof text) return 0;
    std::size_t n = 0;
    while (n < v.length && v.text[n]) {
        text[n] = v.text[n];
        ++n;
    }
    text[n] = 0;
    char digits[9] = {};
    if (!parseDateText(text, dateFormat(ctx), ctx.ts->epoch, digits)) return 0;
    const auto day = julianFromDigits(digits);
    return day ? *day : 0;
}

// STOD: eight "CCYYMMDD" digits.
double dateFromDigits(const Value& v) {
    // Fewer than eight bytes give the blank date. A failed conversion gives it too.
    if (v.length < 8) return 0;
    const auto day = julianFromDigits(v.text);
    return day ? *day : 0;
}

Status dateText(const Value& date, const Value* style, EvalContext& ctx, Value& out) {
    char* p = nullptr;
    char digits[9] = {};
    digitsOf(date, digits);
    // DTOC(d, n) with n nonzero gives the sortable digits, as DTOS does.
    if (!style || asNumber(*style) != 0) {
        // A date field's digits are returned as a slice of the record image. Only a computed day
        // number needs eight bytes of the evaluation area.
        if (date.type == kDateText && date.length >= 8) {
            out = charValue(date.text, 8);
            return Status::ok();
        }
        Status st = ctx.newText(8, p);
        if (!st.isOk()) return st;
        std::memcpy(p, digits, 8);
        out = charValue(p, 8);
        return Status::ok();
    }
    // DTOC(d) and DTOC(d, 0) take this path and are laid out by the task's date format.
    return copyText(formatDateText(digits, dateFormat(ctx)), ctx, out);
}

// A character value counts as empty when every byte is a blank, tab, CR, LF or zero, so a
// zero-length text is empty. Dates count as empty at day number 0, and numbers and logicals at 0,
// so .F. is empty.
bool isEmpty(const Value& v) {
    switch (v.type) {
    case kChar:
        for (uint32_t i = 0; i < v.length; ++i) {
            const char c = v.text[i];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != 0) return false;
        }
        return true;
    case kDateText:
    case kDay: return asDay(v) == 0;
    default: return asNumber(v) == 0;
    }
}

// Facts of the work area current at compile time.
Status areaFact(Routine routine, EvalContext& ctx, Value& out) {
    // With no open table each fact falls back to a fixed value: RECNO 0, EOF true, BOF and FOUND
    // false, and an empty alias.
    DBFAREA* t = ctx.table;
    switch (routine) {
    case Routine::Recno: out = numberValue(t ? t->m_recno : 0); break;
    case Routine::RecCount:
        if (t) {
            // A failed refresh ends the evaluation with its status instead of reporting a count.
            Status st = t->refreshCount();
            if (!st.isOk()) return st;
        }
        out = numberValue(t ? t->count() : 0);
        break;
    case Routine::Deleted: {
        bool deleted = false;
        if (t) {
            // Loads the current record's image. Its first byte is the deletion flag, and '*' or
            // 'D' counts as deleted.
            Status st = t->ensureLoaded();
            if (!st.isOk()) return st;
            deleted = t->m_current[0] == '*' || t->m_current[0] == 'D';
        }
        out = numberValue(deleted, kLogical);
        break;
    }
    case Routine::Eof: out = numberValue(t ? t->m_eof : true, kLogical); break;
    case Routine::Bof: out = numberValue(t ? t->m_bof : false, kLogical); break;
    case Routine::Found: out = numberValue(t ? t->m_found : false, kLogical); break;
    case Routine::Alias:
        // m_alias is read as a zero-terminated string. The value points at it rather than copying
        // it.
        out = t ? charValue(t->m_alias, std::strlen(t->m_alias)) : charValue("", 0);
        break;
    case Routine::Order: out = numberValue(ctx.wa ? ctx.wa->currentOrder : 0); break;
    case Routine::Select: out = numberValue(ctx.area); break;
    // The controlling order's key text; no order is open before the index
    // code opens them, so it is empty.
    case Routine::OrdKey: out = charValue("", 0); break;
    // Only the routines listed in callFunction's area-fact cases are handled here.
    default: return Status::error(E_EXPR_EVAL);
    }
    return Status::ok();
}

}  // namespace

// The arguments sit in consecutive stack slots from args[0], and `out` is that same slot.
Status callFunction(const Row& r, Value* args, EvalContext& ctx, Value& out) {
    switch (r.routine) {
    case Routine::Ctod: out = numberValue(dateFromText(args[0], ctx), kDay); return Status::ok();
    case Routine::Stod: out = numberValue(dateFromDigits(args[0]), kDay); return Status::ok();
    case Routine::Dtos: return dateText(args[0], nullptr, ctx, out);
    case Routine::Dtoc: return dateText(args[0], &args[1], ctx, out);
    case Routine::Date: out = numberValue(today(), kDay); return Status::ok();
    case Routine::Time: return clockText(ctx, out);
    case Routine::Day: out = numberValue(datePart(args[0], 6, 2)); return Status::ok();
    case Routine::Month: out = numberValue(datePart(args[0], 4, 2)); return Status::ok();
    case Routine::Year: out = numberValue(datePart(args[0], 0, 4)); return Status::ok();
    // IIF tests only the number member, which is where numberValue stores a logical. The chosen
    // argument is read before `out` (args[0]) is overwritten.
    case Routine::Iif: out = args[0].number != 0 ? args[1] : args[2]; return Status::ok();
    case Routine::Empty: out = numberValue(isEmpty(args[0]), kLogical); return Status::ok();
    case Routine::Str: return strFunction(args, false, ctx, out);
    case Routine::StrZero: return strFunction(args, true, ctx, out);
    case Routine::Transform: return transform(args[0], args[1], ctx, out);
    case Routine::QKeyVal:
        // The order name is passed as a view with its length, so it needs no zero byte. An order
        // that is not open makes orderKeyValue fail.
        return orderKeyValue(ctx.wa, std::string_view(args[0].text, args[0].length), *ctx.texts, out);
    case Routine::Recno:
    case Routine::RecCount:
    case Routine::Deleted:
    case Routine::Eof:
    case Routine::Bof:
    case Routine::Found:
    case Routine::Alias:
    case Routine::Order:
    case Routine::Select:
    case Routine::OrdKey: return areaFact(r.routine, ctx, out);
    // Every other routine goes to textFunction, which returns E_EXPR_EVAL for one it does not
    // know.
    default: return textFunction(r.routine, args, ctx, out);
    }
}

}  // namespace vcdx::expr
