// Evaluating a compiled expression for the current record of its work
// areas: a value stack of 18 entries, texts in the shared evaluation area,
// nothing allocated on the way.
#pragma once

#include "dbf_area.h"
#include "eval_area.h"
#include "expr_value.h"
#include "status.h"
#include "vcdx/services.h"
#include "vocabulary.h"

namespace vcdx::expr {

// Evaluates `block` (a compiled form) and normalises the final value for
// `use`. Texts of the result point into the record image or the evaluation
// area and stay valid until the next evaluation or record move. Errors:
// 6800 (a work area or field of the compiled form is gone, a record cannot be
// read, an order named in QKEYVAL is not open, a damaged compiled form), 7000
// (more than 18 stacked values, a character result longer than the engine's
// maximum result length or the evaluation area).
Status evaluate(const uint8_t* block, Use use, Value& result);

// Gives a text value (C or D) a zero byte after its end, copying it into the
// evaluation area unless it is the area's last text. 7000 when there is no
// room. For callers that hand the text on as a C string.
Status zeroTerminate(Value& v);

// What the routines of functions see of an evaluation.
struct EvalContext {
    const VCDX_TASKSTATE* ts = nullptr;
    WORKAREA* wa = nullptr;   // the work area current at compile time
    DBFAREA* table = nullptr; // its open table, null when there is none
    uint16_t area = 0;        // its engine number
    EvalArea* texts = nullptr;
    VCDX_SVC_KEY_COMPARE compare = nullptr; // the engine's key comparison, null = bytes
    uint16_t maxResult = 0;   // longest character result, 0 = only the area's bound

    // Room for a character result of `length` bytes: 7000 beyond the
    // engine's maximum result length or the area.
    Status newText(std::size_t length, char*& out);
};

// A number of any numeric or date kind: n is parsed, D becomes its day
// number (a blank date 0), L is 0 or 1.
double asNumber(const Value& v);
// A date's day number; a blank or invalid date text gives 0.
double asDay(const Value& v);

// The routines of the function rows (expr_functions.cpp, expr_text_functions.cpp).
// `out` is the slot of args[0]: a routine reads all of its arguments before
// it writes its result.
Status callFunction(const Row& r, Value* args, EvalContext& ctx, Value& out);

inline Value charValue(const char* text, std::size_t length) {
    return Value{text, 0, static_cast<uint32_t>(length), kChar};
}
inline Value numberValue(double n, char type = kNumber) { return Value{nullptr, n, 0, type}; }

}  // namespace vcdx::expr
