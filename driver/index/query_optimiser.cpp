// The optimiser's walk over the postfix code: every node gets a description
// (a constant, a record-dependent value, a bitmap that is exact or a
// superset, unknown, or "the whole query cannot be optimised"), constants
// are folded on the spot, comparisons go to the orders (query_ranges.cpp)
// and the connectives combine what their operands gave.
#include "query_optimiser.h"

#include "expr_code.h"
#include "expr_eval.h"
#include "module.h"
#include "query_ranges.h"
#include "vcdx/codes.h"
#include "work_areas.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vcdx::query {
namespace {

using expr::Routine;
using expr::RowClass;

enum class Kind : uint8_t {
    Constant, // value known now
    Record,   // depends on the record; no bitmap
    Bitmap,   // `bits` holds the records (all of them, or a superset)
    Unknown,  // a logical value no bitmap describes: every record may pass
    Abort     // the whole query cannot be optimised
};

struct Facts {
    Kind kind = Kind::Record;
    Constant constant;
    QueryBitmap bits;
    bool superset = false;
    // For a superset: postfix code of what must still hold for a record of
    // the bitmap to belong to the node (the bitmap stands for the rest).
    std::string residual;
    uint16_t row = 0;            // top row of the node
    const uint8_t* begin = nullptr; // the node's code: [begin, end)
    const uint8_t* end = nullptr;
};

// Functions whose value changes from record to record although their
// arguments are constant (or absent).
bool readsRecord(Routine r) {
    switch (r) {
    case Routine::Recno: case Routine::Deleted: case Routine::Eof: case Routine::Bof: case Routine::Found:
    case Routine::Order: case Routine::Select: case Routine::OrdKey: case Routine::QKeyVal: case Routine::VfGet:
        return true;
    default:
        return false;
    }
}

bool isComparison(const expr::Row& r) { return r.cls == RowClass::Comparison; }

class Walker {
public:
    Walker(DBFAREA& table, const OrderSet& orders, bool build, uint16_t area)
        : m_table(table), m_orders(orders), m_build(build), m_area(area), m_count(table.count()) {}

    Status node(uint16_t rowNumber, const uint8_t* rowAt, const uint8_t* end, std::vector<Facts>& stack);

private:
    Status fold(Facts& f);
    Status compare(const expr::Row& r, Facts& left, Facts& right, Facts& out);
    void connective(Routine r, Facts& a, Facts& b, Facts& out);
    static std::string codeOf(const Facts& f) {
        return std::string(reinterpret_cast<const char*>(f.begin), static_cast<std::size_t>(f.end - f.begin));
    }
    // Both residuals joined by the node's own .AND. row.
    static std::string conjunction(std::string a, const std::string& b, uint16_t andRow) {
        if (a.empty()) return b;
        if (b.empty()) return a;
        a += b;
        a.append(reinterpret_cast<const char*>(&andRow), 2);
        return a;
    }
    void negate(Facts& a, Facts& out);
    QueryBitmap filled(bool ones) const {
        QueryBitmap b(m_build ? QueryBitmap::bytesFor(m_count) : 0, ones);
        if (ones) b.clearAfter(m_count);
        return b;
    }
    std::optional<uint32_t> charWidth(const Facts& f, const std::vector<const Facts*>& kids) const;

