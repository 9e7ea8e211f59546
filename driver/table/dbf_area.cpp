// Building and finding table areas: engine memory, the work-area check,
// aliases and default extensions.
#include "dbf_area.h"

#include "vcdx/codes.h"

#include <cctype>
#include <new>
#include <string>

// Builds the area by placement new in engine memory, so it must be released through destroy and
// never with delete.
DBFAREA* DBFAREA::allocate(WORKAREA* wa) {
    void* memory = vcdx::engineAlloc(sizeof(DBFAREA));
    if (!memory) return nullptr;
    auto* area = new (memory) DBFAREA();
    area->m_workarea = wa;
    return area;
}

void DBFAREA::destroy(DBFAREA* area) {
    if (!area) return;
    area->~DBFAREA();
    vcdx::engineFree(area);
}

vcdx::Status DBFAREA::reserveFields(uint16_t count) {
    // A count of 0 still reserves one entry so the block is never empty, while m_fieldExtent
    // records 0. On failure the previous field table stays in place.
    vcdx::EngineBlock block(static_cast<std::size_t>(count ? count : 1) * sizeof(vcdx::FieldEntry));
    if (!block) return vcdx::Status::silent();
    m_fieldBlock = std::move(block);
    m_fields = static_cast<vcdx::FieldEntry*>(m_fieldBlock.get());
    m_fieldExtent = count;
    m_fieldCount = 0;
    return vcdx::Status::ok();
}

vcdx::Status DBFAREA::allocateRecord(uint16_t recordLength) {
    // For a record length of 100 this is 301 bytes: scratch at 0, current at 100, saved at 200,
    // and the zero byte at 300.
    const std::size_t bytes = 3u * recordLength + 1;
    vcdx::EngineBlock block(bytes);
    if (!block) return vcdx::Status::silent();
    m_recordBlock = std::move(block);
    auto* base = static_cast<uint8_t*>(m_recordBlock.get());
    // Blanking the whole block makes all three images start as blank records.
    std::memset(base, ' ', bytes);
    // Scratch, current and saved images back to back, then one zero byte.
    m_scratch = base;
    m_current = base + recordLength;
    m_saved = base + 2u * recordLength;
    base[bytes - 1] = 0;
    m_recordLength = recordLength;
    return vcdx::Status::ok();
}

namespace vcdx {

Status checkArea(WORKAREA* wa, DBFAREA*& table) {
    table = knownArea(wa);
    if (table) return Status::ok();
    if (!wa) return Status::silent();
    VCDX_TASKSTATE* ts = taskState();
    if (!ts) return Status::silent();
    // Calls come in runs on one area, so the slot that matched last time is
    // tried before the full search.
    ModuleState& m = moduleState();
    if (m.lastAreaSlot >= VCDX_MAX_AREAS || ts->areas[m.lastAreaSlot].workarea != wa) {
        uint16_t i = 0;
        while (i < VCDX_MAX_AREAS && ts->areas[i].workarea != wa) ++i;
        // An area missing from every slot fails silently rather than with an error code.
        if (i == VCDX_MAX_AREAS) return Status::silent();
        m.lastAreaSlot = i;
    }
    if (!wa->dbf || !wa->dbf->m_file) return Status::error(E_WORKAREA);
    table = wa->dbf;
    // Recording the task state and slot lets knownArea answer the next call without this search.
    table->m_taskState = ts;
    table->m_areaSlot = m.lastAreaSlot;
    return Status::ok();
}

bool aliasInUse(const WORKAREA* self, const char* alias) {
    const VCDX_TASKSTATE* ts = taskState();
    if (!ts) return false;
    for (const auto& slot : ts->areas) {
        const WORKAREA* other = slot.workarea;
        if (!other || other == self || !other->dbf) continue;
        const char* a = other->dbf->m_alias;
        std::size_t k = 0;
        // Compares at most 10 characters without regard to case, the length an alias is cut to.
        while (k < 10 && alias[k] && a[k] &&
               std::toupper(static_cast<unsigned char>(alias[k])) == std::toupper(static_cast<unsigned char>(a[k])))
            ++k;
        // A match needs both names to end at the same place, or to agree over all 10 characters.
        // So "CUSTOMERS12" and "CUSTOMERS1" count as the same alias.
        if ((k == 10 || !alias[k]) && (k == 10 || !a[k])) return true;
    }
    return false;
}

Status normaliseAlias(const char* in, char* out) {
    // Zeroing all 11 bytes leaves a terminator even after 10 characters. Characters past the tenth
    // are still checked, but they are not kept.
    std::memset(out, 0, 11);
    if (!in || !in[0]) return Status::error(E_ALIAS_LENGTH);
    for (std::size_t k = 0; in[k]; ++k) {
        const unsigned char c = static_cast<unsigned char>(in[k]);
        if (!isNameChar(c)) return Status::error(E_ALIAS_CHARS);
        if (k < 10) out[k] = static_cast<char>(std::toupper(c));
    }
    return Status::ok();
}

Status startArea(WORKAREA* wa, const char* alias, DBFAREA*& area) {
    area = nullptr;
    char name[11];
    Status st = normaliseAlias(alias, name);
    if (!st.isOk()) return st;
    // The alias is checked before the area is checked for an open table, so a bad alias is
    // reported even on an occupied area.
    if (wa->dbf) return Status::error(E_WORKAREA);
    if (aliasInUse(wa, name)) return Status::error(E_ALIAS_DUPLICATE);
    area = DBFAREA::allocate(wa);
    if (!area) return Status::silent();
    std::memcpy(area->m_alias, name, sizeof name);
    return Status::ok();
}

std::string withDefaultExtension(const char* name, const char* extension) {
    std::string path(name ? name : "");
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory, so "data.v1/cust" still gets the
    // extension, while "cust." gets none.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) path += extension;
    return path;
}

}  // namespace vcdx
