// Positioning by key in the controlling order (dbfSeek) and the scope
// entry points (dbfSetScope, dbfClearScope).
//
// Outcomes of a seek, in the order's direction:
//   exact match              -> on the key, found
//   partial match (the given key is shorter and the stored key goes on
//   with more than pad)      -> exact setting on and no soft seek: end
//                               position; otherwise on the key, found
//   next key only            -> soft seek: on it, not found; else end
//   no next key              -> end position, not found
// A record hidden from filtered moves is passed over, and the key of the
// next visible one decides again.
#pragma once

#include "status.h"
#include "vcdx/records.h"

struct DBFAREA;

namespace vcdx::index {

class Order;

// 5700 without a controlling order; 3150 for a null key text or pointer.
Status seek(DBFAREA& table, bool softSeek, const VALUE& key);

// A previous scope of the controlling order is replaced; null bounds are
// open. The condition is compiled against the work area (its errors are
// returned). 5700 without a controlling order.
Status setScope(DBFAREA& table, const DBSCOPE& scope);
Status clearScope(DBFAREA& table);

}  // namespace vcdx::index
