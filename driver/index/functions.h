// The routines of the expression functions, grouped by what they work on;
// callFunction (expr_functions.cpp) dispatches to them.
#pragma once

#include "expr_eval.h"

namespace vcdx::expr {

// Texts (expr_text_functions.cpp).
Status textFunction(Routine routine, Value* args, EvalContext& ctx, Value& out);
// STR and STRZERO: `value` in `width` bytes with `decimals`, the number
// field rule, the module's decimal separator; STRZERO turns the leading
// blanks into zeros.
Status strFunction(const Value* args, bool zeros, EvalContext& ctx, Value& out);
// SOUNDEX of `length` bytes into four characters.
void soundex(const char* text, std::size_t length, char out[4]);
// TIMEODAY: eight characters for `minutes` after midnight.
void timeOfDay(double minutes, char out[8]);

// TRANSFORM (expr_transform.cpp).
Status transform(const Value& value, const Value& picture, EvalContext& ctx, Value& out);

}  // namespace vcdx::expr
