// The engine: one per process (the zr_ API has no handle). It owns the task
// state, the errors, the work areas and the loaded driver, and carries each
// zr_ operation out through the driver's function table.
//
// Every operation returns its result and leaves the error state telling
// why when it failed; a successful operation clears the last error.
#pragma once

#include "driver_link.h"
#include "error_state.h"
#include "task_state.h"
#include "work_areas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vte {

class Engine {
public:
    static Engine& instance();

    ErrorState& errors() { return m_errors; }
    TaskState& task() { return m_task; }
    WorkAreas& areas() { return m_areas; }

    // ---- driver ----
    bool loadDriver(const char* nameOrPath);
    const char* version();

    // ---- work areas ----
    int use(const char* path, const char* alias, int mode, int driverType);
    int select(int area);
    int workArea(const char* alias);
    bool close();
    bool closeAll();
    bool create(const char* path, const ZR_FIELDDEF* fields, int count);

    // ---- movement ----
    bool goTop();
    bool goBottom();
    bool go(long record);
    bool skip(long count);
    long recNo();
    int bof();
    int eof();
    long recCount();

    // ---- records ----
    int recSize();
    bool getRecord(char* buffer);
    bool putRecord(const char* buffer);
    bool getField(int field, const char* name, char* buffer, int size);
    bool getDouble(int field, double* value);
    bool replace(int field, const char* name, const char* value);
    bool replaceDouble(int field, double value);
    bool appendBlank();
    bool deleteRecord();
    bool recall();
    int deleted();
    bool commit();
    bool baseDate(char* buffer, int size);
    // Memo fields (engine_memos.cpp): the kind (0 none, 1 text, 2 picture,
    // 3 blob) or -1, and the text with its full length or -1.
    int memoKind(int field, long* length);
    long getMemo(int field, char* buffer, long size);
    int copyPicture(int field, unsigned owner); // 1 taken, 0 nobody connected, -1 failed

    // Locks (engine_locks.cpp): record 0 of rlock is the header (append)
    // lock, record 0 of unlock and locked means every lock / the whole file.
    bool rlock(long record);
    bool flock();
    bool unlock(long record);
    int locked(long record);           // 1 locked, 0 free, -1 failed
    int setLockScheme(int scheme);     // previous scheme; negative only asks

    // Expressions (engine_eval.cpp) on the current record of the current
    // area: the type (1 C, 2 N, 3 L, 4 D; 0 failed), the value as text,
    // and a logical's answer (1, 0; -1 failed).
    int evalTest(const char* text);
    bool evalString(const char* text, char* buffer, int size);
    int evalLogical(const char* text);

    // Orders (engine_orders.cpp): tag lookups, the controlling order, seeks,
    // scopes and rebuilds of the current table.
    int tagArea(const char* tag);                // 0 unknown
    bool tagName(int order, char* buffer, int size);
    int setOrder(int order);                     // previous order; -1 failed
    bool indexKey(char* buffer, int size);
    int indexOpen(const char* path);             // order number; 0 failed
    int tagCreate(const char* bag, const char* tag, const char* key, const char* condition, int options);
    int seek(const char* key);                   // 1 found, 0 not, -1 failed
    int found();
    bool setScope(const char* low, const char* high);
    bool reindex();
    // Engine service 15, during dbfOpen of the current area.
    bool openProductionIndex();

    // Queries (engine_queries.cpp): the view of the current table.
    long query(const char* text);                // records in view; -1 failed
    long count();                                // records in view; -1 failed
    bool setQueryBit(long record, int flag);
    int locate(const char* text, int direction, int resume); // 1, 0; -1 failed
    // Engine service 3: an expression the orders cannot answer, set as the
    // current area's filter.
    bool setFilterText(const char* text);

    // Whole tables (engine_tables.cpp).
    bool pack();
    bool zap();
    bool copyToArea(int destination, const char* condition);
    bool textTransfer(const char* path, int kind, bool write);
    bool setPassword(const char* password);
    bool cipher(bool encrypt);
    int setTurboRead(int on);                    // previous; 0 without a table
    intptr_t sysProp(int code, intptr_t value);
    void* setGaugeHook(void* handle);            // previous handle

    // ---- layout and file facts ----
    int fieldCount();
    const FieldInfo* fieldAt(int field); // reports 1500 when unknown
    int fieldNum(const char* name);
    int tableVersion();
    int headerSize();
    bool tablePath(char* buffer, int size);

    // ---- settings ----
    bool setDateFormat(const char* picture);
    bool setEpoch(int year);
    bool setMemoBlockSize(int bytes);
    int setSoftSeek(bool on);                    // previous
    int setExact(bool on);                       // previous

private:
    Engine() = default;

    // Marks the start of an operation; finish() turns its outcome into the
    // error state: success clears it, a failure nobody reported is reported.
    uint64_t begin() const { return m_errors.reportCount(); }
    template <class T>
    T finish(uint64_t mark, bool ok, T result)
    {
        if (ok)
            m_errors.clear();
        else if (m_errors.reportCount() == mark)
            m_errors.report(E_WORKAREA_FALLBACK, nullptr);
        return result;
    }
    bool finish(uint64_t mark, bool ok) { return finish(mark, ok, ok); }
    static constexpr int E_WORKAREA_FALLBACK = 3200;

    bool ensureDriver();
    Area* currentOrReport();
    const FieldInfo* resolveField(Area& area, int field, const char* name);
    bool readLayout(Area& area);
    bool closeArea(int number);
    bool readHeaderBytes(Area& area, uint8_t* header);
    bool infoText(uint16_t code, const char* what, char* buffer, int size);
    int askFlag(DBSTATUS(VCDX_API* call)(WORKAREA*, int16_t*));
    bool putChecked(Area& area, int field, const FieldInfo& info, VALUE& value, int blankCode, const char* shown);
    bool readBinaryFlags(Area& area);
    // Orders: the names of the area's open tags, read once per change of
    // the order list; the record kept across an operation that may move.
    const std::vector<std::string>* tagNames(Area& area);
    bool orderCount(Area& area, int& count);
    bool orderText(Area& area, uint16_t code, char* buffer, int size);
    bool restoreRecord(Area& area, long record, bool atEnd);
    long viewCount(Area& area);
    bool clearView(Area& area);

    // The last expression compiled, kept so that the same text evaluated
    // record after record compiles once; dropped whenever a table closes,
    // as its field references may name that table.
    struct CompiledText {
        int area = 0;
        std::string text;
        VALUE block{};
    };
    const VALUE* compiled(Area& area, const char* text);
    bool evaluate(Area& area, const char* text, VALUE& result);
    void dropCompiled();

    ErrorState m_errors;
    TaskState m_task;
    WorkAreas m_areas{m_task};
    DriverLink m_driver;
    std::string m_driverName;   // what zr_LoadDriver asked for; empty = default
    std::string m_version;
    uint32_t m_lockScheme = 0;  // WORKAREA lock scheme of tables opened from now on
    CompiledText m_compiled;
    bool m_productionFailed = false; // service 15 could not open the index of the table being opened
};

} // namespace vte
