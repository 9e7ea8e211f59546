// Work areas as expressions see them: the engine's slots in the task state,
// searched by area number, by work-area pointer or by alias.
#pragma once

#include "dbf_area.h"
#include "vcdx/services.h"

#include <string_view>

namespace vcdx::expr {

// The engine's number of `wa`, 0 when it is not listed.
uint16_t areaNumberOf(const VCDX_TASKSTATE& ts, const WORKAREA* wa);

// The listed work area with an open table whose alias is `alias` (compared
// without regard to case); null when none.
WORKAREA* findAreaByAlias(const VCDX_TASKSTATE& ts, std::string_view alias);

// The work area of engine number `area`. Engines number their slots from 1,
// so slot area - 1 is tried before the search.
inline WORKAREA* areaByNumber(const VCDX_TASKSTATE& ts, uint16_t area) {
    if (area == 0) return nullptr;
    if (area <= VCDX_MAX_AREAS && ts.areas[area - 1].area == area) return ts.areas[area - 1].workarea;
    for (const VCDX_AREASLOT& slot : ts.areas)
        if (slot.area == area) return slot.workarea;
    return nullptr;
}

// The open table of engine number `area`; null when the area is gone or
// holds no open table.
inline DBFAREA* tableByNumber(const VCDX_TASKSTATE& ts, uint16_t area) {
    WORKAREA* wa = areaByNumber(ts, area);
    return (wa && wa->dbf && wa->dbf->m_file) ? wa->dbf : nullptr;
}

}  // namespace vcdx::expr
