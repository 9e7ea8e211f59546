// A minimal table engine for driver tests and fuzzers: the service table,
// the task state with its 250 work-area slots, and a record of every error
// the driver reports. Entry points are called through the driver's function
// table, as the real engine does. One TestEngine at a time.
#pragma once

#include "vcdx/vcdx.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vcdx::test {

struct Report {
    int16_t code;     // error code
    std::string text; // the "%s" text, empty when none
    bool byCode;      // reported through service 33 (code alone)
};

struct FieldDef {
    const char* name;
    uint16_t type; // FT_* code
    uint16_t width;
    uint16_t decimals = 0;
    uint16_t variant = 0;
};

class TestEngine {
public:
    using Loader = VCDX_SERVICES*(VCDX_API*)(VCDX_SERVICES*);

    // With no arguments: the driver linked into the test program.
    TestEngine();
    TestEngine(const VCDX_PROC* table, Loader load);
    ~TestEngine();
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    VCDX_TASKSTATE& state() { return *m_state; }
    VCDX_SERVICES& services() { return m_services; }
    const VCDX_PROC* table() const { return m_table; }

    // A new work area listed in the first free engine slot.
    WORKAREA* newArea();
    // A work area the engine does not list.
    WORKAREA* unlistedArea();

    // Typed calls through the function table.
    template <typename Fn, typename... Args>
    auto call(int slot, Args... args) {
        return reinterpret_cast<Fn>(m_table[slot])(args...);
    }
    DBSTATUS open(WORKAREA* wa, const std::string& path, const char* alias = "T", bool shared = false,
                  bool readOnly = false);
    DBSTATUS close(WORKAREA* wa) { return call<PFN_dbfClose>(SLOT_dbfClose, wa); }
    // dbfNew, dbfSetFieldExtent, dbfAddField per field, dbfCreate; 1 when all succeeded.
    DBSTATUS create(WORKAREA* wa, const std::string& path, const std::vector<FieldDef>& fields,
                    const char* alias = "T");
    DBSTATUS go(WORKAREA* wa, int32_t record) { return call<PFN_dbfGo>(SLOT_dbfGo, wa, record); }
    DBSTATUS skip(WORKAREA* wa, int32_t n) { return call<PFN_dbfSkip>(SLOT_dbfSkip, wa, n); }
    DBSTATUS append(WORKAREA* wa, int16_t mode = 0) { return call<PFN_dbfAppend>(SLOT_dbfAppend, wa, mode); }
    // dbfOrderListAdd of `bag` (null: the production index); `number`, when
    // given, receives the new order's number.
    DBSTATUS orderAdd(WORKAREA* wa, const char* bag, uint16_t* number = nullptr) {
        DBORDERINFO info{};
        info.bagName = bag;
        const DBSTATUS st = call<PFN_dbfOrderListAdd>(SLOT_dbfOrderListAdd, wa, &info);
        if (number) *number = info.order;
        return st;
    }
    // dbfOrderListFocus to order `n`; `previous`, when given, receives the
    // order that controlled before.
    DBSTATUS orderFocus(WORKAREA* wa, uint16_t n, uint16_t* previous = nullptr) {
        DBORDERINFO info{};
        info.order = n;
        const DBSTATUS st = call<PFN_dbfOrderListFocus>(SLOT_dbfOrderListFocus, wa, &info);
        if (previous) *previous = info.order;
        return st;
    }
    DBSTATUS putText(WORKAREA* wa, uint16_t field, const char* text);
    DBSTATUS putDouble(WORKAREA* wa, uint16_t field, double value);
    DBSTATUS putDay(WORKAREA* wa, uint16_t field, int32_t day);
    DBSTATUS putLogical(WORKAREA* wa, uint16_t field, bool value);
    std::string getText(WORKAREA* wa, uint16_t field);
    double getDouble(WORKAREA* wa, uint16_t field);
    uint32_t recCount(WORKAREA* wa);
    uint32_t recno(WORKAREA* wa);
    bool bof(WORKAREA* wa);
    bool eof(WORKAREA* wa);
    bool deleted(WORKAREA* wa);

    // Reports since construction or the last clearReports.
    const std::vector<Report>& reports() const { return m_reports; }
    void clearReports() { m_reports.clear(); }
    // The code of the last report, 0 when none.
    int16_t lastCode() const { return m_reports.empty() ? 0 : m_reports.back().code; }
    // Blocks handed out through service 5 and not yet given back.
    long outstandingBlocks() const { return m_outstanding; }
    // Makes service 5 answer null after `count` more successful allocations
    // (negative: never).
    void failAllocationsAfter(long count) { m_allocBudget = count; }
    int waitQueries() const { return m_waitQueries; }
    int productionIndexRequests() const { return m_productionRequests; }
    // Progress of builds: a live handle in the task state makes the driver
    // ask service 4, dispatch through service 6 and send key-downs through
    // service 7; each key-down's code is kept. A null handle: no progress.
    void setProgressWindow(void* handle) { m_state->progressWindow = handle; }
    const std::vector<int32_t>& keyDowns() const { return m_keyDowns; }
    int dispatches() const { return m_dispatches; }
    void clearProgress() {
        m_keyDowns.clear();
        m_dispatches = 0;
    }

private:
    static TestEngine* s_current;
    static void* VCDX_API alloc(uint32_t bytes);
    static void VCDX_API release(void* block);
    static VCDX_TASKSTATE* VCDX_API task();
    static void VCDX_API reportError(int16_t code, const char* text);
    static int16_t VCDX_API reportCode(int16_t code);
    static int32_t VCDX_API waitQuery();
    static int16_t VCDX_API openProduction(int32_t flag);
    static int32_t VCDX_API isWindow(void* handle);
    static void VCDX_API dispatch();
    static void VCDX_API keyDown(void* handle, int32_t code);

    const VCDX_PROC* m_table;
    VCDX_SERVICES m_services{};
    std::unique_ptr<VCDX_TASKSTATE> m_state;
    std::vector<std::unique_ptr<WORKAREA>> m_areas;
    std::vector<Report> m_reports;
    long m_outstanding = 0;
    long m_allocBudget = -1;
    int m_waitQueries = 0;
    int m_productionRequests = 0;
    std::vector<int32_t> m_keyDowns;
    WORKAREA* m_opening = nullptr;  // the area open() is opening, else the current one
    int m_dispatches = 0;
};

}  // namespace vcdx::test
