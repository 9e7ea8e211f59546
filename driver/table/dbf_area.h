// DBFAREA: the driver's state for one table, hung from WORKAREA::dbf and
// allocated through the engine (service 5). Its record operations are spread
// over table_define.cpp, table_open.cpp, table_move.cpp, field_access.cpp and
// table_write.cpp.
//
// Record states: unloaded (m_loaded false; read before use) -> loaded, cold
// -> hot (changed, unwritten) -> written and cold again at the next flush.
// A pending append is written already but its keys are not yet in orders.
// EOF means the phantom record: number count + 1, blank image.
#pragma once

#include "dbf_format.h"
#include "file_layer.h"
#include "memo_file.h"
#include "module.h"
#include "status.h"
#include "table_locks.h"
#include "vcdx/records.h"
#include "vcdx/services.h"

#include <cstdint>
#include <cstring>

namespace vcdx {
class OrderList;     // open index files and their orders (driver/index)
class RecordFilter;  // filter, locate, query bitmaps and relations (driver/index)
}  // namespace vcdx

struct DBFAREA {
    // Builds an area in engine memory; null when memory is exhausted.
    static DBFAREA* allocate(WORKAREA* wa);
    // Destroys an area and gives its memory back (null is fine).
    static void destroy(DBFAREA* area);

    // Field and record buffers, both in engine memory.
    vcdx::Status reserveFields(uint16_t count);
    vcdx::Status allocateRecord(uint16_t recordLength);
    vcdx::FieldEntry* field(uint16_t number) { return m_fields + (number - 1); }

    // --- navigation (table_move.cpp)
    vcdx::Status refreshCount();
    uint32_t count() const { return m_count; }
    vcdx::Status go(int64_t record);
    vcdx::Status goTop();
    vcdx::Status goBottom();
    vcdx::Status skip(int32_t count);
    vcdx::Status skipFilter(int32_t count);
    void toPhantom();
    // Reads the current record when it is not loaded.
    vcdx::Status ensureLoaded() { return m_loaded ? vcdx::Status::ok() : loadRecord(); }
    vcdx::Status loadRecord();
    // Brings the saved image up to date before the current one changes: a
    // read leaves m_saved stale rather than copying every record a scan
    // passes over.
    void keepSaved() {
        if (!m_savedStale) return;
        std::memcpy(m_saved, m_current, m_recordLength);
        m_savedStale = false;
    }
    // Whether the current record is visible to filtered moves. Orders' FOR
    // conditions, filters and query bitmaps join this test later.
    bool passes();

    // --- field access (field_access.cpp)
    vcdx::Status getValue(uint16_t number, VALUE& value);
    vcdx::Status putValue(uint16_t number, VALUE& value);
    vcdx::Status putRecord(const uint8_t* image);
    vcdx::Status info(uint16_t code, VALUE& value);

    // --- memo fields (memo_value.cpp)
    // Opens the memo file when it is not open (1800 unless `quiet`).
    vcdx::Status openMemo(bool quiet);
    // The field's memo block (0 = none), with the memo file open when not 0.
    vcdx::Status memoAt(const vcdx::FieldEntry& f, uint32_t& block);
    // Memo value types of dbfGetValue (`lineWidth` is the Length on entry)
    // and dbfPutValue on an "M" field; 3600 for any other field.
    vcdx::Status getMemo(const vcdx::FieldEntry& f, VALUE& value, uint16_t lineWidth);
    vcdx::Status putMemo(const vcdx::FieldEntry& f, VALUE& value);
    // A variable text field's text, continuation included, into `out`
    // (room for 1024 bytes).
    vcdx::Status variableText(const vcdx::FieldEntry& f, char* out);

    // --- writing (table_write.cpp)
    vcdx::Status append(int16_t mode);
    vcdx::Status markDeleted(bool deleted);
    vcdx::Status goHot();
    void goCold();
    vcdx::Status flush();
    vcdx::Status writeHeader();
    vcdx::Status writeRecord();

    // --- locks on request (table_lock_requests.cpp)
    // dbfLock: acts by the method and answers its result word (1, 0 or -2).
    vcdx::Status lock(DBLOCKINFO& request, int32_t& result);
    // dbfUnlock: flushes, then gives back one record (0: every lock).
    vcdx::Status unlock(uint32_t record);

    // --- closing (table_open.cpp)
    vcdx::Status close();

    uint64_t recordOffset(uint32_t record) const {
        return m_headerLength + static_cast<uint64_t>(record - 1) * m_recordLength;
    }
    bool writable() const { return !m_readOnly; }

