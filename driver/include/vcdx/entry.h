/* The driver's exported entry points. Each dbf entry point takes the work
 * area first and returns a DBSTATUS (1 success, 0 failure already reported
 * through the engine), except where noted. Callers normally reach them
 * through the function table from GetFuncTable; the typedefs below give the
 * typed form of each slot.
 *
 * Buffers: text outputs are written into caller buffers; names and aliases
 * need 11 bytes, paths 261 bytes, dbfSysName 32 bytes. */
#ifndef VCDX_ENTRY_H
#define VCDX_ENTRY_H

#include "records.h"
#include "services.h"
#include "slots.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Stores the engine's services and returns them. Called once, first. */
VCDX_EXPORT VCDX_SERVICES* VCDX_API LoadFuncTable(VCDX_SERVICES* services);
/* The 76-slot function table (static, owned by the driver). Plain C. */
VCDX_EXPORT const VCDX_PROC* VCDX_CDECL GetFuncTable(void);
/* Always 0: there is no server back end. */
VCDX_EXPORT int32_t VCDX_API IsServerLoaded(void* any);

#define VCDX_ENTRY(name, params) \
    VCDX_EXPORT DBSTATUS VCDX_API name params; \
    typedef DBSTATUS(VCDX_API* PFN_##name) params;

/* Frame and accessors. */
VCDX_ENTRY(dbfUnsupported, (void* any))                  /* reports 6230, returns 0 */
VCDX_ENTRY(dbfSysName, (WORKAREA* wa, char* buffer))
VCDX_ENTRY(dbfInfo, (WORKAREA* wa, uint16_t code, VALUE* value))
VCDX_ENTRY(dbfAlias, (WORKAREA* wa, char* buffer))
VCDX_ENTRY(dbfFieldCount, (WORKAREA* wa, uint16_t* count))
VCDX_ENTRY(dbfFieldName, (WORKAREA* wa, uint16_t field, char* buffer)) /* field from 1 */

/* Defining and creating. dbfAddField returns 0 on success, 1 on failure,
 * 2 when the table file is already open. */
VCDX_ENTRY(dbfNew, (WORKAREA* wa, DBOPENINFO* info))
VCDX_ENTRY(dbfSetFieldExtent, (WORKAREA* wa, uint16_t count))
VCDX_ENTRY(dbfAddField, (WORKAREA* wa, DBFIELDINFO* field))
VCDX_ENTRY(dbfCreate, (WORKAREA* wa))
VCDX_ENTRY(dbfRelease, (WORKAREA* wa))

/* Opening and closing. */
VCDX_ENTRY(dbfOpen, (WORKAREA* wa, DBOPENINFO* info))
VCDX_ENTRY(dbfClose, (WORKAREA* wa))

/* Positioning in natural order (orders and filters join later). */
VCDX_ENTRY(dbfGo, (WORKAREA* wa, int32_t record))
VCDX_ENTRY(dbfGoTop, (WORKAREA* wa))
VCDX_ENTRY(dbfGoBottom, (WORKAREA* wa))
VCDX_ENTRY(dbfSkip, (WORKAREA* wa, int32_t count))
VCDX_ENTRY(dbfSkipFilter, (WORKAREA* wa, int32_t count))
VCDX_ENTRY(dbfBof, (WORKAREA* wa, int16_t* flag))
VCDX_ENTRY(dbfEof, (WORKAREA* wa, int16_t* flag))
VCDX_ENTRY(dbfRecno, (WORKAREA* wa, VALUE* value))        /* data.i32 */
VCDX_ENTRY(dbfRecCount, (WORKAREA* wa, uint32_t* count))

/* Field access. Field numbers count from 1; 0 means the whole record image. */
VCDX_ENTRY(dbfGetValue, (WORKAREA* wa, uint16_t field, VALUE* value))
VCDX_ENTRY(dbfPutValue, (WORKAREA* wa, uint16_t field, VALUE* value))
VCDX_ENTRY(dbfPutRec, (WORKAREA* wa, const uint8_t* image))

/* Appending, deleting, writing. */
VCDX_ENTRY(dbfAppend, (WORKAREA* wa, int16_t mode))      /* 0 blank, 1 copy of current */
VCDX_ENTRY(dbfDelete, (WORKAREA* wa))
VCDX_ENTRY(dbfRecall, (WORKAREA* wa))
VCDX_ENTRY(dbfDeleted, (WORKAREA* wa, int16_t* flag))
VCDX_ENTRY(dbfGoHot, (WORKAREA* wa))
VCDX_ENTRY(dbfGoCold, (WORKAREA* wa))
VCDX_ENTRY(dbfFlush, (WORKAREA* wa))

/* Locks (shared tables; on others every request succeeds at once).
 * dbfLock acts by info->method (1 file lock, 2 record lock, record 0 being
 * the header lock, 3 query, 4 copy the locked records to info->list,
 * 5 count them into info->count), stores the answer in info->result and
 * returns its low 16 bits: 1 done or locked, 0 free or failed, -2 the lock
 * stayed busy for the whole retry time (nothing reported unless the work
 * area waits for locks, then 6240 through service 33 for each new period).
 * Method 4 reports 3150 for a null list, or when a nonzero info->count is
 * smaller than the list. dbfUnlock flushes the area, then releases
 * `record`, or every lock when it is 0; 1 when every release succeeded. */
VCDX_ENTRY(dbfLock, (WORKAREA* wa, DBLOCKINFO* info))
VCDX_ENTRY(dbfUnlock, (WORKAREA* wa, uint32_t record))

/* Expressions. dbfCompile clears wa->result, compiles `text` with wa as the
 * current area and leaves the compiled form in wa->result (VT_COMPILED,
 * engine memory the caller gives back through service 30); a compile error
 * (6300 to 7600) is reported and leaves wa->result cleared. dbfEvalBlock
 * evaluates the compiled form at value->data.ptr on the current record and
 * leaves the result in wa->result: VT_CHAR for texts and dates ("CCYYMMDD"),
 * zero-terminated, valid until the next evaluation; VT_LOGICAL; VT_DOUBLE.
 * Errors: 3150 for a null text or block, 6800, 7000. */
VCDX_ENTRY(dbfCompile, (WORKAREA* wa, const char* text))
VCDX_ENTRY(dbfEvalBlock, (WORKAREA* wa, VALUE* value))

/* Orders (index files). dbfOrderListAdd opens an index file into the
 * order list and returns the new order's number in info->order;
 * dbfOrderListFocus makes info->order controlling and returns the previous
 * one there. dbfOrderInfo: see DBORDERINFO. */
VCDX_ENTRY(dbfOrderListAdd, (WORKAREA* wa, DBORDERINFO* info))
VCDX_ENTRY(dbfOrderListClear, (WORKAREA* wa))
VCDX_ENTRY(dbfOrderListDelete, (WORKAREA* wa, DBORDERINFO* info))
VCDX_ENTRY(dbfOrderListFocus, (WORKAREA* wa, DBORDERINFO* info))
VCDX_ENTRY(dbfOrderListRebuild, (WORKAREA* wa))
VCDX_ENTRY(dbfOrderCreate, (WORKAREA* wa, DBORDERCREATEINFO* info))
VCDX_ENTRY(dbfOrderInfo, (WORKAREA* wa, uint16_t code, DBORDERINFO* info))

/* Positioning by key. dbfSeek: a VT_CHAR key is converted by key type;
 * any other type gives key bytes in key->data.bytes / data.ptr with
 * key->length. dbfFound answers the last seek. */
VCDX_ENTRY(dbfSeek, (WORKAREA* wa, int16_t softSeek, VALUE* key))
VCDX_ENTRY(dbfFound, (WORKAREA* wa, int16_t* flag))
VCDX_ENTRY(dbfSetScope, (WORKAREA* wa, DBSCOPE* scope))
VCDX_ENTRY(dbfClearScope, (WORKAREA* wa))

/* Custom-order key routine (slot SLOT_CUSTOM_KEY, not exported):
 * adds (add nonzero) or removes the current record's key in the custom
 * order named `tag` (null: the controlling one). `keyText`, when the order
 * takes caller-supplied keys, is the key; it is cleared afterwards.
 * Returns 0xFFFF on success, 0 otherwise. */
typedef DBSTATUS(VCDX_API* PFN_customOrderKey)(WORKAREA* wa, const char* tag, int16_t add, char* keyText);

/* Filters, locate and queries. dbfTestQuery returns 2 (fully optimised),
 * 1 (partially) or 0; dbfGetQueryBit returns the record's bit. */
VCDX_ENTRY(dbfSetFilter, (WORKAREA* wa, DBFILTERINFO* info))
VCDX_ENTRY(dbfClearFilter, (WORKAREA* wa))
VCDX_ENTRY(dbfFilterText, (WORKAREA* wa, char* buffer))
VCDX_ENTRY(dbfSetLocate, (WORKAREA* wa, DBSCOPEINFO* info))
VCDX_ENTRY(dbfClearLocate, (WORKAREA* wa))
VCDX_ENTRY(dbfSetQuery, (WORKAREA* wa, const char* text))
VCDX_ENTRY(dbfTestQuery, (WORKAREA* wa, const char* text))
VCDX_ENTRY(dbfClearQuery, (WORKAREA* wa))
VCDX_ENTRY(dbfQueryCount, (WORKAREA* wa, uint32_t* count))
VCDX_ENTRY(dbfSetQueryBit, (WORKAREA* wa, int16_t set, VALUE* recno))
VCDX_ENTRY(dbfGetQueryBit, (WORKAREA* wa, uint32_t recno))
VCDX_ENTRY(dbfFilterAlias, (WORKAREA* wa, FILTERALIAS* alias))

/* Relations. */
VCDX_ENTRY(dbfSetRel, (WORKAREA* wa, DBRELINFO* info))
VCDX_ENTRY(dbfClearRel, (WORKAREA* wa))
VCDX_ENTRY(dbfChildSync, (WORKAREA* wa, DBRELINFO* info))
VCDX_ENTRY(dbfForceRel, (WORKAREA* wa))
VCDX_ENTRY(dbfSyncChildren, (WORKAREA* wa))
VCDX_ENTRY(dbfRelEval, (WORKAREA* wa, DBRELINFO* info))
VCDX_ENTRY(dbfChildStart, (WORKAREA* wa))
VCDX_ENTRY(dbfChildEnd, (WORKAREA* wa))

/* Whole-table operations. The table cipher keeps casual readers out; it is
 * not strong encryption. */
VCDX_ENTRY(dbfPack, (WORKAREA* wa))
VCDX_ENTRY(dbfZap, (WORKAREA* wa))
VCDX_ENTRY(dbfTrans, (WORKAREA* wa, DBTRANSINFO* info))
VCDX_ENTRY(dbfTransRec, (WORKAREA* wa, DBTRANSINFO* info))
VCDX_ENTRY(dbfSetPassword, (WORKAREA* wa, const char* password))
VCDX_ENTRY(dbfEncryptDbf, (WORKAREA* wa))
VCDX_ENTRY(dbfDecryptDbf, (WORKAREA* wa))

#undef VCDX_ENTRY

#ifdef __cplusplus
}
#endif

#endif
