// The evaluation loop: operands, operators and comparisons inline, function
// routines through callFunction. Every comparison is one three-way
// comparison of its operands; texts go through the engine's key comparison
// so that conditions order texts as the orders do.
#include "expr_eval.h"

#include "expr_code.h"
#include "julian_date.h"
#include "module.h"
#include "number_text.h"
#include "vcdx/codes.h"
#include "work_areas.h"

#include <cmath>
#include <cstring>

namespace vcdx::expr {
namespace {

int evaluationDepth = 0; // >0 while an evaluation runs; nested ones keep the outer texts

// Arithmetic never hands out NaN: a quotient or remainder by zero and an
// undefined power give 0, so one odd record cannot poison a key or a filter.
double finite(double v) { return std::isnan(v) ? 0 : v; }

// Only the shorter length is compared. This goes through the engine's key comparison with the
// task's collation when that service exists (capped at 0xFFFF bytes), else through memcmp. "AB"
// against "ABC" gives 0 over 2 bytes, then -1 for the shorter left side. "ABC" against "AB" stays
// 0 unless exact, then 1.
int compareTexts(const Value& a, const Value& b, const EvalContext& ctx, bool exact) {
    const uint32_t n = a.length < b.length ? a.length : b.length;
    int c = 0;
    if (n) {
        const auto* x = reinterpret_cast<const uint8_t*>(a.text);
        const auto* y = reinterpret_cast<const uint8_t*>(b.text);
        c = ctx.compare ? ctx.compare(x, y, static_cast<uint16_t>(n > 0xFFFF ? 0xFFFF : n), ctx.ts->collation, 1)
                        : std::memcmp(x, y, n);
    }
    // Equal over the shorter length: a shorter left operand is the smaller;
    // a longer one still counts as equal ("=" matches a prefix) unless the
    // comparison is exact.
    if (c == 0 && a.length != b.length && (a.length < b.length || exact)) c = a.length < b.length ? -1 : 1;
    return c;
}

// relation is a set of bits, and it holds when it has the bit for the outcome: a relation with
// kBelow and kEqual is true for any c <= 0.
bool outcome(int c, uint8_t relation) {
    const uint8_t o = c < 0 ? kBelow : (c > 0 ? kAbove : kEqual);
    return (relation & o) != 0;
}

// An empty needle, or one longer than the text, is never contained. end is the last position where
// a full match can start. memchr jumps to the next copy of the needle's first byte, and only there
// are all its bytes compared.
bool contains(const Value& needle, const Value& hay) {
    if (needle.length == 0 || needle.length > hay.length) return false;
    const char* end = hay.text + (hay.length - needle.length);
    for (const char* p = hay.text; p <= end; ++p) {
        p = static_cast<const char*>(std::memchr(p, needle.text[0], static_cast<std::size_t>(end - p) + 1));
        if (!p) return false;
        if (std::memcmp(p, needle.text, needle.length) == 0) return true;
    }
    return false;
}

Status concat(const Value& a, const Value& b, bool moveBlanks, EvalContext& ctx, Value& out) {
    const std::size_t total = std::size_t{a.length} + b.length;
    // A maxResult of 0 sets no limit on the joined length.
    if (ctx.maxResult && total > ctx.maxResult) return Status::error(E_EXPR_MAX_PARAMS);
    uint32_t kept = a.length;
    // With blanks moved, the left text's trailing blanks go after the right text: "AB  " and "CD"
    // give "ABCD  ", and the length is unchanged.
    if (moveBlanks)
        while (kept > 0 && a.text[kept - 1] == ' ') --kept;
    char* p = nullptr;
    if (!moveBlanks && ctx.texts->isTop(a.text, a.length)) {
        // The left text was built last: grow it in place.
        if (!ctx.texts->reserve(b.length)) return Status::error(E_EXPR_MAX_PARAMS);
        p = const_cast<char*>(a.text);
    } else {
        Status st = ctx.newText(total, p);
        if (!st.isOk()) return st;
        std::memmove(p, a.text, kept);
    }
    std::memmove(p + kept, b.text, b.length);
    // Writes the blanks cut from the left text; when none were cut, it writes nothing.
    std::memset(p + kept + b.length, ' ', a.length - kept);
    out = charValue(p, total);
    return Status::ok();
}

// Either operand may be the date. A blank date (day 0) stays 0; otherwise day 100 plus 5 gives
// 105. Two dates add their day numbers.
double addDays(const Value& a, const Value& b) {
    const bool aDate = a.type == kDay || a.type == kDateText;
    const double day = aDate ? asDay(a) : asDay(b);
    const double n = aDate ? asNumber(b) : asNumber(a);
    if (aDate && (b.type == kDay || b.type == kDateText)) return asDay(a) + asDay(b);
    return day == 0 ? 0 : day + n; // a blank date stays blank
}

// Operators of two operands.
Status binary(const Row& r, const Value& a, const Value& b, EvalContext& ctx, Value& out) {
    switch (r.routine) {
    case Routine::Power: out = numberValue(finite(std::pow(asNumber(a), asNumber(b)))); break;
    case Routine::Multiply: out = numberValue(finite(asNumber(a) * asNumber(b))); break;
    case Routine::Divide: {
        const double d = asNumber(b);
        out = numberValue(d == 0 ? 0 : finite(asNumber(a) / d));
        break;
    }
    case Routine::Modulo: {
        const double d = asNumber(b);
        out = numberValue(d == 0 ? 0 : finite(std::fmod(asNumber(a), d)));
        break;
    }
    case Routine::AddNumbers: out = numberValue(finite(asNumber(a) + asNumber(b))); break;
    case Routine::AddDays: out = numberValue(addDays(a, b), kDay); break;
    case Routine::Subtract: out = numberValue(finite(asNumber(a) - asNumber(b))); break;
    // Two dates give a plain number of days, not a date.
    case Routine::DayDifference: out = numberValue(asDay(a) - asDay(b)); break;
    case Routine::SubtractDays: {
        const double day = asDay(a);
        out = numberValue(day == 0 ? 0 : day - asNumber(b), kDay);
        break;
    }
    case Routine::Concat: return concat(a, b, false, ctx, out);
    case Routine::ConcatMoveBlanks: return concat(a, b, true, ctx, out);
    case Routine::CompareChar: {
        // The exact setting makes a prefix no longer equal, for "=" and "#"
        // alike, so that the two stay each other's negation.
        const bool exact = (r.relation & kExact) || ctx.ts->exact;
        out = numberValue(outcome(compareTexts(a, b, ctx, exact), r.relation), kLogical);
        break;
    }
    case Routine::CompareNumber: {
        const double x = asNumber(a), y = asNumber(b);
        // Numbers are reduced to -1, 0 or 1, so the same relation bits apply as for texts.
        out = numberValue(outcome(x < y ? -1 : (x > y ? 1 : 0), r.relation), kLogical);
        break;
    }
    case Routine::CompareLogical: {
        // True counts as 1 and false as 0, so .T. against .F. gives 1, which is above.
        const int x = a.number != 0, y = b.number != 0;
        out = numberValue(outcome(x - y, r.relation), kLogical);
        break;
    }
    case Routine::Contains: out = numberValue(contains(a, b), kLogical); break;
    case Routine::And: out = numberValue(a.number != 0 && b.number != 0, kLogical); break;
    case Routine::Or: out = numberValue(a.number != 0 || b.number != 0, kLogical); break;
    default: return Status::error(E_EXPR_EVAL);
    }
    return Status::ok();
}

Status fieldOperand(const uint8_t* p, char type, EvalContext& ctx, Value& out) {
    // The reference packs the area in the high half and the field number in the low half:
    // 0x00030005 is field 5 of area 3.
    const uint32_t ref = readU32(p);
    const uint16_t area = static_cast<uint16_t>(ref >> 16);
    const uint16_t number = static_cast<uint16_t>(ref & 0xFFFF);
    // The table found at the start of the run is reused for the compile-time area; any other area
    // is looked up by number.
    DBFAREA* t = area == ctx.area && ctx.table ? ctx.table : tableByNumber(*ctx.ts, area);
    // Field numbers start at 1, so 0 or a number past the table's field count fails.
    if (!t || number == 0 || number > t->m_fieldCount) return Status::error(E_EXPR_EVAL);
    if (!t->m_loaded) {
        Status st = t->loadRecord();
        if (!st.isOk()) return st;
    }
    const FieldEntry& f = *t->field(number);
    const char* text = reinterpret_cast<const char*>(t->m_current + f.offset);
    double truth = 0;
    // A logical field is true when its first byte is T, t, Y or y; anything else is false.
    if (type == kLogical) truth = (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y') ? 1 : 0;
    // The value points into the record buffer with the field's full width, without a copy into the
    // evaluation area.
    out = Value{text, truth, f.width, type};
    return Status::ok();
}

Status normalise(Value& v, Use use, EvalContext& ctx) {
    // A number held as text is parsed for either use. Keys want date texts as day numbers, and
    // conditions want day numbers as 8-character texts.
    if (v.type == kNumberText) {
        v = numberValue(parseNumber(v.text, v.length));
    } else if (use == Use::Key && v.type == kDateText) {
        v = numberValue(asDay(v), kDay);
    } else if (use == Use::Condition && v.type == kDay) {
        char* p = nullptr;
        Status st = ctx.newText(8, p);
        if (!st.isOk()) return st;
        const double day = v.number;
        // A day outside 1 to 2147483646 is passed as 0, so the int32 cast never overflows.
        digitsFromJulian(day >= 1 && day < 2147483647.0 ? static_cast<int32_t>(day) : 0, p);
        v = charValue(p, 8);
        v.type = kDateText;
    }
    return Status::ok();
}

Status run(const uint8_t* block, Use use, EvalContext& ctx, Value& result) {
    CodeHeader h;
    if (!readHeader(block, h)) return Status::error(E_EXPR_EVAL);
    ctx.area = h.area;
    ctx.wa = areaByNumber(*ctx.ts, h.area);
    // The table is kept only when the area's DBF has a file; otherwise fields go through the
    // look-up by area number.
    ctx.table = (ctx.wa && ctx.wa->dbf && ctx.wa->dbf->m_file) ? ctx.wa->dbf : nullptr;
    Value stack[kMaxStack];
    std::size_t depth = 0;
    const Row* table = rows();
    const uint16_t count = rowCount();
    // The loop stops only at kEndOfCode, so block must be a complete compiled form.
    for (const uint8_t* p = h.code;;) {
        const uint16_t n = readU16(p);
        p += 2;
        if (n == kEndOfCode) break;
        if (n >= count) return Status::error(E_EXPR_EVAL);
        const Row& r = table[n];
        if (r.cls == RowClass::Operand || r.cls == RowClass::LogicalConstant) {
            if (depth >= kMaxStack) return Status::error(E_EXPR_MAX_PARAMS);
            Value& v = stack[depth++];
            switch (r.routine) {
            case Routine::Field: {
                Status st = fieldOperand(p, r.result, ctx, v);
                if (!st.isOk()) return st;
                p += 4;
                break;
            }
            case Routine::StringLiteral:
                v = charValue(reinterpret_cast<const char*>(p + 2), readU16(p));
                // The literal's bytes stay in the block, and the value points at them.
                p += 2 + v.length;
                break;
            case Routine::NumberLiteral:
                v = numberValue(readDouble(p));
                p += 8;
                break;
            case Routine::True: v = numberValue(1, kLogical); break;
            // Any other operand-class routine gives false.
            default: v = numberValue(0, kLogical); break;
            }
            continue;
        }
        if (depth < r.paramCount) return Status::error(E_EXPR_EVAL);
        // A routine without parameters pushes a new value, so it needs a free slot.
        if (r.paramCount == 0 && depth >= kMaxStack) return Status::error(E_EXPR_MAX_PARAMS);
        // The result replaces the first argument in place: every routine
        // reads its arguments before it writes its result.
        Value* args = stack + depth - r.paramCount;
        Value& out = args[0];
        if (r.routine == Routine::Not) {
            out = numberValue(args[0].number == 0, kLogical);
        } else if (r.routine == Routine::Negate) {
            out = numberValue(-asNumber(args[0]));
        } else if (r.cls == RowClass::Arithmetic || r.cls == RowClass::Comparison ||
                   r.cls == RowClass::Connective) {
            Status st = binary(r, args[0], args[1], ctx, out);
            if (!st.isOk()) return st;
        } else {
            Status st = callFunction(r, args, ctx, out);
            if (!st.isOk()) return st;
        }
        // With depth 3 and a two-parameter row, args is stack + 1, the result lands in stack[1]
        // and depth becomes 2.
        depth = depth - r.paramCount + 1;
    }
    if (depth != 1) return Status::error(E_EXPR_EVAL);
    result = stack[0];
    return normalise(result, use, ctx);
}

}  // namespace

Status EvalContext::newText(std::size_t length, char*& out) {
    // A full evaluation area fails the same way as an over-long result.
    if (maxResult && length > maxResult) return Status::error(E_EXPR_MAX_PARAMS);
    out = texts->reserve(length);
    return out ? Status::ok() : Status::error(E_EXPR_MAX_PARAMS);
}

double asNumber(const Value& v) {
    switch (v.type) {
    // A number text is parsed and a date text becomes its day number; other values already hold
    // their number.
    case kNumberText: return parseNumber(v.text, v.length);
    case kDateText: return asDay(v);
    default: return v.number;
    }
}

double asDay(const Value& v) {
    if (v.type != kDateText) return v.number;
    // A date text shorter than 8 characters, or digits that julianFromDigits rejects, gives day 0,
    // a blank date.
    if (v.length < 8) return 0;
    const auto day = julianFromDigits(v.text);
    return day ? *day : 0;
}

Status zeroTerminate(Value& v) {
    EvalArea& area = EvalArea::shared();
    // A text ending at the area's top needs one more byte there and stays where it is. Any other
    // text is copied with its terminator to a new spot, and v is moved to it.
    if (area.isTop(v.text, v.length)) {
        char* end = area.reserve(1);
        if (!end) return Status::error(E_EXPR_MAX_PARAMS);
        *end = 0;
        return Status::ok();
    }
    char* p = area.reserve(std::size_t{v.length} + 1);
    if (!p) return Status::error(E_EXPR_MAX_PARAMS);
    std::memcpy(p, v.text, v.length);
    p[v.length] = 0;
    v.text = p;
    return Status::ok();
}

EvalArea& EvalArea::shared() {
    // Built on first use and kept for the module's life; every evaluation shares it.
    static EvalArea area;
    return area;
}

Status evaluate(const uint8_t* block, Use use, Value& result) {
    EvalContext ctx;
    ctx.ts = taskState();
    if (!ctx.ts) return Status::silent();
    ctx.texts = &EvalArea::shared();
    ctx.maxResult = ctx.ts->maxResultLength;
    const ModuleState& m = moduleState();
    ctx.compare = m.services ? reinterpret_cast<VCDX_SVC_KEY_COMPARE>(m.services->slot[SVC_KEY_COMPARE]) : nullptr;
    // Taken before any reset, the mark lets a nested evaluation give back only its own texts.
    const std::size_t mark = ctx.texts->mark();
    // An outer evaluation empties the whole area, which ends the life of every text that earlier
    // evaluations handed out, such as a dbfEvalBlock result.
    if (evaluationDepth == 0) ctx.texts->release(0);
    ++evaluationDepth;
    Status st = run(block, use, ctx, result);
    --evaluationDepth;
    // A nested evaluation gives back its texts unless its result lives there.
    if (evaluationDepth > 0 && !st.isOk()) ctx.texts->release(mark);
    // An outer evaluation keeps its texts, so its result stays readable until the next outer
    // evaluation resets the area.
    return st;
}

}  // namespace vcdx::expr