    WORKAREA* m_workarea = nullptr;     // owner (engine memory)
    uint8_t m_header[vcdx::kHeaderSize] = {}; // header image; count word kept in m_count
    char m_path[261] = {};              // full path of the table file
    vcdx::FileHandle m_file = nullptr;  // null while the table is only being defined
    char m_alias[11] = {};              // upper case
    vcdx::TableLocks m_locks;           // lock state, implicit and listed record locks
    vcdx::MemoFile m_memo;              // the memo file and its block size; closed = none
    uint16_t m_oemTranslation = 0;      // set by the engine; translation not done on this platform
    uint32_t m_recno = 1;               // current record
    uint32_t m_pendingAppend = 0;       // appended record whose keys are not in the orders yet
    uint32_t m_count = 0;               // record count
    bool m_countKnown = false;          // false = compute from the file size
    uint16_t m_headerLength = 0;        // bytes before record 1
    uint16_t m_recordLength = 0;        // 1 + sum of the widths
    vcdx::EngineBlock m_recordBlock;    // 3 x record length + 1 bytes
    uint8_t* m_scratch = nullptr;       // scratch image
    uint8_t* m_current = nullptr;       // current image (every field access)
    uint8_t* m_saved = nullptr;         // current image as last read
    vcdx::EngineBlock m_fieldBlock;     // the field table
    vcdx::FieldEntry* m_fields = nullptr;
    uint16_t m_fieldCount = 0;
    uint16_t m_fieldExtent = 0;         // entries reserved
    void* m_currentOrder = nullptr;     // controlling order (orders join later)
    vcdx::OrderList* m_orders = nullptr;       // owned; null until an index file is opened
    vcdx::RecordFilter* m_filter = nullptr;    // owned; null until a filter, query or relation is set
    bool m_loaded = false;              // current image holds the current record
    bool m_bof = false;
    bool m_eof = true;
    bool m_hot = false;                 // current image changed and not written
    bool m_appended = false;            // header must be written at the next flush
    bool m_found = false;               // last seek's result
    bool m_readOnly = false;
    bool m_shared = false;              // opened shared and not handled as local
    bool m_headerChanged = false;       // header must be written at close
    bool m_savedStale = false;          // m_saved lags m_current, which still equals the stored record
    // Where the full work-area check last found this table's area, so the
    // common case skips the engine's task-state service (checkArea).
    VCDX_TASKSTATE* m_taskState = nullptr;
    uint16_t m_areaSlot = 0;
};

namespace vcdx {

// The work-area check: the area must be listed in the engine's slots (else a
// silent failure) and have an open table (else 3200).
Status checkArea(WORKAREA* wa, DBFAREA*& table);
// The check's common case, run at every entry point: the open table of `wa`
// when the slot where the full check last found the area still lists it,
// else null (and the caller runs checkArea). The task-state record lives as
// long as the engine, which outlives every open table.
inline DBFAREA* knownArea(WORKAREA* wa) {
    if (!wa) return nullptr;
    DBFAREA* t = wa->dbf;
    if (!t || !t->m_file || !t->m_taskState) return nullptr;
    return t->m_taskState->areas[t->m_areaSlot].workarea == wa ? t : nullptr;
}
// Finds another area of the engine with this alias (case-insensitive).
bool aliasInUse(const WORKAREA* self, const char* alias);
// Upper-cases and checks an alias (100), cutting it to 10 characters.
Status normaliseAlias(const char* in, char* out);
// The common start of defining and opening: checks the alias (100, 300,
// 200) and that the area holds no table (3200), then allocates the state
// with the alias set. `area` is null on failure.
Status startArea(WORKAREA* wa, const char* alias, DBFAREA*& area);
// Adds ".DBF" when the file name has no extension.
std::string withDefaultExtension(const char* name, const char* extension);

// Defining, creating, opening (table_define.cpp, table_open.cpp).
Status defineTable(WORKAREA* wa, const DBOPENINFO& info);
Status setFieldExtent(WORKAREA* wa, uint16_t count);
// Status and the dbfAddField answer: 0 success, 1 failure, 2 table open.
Status addField(WORKAREA* wa, DBFIELDINFO& field, int16_t& answer);
Status createTable(WORKAREA* wa);
Status releaseTable(WORKAREA* wa);
Status openTable(WORKAREA* wa, const DBOPENINFO& info);
Status closeTable(WORKAREA* wa);

}  // namespace vcdx
