// Answering one comparison from an order. The record side must be what the
// order's keys hold: its whole key (code equal to the key expression, or
// QKEYVAL of the order's tag), or the leading part of a key built with "+".
// The keys are then split in three by comparing their leading bytes with
// the constant: below, tied and above. A tie is what the expression makes
// of two texts equal over the shorter length, so a constant longer than the
// compared width is never equal to it. An order whose FOR condition is the
// record side answers with its records or all others.
//
// Orders that do not hold every record are never used: unique orders keep
// one record per key and FOR orders only the records passing, so their keys
// would lose records that satisfy the comparison.
#include "query_ranges.h"

#include "expr_code.h"
#include "expr_value.h"
#include "module.h"
#include "vcdx/codes.h"
#include "work_areas.h"

#include <cctype>
#include <cstring>

namespace vcdx::query {

std::string_view codeBody(const uint8_t* block) {
    expr::CodeHeader h;
    if (!expr::readHeader(block, h)) return {};
    const uint8_t* p = h.code;
    for (;;) {
        const uint16_t row = expr::readU16(p);
        if (row == expr::kEndOfCode) break;
        p += 2 + expr::operandBytes(p + 2, row);
    }
    return std::string_view(reinterpret_cast<const char*>(h.code), static_cast<std::size_t>(p - h.code));
}

namespace {

using expr::Routine;

struct Match {
    OrderView* order = nullptr;
    uint32_t width = 0;  // leading key bytes that hold the record side
    bool viaFor = false; // the side is the order's FOR condition
};

bool holdsEveryRecord(const OrderView* o) { return o && !o->unique() && !o->custom() && !o->forCode(); }

bool typeFits(Routine r, index::KeyType k) {
    switch (r) {
    case Routine::CompareChar: case Routine::Contains: return k == index::KeyType::Character;
    case Routine::CompareNumber: return k == index::KeyType::Numeric || k == index::KeyType::Date;
    case Routine::CompareLogical: return k == index::KeyType::Logical;
    default: return false;
    }
}

// Whether `key` is `side` with further operands appended by "+" only, so
// that every key begins with the side's value.
bool leadingPart(std::string_view key, std::string_view side) {
    if (key.size() <= side.size() || key.substr(0, side.size()) != side) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(key.data() + side.size());
    const auto* end = reinterpret_cast<const uint8_t*>(key.data() + key.size());
    std::size_t depth = 1;
    while (p < end) {
        const uint16_t n = expr::readU16(p);
        const expr::Row& r = expr::row(n);
        const bool operand = r.cls == expr::RowClass::Operand || r.cls == expr::RowClass::LogicalConstant;
        const std::size_t pops = operand ? 0 : r.paramCount;
        if (pops > depth) return false;
        if (pops == depth && !(r.routine == Routine::Concat && pops == 2)) return false;
        depth = depth - pops + 1;
        p += 2 + expr::operandBytes(p + 2, n);
    }
    return depth == 1;
}

bool sameTag(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The table and field number a code of one field reference names. A
// reference in the area the code was compiled for is to the table the code
// is evaluated on (`own`), whatever number that area had: an order opened
// while its work area had another number holds its key under that number.
using FieldRef = std::pair<const DBFAREA*, uint16_t>;
std::optional<FieldRef> singleField(std::string_view code, uint16_t codeArea, const DBFAREA& own) {
    const auto* p = reinterpret_cast<const uint8_t*>(code.data());
    if (code.size() != 6 || expr::row(expr::readU16(p)).routine != Routine::Field) return std::nullopt;
    const uint32_t ref = expr::readU32(p + 2);
    const auto area = static_cast<uint16_t>(ref >> 16);
    const VCDX_TASKSTATE* ts = taskState();
    const DBFAREA* t = area == codeArea ? &own : (ts ? expr::tableByNumber(*ts, area) : nullptr);
    if (!t) return std::nullopt;
    return FieldRef(t, static_cast<uint16_t>(ref & 0xFFFF));
}

Match matchKey(OrderView* o, const Comparison& cmp, bool fieldMatch) {
    Match m;
    if (!holdsEveryRecord(o) || !typeFits(cmp.row->routine, o->keyType())) return m;
    const std::string_view side(reinterpret_cast<const char*>(cmp.side), cmp.sideBytes);
    const std::string_view key = codeBody(o->keyCode());
    const bool character = o->keyType() == index::KeyType::Character;
    if (key == side) {
        // Date keys hold whole days: only a date field is sure to give one.
        const bool plainField = side.size() == 6 && expr::row(expr::readU16(cmp.side)).routine == Routine::Field;
        if (o->keyType() == index::KeyType::Date && !plainField) return m;
        // Texts of another length than the key are cut or padded in it.
        if (character && cmp.sideWidth != std::optional<uint32_t>(o->keyLength())) return m;
        return Match{o, o->keyLength(), false};
    }
    if (character && cmp.sideWidth && *cmp.sideWidth > 0 && *cmp.sideWidth <= o->keyLength() &&
        leadingPart(key, side))
        return Match{o, *cmp.sideWidth, false};
    if (fieldMatch) {
        // The same field of the same table, whatever area number each code
        // was compiled under; a text key must be the field whole.
        expr::CodeHeader h;
        if (!cmp.table || !expr::readHeader(o->keyCode(), h)) return m;
        const auto a = singleField(side, cmp.area, *cmp.table), b = singleField(key, h.area, *cmp.table);
        if (a && b && *a == *b && (!character || cmp.sideWidth == std::optional<uint32_t>(o->keyLength())))
            return Match{o, o->keyLength(), false};
    }
    return m;
}

Match findMatch(const OrderSet& orders, const Comparison& cmp) {
    if (!cmp.qkeyTag.empty()) {
        for (OrderView* o : orders.orders)
            if (sameTag(o->tagName(), cmp.qkeyTag) && holdsEveryRecord(o) && typeFits(cmp.row->routine, o->keyType()))
                return Match{o, o->keyLength(), false};
    }
    const VCDX_TASKSTATE* ts = taskState();
    const bool fieldMatch = ts && ts->singleFieldMatch;
    if (Match m = matchKey(orders.controlling, cmp, fieldMatch); m.order) return m;
    for (OrderView* o : orders.orders)
        if (Match m = matchKey(o, cmp, fieldMatch); m.order) return m;
    if (cmp.row->routine == Routine::CompareLogical) {
        const std::string_view side(reinterpret_cast<const char*>(cmp.side), cmp.sideBytes);
        for (OrderView* o : orders.orders)
            if (o->forCode() && !o->unique() && !o->custom() && codeBody(o->forCode()) == side)
                return Match{o, 0, true};
    }
    // The engine's second pass would try the unique and custom orders too.
    // Their keys leave out records that satisfy the comparison (the later
    // duplicates, the records never added), so a bitmap from them would
    // lose results; the pass has no order left to try.
    return Match{};
}

uint8_t mirrored(uint8_t relation) {
    uint8_t r = relation & expr::kEqual;
    if (relation & expr::kBelow) r |= expr::kAbove;
    if (relation & expr::kAbove) r |= expr::kBelow;
    return r;
}

uint8_t outcomeBit(int c) { return c < 0 ? expr::kBelow : (c > 0 ? expr::kAbove : expr::kEqual); }

// The records of a FOR order, and every other record, by the comparison of
// the condition's truth with the constant.
Status answerByFor(OrderView& o, const Comparison& cmp, uint32_t count, QueryBitmap& out) {
    QueryBitmap inOrder(QueryBitmap::bytesFor(count));
    Status st = o.walkRuns({}, 0, [&](const uint8_t*, const uint32_t* records, std::size_t n) {
        inOrder.setRecords(records, n);
        return true;
    });
    if (!st.isOk()) return st;
    const int v = cmp.constant.number != 0 ? 1 : 0;
    auto passes = [&](int x) {
        const int c = cmp.constantLeft ? v - x : x - v;
        return (cmp.row->relation & outcomeBit(c)) != 0;
    };
    QueryBitmap others = inOrder;
    others.invert();
    others.clearAfter(count);
    out = QueryBitmap(QueryBitmap::bytesFor(count));
    if (passes(1)) out.orWith(inOrder);
    if (passes(0)) out.orWith(others);
    return Status::ok();
}

bool contains(const uint8_t* needle, std::size_t n, const uint8_t* hay, std::size_t h) {
    if (n == 0 || n > h) return false;
    for (std::size_t i = 0; i + n <= h; ++i)
        if (std::memcmp(hay + i, needle, n) == 0) return true;
    return false;
}

Status answerByKeys(OrderView& o, uint32_t width, const Comparison& cmp, uint32_t count, QueryBitmap& out) {
    out = QueryBitmap(QueryBitmap::bytesFor(count));
    // The constant as key bytes.
    std::string c;
    const bool character = o.keyType() == index::KeyType::Character;
    if (character) {
        c = cmp.constant.text;
    } else if (o.keyType() == index::KeyType::Logical) {
        c.assign(1, static_cast<char>(index::encodeLogical(cmp.constant.number != 0)));
    } else {
        const auto k = index::encodeNumber(cmp.constant.number);
        c.assign(reinterpret_cast<const char*>(k.data()), k.size());
    }
    const auto* cb = reinterpret_cast<const uint8_t*>(c.data());

    if (cmp.row->routine == Routine::Contains) {
        return o.walkRuns({}, width, [&](const uint8_t* key, const uint32_t* records, std::size_t n) {
            const bool hit = cmp.constantLeft ? contains(cb, c.size(), key, width) : contains(key, width, cb, c.size());
            if (hit) out.setRecords(records, n);
            return true;
        });
    }

    const VCDX_TASKSTATE* ts = taskState();
    const ModuleState& ms = moduleState();
    auto engineCompare =
        ms.services ? reinterpret_cast<VCDX_SVC_KEY_COMPARE>(ms.services->slot[SVC_KEY_COMPARE]) : nullptr;
    const uint16_t collation = ts ? ts->collation : 0;
    const std::size_t m = std::min<std::size_t>(width, c.size());
    auto prefixOrder = [&](const uint8_t* key) {
        if (m == 0) return 0;
        if (character && engineCompare) {
            const int r = engineCompare(key, cb, static_cast<uint16_t>(m), collation, 1);
            return r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
        const int r = std::memcmp(key, cb, m);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    };
    // The outcome of a key equal to the constant over m bytes, from the
    // record side's view (side compared with constant).
    int tie = 0;
    if (character && width != c.size()) {
        const bool exact = (cmp.row->relation & expr::kExact) || (ts && ts->exact);
        const bool leftShorter = cmp.constantLeft ? c.size() < width : width < c.size();
        const int asWritten = leftShorter ? -1 : (exact ? 1 : 0);
        tie = cmp.constantLeft ? -asWritten : asWritten;
    }
    const uint8_t relation = cmp.constantLeft ? mirrored(cmp.row->relation) : cmp.row->relation;
    const bool wantBelow = relation & expr::kBelow;
    const bool wantAbove = relation & expr::kAbove;
    const bool wantTie = relation & outcomeBit(tie);
    if (!wantBelow && !wantAbove && !wantTie) return Status::ok();
    const std::string_view from = wantBelow ? std::string_view() : std::string_view(c.data(), m);
    return o.walkRuns(from, m, [&](const uint8_t* key, const uint32_t* records, std::size_t n) {
        const int r = prefixOrder(key);
        if (r > 0 && !wantAbove) return false;
        if ((r < 0 && wantBelow) || (r > 0 && wantAbove) || (r == 0 && wantTie)) out.setRecords(records, n);
        return true;
    });
}

}  // namespace

Status answerComparison(DBFAREA& /*table*/, const OrderSet& orders, const Comparison& cmp, bool build,
                        uint32_t count, bool& answered, QueryBitmap& out) {
    answered = false;
    const Match match = findMatch(orders, cmp);
    if (!match.order) return Status::ok();
    if (cmp.constant.type == expr::kChar ? !(cmp.row->routine == Routine::CompareChar ||
                                            cmp.row->routine == Routine::Contains)
                                         : (cmp.row->routine == Routine::CompareChar ||
                                            cmp.row->routine == Routine::Contains))
        return Status::ok();
    answered = true;
    if (!build) return Status::ok();
    return match.viaFor ? answerByFor(*match.order, cmp, count, out)
                        : answerByKeys(*match.order, match.width, cmp, count, out);
}

}  // namespace vcdx::query
