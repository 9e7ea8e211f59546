// The custom-order key routine of function-table slot 75: the caller adds
// or removes the current record's key in a custom order (one built empty,
// whose keys only the caller places).
#pragma once

#include "vcdx/entry.h"

namespace vcdx::index {

// PFN_customOrderKey. The order named `tag` (case-insensitive; null or
// empty: the controlling one) must be custom, else nothing happens and the
// answer is 0. An order of caller-supplied keys takes `keyText` (cut to
// the key length, padded with spaces) and loses the record's old key,
// found by scanning for the record; any other custom order computes the
// key from its expression. With `add` the key goes in when the FOR
// condition holds. Changed pages are written and `keyText` is cleared.
// 0xFFFF on success, 0 otherwise (errors reported).
DBSTATUS VCDX_API customOrderKey(WORKAREA* wa, const char* tag, int16_t add, char* keyText);

}  // namespace vcdx::index
