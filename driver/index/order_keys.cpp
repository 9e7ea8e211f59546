// QKEYVAL's view of the orders. No order is ever open until the index code
// provides them, so both look-ups answer "not open".
#include "order_keys.h"

#include "vcdx/codes.h"

#include <string>

namespace vcdx::expr {

char orderKeyType(WORKAREA* /*wa*/, std::string_view /*tag*/) { return 0; }

Status orderKeyValue(WORKAREA* /*wa*/, std::string_view tag, EvalArea& /*area*/, Value& /*out*/) {
    return Status::error(E_EXPR_EVAL, std::string(tag));
}

}  // namespace vcdx::expr
