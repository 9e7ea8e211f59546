// Searching the engine's work-area slots for expressions.
#include "work_areas.h"

namespace vcdx::expr {

// A null pointer returns 0 before the scan; otherwise every slot is compared by pointer, and 0
// also means not listed.
uint16_t areaNumberOf(const VCDX_TASKSTATE& ts, const WORKAREA* wa) {
    if (!wa) return 0;
    for (const VCDX_AREASLOT& slot : ts.areas)
        if (slot.workarea == wa) return slot.area;
    return 0;
}

WORKAREA* findAreaByAlias(const VCDX_TASKSTATE& ts, std::string_view alias) {
    // Empty aliases and aliases over 10 characters are rejected without a scan.
    if (alias.empty() || alias.size() > 10) return nullptr;
    for (const VCDX_AREASLOT& slot : ts.areas) {
        WORKAREA* wa = slot.workarea;
        // Slots with no table or no open file are skipped, so a closed table's alias never
        // matches.
        if (!wa || !wa->dbf || !wa->dbf->m_file) continue;
        const char* name = wa->dbf->m_alias;
        std::size_t i = 0;
        for (; i < alias.size(); ++i) {
            char c = alias[i];
            // Only the alias is upper-cased; the stored alias is compared as it stands.
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (name[i] != c) break;
        }
        // The stored alias must end right after the match, so "CUST" does not find an area aliased
        // "CUSTOMER".
        if (i == alias.size() && name[i] == 0) return wa;
    }
    return nullptr;
}

}  // namespace vcdx::expr