    DBFAREA& m_table;
    const OrderSet& m_orders;
    bool m_build;
    uint16_t m_area;
    uint32_t m_count;
    // Fixed widths of character nodes, by their code's start and end.
    std::vector<std::pair<std::pair<const uint8_t*, const uint8_t*>, uint32_t>> m_widths;

};

// Evaluates the node's code on its own: all of its operands are constant.
Status Walker::fold(Facts& f) {
    expr::CodeWriter w;
    w.u16(static_cast<uint16_t>(expr::kCodeMagic | static_cast<uint8_t>(expr::row(f.row).result)));
    w.u16(0);
    w.u16(m_area);
    w.bytes(f.begin, static_cast<std::size_t>(f.end - f.begin));
    w.u16(expr::kEndOfCode);
    expr::Value v{};
    Status st = expr::evaluate(w.data().data(), expr::Use::Key, v);
    if (!st.isOk()) {
        // Not foldable after all (a limit): the value is left to each record.
        f.kind = expr::row(f.row).result == expr::kLogical ? Kind::Unknown : Kind::Record;
        return Status::ok();
    }
    f.kind = Kind::Constant;
    f.constant.type = v.type;
    if (v.type == expr::kChar || v.type == expr::kDateText || v.type == expr::kNumberText) {
        f.constant.type = expr::kChar;
        f.constant.text.assign(v.text, v.length);
    } else {
        f.constant.number = v.number;
    }
    return Status::ok();
}

// Width of a character node whose length is the same for every record.
std::optional<uint32_t> Walker::charWidth(const Facts& f, const std::vector<const Facts*>& kids) const {
    auto widthOf = [&](const Facts* k) -> std::optional<uint32_t> {
        for (const auto& w : m_widths)
            if (w.first.first == k->begin && w.first.second == k->end) return w.second;
        return std::nullopt;
    };
    const expr::Row& r = expr::row(f.row);
    if (r.result != expr::kChar) return std::nullopt;
    const uint8_t* operand = f.end - expr::operandBytes(f.end, f.row);
    switch (r.routine) {
    case Routine::Field: {
        // The operand bytes precede `end`: area << 16 | field.
        const uint32_t ref = expr::readU32(f.end - 4);
        const VCDX_TASKSTATE* ts = taskState();
        DBFAREA* t = ts ? expr::tableByNumber(*ts, static_cast<uint16_t>(ref >> 16)) : nullptr;
        const uint16_t number = static_cast<uint16_t>(ref & 0xFFFF);
        if (!t || number < 1 || number > t->m_fieldCount || t->field(number)->type != 'C') return std::nullopt;
        return t->field(number)->width;
    }
    case Routine::StringLiteral:
        (void)operand;
        return f.kind == Kind::Constant ? std::optional<uint32_t>(static_cast<uint32_t>(f.constant.text.size()))
                                        : std::nullopt;
    case Routine::Upper: case Routine::Lower: case Routine::Descend:
        return widthOf(kids[0]);
    case Routine::Concat: case Routine::ConcatMoveBlanks: {
        auto a = widthOf(kids[0]), b = widthOf(kids[1]);
        if (a && b) return *a + *b;
        return std::nullopt;
    }
    case Routine::Dtos:
        return 8u;
    case Routine::Str: case Routine::StrZero: case Routine::Padl: case Routine::Padr: case Routine::Padc:
        if (kids.size() >= 2 && kids[1]->kind == Kind::Constant && kids[1]->constant.number >= 0 &&
            kids[1]->constant.number < 65536)
            return static_cast<uint32_t>(kids[1]->constant.number);
        return std::nullopt;
    default:
        return f.kind == Kind::Constant ? std::optional<uint32_t>(static_cast<uint32_t>(f.constant.text.size()))
                                        : std::nullopt;
    }
}

Status Walker::compare(const expr::Row& r, Facts& left, Facts& right, Facts& out) {
    const bool leftConst = left.kind == Kind::Constant;
    const bool rightConst = right.kind == Kind::Constant;
    if (leftConst == rightConst) {
        // Two record-dependent sides: no order holds both.
        out.kind = Kind::Abort;
        return Status::ok();
    }
    Facts& side = leftConst ? right : left;
    Comparison cmp;
    cmp.row = &r;
    cmp.side = side.begin;
    cmp.sideBytes = static_cast<std::size_t>(side.end - side.begin);
    cmp.constant = (leftConst ? left : right).constant;
    cmp.constantLeft = leftConst;
    cmp.table = &m_table;
    cmp.area = m_area;
    for (const auto& w : m_widths)
        if (w.first.first == side.begin && w.first.second == side.end) cmp.sideWidth = w.second;
    // QKEYVAL('TAG'): the side is that order's key.
    if (expr::row(side.row).routine == Routine::QKeyVal && side.end - side.begin > 2) {
        const uint8_t* p = side.begin;
        if (expr::row(expr::readU16(p)).routine == Routine::StringLiteral) {
            const uint16_t n = expr::readU16(p + 2);
            cmp.qkeyTag.assign(reinterpret_cast<const char*>(p + 4), n);
        }
    }
    bool answered = false;
    Status st = answerComparison(m_table, m_orders, cmp, m_build, m_count, answered, out.bits);
    if (!st.isOk()) return st;
    out.kind = answered ? Kind::Bitmap : Kind::Unknown;
    out.superset = false;
    return Status::ok();
}

void Walker::connective(Routine r, Facts& a, Facts& b, Facts& out) {
    const bool isAnd = r == Routine::And;
    for (Facts* f : {&a, &b}) {
        // A logical constant is the bitmap of all records or of none; any
        // other value without a bitmap may be true for any record.
        if (f->kind == Kind::Constant) {
            f->bits = filled(f->constant.number != 0);
            f->kind = Kind::Bitmap;
            f->superset = false;
        } else if (f->kind == Kind::Record) {
            f->kind = Kind::Unknown;
        }
    }
    if (a.kind == Kind::Abort || b.kind == Kind::Abort) {
        out.kind = Kind::Abort;
        return;
    }
    if (a.kind == Kind::Bitmap && b.kind == Kind::Bitmap) {
        out.kind = Kind::Bitmap;
        out.superset = a.superset || b.superset;
        out.bits = std::move(a.bits);
        if (isAnd) out.bits.andWith(b.bits);
        else out.bits.orWith(b.bits);
        // Records of an OR of supersets may owe their bit to either side:
        // only the whole node tells.
        if (out.superset) out.residual = isAnd ? conjunction(a.residual, b.residual, out.row) : codeOf(out);
        return;
    }
    if (!isAnd) {
        // An OR with a side no bitmap covers could be true anywhere.
        out.kind = Kind::Abort;
        return;
    }
    if (a.kind == Kind::Unknown && b.kind == Kind::Unknown) {
        out.kind = Kind::Unknown;
        return;
    }
    // One bitmap and one unknown side: the bitmap holds every record of the
    // conjunction and maybe more.
    Facts& known = a.kind == Kind::Bitmap ? a : b;
    const Facts& unknown = a.kind == Kind::Bitmap ? b : a;
    out.kind = Kind::Bitmap;
    out.superset = true;
    out.bits = std::move(known.bits);
    out.residual = conjunction(known.residual, codeOf(unknown), out.row);
}

void Walker::negate(Facts& a, Facts& out) {
    if (a.kind == Kind::Abort) {
        out.kind = Kind::Abort;
    } else if (a.kind == Kind::Bitmap && !a.superset) {
        out.kind = Kind::Bitmap;
        out.superset = false;
        out.bits = std::move(a.bits);
        out.bits.invert();
        out.bits.clearAfter(m_count);
    } else {
        // The complement of a superset says nothing about the records of
        // the negated condition.
        out.kind = Kind::Unknown;
    }
}

Status Walker::node(uint16_t rowNumber, const uint8_t* rowAt, const uint8_t* end, std::vector<Facts>& stack) {
    const expr::Row& r = expr::row(rowNumber);
    const std::size_t n = r.cls == RowClass::Operand || r.cls == RowClass::LogicalConstant ? 0 : r.paramCount;
    if (stack.size() < n) return Status::error(E_EXPR_EVAL);
    Facts out;
    out.row = rowNumber;
    out.begin = n ? stack[stack.size() - n].begin : rowAt;
    out.end = end;
    std::vector<Facts> kids(std::make_move_iterator(stack.end() - static_cast<std::ptrdiff_t>(n)),
                            std::make_move_iterator(stack.end()));
    stack.resize(stack.size() - n);
    std::vector<const Facts*> kidRefs;
    for (const Facts& k : kids) kidRefs.push_back(&k);

    bool allConstant = true;
    bool anyAbort = false;
    for (const Facts& k : kids) {
        allConstant = allConstant && k.kind == Kind::Constant;
        anyAbort = anyAbort || k.kind == Kind::Abort;
    }
    Status st = Status::ok();
    if (r.routine == Routine::Field) {
        out.kind = Kind::Record;
    } else if (r.cls == RowClass::Operand || r.cls == RowClass::LogicalConstant) {
        st = fold(out);
    } else if (anyAbort) {
        out.kind = Kind::Abort;
    } else if (allConstant && !readsRecord(r.routine)) {
        st = fold(out);
    } else if (r.routine == Routine::And || r.routine == Routine::Or) {
        connective(r.routine, kids[0], kids[1], out);
    } else if (r.routine == Routine::Not) {
        if (kids[0].kind == Kind::Record) kids[0].kind = Kind::Unknown;
        negate(kids[0], out);
    } else if (isComparison(r)) {
        st = compare(r, kids[0], kids[1], out);
    } else {
        out.kind = r.result == expr::kLogical ? Kind::Unknown : Kind::Record;
    }
    if (!st.isOk()) return st;
    if (auto w = charWidth(out, kidRefs)) m_widths.push_back({{out.begin, out.end}, *w});
    stack.push_back(std::move(out));
    return Status::ok();
}

}  // namespace

