// The driver's frame: LoadFuncTable, GetFuncTable with its 76 slots in
// their fixed order, IsServerLoaded, dbfUnsupported and dbfSysName.
#include "custom_key.h"
#include "module.h"
#include "vcdx/codes.h"
#include "vcdx/entry.h"

#include <cstring>
#include <utility>

namespace {

// Names of the slots, for the 6230 report of those not yet implemented.
constexpr const char* kSlotNames[SLOT_COUNT] = {
    "dbfBof", "dbfEof", "dbfFound", "dbfGoBottom", "dbfGo", "dbfGoTop", "dbfSeek", "dbfSkip",
    "dbfSkipFilter", "dbfAddField", "dbfAppend", "dbfDelete", "dbfDeleted", "dbfFieldCount",
    "dbfFieldName", "dbfFlush", "dbfGetValue", "dbfGoCold", "dbfGoHot", "dbfPutRec", "dbfPutValue",
    "dbfRecall", "dbfRecCount", "dbfRecno", "dbfSetFieldExtent", "dbfAlias", "dbfClose", "dbfCreate",
    "dbfInfo", "dbfNew", "dbfOpen", "dbfRelease", "dbfSysName", "dbfPack", "dbfTrans", "dbfTransRec",
    "dbfZap", "dbfChildEnd", "dbfChildStart", "dbfChildSync", "dbfSyncChildren", "dbfClearRel",
    "dbfForceRel", "dbfRelEval", "dbfUnsupported", "dbfSetRel", "dbfOrderListAdd", "dbfOrderListClear",
    "dbfOrderListDelete", "dbfOrderListFocus", "dbfOrderListRebuild", "dbfOrderCreate", "dbfOrderInfo",
    "dbfClearFilter", "dbfClearLocate", "dbfClearScope", "dbfFilterText", "dbfSetFilter", "dbfSetLocate",
    "dbfSetScope", "dbfClearQuery", "dbfSetQuery", "dbfTestQuery", "dbfQueryCount", "dbfFilterAlias",
    "dbfFilterDlg", "dbfSetQueryBit", "dbfGetQueryBit", "dbfCompile", "dbfEvalBlock", "dbfLock",
    "dbfUnlock", "dbfSetPassword", "dbfEncryptDbf", "dbfDecryptDbf", "custom order key"};

// A stand-in for a slot whose entry point is not built yet: it reports
// 6230 with the entry point's name, so the engine's message says which.
template <int Slot>
DBSTATUS VCDX_API notYet(void*) {
    // The name comes from kSlotNames at index Slot, so that array must list names in the same
    // order as the SLOT_ numbers; the 0 returned is the same value dbfUnsupported returns.
    vcdx::reportError(E_UNSUPPORTED, kSlotNames[Slot]);
    return 0;
}

// Casts any entry point, whatever its parameters, to the single VCDX_PROC type the table holds, so
// only the code that calls a slot knows that slot's real signature.
template <typename Fn>
VCDX_PROC slot(Fn fn) {
    return reinterpret_cast<VCDX_PROC>(fn);
}

// For each index in Slots, a comma fold keeps an entry already set and puts notYet for that index
// into a null one; for example, SLOT_dbfFilterAlias is never assigned in buildTable and so gets
// notYet<SLOT_dbfFilterAlias>, which reports its own name.
template <int... Slots>
struct Stubs {
    static void fill(VCDX_PROC* table) { ((table[Slots] = table[Slots] ? table[Slots] : slot(&notYet<Slots>)), ...); }
};

// Only declared, never defined: it is used only inside decltype, to turn the sequence
// 0..SLOT_COUNT-1 into a Stubs type with one parameter per slot.
template <int... I>
Stubs<I...> stubsFor(std::integer_sequence<int, I...>);

// Each assignment names its SLOT_ index, so their order here does not matter; the fill step at the
// end reaches only the slots these lines leave null.
VCDX_PROC* buildTable() {
    // Static, so the pointer returned outlives the call; zero-initialised, so every slot not
    // assigned below starts null and the fill step can recognise it.
    static VCDX_PROC table[SLOT_COUNT] = {};
    table[SLOT_dbfBof] = slot(&dbfBof);
    table[SLOT_dbfEof] = slot(&dbfEof);
    table[SLOT_dbfGoBottom] = slot(&dbfGoBottom);
    table[SLOT_dbfGo] = slot(&dbfGo);
    table[SLOT_dbfGoTop] = slot(&dbfGoTop);
    table[SLOT_dbfSkip] = slot(&dbfSkip);
    table[SLOT_dbfSkipFilter] = slot(&dbfSkipFilter);
    table[SLOT_dbfAddField] = slot(&dbfAddField);
    table[SLOT_dbfAppend] = slot(&dbfAppend);
    table[SLOT_dbfDelete] = slot(&dbfDelete);
    table[SLOT_dbfDeleted] = slot(&dbfDeleted);
    table[SLOT_dbfFieldCount] = slot(&dbfFieldCount);
    table[SLOT_dbfFieldName] = slot(&dbfFieldName);
    table[SLOT_dbfFlush] = slot(&dbfFlush);
    table[SLOT_dbfGetValue] = slot(&dbfGetValue);
    table[SLOT_dbfGoCold] = slot(&dbfGoCold);
    table[SLOT_dbfGoHot] = slot(&dbfGoHot);
    table[SLOT_dbfPutRec] = slot(&dbfPutRec);
    table[SLOT_dbfPutValue] = slot(&dbfPutValue);
    table[SLOT_dbfRecall] = slot(&dbfRecall);
    table[SLOT_dbfRecCount] = slot(&dbfRecCount);
    table[SLOT_dbfRecno] = slot(&dbfRecno);
    table[SLOT_dbfSetFieldExtent] = slot(&dbfSetFieldExtent);
    table[SLOT_dbfAlias] = slot(&dbfAlias);
    table[SLOT_dbfClose] = slot(&dbfClose);
    table[SLOT_dbfCreate] = slot(&dbfCreate);
    table[SLOT_dbfInfo] = slot(&dbfInfo);
    table[SLOT_dbfNew] = slot(&dbfNew);
    table[SLOT_dbfOpen] = slot(&dbfOpen);
    table[SLOT_dbfRelease] = slot(&dbfRelease);
    table[SLOT_dbfSysName] = slot(&dbfSysName);
    table[SLOT_dbfTrans] = slot(&dbfTrans);
    table[SLOT_dbfTransRec] = slot(&dbfTransRec);
    table[SLOT_dbfSetPassword] = slot(&dbfSetPassword);
    table[SLOT_dbfEncryptDbf] = slot(&dbfEncryptDbf);
    table[SLOT_dbfDecryptDbf] = slot(&dbfDecryptDbf);
    table[SLOT_dbfUnsupported] = slot(&dbfUnsupported);
    // This slot holds the custom order key entry point from vcdx::index, not a dbf function.
    table[SLOT_CUSTOM_KEY] = slot(&vcdx::index::customOrderKey);
    table[SLOT_dbfLock] = slot(&dbfLock);
    table[SLOT_dbfCompile] = slot(&dbfCompile);
    table[SLOT_dbfEvalBlock] = slot(&dbfEvalBlock);
    table[SLOT_dbfUnlock] = slot(&dbfUnlock);
    table[SLOT_dbfSetFilter] = slot(&dbfSetFilter);
    table[SLOT_dbfClearFilter] = slot(&dbfClearFilter);
    table[SLOT_dbfFilterText] = slot(&dbfFilterText);
    table[SLOT_dbfSetLocate] = slot(&dbfSetLocate);
    table[SLOT_dbfClearLocate] = slot(&dbfClearLocate);
    table[SLOT_dbfSetQuery] = slot(&dbfSetQuery);
    table[SLOT_dbfTestQuery] = slot(&dbfTestQuery);
    table[SLOT_dbfClearQuery] = slot(&dbfClearQuery);
    table[SLOT_dbfQueryCount] = slot(&dbfQueryCount);
    table[SLOT_dbfSetQueryBit] = slot(&dbfSetQueryBit);
    table[SLOT_dbfGetQueryBit] = slot(&dbfGetQueryBit);
    table[SLOT_dbfSetRel] = slot(&dbfSetRel);
    table[SLOT_dbfClearRel] = slot(&dbfClearRel);
    table[SLOT_dbfChildSync] = slot(&dbfChildSync);
    table[SLOT_dbfForceRel] = slot(&dbfForceRel);
    table[SLOT_dbfSyncChildren] = slot(&dbfSyncChildren);
    table[SLOT_dbfRelEval] = slot(&dbfRelEval);
    table[SLOT_dbfChildStart] = slot(&dbfChildStart);
    table[SLOT_dbfChildEnd] = slot(&dbfChildEnd);
    table[SLOT_dbfPack] = slot(&dbfPack);
    table[SLOT_dbfZap] = slot(&dbfZap);
    table[SLOT_dbfOrderListAdd] = slot(&dbfOrderListAdd);
    table[SLOT_dbfOrderListClear] = slot(&dbfOrderListClear);
    table[SLOT_dbfOrderListDelete] = slot(&dbfOrderListDelete);
    table[SLOT_dbfOrderListFocus] = slot(&dbfOrderListFocus);
    table[SLOT_dbfOrderListRebuild] = slot(&dbfOrderListRebuild);
    table[SLOT_dbfOrderCreate] = slot(&dbfOrderCreate);
    table[SLOT_dbfOrderInfo] = slot(&dbfOrderInfo);
    table[SLOT_dbfSeek] = slot(&dbfSeek);
    table[SLOT_dbfFound] = slot(&dbfFound);
    table[SLOT_dbfSetScope] = slot(&dbfSetScope);
    table[SLOT_dbfClearScope] = slot(&dbfClearScope);
    // Instantiates Stubs<0, 1, ..., SLOT_COUNT-1> and fills every slot that is still null after
    // the assignments above, so the returned table has no null entry.
    decltype(stubsFor(std::make_integer_sequence<int, SLOT_COUNT>{}))::fill(table);
    return table;
}

}  // namespace

extern "C" {

// Passes the engine's services pointer to loadModule and hands the same pointer back to the
// engine.
VCDX_SERVICES* VCDX_API LoadFuncTable(VCDX_SERVICES* services) {
    vcdx::loadModule(services);
    return services;
}

// The function-local static runs buildTable on the first call only, and C++ makes that
// initialisation thread-safe; every later call returns the same array.
const VCDX_PROC* VCDX_CDECL GetFuncTable(void) {
    static const VCDX_PROC* table = buildTable();
    return table;
}

// Always answers 0, whatever it is passed.
int32_t VCDX_API IsServerLoaded(void*) { return 0; }

// Unlike notYet, this reports the code alone, without an entry-point name.
DBSTATUS VCDX_API dbfUnsupported(void*) {
    vcdx::reportCode(E_UNSUPPORTED);
    return 0;
}

// Copies the name with its terminating zero; a null buffer is skipped, and the call still returns
// 1.
DBSTATUS VCDX_API dbfSysName(WORKAREA*, char* buffer) {
    static const char kName[] = "RARAVO 1.32.09";
    if (buffer) std::memcpy(buffer, kName, sizeof kName);
    return 1;
}

}  // extern "C"
