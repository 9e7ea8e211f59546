// The test engine's services and its typed helpers over the function table.
#include "test_engine.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vcdx::test {

// The static service functions are called by the driver without any object, and they reach their
// engine only through this pointer.
TestEngine* TestEngine::s_current = nullptr;

// Uses the function table and loader of the driver linked into the test program.
TestEngine::TestEngine() : TestEngine(GetFuncTable(), &LoadFuncTable) {}

// A second live engine throws before s_current changes, because the static services can serve only
// one engine. The task state gets fixed defaults and every service slot is filled before the
// loader runs, so the driver is handed a complete service table.
TestEngine::TestEngine(const VCDX_PROC* table, Loader load) : m_table(table), m_state(new VCDX_TASKSTATE{}) {
    if (s_current) throw std::logic_error("one TestEngine at a time");
    s_current = this;
    std::strcpy(m_state->dateFormat, "MM/DD/YY");
    m_state->lockRetrySeconds = 1;
    m_state->memoBlockSize = 64;
    m_state->noProductionIndex = 0;
    m_services.slot[SVC_WAIT_QUERY] = reinterpret_cast<VCDX_PROC>(&waitQuery);
    m_services.slot[SVC_ALLOC] = reinterpret_cast<VCDX_PROC>(&alloc);
    m_services.slot[SVC_OPEN_PRODUCTION] = reinterpret_cast<VCDX_PROC>(&openProduction);
    m_services.slot[SVC_IS_WINDOW] = reinterpret_cast<VCDX_PROC>(&isWindow);
    m_services.slot[SVC_DISPATCH] = reinterpret_cast<VCDX_PROC>(&dispatch);
    m_services.slot[SVC_KEY_DOWN] = reinterpret_cast<VCDX_PROC>(&keyDown);
    m_services.slot[SVC_TASK_STATE] = reinterpret_cast<VCDX_PROC>(&task);
    m_services.slot[SVC_REPORT_ERROR] = reinterpret_cast<VCDX_PROC>(&TestEngine::reportError);
    m_services.slot[SVC_FREE] = reinterpret_cast<VCDX_PROC>(&release);
    m_services.slot[SVC_REPORT_CODE] = reinterpret_cast<VCDX_PROC>(&TestEngine::reportCode);
    load(&m_services);
}

TestEngine::~TestEngine() {
    // Close whatever a failing test left open, so files and caches go too.
    for (auto& wa : m_areas)
        if (wa->dbf) reinterpret_cast<PFN_dbfClose>(m_table[SLOT_dbfClose])(wa.get());
    // Cleared only after the closes above, so any alloc, release or report made while closing
    // still reaches this engine.
    s_current = nullptr;
}

// Takes the lowest slot with no work area, gives it area number i + 1 and makes it current. The
// WORKAREA is owned by m_areas; the task state only points at it. Throws once all VCDX_MAX_AREAS
// slots are taken.
WORKAREA* TestEngine::newArea() {
    for (uint16_t i = 0; i < VCDX_MAX_AREAS; ++i) {
        if (m_state->areas[i].workarea) continue;
        m_areas.push_back(std::make_unique<WORKAREA>());
        WORKAREA* wa = m_areas.back().get();
        m_state->areas[i].area = static_cast<uint16_t>(i + 1);
        m_state->areas[i].workarea = wa;
        m_state->currentArea = static_cast<uint16_t>(i + 1);
        return wa;
    }
    throw std::runtime_error("no free work-area slot");
}

// Owned like listed areas, but the slot table and currentArea are left untouched.
WORKAREA* TestEngine::unlistedArea() {
    m_areas.push_back(std::make_unique<WORKAREA>());
    return m_areas.back().get();
}

