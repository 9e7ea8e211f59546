/* Slot numbers of the driver's 76-entry function table. The order is the
 * binary interface: append-only, never reordered. */
#ifndef VCDX_SLOTS_H
#define VCDX_SLOTS_H

/* Each constant has its number written out, so its value stays fixed whatever order the lines are
   kept in. Each value is an index into the driver's function table, so a slot's position in the
   table is exactly its number here. */
enum {
    SLOT_dbfBof = 0, SLOT_dbfEof = 1, SLOT_dbfFound = 2, SLOT_dbfGoBottom = 3,
    SLOT_dbfGo = 4, SLOT_dbfGoTop = 5, SLOT_dbfSeek = 6, SLOT_dbfSkip = 7,
    SLOT_dbfSkipFilter = 8, SLOT_dbfAddField = 9, SLOT_dbfAppend = 10,
    SLOT_dbfDelete = 11, SLOT_dbfDeleted = 12, SLOT_dbfFieldCount = 13,
    SLOT_dbfFieldName = 14, SLOT_dbfFlush = 15, SLOT_dbfGetValue = 16,
    SLOT_dbfGoCold = 17, SLOT_dbfGoHot = 18, SLOT_dbfPutRec = 19,
    SLOT_dbfPutValue = 20, SLOT_dbfRecall = 21, SLOT_dbfRecCount = 22,
    SLOT_dbfRecno = 23, SLOT_dbfSetFieldExtent = 24, SLOT_dbfAlias = 25,
    SLOT_dbfClose = 26, SLOT_dbfCreate = 27, SLOT_dbfInfo = 28, SLOT_dbfNew = 29,
    SLOT_dbfOpen = 30, SLOT_dbfRelease = 31, SLOT_dbfSysName = 32,
    SLOT_dbfPack = 33, SLOT_dbfTrans = 34, SLOT_dbfTransRec = 35, SLOT_dbfZap = 36,
    SLOT_dbfChildEnd = 37, SLOT_dbfChildStart = 38, SLOT_dbfChildSync = 39,
    SLOT_dbfSyncChildren = 40, SLOT_dbfClearRel = 41, SLOT_dbfForceRel = 42,
    SLOT_dbfRelEval = 43, SLOT_dbfUnsupported = 44, SLOT_dbfSetRel = 45,
    SLOT_dbfOrderListAdd = 46, SLOT_dbfOrderListClear = 47,
    SLOT_dbfOrderListDelete = 48, SLOT_dbfOrderListFocus = 49,
    SLOT_dbfOrderListRebuild = 50, SLOT_dbfOrderCreate = 51, SLOT_dbfOrderInfo = 52,
    SLOT_dbfClearFilter = 53, SLOT_dbfClearLocate = 54, SLOT_dbfClearScope = 55,
    SLOT_dbfFilterText = 56, SLOT_dbfSetFilter = 57, SLOT_dbfSetLocate = 58,
    SLOT_dbfSetScope = 59, SLOT_dbfClearQuery = 60, SLOT_dbfSetQuery = 61,
    SLOT_dbfTestQuery = 62, SLOT_dbfQueryCount = 63, SLOT_dbfFilterAlias = 64,
    SLOT_dbfFilterDlg = 65, SLOT_dbfSetQueryBit = 66, SLOT_dbfGetQueryBit = 67,
    SLOT_dbfCompile = 68, SLOT_dbfEvalBlock = 69, SLOT_dbfLock = 70,
    SLOT_dbfUnlock = 71, SLOT_dbfSetPassword = 72, SLOT_dbfEncryptDbf = 73,
    /* SLOT_CUSTOM_KEY takes index 75, the last below SLOT_COUNT. The 75 dbf entries take 0 to 74. */
    SLOT_dbfDecryptDbf = 74, SLOT_CUSTOM_KEY = 75, /* custom-order key routine, not exported */
    /* SLOT_COUNT is one past the highest slot, so it equals the table's entry count, 76. A table
       sized by SLOT_COUNT has room for every slot above, and a slot added after 75 must raise it. */
    SLOT_COUNT = 76
};

#endif
