// dbfCompile and dbfEvalBlock: the engine's own use of expressions, through
// the work area's result value. dbfCompile leaves the compiled form there
// (engine memory, the engine's to give back); dbfEvalBlock takes a compiled
// form and leaves the result there: texts and dates as character text
// (dates "CCYYMMDD"), logicals, numbers as doubles. A text result points into
// the evaluation area and stays valid until the next evaluation.
#include "entry_guard.h"
#include "expr_code.h"
#include "expr_compiler.h"
#include "expr_eval.h"
#include "vcdx/entry.h"

#include <cstring>

namespace vcdx::expr {
namespace {

// The result type as dbfEvalBlock hands it out: C, N, L or D.
char handedOutType(char compiled) {
    if (compiled == kNumberText) return kNumber;
    if (compiled == kDay) return kDateText;
    return compiled;
}

Status compileIntoResult(WORKAREA* wa, DBFAREA& table, const char* text) {
    if (!text) return Status::error(E_BAD_ADDRESS);
    Status st = table.ensureLoaded();
    if (!st.isOk()) return st;
    wa->result = VALUE{};
    std::vector<uint8_t> code;
    st = compileToBytes(wa, text, code);
    if (!st.isOk()) return st;
    EngineBlock block(code.size() + kBlockSlack);
    if (!block) return Status::silent();
    std::memcpy(block.get(), code.data(), code.size());
    wa->result.type = VT_COMPILED;
    wa->result.decimals = static_cast<uint16_t>(handedOutType(resultType(code.data())));
    wa->result.extra = static_cast<uint32_t>(code.size());
    wa->result.data.ptr = block.release();
    return Status::ok();
}

Status evaluateIntoResult(WORKAREA* wa, DBFAREA& table, const VALUE* block) {
    if (!block || !block->data.ptr) return Status::error(E_BAD_ADDRESS);
    Status st = table.ensureLoaded();
    if (!st.isOk()) return st;
    wa->result = VALUE{};
    Value v{};
    st = evaluate(static_cast<const uint8_t*>(block->data.ptr), Use::Condition, v);
    if (!st.isOk()) return st;
    VALUE& r = wa->result;
    switch (v.type) {
    case kLogical:
        r.type = VT_LOGICAL;
        r.data.logical = v.number != 0;
        return Status::ok();
    case kNumber:
        r.type = VT_DOUBLE;
        r.data.dbl = v.number;
        return Status::ok();
    default: // character texts and date texts
        st = zeroTerminate(v);
        if (!st.isOk()) return st;
        r.type = VT_CHAR;
        r.length = static_cast<uint16_t>(v.length);
        r.data.text = const_cast<char*>(v.text);
        return Status::ok();
    }
}

}  // namespace
}  // namespace vcdx::expr

extern "C" {

DBSTATUS VCDX_API dbfCompile(WORKAREA* wa, const char* text) {
    return vcdx::withTable(wa, [&](DBFAREA& t) { return vcdx::expr::compileIntoResult(wa, t, text); });
}

DBSTATUS VCDX_API dbfEvalBlock(WORKAREA* wa, VALUE* value) {
    return vcdx::withTable(wa, [&](DBFAREA& t) { return vcdx::expr::evaluateIntoResult(wa, t, value); });
}

}  // extern "C"