// m_opening is set only while dbfOpen runs. If the driver asks for the production index during the
// open, openProduction then uses this area instead of the current one. info.area is 1 whichever
// slot wa holds.
DBSTATUS TestEngine::open(WORKAREA* wa, const std::string& path, const char* alias, bool shared, bool readOnly) {
    DBOPENINFO info{};
    info.area = 1;
    info.fileName = path.c_str();
    info.alias = alias;
    info.shared = shared;
    info.readOnly = readOnly;
    m_opening = wa;
    const DBSTATUS st = call<PFN_dbfOpen>(SLOT_dbfOpen, wa, &info);
    m_opening = nullptr;
    return st;
}

// Stops at the first failing step and returns 0. dbfAddField is treated as failed when it returns
// nonzero, unlike the other calls here. With two fields the calls are dbfNew, extent 2, two
// dbfAddField, then dbfCreate.
DBSTATUS TestEngine::create(WORKAREA* wa, const std::string& path, const std::vector<FieldDef>& fields,
                            const char* alias) {
    DBOPENINFO info{};
    info.area = 1;
    info.fileName = path.c_str();
    info.alias = alias;
    if (!call<PFN_dbfNew>(SLOT_dbfNew, wa, &info)) return 0;
    if (!call<PFN_dbfSetFieldExtent>(SLOT_dbfSetFieldExtent, wa, static_cast<uint16_t>(fields.size()))) return 0;
    for (const FieldDef& f : fields) {
        DBFIELDINFO fi{f.name, f.type, f.variant, f.width, f.decimals};
        if (call<PFN_dbfAddField>(SLOT_dbfAddField, wa, &fi) != 0) return 0;
    }
    return call<PFN_dbfCreate>(SLOT_dbfCreate, wa);
}

DBSTATUS TestEngine::putText(WORKAREA* wa, uint16_t field, const char* text) {
    VALUE v{};
    v.type = VT_CHAR;
    v.data.text = const_cast<char*>(text);
    return call<PFN_dbfPutValue>(SLOT_dbfPutValue, wa, field, &v);
}

DBSTATUS TestEngine::putDouble(WORKAREA* wa, uint16_t field, double value) {
    VALUE v{};
    v.type = VT_DOUBLE;
    v.data.dbl = value;
    return call<PFN_dbfPutValue>(SLOT_dbfPutValue, wa, field, &v);
}

DBSTATUS TestEngine::putDay(WORKAREA* wa, uint16_t field, int32_t day) {
    VALUE v{};
    v.type = VT_DATE;
    v.data.day = day;
    return call<PFN_dbfPutValue>(SLOT_dbfPutValue, wa, field, &v);
}

DBSTATUS TestEngine::putLogical(WORKAREA* wa, uint16_t field, bool value) {
    VALUE v{};
    v.type = VT_LOGICAL;
    v.data.logical = value ? 1 : 0;
    return call<PFN_dbfPutValue>(SLOT_dbfPutValue, wa, field, &v);
}

// The driver writes into a zeroed 1100-byte buffer, so the result is the text up to its first zero
// byte. A failed read gives "<failed>", which a stored value could also spell.
std::string TestEngine::getText(WORKAREA* wa, uint16_t field) {
    char buffer[1100] = {};
    VALUE v{};
    v.type = VT_CHAR;
    v.data.text = buffer;
    if (!call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, field, &v)) return "<failed>";
    return buffer;
}

double TestEngine::getDouble(WORKAREA* wa, uint16_t field) {
    VALUE v{};
    v.type = VT_DOUBLE;
    // -1e300 marks a failed read, but a stored -1e300 looks the same.
    if (!call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, field, &v)) return -1e300;
    return v.data.dbl;
}

// The call's status is ignored. If the driver leaves n unwritten, the result stays the sentinel
// 0xDEADBEEF.
uint32_t TestEngine::recCount(WORKAREA* wa) {
    uint32_t n = 0xDEADBEEF;
    call<PFN_dbfRecCount>(SLOT_dbfRecCount, wa, &n);
    return n;
}

// Same approach: an unwritten -12345 comes back as 4294954951 after the unsigned cast.
uint32_t TestEngine::recno(WORKAREA* wa) {
    VALUE v{};
    v.data.i32 = -12345;
    call<PFN_dbfRecno>(SLOT_dbfRecno, wa, &v);
    return static_cast<uint32_t>(v.data.i32);
}

