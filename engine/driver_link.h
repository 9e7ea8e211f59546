// The loaded table driver: its library, the function table it gave us in
// typed form, and its message texts.
#pragma once

#include "error_state.h"
#include "library_loader.h"
#include "vcdx/entry.h"

#include <string>

namespace vte {

// The entry points the engine calls, taken from the driver's function table.
struct DriverCalls {
    PFN_dbfBof bof;
    PFN_dbfEof eof;
    PFN_dbfGoBottom goBottom;
    PFN_dbfGo go;
    PFN_dbfGoTop goTop;
    PFN_dbfSkip skip;
    PFN_dbfSkipFilter skipFilter;
    PFN_dbfAddField addField;
    PFN_dbfAppend append;
    PFN_dbfDelete remove;
    PFN_dbfDeleted deleted;
    PFN_dbfFieldCount fieldCount;
    PFN_dbfFieldName fieldName;
    PFN_dbfFlush flush;
    PFN_dbfGetValue getValue;
    PFN_dbfPutRec putRec;
    PFN_dbfPutValue putValue;
    PFN_dbfRecall recall;
    PFN_dbfRecCount recCount;
    PFN_dbfRecno recno;
    PFN_dbfSetFieldExtent setFieldExtent;
    PFN_dbfAlias alias;
    PFN_dbfClose close;
    PFN_dbfCreate create;
    PFN_dbfInfo info;
    PFN_dbfNew newTable;
    PFN_dbfOpen open;
    PFN_dbfRelease release;
    PFN_dbfSysName sysName;
    PFN_dbfLock lock;
    PFN_dbfUnlock unlock;
    PFN_dbfCompile compile;
    PFN_dbfEvalBlock evalBlock;
    // Orders, seeks and scopes.
    PFN_dbfOrderListAdd orderListAdd;
    PFN_dbfOrderListFocus orderListFocus;
    PFN_dbfOrderListRebuild orderListRebuild;
    PFN_dbfOrderInfo orderInfo;
    PFN_dbfOrderCreate orderCreate;
    PFN_dbfSeek seek;
    PFN_dbfFound found;
    PFN_dbfSetScope setScope;
    PFN_dbfClearScope clearScope;
    // Filters, locate and queries.
    PFN_dbfSetFilter setFilter;
    PFN_dbfClearFilter clearFilter;
    PFN_dbfSetLocate setLocate;
    PFN_dbfSetQuery setQuery;
    PFN_dbfClearQuery clearQuery;
    PFN_dbfQueryCount queryCount;
    PFN_dbfSetQueryBit setQueryBit;
    // Whole-table operations.
    PFN_dbfPack pack;
    PFN_dbfZap zap;
    PFN_dbfTrans trans;
    PFN_dbfSetPassword setPassword;
    PFN_dbfEncryptDbf encrypt;
    PFN_dbfDecryptDbf decrypt;
};

class DriverLink {
public:
    static constexpr const char* kDefaultName = "vcdx3032";

    bool loaded() const { return m_library.isOpen(); }
    const DriverCalls& calls() const { return m_calls; }
    MessageLookup messageLookup() const { return m_messages; }
    const std::string& path() const { return m_path; }

    // Loads the driver: a name without a folder is looked for next to the
    // engine library first, then on the system's library path. Hands it the
    // services and takes its function table. Failures are reported to
    // `errors` (6000 not found or not a driver, 5900 present but unloadable)
    // and leave nothing loaded.
    bool load(const std::string& nameOrPath, VCDX_SERVICES* services, ErrorState& errors);
    void unload();

private:
    bool bind(const std::string& shownPath, VCDX_SERVICES* services, ErrorState& errors);

    SharedLibrary m_library;
    DriverCalls m_calls{};
    MessageLookup m_messages = nullptr;
    std::string m_path;
};

} // namespace vte
