// Finding, loading and checking the table driver.
#include "driver_link.h"

#include "vcdx/codes.h"

namespace vte {
namespace {

using LoadFuncTableFn = VCDX_SERVICES*(VCDX_API*)(VCDX_SERVICES*);
using GetFuncTableFn = const VCDX_PROC*(VCDX_CDECL*)(void);
using GetMessageTextFn = const char*(VCDX_CDECL*)(int16_t);

// True when the name holds either separator, as in "lib/x" or "x\\y"; such a name is opened
// exactly as given, without any search.
bool hasFolder(const std::string& name)
{
    return name.find_first_of("/\\") != std::string::npos;
}

// The dot must come after the last separator: "dir.v2/vcdx" gives slash 6 and dot 3, so it has no
// extension, while "vcdx.so" has one.
bool hasExtension(const std::string& name)
{
    const auto slash = name.find_last_of("/\\");
    const auto dot = name.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// Casts one slot of the driver's table to its typed pointer and reports whether the slot was
// filled; in bind's && chain, the first empty slot stops all later takes.
template <class Fn>
bool take(const VCDX_PROC* table, int slot, Fn& target)
{
    target = reinterpret_cast<Fn>(table[slot]);
    return target != nullptr;
}

} // namespace

bool DriverLink::load(const std::string& nameOrPath, VCDX_SERVICES* services, ErrorState& errors)
{
    // Clearing the lookup before unload means the reports below never look up a text through a
    // function of the library being released.
    errors.setMessageLookup(nullptr); // the old driver's texts go with it
    unload();
    // An empty name falls back to kDefaultName.
    const std::string name = nameOrPath.empty() ? std::string(kDefaultName) : nameOrPath;
    std::string reason;
    // A path with a folder is checked for existence first: a missing file is reported as
    // E_DLL_NOT_FOUND, and a file that exists but will not open is reported as E_DLL_LOAD with the
    // loader's reason.
    if (hasFolder(name)) {
        if (!fileExists(name)) {
            errors.report(E_DLL_NOT_FOUND, name.c_str());
            return false;
        }
        m_library = SharedLibrary::open(name, reason);
        if (!m_library.isOpen()) {
            errors.report(E_DLL_LOAD, (name + " (" + reason + ")").c_str());
            return false;
        }
        return bind(name, services, errors);
    }

    // A bare name gets the platform's library file name unless it already has an extension; when
    // the module directory is unknown, beside is just that file name.
    const std::string file = hasExtension(name) ? name : libraryFileName(name);
    const std::string folder = moduleDirectory();
    const std::string beside = folder.empty() ? file : folder + "/" + file;
    if (fileExists(beside)) {
        m_library = SharedLibrary::open(beside, reason);
        if (!m_library.isOpen()) {
            errors.report(E_DLL_LOAD, (beside + " (" + reason + ")").c_str());
            return false;
        }
        return bind(beside, services, errors);
    }
    // Nothing was found beside the module, so the system's own search decides; a failure here
    // counts as not found, and the message shows the beside path.
    m_library = SharedLibrary::open(file, reason);
    if (!m_library.isOpen()) {
        errors.report(E_DLL_NOT_FOUND, (beside + " (" + reason + ")").c_str());
        return false;
    }
    return bind(file, services, errors);
}

// The steps run in a fixed order: both exports must exist, LoadFuncTable must accept the services,
// and only then is GetFuncTable asked for the table; any failure leaves nothing loaded.
bool DriverLink::bind(const std::string& shownPath, VCDX_SERVICES* services, ErrorState& errors)
{
    // Every bind failure reports E_DLL_NOT_FOUND and unloads, so a partly bound library never
    // stays open with half-filled calls.
    auto fail = [&](const char* why) {
        errors.report(E_DLL_NOT_FOUND, (shownPath + " (" + why + ")").c_str());
        unload();
        return false;
    };
    auto loadFuncTable = reinterpret_cast<LoadFuncTableFn>(m_library.symbol("LoadFuncTable"));
    auto getFuncTable = reinterpret_cast<GetFuncTableFn>(m_library.symbol("GetFuncTable"));
    if (!loadFuncTable || !getFuncTable)
        return fail("no LoadFuncTable or GetFuncTable");
    // Acceptance means LoadFuncTable hands back the very pointer it was given.
    if (loadFuncTable(services) != services)
        return fail("LoadFuncTable refused the services");
    const VCDX_PROC* table = getFuncTable();
    if (!table)
        return fail("no function table");

    DriverCalls& c = m_calls;
    // Every listed slot must be non-null; one empty slot rejects the whole driver.
    const bool complete = take(table, SLOT_dbfBof, c.bof) && take(table, SLOT_dbfEof, c.eof) &&
        take(table, SLOT_dbfGoBottom, c.goBottom) && take(table, SLOT_dbfGo, c.go) &&
        take(table, SLOT_dbfGoTop, c.goTop) && take(table, SLOT_dbfSkip, c.skip) &&
        take(table, SLOT_dbfSkipFilter, c.skipFilter) && take(table, SLOT_dbfAddField, c.addField) &&
        take(table, SLOT_dbfAppend, c.append) && take(table, SLOT_dbfDelete, c.remove) &&
        take(table, SLOT_dbfDeleted, c.deleted) && take(table, SLOT_dbfFieldCount, c.fieldCount) &&
        take(table, SLOT_dbfFieldName, c.fieldName) && take(table, SLOT_dbfFlush, c.flush) &&
        take(table, SLOT_dbfGetValue, c.getValue) && take(table, SLOT_dbfPutRec, c.putRec) &&
        take(table, SLOT_dbfPutValue, c.putValue) && take(table, SLOT_dbfRecall, c.recall) &&
        take(table, SLOT_dbfRecCount, c.recCount) && take(table, SLOT_dbfRecno, c.recno) &&
        take(table, SLOT_dbfSetFieldExtent, c.setFieldExtent) && take(table, SLOT_dbfAlias, c.alias) &&
        take(table, SLOT_dbfClose, c.close) && take(table, SLOT_dbfCreate, c.create) &&
        take(table, SLOT_dbfInfo, c.info) && take(table, SLOT_dbfNew, c.newTable) &&
        take(table, SLOT_dbfOpen, c.open) && take(table, SLOT_dbfRelease, c.release) &&
        take(table, SLOT_dbfSysName, c.sysName) && take(table, SLOT_dbfLock, c.lock) &&
        take(table, SLOT_dbfUnlock, c.unlock) && take(table, SLOT_dbfCompile, c.compile) &&
        take(table, SLOT_dbfEvalBlock, c.evalBlock) && take(table, SLOT_dbfOrderListAdd, c.orderListAdd) &&
        take(table, SLOT_dbfOrderListFocus, c.orderListFocus) &&
        take(table, SLOT_dbfOrderListRebuild, c.orderListRebuild) && take(table, SLOT_dbfOrderInfo, c.orderInfo) &&
        take(table, SLOT_dbfOrderCreate, c.orderCreate) &&
        take(table, SLOT_dbfSeek, c.seek) && take(table, SLOT_dbfFound, c.found) &&
        take(table, SLOT_dbfSetScope, c.setScope) && take(table, SLOT_dbfClearScope, c.clearScope) &&
        take(table, SLOT_dbfSetFilter, c.setFilter) && take(table, SLOT_dbfClearFilter, c.clearFilter) &&
        take(table, SLOT_dbfSetLocate, c.setLocate) && take(table, SLOT_dbfSetQuery, c.setQuery) &&
        take(table, SLOT_dbfClearQuery, c.clearQuery) && take(table, SLOT_dbfQueryCount, c.queryCount) &&
        take(table, SLOT_dbfSetQueryBit, c.setQueryBit) && take(table, SLOT_dbfPack, c.pack) &&
        take(table, SLOT_dbfZap, c.zap) && take(table, SLOT_dbfTrans, c.trans) &&
        take(table, SLOT_dbfSetPassword, c.setPassword) && take(table, SLOT_dbfEncryptDbf, c.encrypt) &&
        take(table, SLOT_dbfDecryptDbf, c.decrypt);
    if (!complete)
        return fail("function table incomplete");

    // GetMessageText is optional: a null result leaves errors without a message lookup.
    m_messages = reinterpret_cast<GetMessageTextFn>(m_library.symbol("GetMessageText"));
    // The path is recorded only after binding has succeeded.
    m_path = shownPath;
    errors.setMessageLookup(m_messages);
    return true;
}

// Resets all four members, including zeroing m_calls, so no function pointer into the released
// library survives.
void DriverLink::unload()
{
    m_library = SharedLibrary();
    m_calls = DriverCalls{};
    m_messages = nullptr;
    m_path.clear();
}

} // namespace vte
