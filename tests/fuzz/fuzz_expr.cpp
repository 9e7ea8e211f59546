// Fuzz target for expressions: random texts are compiled against a small
// table (and a second work area reached by alias) and, when they compile,
// evaluated on a live and on the phantom record for keys and conditions.
// Besides memory faults it checks that a compiled text keeps its source,
// that evaluation fails only with the evaluation codes, and that the value
// it gives has the type the type check promised.
#include "expr_compiler.h"
#include "expr_eval.h"
#include "temp_dir.h"
#include "test_engine.h"
#include "vcdx/codes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using namespace vcdx;

void fail(const char* what) {
    std::fprintf(stderr, "expression property broken: %s\n", what);
    std::abort();
}

int32_t VCDX_API byteCompare(const uint8_t* a, const uint8_t* b, uint16_t length, uint16_t, int16_t) {
    const int c = std::memcmp(a, b, length);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

struct Setup {
    test::TempDir dir;
    test::TestEngine engine;
    WORKAREA* wa = nullptr;

    Setup() {
        engine.services().slot[SVC_KEY_COMPARE] = reinterpret_cast<VCDX_PROC>(&byteCompare);
        engine.state().maxResultLength = 255;
        WORKAREA* other = engine.newArea();
        engine.create(other, dir.path("b.dbf"), {{"NAME", FT_CHARACTER, 6}, {"N", FT_NUMERIC, 4, 1}}, "B");
        engine.append(other);
        engine.putText(other, 1, "abc");
        engine.putDouble(other, 2, 2.5);
        wa = engine.newArea();
        engine.create(wa, dir.path("a.dbf"),
                      {{"NAME", FT_CHARACTER, 12},
                       {"PRICE", FT_NUMERIC, 8, 2},
                       {"QTY", FT_NUMERIC, 3},
                       {"DATE", FT_DATE, 8},
                       {"MARKED", FT_LOGICAL, 1}},
                      "A");
        engine.append(wa);
        engine.putText(wa, 1, "Miles");
        engine.putDouble(wa, 2, 12.5);
        engine.putDouble(wa, 3, -7);
        engine.putDay(wa, 4, 2451545);
        engine.putLogical(wa, 5, true);
        engine.append(wa);
    }
};

char expectedType(char compiled, expr::Use use) {
    switch (compiled) {
    case expr::kNumberText: return expr::kNumber;
    case expr::kDateText:
    case expr::kDay: return use == expr::Use::Key ? expr::kDay : expr::kDateText;
    default: return compiled;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Setup setup;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> code;
    if (!expr::compileToBytes(setup.wa, text, code).isOk()) return 0;
    if (expr::sourceText(code.data()) != text) fail("source text not kept");
    const char type = expr::resultType(code.data());
    for (int32_t record : {1, 0}) {
        setup.engine.go(setup.wa, record);
        for (expr::Use use : {expr::Use::Key, expr::Use::Condition}) {
            expr::Value v{};
            Status st = expr::evaluate(code.data(), use, v);
            if (!st.isOk()) {
                if (st.code() != E_EXPR_EVAL && st.code() != E_EXPR_MAX_PARAMS) fail("unexpected evaluation error");
                continue;
            }
            if (v.type != expectedType(type, use)) fail("value type differs from the compiled type");
            if ((v.type == expr::kChar || v.type == expr::kDateText) && v.length && !v.text) fail("text without bytes");
        }
    }
    return 0;
}
