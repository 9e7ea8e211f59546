// The benchmark's stand-in engine. Services are plain functions over one
// process-wide state, because the driver calls them without a context.
#include "driver_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

using MessageTextFn = const char*(VCDX_CDECL*)(int16_t);
using LoadFuncTableFn = VCDX_SERVICES*(VCDX_API*)(VCDX_SERVICES*);
using GetFuncTableFn = const VCDX_PROC*(VCDX_CDECL*)(void);

// The services take no context argument, so everything they share sits in this one object. load
// fills it, and the destructor clears the loaded flag.
struct HostState {
    VCDX_TASKSTATE taskState{};
    // GetMessageText from the library, which may be absent. When it is null, reports read "(no
    // message)".
    MessageTextFn messageText = nullptr;
    std::string lastReport;  // "code: message" of the last failure, until taken
    bool loaded = false;
};
HostState g_host;

// Builds "code: message [text]". Each new report overwrites any report not yet taken, so
// takeReport returns only the latest failure.
void remember(int16_t code, const char* text) {
    const char* message = g_host.messageText ? g_host.messageText(code) : nullptr;
    std::string line = std::to_string(code) + ": " + (message ? message : "(no message)");
    if (text) line += std::string(" [") + text + "]";
    std::fprintf(stderr, "driver reported %s\n", line.c_str());
    g_host.lastReport = line;
}

int32_t VCDX_API waitQuery() { return 0; }
// calloc returns zeroed memory, and a zero-byte request is raised to one byte so that a block
// still comes back.
void* VCDX_API allocate(uint32_t bytes) { return std::calloc(1, bytes ? bytes : 1); }
void VCDX_API release(void* block) { std::free(block); }
VCDX_TASKSTATE* VCDX_API taskState() { return &g_host.taskState; }
void VCDX_API reportError(int16_t code, const char* text) { remember(code, text); }
// Records the code with no bracketed text and returns 0.
int16_t VCDX_API reportCode(int16_t code) {
    remember(code, nullptr);
    return 0;
}
// The benchmark opens its index files by name; a request to open one is a fault.
int16_t VCDX_API openProduction(int32_t) {
    // Only printed, never stored in lastReport, so takeReport does not show it.
    std::fprintf(stderr, "driver asked for a production index the benchmark never made\n");
    return 0;
}
// Byte order under every collation, as the engine compares keys.
int32_t VCDX_API keyCompare(const uint8_t* a, const uint8_t* b, uint16_t length, uint16_t, int16_t) {
    // A zero length compares equal. The result is clamped to -1, 0 or 1 because memcmp promises
    // only the sign. The last two arguments are ignored.
    const int result = length ? std::memcmp(a, b, length) : 0;
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}
void VCDX_API keyComplement(uint8_t* key, uint16_t length) {
    // Inverting each byte reverses the order keyCompare gives; 0x41 becomes 0xBE.
    for (uint16_t i = 0; i < length; ++i) key[i] = static_cast<uint8_t>(~key[i]);
}
// The benchmark's queries always find an order; a query the driver hands
// back as a plain filter would measure something else, so it is refused.
int16_t VCDX_API setFilter(const char* text) {
    // Stored as the last report so that takeReport returns this text; the service returns 0.
    g_host.lastReport = std::string("the driver handed the query back as a filter: ") + (text ? text : "");
    std::fprintf(stderr, "%s\n", g_host.lastReport.c_str());
    return 0;
}

template <typename Fn>
Fn slot(const VCDX_PROC* table, int index) {
    // Performs no bounds check; the index must lie inside the table the driver returned.
    return reinterpret_cast<Fn>(table[index]);
}

}  // namespace

DriverHost::~DriverHost() {
    // The library stays mapped until m_library goes; nothing else to undo.
    g_host.loaded = false;
}

