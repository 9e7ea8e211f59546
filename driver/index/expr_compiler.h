// Compiling an xBase expression text into its postfix form (see expr_code.h)
// for a work area, and the facts a caller reads from a compiled form.
#pragma once

#include "expr_value.h"
#include "module.h"
#include "status.h"
#include "vcdx/records.h"

#include <string_view>
#include <vector>

namespace vcdx::expr {

// Compiles `text` with `wa` as the current work area (fields without an
// alias are its fields). On success `out` holds the compiled form. Errors
// (each with the remaining text where the message has "%s"): 6300 unknown
// alias, 6400 unknown function, 6600 argument count, 6700 types, 6800 an
// order named in QKEYVAL is not open, 6900 incomplete, 7000 a limit (64
// operators and open parentheses, 18 stacked values, a text of more than
// 65535 bytes), 7100 a bad argument separator, 7200 no such operator, 7400
// an unknown field or operand, 7500 unbalanced parentheses, 7600 an
// unterminated string.
Status compileToBytes(WORKAREA* wa, std::string_view text, std::vector<uint8_t>& out);

// The same, copied into a block of engine memory of its length + 64 bytes,
// owned by the caller (given back through the engine's memory services).
// A failed allocation fails silently, as all of the driver does.
Status compile(WORKAREA* wa, std::string_view text, EngineBlock& out);

// The result type letter of a compiled form (C, N, L, D, d or n before
// normalisation), 0 when `block` is no compiled form.
char resultType(const uint8_t* block);

// The expression text kept in a compiled form's header.
std::string_view sourceText(const uint8_t* block);

// A FOR condition or filter must be logical: 7800 otherwise.
Status requireLogical(const uint8_t* block);

// The type check of a postfix sequence (the parser's output after the
// header): picks each operator's and function's overload by the types of its
// arguments, patching the row numbers in place, and gives the result type.
Status typeCheck(uint8_t* code, const uint8_t* end, char& resultType);

}  // namespace vcdx::expr