// The flag starts at -1, and only a driver-written 1 counts as true, so an unwritten or failed
// answer reads false.
bool TestEngine::bof(WORKAREA* wa) {
    int16_t f = -1;
    call<PFN_dbfBof>(SLOT_dbfBof, wa, &f);
    return f == 1;
}

bool TestEngine::eof(WORKAREA* wa) {
    int16_t f = -1;
    call<PFN_dbfEof>(SLOT_dbfEof, wa, &f);
    return f == 1;
}

bool TestEngine::deleted(WORKAREA* wa) {
    int16_t f = -1;
    call<PFN_dbfDeleted>(SLOT_dbfDeleted, wa, &f);
    return f == 1;
}

// A negative budget never limits, 0 refuses, and a positive budget counts down once per request.
// For example, failAllocationsAfter(2) gives two blocks, then null. Blocks come zeroed from
// calloc, and only non-null ones are counted as outstanding.
void* VCDX_API TestEngine::alloc(uint32_t bytes) {
    TestEngine* e = s_current;
    if (!e) return nullptr;
    if (e->m_allocBudget == 0) return nullptr;
    if (e->m_allocBudget > 0) --e->m_allocBudget;
    void* p = std::calloc(1, bytes);
    if (p) ++e->m_outstanding;
    return p;
}

// Null is ignored, matching alloc, which counts only non-null blocks. Without a live engine the
// block is still freed, just not counted.
void VCDX_API TestEngine::release(void* block) {
    if (!block) return;
    if (s_current) --s_current->m_outstanding;
    std::free(block);
}

VCDX_TASKSTATE* VCDX_API TestEngine::task() { return s_current ? s_current->m_state.get() : nullptr; }

// A null text is kept as empty. byCode false marks reports that came with text.
void VCDX_API TestEngine::reportError(int16_t code, const char* text) {
    if (s_current) s_current->m_reports.push_back({code, text ? text : "", false});
}

int16_t VCDX_API TestEngine::reportCode(int16_t code) {
    if (s_current) s_current->m_reports.push_back({code, "", true});
    return 0;
}

int32_t VCDX_API TestEngine::waitQuery() {
    if (s_current) ++s_current->m_waitQueries;
    return 0;
}

// The request is counted even when no area is found.
int16_t VCDX_API TestEngine::openProduction(int32_t) {
    TestEngine* e = s_current;
    if (!e) return 0;
    ++e->m_productionRequests;
    // As the engine does: the table's own compound index, into the area
    // being opened (the current one).
    WORKAREA* wa = e->m_opening;
    // currentArea is 1-based. A 0, or a value past VCDX_MAX_AREAS, leaves wa null and the service
    // answers 0.
    const uint16_t current = e->m_state->currentArea;
    if (!wa && current > 0 && current <= VCDX_MAX_AREAS) wa = e->m_state->areas[current - 1].workarea;
    if (!wa) return 0;
    // A zeroed DBORDERINFO leaves bagName null, which asks dbfOrderListAdd for the production
    // index, as orderAdd does. Any nonzero status becomes 1.
    DBORDERINFO info{};
    return reinterpret_cast<PFN_dbfOrderListAdd>(e->m_table[SLOT_dbfOrderListAdd])(wa, &info) ? 1 : 0;
}

// Only the non-null handle set by setProgressWindow is live. Null or any other handle answers 0.
int32_t VCDX_API TestEngine::isWindow(void* handle) {
    return s_current && handle && handle == s_current->m_state->progressWindow ? 1 : 0;
}

void VCDX_API TestEngine::dispatch() {
    if (s_current) ++s_current->m_dispatches;
}

// Key-downs sent to any handle but the progress window are dropped.
void VCDX_API TestEngine::keyDown(void* handle, int32_t code) {
    if (s_current && handle == s_current->m_state->progressWindow) s_current->m_keyDowns.push_back(code);
}

}  // namespace vcdx::test
