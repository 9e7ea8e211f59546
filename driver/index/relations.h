// Relations between work areas: a parent keeps a list of relations, each
// with its expression compiled in the parent; a child marked pending is
// positioned by its relation before its next positioning or reading call.
#pragma once

#include "dbf_area.h"
#include "status.h"

namespace vcdx {

// dbfSetRel: appends a relation to `parent`'s list and tells the engine
// (new-relation service, the child selected). 6800 when the expression
// does not compile, 2700 without a child work area.
Status setRelation(DBFAREA& parent, const DBRELINFO& info);
// dbfClearRel: removes every relation of `parent`.
Status clearRelations(DBFAREA& parent);
// dbfChildSync: marks `child` pending on the parent's copy of `info`.
Status childSync(WORKAREA* child, const DBRELINFO& info);
// dbfSyncChildren: marks every child of `parent` pending.
Status syncChildren(DBFAREA& parent);
// dbfRelEval: positions the child of the relation `info` now.
Status relationEval(const DBRELINFO& info);
// dbfForceRel: positions `child` by its pending relation, if any.
Status forceRelation(WORKAREA* child);

// The check at the start of a positioning or reading entry point.
inline Status settleRelation(WORKAREA* wa) {
    return wa && wa->pendingRel ? forceRelation(wa) : Status::ok();
}

}  // namespace vcdx