bool DriverHost::load(const std::string& path, std::string& error) {
    // Checked first so that a second host leaves the first host's library and shared state
    // untouched.
    if (g_host.loaded) {
        error = "the driver is already loaded by another host";
        return false;
    }
    if (!m_library.load(path, error)) return false;
    auto loadFuncTable = reinterpret_cast<LoadFuncTableFn>(m_library.symbol("LoadFuncTable"));
    auto getFuncTable = reinterpret_cast<GetFuncTableFn>(m_library.symbol("GetFuncTable"));
    // Both table exports are required; GetMessageText is optional.
    if (!loadFuncTable || !getFuncTable) {
        error = path + " does not export LoadFuncTable and GetFuncTable";
        return false;
    }
    g_host.messageText = reinterpret_cast<MessageTextFn>(m_library.symbol("GetMessageText"));

    // The task state is filled before the services are handed over. Slot 0 of areas points at this
    // host's work area under number kArea, which is also the current area.
    VCDX_TASKSTATE& state = g_host.taskState;
    std::strcpy(state.dateFormat, "MM/DD/YY");
    state.lockRetrySeconds = 1;
    state.currentArea = kArea;
    state.noProductionIndex = 1;
    state.maxResultLength = 255;
    state.areas[0] = {kArea, &m_workArea};

    // Only these slots are filled; every other service slot stays null from the value-initialised
    // m_services.
    m_services.slot[SVC_WAIT_QUERY] = reinterpret_cast<VCDX_PROC>(&waitQuery);
    m_services.slot[SVC_KEY_COMPARE] = reinterpret_cast<VCDX_PROC>(&keyCompare);
    m_services.slot[SVC_KEY_COMPLEMENT] = reinterpret_cast<VCDX_PROC>(&keyComplement);
    m_services.slot[SVC_SET_FILTER] = reinterpret_cast<VCDX_PROC>(&setFilter);
    m_services.slot[SVC_ALLOC] = reinterpret_cast<VCDX_PROC>(&allocate);
    m_services.slot[SVC_OPEN_PRODUCTION] = reinterpret_cast<VCDX_PROC>(&openProduction);
    m_services.slot[SVC_TASK_STATE] = reinterpret_cast<VCDX_PROC>(&taskState);
    m_services.slot[SVC_REPORT_ERROR] = reinterpret_cast<VCDX_PROC>(&reportError);
    m_services.slot[SVC_FREE] = reinterpret_cast<VCDX_PROC>(&release);
    m_services.slot[SVC_REPORT_CODE] = reinterpret_cast<VCDX_PROC>(&reportCode);
    // Any pointer other than the table passed in counts as a failure.
    if (loadFuncTable(&m_services) != &m_services) {
        error = "LoadFuncTable did not return the service table it was given";
        return false;
    }
    const VCDX_PROC* table = getFuncTable();
    if (!table) {
        error = "GetFuncTable returned no table";
        return false;
    }
    m_calls.dbfNew = slot<PFN_dbfNew>(table, SLOT_dbfNew);
    m_calls.dbfSetFieldExtent = slot<PFN_dbfSetFieldExtent>(table, SLOT_dbfSetFieldExtent);
    m_calls.dbfAddField = slot<PFN_dbfAddField>(table, SLOT_dbfAddField);
    m_calls.dbfCreate = slot<PFN_dbfCreate>(table, SLOT_dbfCreate);
    m_calls.dbfRelease = slot<PFN_dbfRelease>(table, SLOT_dbfRelease);
    m_calls.dbfOpen = slot<PFN_dbfOpen>(table, SLOT_dbfOpen);
    m_calls.dbfClose = slot<PFN_dbfClose>(table, SLOT_dbfClose);
    m_calls.dbfAppend = slot<PFN_dbfAppend>(table, SLOT_dbfAppend);
    m_calls.dbfPutValue = slot<PFN_dbfPutValue>(table, SLOT_dbfPutValue);
    m_calls.dbfGetValue = slot<PFN_dbfGetValue>(table, SLOT_dbfGetValue);
    m_calls.dbfGoTop = slot<PFN_dbfGoTop>(table, SLOT_dbfGoTop);
    m_calls.dbfSkip = slot<PFN_dbfSkip>(table, SLOT_dbfSkip);
    m_calls.dbfEof = slot<PFN_dbfEof>(table, SLOT_dbfEof);
    m_calls.dbfGo = slot<PFN_dbfGo>(table, SLOT_dbfGo);
    m_calls.dbfFlush = slot<PFN_dbfFlush>(table, SLOT_dbfFlush);
    m_calls.dbfCompile = slot<PFN_dbfCompile>(table, SLOT_dbfCompile);
    m_calls.dbfEvalBlock = slot<PFN_dbfEvalBlock>(table, SLOT_dbfEvalBlock);
    m_calls.dbfRecno = slot<PFN_dbfRecno>(table, SLOT_dbfRecno);
    m_calls.dbfDelete = slot<PFN_dbfDelete>(table, SLOT_dbfDelete);
    m_calls.dbfOrderCreate = slot<PFN_dbfOrderCreate>(table, SLOT_dbfOrderCreate);
    m_calls.dbfOrderListAdd = slot<PFN_dbfOrderListAdd>(table, SLOT_dbfOrderListAdd);
    m_calls.dbfOrderListFocus = slot<PFN_dbfOrderListFocus>(table, SLOT_dbfOrderListFocus);
    m_calls.dbfOrderInfo = slot<PFN_dbfOrderInfo>(table, SLOT_dbfOrderInfo);
    m_calls.dbfSeek = slot<PFN_dbfSeek>(table, SLOT_dbfSeek);
    m_calls.dbfFound = slot<PFN_dbfFound>(table, SLOT_dbfFound);
    m_calls.dbfSetQuery = slot<PFN_dbfSetQuery>(table, SLOT_dbfSetQuery);
    m_calls.dbfClearQuery = slot<PFN_dbfClearQuery>(table, SLOT_dbfClearQuery);
    m_calls.dbfQueryCount = slot<PFN_dbfQueryCount>(table, SLOT_dbfQueryCount);
    m_calls.dbfPack = slot<PFN_dbfPack>(table, SLOT_dbfPack);
    m_calls.dbfTrans = slot<PFN_dbfTrans>(table, SLOT_dbfTrans);
    // Checks the same slots assigned above for null, so after a successful load no entry in
    // calls() is null.
    for (const int used : {SLOT_dbfNew, SLOT_dbfSetFieldExtent, SLOT_dbfAddField, SLOT_dbfCreate, SLOT_dbfRelease, SLOT_dbfOpen,
                           SLOT_dbfClose, SLOT_dbfAppend, SLOT_dbfPutValue, SLOT_dbfGetValue, SLOT_dbfGoTop,
                           SLOT_dbfSkip, SLOT_dbfEof, SLOT_dbfGo, SLOT_dbfFlush, SLOT_dbfCompile,
                           SLOT_dbfEvalBlock, SLOT_dbfRecno, SLOT_dbfDelete, SLOT_dbfOrderCreate,
                           SLOT_dbfOrderListAdd, SLOT_dbfOrderListFocus, SLOT_dbfOrderInfo, SLOT_dbfSeek,
                           SLOT_dbfFound, SLOT_dbfSetQuery, SLOT_dbfClearQuery, SLOT_dbfQueryCount, SLOT_dbfPack,
                           SLOT_dbfTrans}) {
        if (!table[used]) {
            error = "the function table has no entry in slot " + std::to_string(used);
            return false;
        }
    }
    // Set only after every check has passed, so a failed load does not block another attempt.
    g_host.loaded = true;
    return true;
}

// Goes through release, the free that matches allocate's calloc, so blocks from the allocation
// service are returned the same way.
void DriverHost::freeBlock(void* block) { release(block); }

std::string DriverHost::takeReport() {
    // The string is cleared after the move because a moved-from string's contents are unspecified.
    // When nothing was reported, a placeholder text is returned.
    std::string report = std::move(g_host.lastReport);
    g_host.lastReport.clear();
    return report.empty() ? "no report from the driver" : report;
}

}  // namespace bench
