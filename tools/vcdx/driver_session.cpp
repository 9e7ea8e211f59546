// The tool's own host of the linked driver (see driver_session.h).
#include "driver_session.h"

#include "dbf_area.h"
#include "order_list.h"
#include "table_password.h"

#include <cstdlib>
#include <cstring>

namespace vcdxtool {
namespace {

// One error the driver reported through the services: its code, and its text, which is empty when
// only a code was reported.
struct Report {
    int16_t code = 0;
    std::string text;
};

// The services are plain functions, so they reach the one session through these globals; the
// constructor sets them and the destructor clears them, which allows only one session at a time.
DriverSession* g_session = nullptr;
std::vector<Report> g_reports;
VCDX_TASKSTATE* g_state = nullptr;
WORKAREA* g_area = nullptr;

// Memory comes back zero-filled; a request for 0 bytes is given 1 byte, so calloc is never asked
// for a zero-sized block.
void* VCDX_API allocate(uint32_t bytes) { return std::calloc(1, bytes ? bytes : 1); }
void VCDX_API release(void* block) { std::free(block); }
VCDX_TASKSTATE* VCDX_API task() { return g_state; }
// Reports are collected rather than printed, and failure() later uses the first one; a null text
// is stored as empty.
void VCDX_API reportError(int16_t code, const char* text) { g_reports.push_back({code, text ? text : ""}); }
// Records the code without text and returns 0.
int16_t VCDX_API reportCode(int16_t code) {
    g_reports.push_back({code, ""});
    return 0;
}
// Compares exactly `length` bytes and ignores the last two arguments; the result is folded to -1,
// 0 or 1.
int32_t VCDX_API compareBytes(const uint8_t* a, const uint8_t* b, uint16_t length, uint16_t, int16_t) {
    const int c = std::memcmp(a, b, length);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
// The table's own compound index, opened as the engine does after dbfOpen.
int16_t VCDX_API openProduction(int32_t) {
    // With no session there is no work area to add an order to, so 0 is returned.
    if (!g_area) return 0;
    DBORDERINFO info{};
    return dbfOrderListAdd(g_area, &info) ? 1 : 0;
}

}  // namespace

// Fills the task state (date format, one-second lock retry, memo block size 64, one work area
// numbered 1 that is current) and the service slots, then hands the services to the driver with
// LoadFuncTable; m_table from GetFuncTable is what call() dispatches through.
DriverSession::DriverSession() : m_table(GetFuncTable()), m_state(new VCDX_TASKSTATE{}) {
    g_session = this;
    g_state = m_state.get();
    g_area = &m_area;
    std::strcpy(m_state->dateFormat, "MM/DD/YYYY");
    m_state->lockRetrySeconds = 1;
    m_state->memoBlockSize = 64;
    m_state->areas[0].area = 1;
    m_state->areas[0].workarea = &m_area;
    m_state->currentArea = 1;
    m_services.slot[SVC_KEY_COMPARE] = reinterpret_cast<VCDX_PROC>(&compareBytes);
    m_services.slot[SVC_ALLOC] = reinterpret_cast<VCDX_PROC>(&allocate);
    m_services.slot[SVC_OPEN_PRODUCTION] = reinterpret_cast<VCDX_PROC>(&openProduction);
    m_services.slot[SVC_TASK_STATE] = reinterpret_cast<VCDX_PROC>(&task);
    m_services.slot[SVC_REPORT_ERROR] = reinterpret_cast<VCDX_PROC>(&reportError);
    m_services.slot[SVC_FREE] = reinterpret_cast<VCDX_PROC>(&release);
    m_services.slot[SVC_REPORT_CODE] = reinterpret_cast<VCDX_PROC>(&reportCode);
    LoadFuncTable(&m_services);
}

DriverSession::~DriverSession() {
    (void)close();
    // The globals are cleared only after close(), because closing may still call the services.
    g_session = nullptr;
    g_state = nullptr;
    g_area = nullptr;
}

Status DriverSession::open(const std::string& path, bool shared) {
    // Reports left from an earlier call are cleared, so a failure names only the errors of this
    // open.
    g_reports.clear();
    DBOPENINFO info{};
    info.area = 1;
    info.fileName = path.c_str();
    info.alias = "T";
    info.shared = shared ? 1 : 0;
    if (!call<PFN_dbfOpen>(SLOT_dbfOpen, &m_area, &info)) return failure(path);
    // m_open is set as soon as dbfOpen succeeds and before the report check, so close() still
    // closes a table whose production index reported a problem.
    m_open = true;
    // The production index reports its own failures (a tag that no longer
    // compiles); the table is open all the same.
    if (!g_reports.empty()) return failure(path);
    // Keys of an enciphered table come from its plain records, so the
    // password is set before any order is built, read or checked.
    if (isEncipheredVersion(m_area.dbf->m_header[0])) {
        std::string password;
        if (Status s = tablePassword(path, false, password); !s.isOk()) return s;
        if (!call<PFN_dbfSetPassword>(SLOT_dbfSetPassword, &m_area, password.c_str())) return failure(path);
    }
    return Status::ok();
}

Status DriverSession::close() {
    // Calling close() again, or without an open table, returns ok.
    if (!m_open) return Status::ok();
    // Cleared before the driver call, so a failing close is not tried again by the destructor.
    m_open = false;
    g_reports.clear();
    if (!call<PFN_dbfClose>(SLOT_dbfClose, &m_area)) return failure("close");
    return Status::ok();
}

vcdx::OrderList* DriverSession::orders() { return m_area.dbf ? m_area.dbf->m_orders : nullptr; }

// Builds "CONTEXT: error N: text" from the first collected report, or "CONTEXT: failed" when the
// driver reported nothing, then clears the reports; context "t.dbf" with report {3, "no file"}
// gives "t.dbf: error 3: no file".
Status DriverSession::failure(const std::string& context) {
    std::string message = context;
    if (g_reports.empty()) {
        message += ": failed";
    } else {
        const Report& r = g_reports.front();
        message += ": error " + std::to_string(r.code);
        if (!r.text.empty()) message += ": " + r.text;
    }
    g_reports.clear();
    return Status::failure(message);
}

}  // namespace vcdxtool