Status OrderView::walkRuns(std::string_view from, std::size_t prefix, const RunVisit& visit) {
    prefix = std::min<std::size_t>(prefix, keyLength());
    std::string runPrefix;
    std::vector<uint32_t> records;
    bool stopped = false;
    Status st = walk(from, [&](const uint8_t* key, uint32_t record) {
        if (!records.empty() && std::memcmp(runPrefix.data(), key, prefix) != 0) {
            if (!visit(reinterpret_cast<const uint8_t*>(runPrefix.data()), records.data(), records.size())) {
                stopped = true;
                return false;
            }
            records.clear();
        }
        if (records.empty()) runPrefix.assign(reinterpret_cast<const char*>(key), prefix);
        records.push_back(record);
        return true;
    });
    if (st.isOk() && !stopped && !records.empty())
        (void)visit(reinterpret_cast<const uint8_t*>(runPrefix.data()), records.data(), records.size());
    return st;
}

Status optimise(DBFAREA& table, const uint8_t* code, const OrderSet& orders, bool build, Outcome& outcome,
                QueryBitmap& bitmap, std::vector<uint8_t>* residual) {
    if (residual) residual->clear();
    outcome = Outcome::None;
    expr::CodeHeader h;
    if (!expr::readHeader(code, h)) return Status::error(E_EXPR_EVAL);
    Status st = table.refreshCount();
    if (!st.isOk()) return st;
    if (orders.orders.empty()) return Status::ok();
    Walker walker(table, orders, build, h.area);
    std::vector<Facts> stack;
    const uint16_t rows = expr::rowCount();
    for (const uint8_t* p = h.code;;) {
        const uint16_t n = expr::readU16(p);
        if (n == expr::kEndOfCode) break;
        if (n >= rows) return Status::error(E_EXPR_EVAL);
        const uint8_t* end = p + 2 + expr::operandBytes(p + 2, n);
        st = walker.node(n, p, end, stack);
        if (!st.isOk()) return st;
        p = end;
    }
    if (stack.size() != 1) return Status::error(E_EXPR_EVAL);
    Facts& top = stack.back();
    if (top.kind != Kind::Bitmap) return Status::ok();
    outcome = top.superset ? Outcome::Partial : Outcome::Full;
    if (build) bitmap = std::move(top.bits);
    if (residual && top.superset && !top.residual.empty()) {
        expr::CodeWriter w;
        w.u16(static_cast<uint16_t>(expr::kCodeMagic | static_cast<uint8_t>(expr::kLogical)));
        w.u16(0);
        w.u16(h.area);
        w.bytes(reinterpret_cast<const uint8_t*>(top.residual.data()), top.residual.size());
        w.u16(expr::kEndOfCode);
        *residual = w.data();
    }
    return Status::ok();
}

}  // namespace vcdx::query
