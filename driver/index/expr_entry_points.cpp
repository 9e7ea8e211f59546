// dbfCompile and dbfEvalBlock: the engine's own use of expressions, through
// the work area's result value. dbfCompile leaves the compiled form there
// (engine memory, owned by the engine from then on); dbfEvalBlock takes a
// compiled form and leaves the result there: texts and dates as character
// text (dates "CCYYMMDD"), logicals, numbers as doubles. A text result points
// into the evaluation area and stays valid until the next evaluation.
#include "entry_guard.h"
#include "expr_compiler.h"
#include "expr_eval.h"
#include "vcdx/entry.h"

#include <cstring>

using vcdx::Status;
using vcdx::withTable;

extern "C" {

DBSTATUS VCDX_API dbfCompile(WORKAREA* wa, const char* text) {
    return withTable(wa, [&](DBFAREA& t) -> Status {
        if (!text) return Status::error(E_BAD_ADDRESS);
        Status st = t.ensureLoaded();
        if (!st.isOk()) return st;
        wa->result = VALUE{};
        std::vector<uint8_t> code;
        st = vcdx::expr::compileToBytes(wa, text, code);
        if (!st.isOk()) return st;
        vcdx::EngineBlock block(code.size() + vcdx::expr::kBlockSlack);
        if (!block) return Status::silent();
        std::memcpy(block.get(), code.data(), code.size());
        // The result type as dbfEvalBlock will hand it out: C, N, L or D.
        char type = vcdx::expr::resultType(code.data());
        if (type == vcdx::expr::kNumberText) type = vcdx::expr::kNumber;
        if (type == vcdx::expr::kDay) type = vcdx::expr::kDateText;
        wa->result.type = VT_COMPILED;
        wa->result.decimals = static_cast<uint16_t>(type);
        wa->result.extra = static_cast<uint32_t>(code.size());
        wa->result.data.ptr = block.release();
        return Status::ok();
    });
}

DBSTATUS VCDX_API dbfEvalBlock(WORKAREA* wa, VALUE* value) {
    return withTable(wa, [&](DBFAREA& t) -> Status {
        if (!value || !value->data.ptr) return Status::error(E_BAD_ADDRESS);
        Status st = t.ensureLoaded();
        if (!st.isOk()) return st;
        wa->result = VALUE{};
        vcdx::expr::Value v{};
        st = vcdx::expr::evaluate(static_cast<const uint8_t*>(value->data.ptr), vcdx::expr::Use::Condition, v);
        if (!st.isOk()) return st;
        VALUE& r = wa->result;
        switch (v.type) {
        case vcdx::expr::kLogical:
            r.type = VT_LOGICAL;
            r.data.logical = v.number != 0;
            break;
        case vcdx::expr::kNumber:
            r.type = VT_DOUBLE;
            r.data.dbl = v.number;
            break;
        default: // character texts and date texts
            st = vcdx::expr::zeroTerminate(v);
            if (!st.isOk()) return st;
            r.type = VT_CHAR;
            r.length = static_cast<uint16_t>(v.length);
            r.data.text = const_cast<char*>(v.text);
            break;
        }
        return Status::ok();
    });
}

}  // extern "C"
