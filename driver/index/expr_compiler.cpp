// compile(): the header, the parser's postfix sequence and the type check
// that picks every operator's and function's overload.
#include "expr_compiler.h"

#include "expr_code.h"
#include "expr_parser.h"
#include "vcdx/codes.h"
#include "vocabulary.h"
#include "work_areas.h"

#include <cstring>

namespace vcdx::expr {

// Tells how many bytes of operand data follow a row number, so a walk can step to the next row.
// That is 4 for a field reference, 2 plus the length for a string literal and 8 for a double.
std::size_t operandBytes(const uint8_t* afterRow, uint16_t rowNumber) {
    switch (row(rowNumber).routine) {
    case Routine::Field: return 4;
    case Routine::StringLiteral: return 2 + readU16(afterRow);
    case Routine::NumberLiteral: return 8;
    default: return 0;
    }
}

namespace {

// The overload of `current`'s name that takes `args`: the row itself when it
// fits exactly, else the first exact fit among the name's rows, else the
// first that fits with the n/N and d/D sister kinds. -1 when none does.
int chooseOverload(uint16_t current, const char* args) {
    const Row* all = rows();
    // A name's overloads are the adjacent rows with the same name and class; first and last bound
    // that run around current.
    uint16_t first = current;
    while (first > 0 && all[first - 1].name && all[current].name &&
           std::strcmp(all[first - 1].name, all[current].name) == 0 && all[first - 1].cls == all[current].cls)
        --first;
    uint16_t last = current;
    while (last + 1 < rowCount() && all[last + 1].name && all[current].name &&
           std::strcmp(all[last + 1].name, all[current].name) == 0 && all[last + 1].cls == all[current].cls)
        ++last;
    // args holds the argument type letters in order, one per parameter of row r.
    auto fits = [&](uint16_t r, bool lenient) {
        for (uint8_t i = 0; i < all[r].paramCount; ++i)
            if (!accepts(all[r].params[i], args[i], lenient)) return false;
        return true;
    };
    if (fits(current, false)) return current;
    for (uint16_t r = first; r <= last; ++r)
        if (fits(r, false)) return r;
    if (fits(current, true)) return current;
    for (uint16_t r = first; r <= last; ++r)
        if (fits(r, true)) return r;
    return -1;
}

}  // namespace

Status typeCheck(uint8_t* code, const uint8_t* end, char& resultType) {
    char stack[kMaxStack];
    std::size_t depth = 0;
    uint8_t* p = code;
    for (;;) {
        // Each row number needs two bytes before end, so a sequence without its end marker fails
        // here rather than reading past the code.
        if (p + 2 > end) return Status::error(E_EXPR_TYPE);
        const uint16_t n = readU16(p);
        if (n == kEndOfCode) break;
        if (n >= rowCount()) return Status::error(E_EXPR_TYPE);
        const Row& r = row(n);
        // The stack holds only type letters: an operand pushes its result letter, and its operand
        // bytes are skipped.
        if (r.cls == RowClass::Operand || r.cls == RowClass::LogicalConstant) {
            if (depth >= kMaxStack) return Status::error(E_EXPR_MAX_PARAMS);
            stack[depth++] = r.result;
            p += 2 + operandBytes(p + 2, n);
            continue;
        }
        if (depth < r.paramCount) return Status::error(E_EXPR_TYPE);
        depth -= r.paramCount;
        // After popping, the arguments' letters start at stack + depth. With stack "CN" and a
        // two-parameter row, depth drops to 0 and "CN" is matched against the overloads.
        const int chosen = chooseOverload(n, stack + depth);
        if (chosen < 0) return Status::error(E_EXPR_TYPE);
        const uint16_t picked = static_cast<uint16_t>(chosen);
        // The chosen row is written over the parser's row number in place, so evaluation runs the
        // overload picked here.
        std::memcpy(p, &picked, 2);
        // Since popping came first, only a row without parameters can find the stack full here.
        if (depth >= kMaxStack) return Status::error(E_EXPR_MAX_PARAMS);
        stack[depth++] = row(picked).result;
        p += 2;
    }
    // A well-formed sequence leaves exactly one value, whose letter is the whole result type.
    if (depth != 1) return Status::error(E_EXPR_TYPE);
    resultType = stack[0];
    return Status::ok();
}

Status compileToBytes(WORKAREA* wa, std::string_view text, std::vector<uint8_t>& out) {
    const VCDX_TASKSTATE* ts = taskState();
    // Without a task state nothing is compiled, and the failure is silent.
    if (!ts) return Status::silent();
    if (text.size() > kMaxTextLength) return Status::error(E_EXPR_MAX_PARAMS);
    const uint16_t area = areaNumberOf(*ts, wa);
    CodeWriter w;
    w.reserve(2 * text.size() + 64);
    w.u16(kCodeMagic);
    w.u16(static_cast<uint16_t>(text.size()));
    w.bytes(text.data(), text.size());
    // The current area's number is kept so that evaluation can find the area that fields without
    // an alias belong to.
    w.u16(area);
    const std::size_t codeStart = w.size();
    Parser parser(wa, area, *ts, text, w);
    Status st = parser.parse();
    if (!st.isOk()) return st;
    char type = 0;
    // w.at is taken only after parsing, since the writer's buffer may move while the parser
    // appends.
    st = typeCheck(w.at(codeStart), w.at(0) + w.size(), type);
    if (!st.isOk()) return st;
    // The first word was written with type 0; its low byte now takes the result letter, so 'N'
    // gives 0xE54E.
    const uint16_t first = static_cast<uint16_t>(kCodeMagic | static_cast<uint8_t>(type));
    std::memcpy(w.at(0), &first, 2);
    out = w.data();
    return Status::ok();
}

Status compile(WORKAREA* wa, std::string_view text, EngineBlock& out) {
    std::vector<uint8_t> bytes;
    Status st = compileToBytes(wa, text, bytes);
    if (!st.isOk()) return st;
    // The engine block has kBlockSlack bytes beyond the code; a failed allocation is silent.
    EngineBlock block(bytes.size() + kBlockSlack);
    if (!block) return Status::silent();
    std::memcpy(block.get(), bytes.data(), bytes.size());
    out = std::move(block);
    return Status::ok();
}

char resultType(const uint8_t* block) {
    CodeHeader h;
    return readHeader(block, h) ? h.resultType : 0;
}

std::string_view sourceText(const uint8_t* block) {
    CodeHeader h;
    return readHeader(block, h) ? h.text : std::string_view();
}

Status requireLogical(const uint8_t* block) {
    return resultType(block) == kLogical ? Status::ok() : Status::error(E_EXPR_NOT_LOGICAL);
}

}  // namespace vcdx::expr
