// Orders as QKEYVAL sees them: the key type of an open order named by its
// tag, and that order's key for the current record. Orders are opened by
// the index code; until a work area has open orders, none is found and
// QKEYVAL reports 6800 with the tag name.
#pragma once

#include "eval_area.h"
#include "expr_value.h"
#include "status.h"
#include "vcdx/records.h"

#include <string_view>

namespace vcdx::expr {

// The key type letter (C, N, d or L) of the open order `tag` of `wa`
// (compared without regard to case); 0 when no such order is open.
char orderKeyType(WORKAREA* wa, std::string_view tag);

// The key of order `tag` for the current record of `wa`, decoded by key
// type; texts are built in `area`. 6800 when the order is not open. `out`
// may share its storage with the value `tag` was read from: write it last.
Status orderKeyValue(WORKAREA* wa, std::string_view tag, EvalArea& area, Value& out);

}  // namespace vcdx::expr
