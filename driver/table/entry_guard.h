// The one place where a C++ result becomes the 16-bit status of an entry
// point: failures are reported to the engine once, and no exception leaves
// the driver.
#pragma once

#include "dbf_area.h"
#include "status.h"
#include "vcdx/codes.h"

#include <new>

namespace vcdx {

template <typename Body>
DBSTATUS guarded(Body&& body) noexcept {
    try {
        Status st = body();
        if (st.isOk()) return 1;
        st.report();
        return 0;
    } catch (...) {
        // Only allocations throw in the driver (std::string, std::vector,
        // caches); whatever it was, the call failed for want of memory.
        reportError(E_ALLOC_VTE, nullptr);
        return 0;
    }
}

// The work-area check, then `body` on the open table.
template <typename Body>
DBSTATUS withTable(WORKAREA* wa, Body&& body) noexcept {
    return guarded([&]() -> Status {
        DBFAREA* table = knownArea(wa);
        if (!table) {
            Status st = checkArea(wa, table);
            if (!st.isOk()) return st;
        }
        return body(*table);
    });
}

// Entry points the engine calls without the full check (dbfFlush, dbfGoHot,
// dbfGoCold): a missing area or table fails quietly instead of crashing.
template <typename Body>
DBSTATUS withOpenTable(WORKAREA* wa, Body&& body) noexcept {
    return guarded([&]() -> Status {
        if (!wa || !wa->dbf || !wa->dbf->m_file) return Status::silent();
        return body(*wa->dbf);
    });
}

}  // namespace vcdx
