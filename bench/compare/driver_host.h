// A minimal table engine for the benchmark: loads the driver library, hands
// it a service table (calloc'ed memory, errors printed to stderr, key
// comparison as the engine does it, a task state whose first work-area slot
// holds the benchmark's work area) and exposes the typed entry points of
// its function table.
#pragma once

#include "platform.h"

#include <vcdx/vcdx.h>

#include <string>

namespace bench {

// The entry points the benchmark calls, taken from the function table.
struct DriverCalls {
    PFN_dbfNew dbfNew = nullptr;
    PFN_dbfSetFieldExtent dbfSetFieldExtent = nullptr;
    PFN_dbfAddField dbfAddField = nullptr;
    PFN_dbfCreate dbfCreate = nullptr;
    PFN_dbfRelease dbfRelease = nullptr;
    PFN_dbfOpen dbfOpen = nullptr;
    PFN_dbfClose dbfClose = nullptr;
    PFN_dbfAppend dbfAppend = nullptr;
    PFN_dbfPutValue dbfPutValue = nullptr;
    PFN_dbfGetValue dbfGetValue = nullptr;
    PFN_dbfGoTop dbfGoTop = nullptr;
    PFN_dbfSkip dbfSkip = nullptr;
    PFN_dbfEof dbfEof = nullptr;
    PFN_dbfGo dbfGo = nullptr;
    PFN_dbfFlush dbfFlush = nullptr;
    PFN_dbfCompile dbfCompile = nullptr;
    PFN_dbfEvalBlock dbfEvalBlock = nullptr;
    PFN_dbfRecno dbfRecno = nullptr;
    PFN_dbfDelete dbfDelete = nullptr;
    PFN_dbfOrderCreate dbfOrderCreate = nullptr;
    PFN_dbfOrderListAdd dbfOrderListAdd = nullptr;
    PFN_dbfOrderListFocus dbfOrderListFocus = nullptr;
    PFN_dbfOrderInfo dbfOrderInfo = nullptr;
    PFN_dbfSeek dbfSeek = nullptr;
    PFN_dbfFound dbfFound = nullptr;
    PFN_dbfSetQuery dbfSetQuery = nullptr;
    PFN_dbfClearQuery dbfClearQuery = nullptr;
    PFN_dbfQueryCount dbfQueryCount = nullptr;
    PFN_dbfPack dbfPack = nullptr;
    PFN_dbfTrans dbfTrans = nullptr;
};

class DriverHost {
public:
    DriverHost() = default;
    DriverHost(const DriverHost&) = delete;
    DriverHost& operator=(const DriverHost&) = delete;
    ~DriverHost();

    // Loads the library at `path` and registers the services; one host per
    // process, since the driver keeps one service table.
    bool load(const std::string& path, std::string& error);

    const DriverCalls& calls() const { return m_calls; }
    WORKAREA* workArea() { return &m_workArea; }
    static constexpr uint16_t kArea = 1;  // the work-area number the benchmark uses

    // Gives back a block the driver handed out (a compiled expression).
    static void freeBlock(void* block);

    // The last failure the driver reported, as "code: message", and forgets it.
    std::string takeReport();

private:
    SharedLibrary m_library;
    VCDX_SERVICES m_services{};
    DriverCalls m_calls;
    WORKAREA m_workArea{};
};

}  // namespace bench
