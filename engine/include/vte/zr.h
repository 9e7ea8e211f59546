/* The table engine's C API (library vte3032). Programs call these plain
 * functions; the engine keeps numbered work areas, one of them current, and
 * carries every table operation out through the driver vcdx3032, which it
 * loads by name on first use.
 *
 * Conventions: texts are zero-terminated (zr_SetStringType(1) is the only
 * string type). Functions that answer yes/no or success return 1 or 0; a
 * failure has been reported: zr_LastError/zr_LastMessage tell what, and the
 * installed error callback has been called once with the code and the
 * formatted message. A successful call clears the last error (zr_LastError,
 * zr_LastMessage, zr_ErrorLevel and zr_SetErrorCallback leave it). Text outputs
 * go into the caller's buffer of `size` bytes, cut to size - 1 and always
 * terminated.
 *
 * Codes: the driver's (see vcdx/codes.h), and from the engine itself 3200
 * (no table in the current area, or area number out of range), 1500 (field
 * unknown), 2800 (value text not of the field's type), 2810 "Numeric field
 * overflow" (the integral part does not fit; the field keeps its value),
 * 2900 (a date text that is no date; the field keeps its value), 3150 (null
 * buffer or path), 3400 (all 250 areas in use), 6000/5900 (driver missing
 * or not a driver / present but not loadable; the message names the path).
 *
 * The engine is one per process and single-threaded, like the program's
 * user interface. Close every table (zr_CloseAll) before the program ends:
 * a changed record not yet written is lost otherwise. */
#ifndef VTE_ZR_H
#define VTE_ZR_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(VTE_BUILDING_ENGINE)
#define ZR_EXPORT __declspec(dllexport)
#else
#define ZR_EXPORT __declspec(dllimport)
#endif
#else
#define ZR_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Open modes of zr_Use. */
enum { ZR_SHARED = 0, ZR_READONLY = 1, ZR_EXCLUSIVE = 2 };
/* Driver type of zr_Use: the FoxPro/CDX driver vcdx3032. */
enum { ZR_DRIVER_CDX = 2 };

/* ---- engine, driver and errors ---- */
ZR_EXPORT const char* zr_Version(void);           /* "" when the driver cannot be loaded */
ZR_EXPORT int zr_SetStringType(int type);         /* returns the previous type */
/* 0 (the default): the engine shows nothing of its own. 1: without a
 * callback, each report is printed to stderr as "vte: <code> <message>". */
ZR_EXPORT int zr_ErrorLevel(int level);           /* returns the previous level */
/* Loads the driver from an explicit path or name instead of "vcdx3032"
 * (next to the engine, then the system path). Returns 1 or 0. */
ZR_EXPORT int zr_LoadDriver(const char* nameOrPath);
/* Called once per report, with the formatted message (valid during the call
 * only). Also receives 6240 "Waiting for lock" while the driver retries a
 * lock; that one is a notice and does not become the last error. */
typedef void (*ZrErrorCallback)(void* user, int code, const char* message);
ZR_EXPORT void zr_SetErrorCallback(ZrErrorCallback callback, void* user);
ZR_EXPORT int zr_LastError(void);                 /* 0 when the last call succeeded */
ZR_EXPORT const char* zr_LastMessage(void);       /* formatted message of zr_LastError */

/* ---- settings (task state) ----
 * SetDeleted and SetCentury return the previous setting; the others 1 or 0
 * (refused, old value kept). */
ZR_EXPORT int zr_SetDeleted(int hide);            /* returns previous */
/* Letters C D M Y in any case plus separators, at most 31 characters:
 * "MM/DD/YY", "YYYY-MM-DD" (kept as "CCYY-MM-DD"), ...; 2900 otherwise. */
ZR_EXPORT int zr_SetDateFormat(const char* picture);
ZR_EXPORT int zr_SetEpoch(int year);              /* 0 or 100..2999; 2650 otherwise */
ZR_EXPORT int zr_SetCentury(int on);              /* YY <-> CCYY in the date format */
ZR_EXPORT int zr_SetLockTimeout(int seconds);     /* clamped to 0..65535 */
ZR_EXPORT int zr_SetMemoBlockSize(int bytes);     /* 1..65535; 2980 otherwise */
/* Soft seek: a zr_Seek that finds no key stops on the next greater key
 * instead of the end. Exact: a seek key shorter than the order's key must
 * match the whole key. Both return the previous setting. */
ZR_EXPORT int zr_SetSoftSeek(int on);
ZR_EXPORT int zr_SetExact(int on);
/* Settings of zr_Query, each returning the previous setting. Additive: a
 * new query adds its records to those of the current one instead of
 * replacing it (and the filter); "" still removes the query. Field match:
 * an order whose key is one field answers comparisons of that very field
 * even when its key was compiled under another work-area number. Second
 * pass: orders no comparison matched are tried once more; orders that
 * leave records out (unique, custom) still never answer, since their keys
 * would lose records of the result. */
ZR_EXPORT int zr_SetAdditiveQuery(int on);
ZR_EXPORT int zr_SetQueryFieldMatch(int on);
ZR_EXPORT int zr_SetQuerySecondPass(int on);

/* ---- work areas ---- */
/* Opens a table in the lowest free work area and makes it current; returns
 * the area number, 0 on failure (the area stays free). A null or empty
 * alias takes the file's base name (upper case, cut to 10, other characters
 * than A-Z 0-9 as "_"), or its first 8 characters + "_1", "_2", ... while
 * that is in use. Mode 1 opens read-only and shared. */
ZR_EXPORT int zr_Use(const char* path, const char* alias, int mode, int driverType);
ZR_EXPORT int zr_Select(int area);                /* returns the previous area; 0 = lowest free */
ZR_EXPORT int zr_WorkArea(const char* alias);     /* null: current area; 0 unknown */
ZR_EXPORT int zr_Close(void);                     /* closes the current area */
ZR_EXPORT int zr_CloseAll(void);

/* Creates (or replaces) a table; it is left closed and the current area
 * unchanged. fields holds `count` entries; type letters C N D L M (F is
 * taken as N), width and decimals as for the file format (D, L and M need
 * no width). */
typedef struct ZR_FIELDDEF {
    const char* name;
    char type;
    int width;
    int decimals;
} ZR_FIELDDEF;
ZR_EXPORT int zr_Create(const char* path, const ZR_FIELDDEF* fields, int count);

/* ---- movement in natural order ---- */
ZR_EXPORT int zr_GoTop(void);
ZR_EXPORT int zr_GoBottom(void);
ZR_EXPORT int zr_Go(long record);
ZR_EXPORT int zr_Skip(long count);
ZR_EXPORT long zr_RecNo(void);
ZR_EXPORT int zr_Bof(void);
ZR_EXPORT int zr_Eof(void);
ZR_EXPORT long zr_RecCount(void);                 /* physical records, deleted included */

/* ---- records ---- */
ZR_EXPORT int zr_RecSize(void);                   /* record length incl. the status byte */
ZR_EXPORT int zr_GetRecord(char* buffer);         /* copies zr_RecSize() bytes */
ZR_EXPORT int zr_PutRecord(const char* buffer);
/* Field value as text: C as stored (trailing blanks kept), N as stored,
 * D as CCYYMMDD (8 blanks when empty), L as T or F, M the stored memo
 * reference. */
ZR_EXPORT int zr_GetField(const char* field, char* buffer, int size);
ZR_EXPORT int zr_GetFieldNum(int field, char* buffer, int size);
ZR_EXPORT int zr_GetDouble(int field, double* value);
/* Writes a value given as text: C text (cut to the width), N decimal text
 * (written through a double, so exact to about 15 significant digits, with
 * the field's decimals), D as CCYYMMDD or in the date format, L as T/F/Y/N
 * (also .T./.F.), M the memo text. Blank text empties any field but a memo.
 * A value that does not fit or is no date is refused (2810, 2900) and the
 * field keeps its old value. */
ZR_EXPORT int zr_Replace(const char* field, const char* value);
ZR_EXPORT int zr_ReplaceNum(int field, const char* value);
ZR_EXPORT int zr_ReplaceDouble(int field, double value);
ZR_EXPORT int zr_AppendBlank(void);
ZR_EXPORT int zr_Delete(void);
ZR_EXPORT int zr_Recall(void);
ZR_EXPORT int zr_Deleted(void);
/* Writes a changed record and the header, and the driver's cached blocks,
 * to the file. */
ZR_EXPORT int zr_Commit(void);
ZR_EXPORT int zr_BaseDate(char* buffer, int size);/* last update, in the date format */

/* ---- memo fields ----
 * zr_MemoKind: 0 no memo, 1 text, 2 picture, 3 blob; -1 on failure. The
 * memo's length in bytes goes to *length when it is not null (for pictures
 * and blobs the length of their bytes).
 * zr_GetMemo: the memo text (soft line breaks read as spaces) into the
 * buffer, cut to size - 1 and terminated; returns the text's full length,
 * 0 for no memo or a picture or blob, -1 on failure. */
ZR_EXPORT int zr_MemoKind(int field, long* length);
ZR_EXPORT long zr_GetMemo(int field, char* buffer, long size);
/* Receives the bitmap of a picture memo the driver hands over (a bitmap
 * without its 14-byte file header), valid during the call only; returns 1
 * when it took the picture. Null disconnects. */
typedef int (*ZrPictureCallback)(void* user, const unsigned char* bitmap, unsigned long length, unsigned owner);
ZR_EXPORT void zr_SetPictureCallback(ZrPictureCallback callback, void* user);
/* Hands the picture memo of a field to the picture callback, with `owner`
 * passed through (a window handle of the program; its low 16 bits, all the
 * driver's value record carries). Returns 1 when the
 * callback took it, 0 when no callback is connected, -1 on failure (550
 * when the memo is no picture). */
ZR_EXPORT int zr_CopyPicture(int field, unsigned owner);

/* ---- locks ----
 * Only tables opened shared take locks; on an exclusive one every request
 * succeeds at once. zr_Rlock locks one record of the current table and keeps
 * it with the others it locked (record 0 is the header lock, which keeps
 * other programs from appending); zr_Flock locks the whole table, giving
 * back the area's record locks first. Both wait up to the lock time-out
 * (zr_SetLockTimeout) for another program to let go, and fail with 1700
 * after it. zr_Unlock writes a changed record, then gives back that record,
 * or every lock of the area when record is 0 (2400 when the system refused).
 * zr_Locked answers 1 when the record (0: the whole table) is locked, by
 * this area or by another program, 0 when it is free.
 * zr_SetLockScheme chooses where the lock bytes lie for tables opened from
 * then on, which every program sharing a table must agree on: 0 (the
 * default) from 1 GiB on, 1 just below 2 GiB. It returns the previous
 * scheme; a negative argument only asks. */
ZR_EXPORT int zr_Rlock(long record);
ZR_EXPORT int zr_Flock(void);
ZR_EXPORT int zr_Unlock(long record);
ZR_EXPORT int zr_Locked(long record);
ZR_EXPORT int zr_SetLockScheme(int scheme);

/* ---- expressions ----
 * xBase expressions over the current area's fields (and other areas' as
 * ALIAS->FIELD), evaluated on the current record. A text is compiled once
 * and kept while the same text is asked again in the same area, so calling
 * these record after record costs one evaluation each.
 * zr_EvalTest: the expression's type, 1 character, 2 numeric, 3 logical,
 * 4 date; 0 when it does not compile (the driver's expression error, 6300
 * to 7600, is the last error).
 * zr_EvalString: the value as text into the caller's buffer (cut to
 * size - 1, terminated): characters as they are, dates as CCYYMMDD (8
 * blanks when empty), logicals T or F, numbers in plain decimal without
 * exponent, to 15 significant digits (a result too large for a double
 * is refused with 6800). Returns 1 or 0.
 * zr_EvalLogical: 1 true, 0 false; -1 on failure (6700 when the expression
 * is not logical). */
ZR_EXPORT int zr_EvalTest(const char* expression);
ZR_EXPORT int zr_EvalString(const char* expression, char* buffer, int size);
ZR_EXPORT int zr_EvalLogical(const char* expression);

/* ---- layout ---- */
ZR_EXPORT int zr_FieldCount(void);
ZR_EXPORT int zr_FieldName(int field, char* buffer, int size);
ZR_EXPORT int zr_FieldNum(const char* name);      /* 0 when unknown */
/* 'C', 'N', 'D', 'L', 'M', 'V'; 0 when unknown. The layout comes from the
 * driver, which reads F fields as N: they report 'N'. */
ZR_EXPORT int zr_FieldType(int field);
ZR_EXPORT int zr_FieldWidth(int field);
ZR_EXPORT int zr_FieldDecimals(int field);
ZR_EXPORT int zr_FieldOffset(int field);          /* offset in the record image, from 1 */

/* ---- orders (index tags) ----
 * A table opened with zr_Use has its compound index (the .CDX file of the
 * same base name) open with it: its tags are orders 1, 2, ... in the order
 * the file's tag directory lists them (by name); further index files
 * opened with zr_IndexOpen follow. Order 0 is physical record order. A
 * production index that cannot be opened fails zr_Use with the index error (800,
 * 2101, ...), as changes made without it would leave its keys stale; only
 * a read-only open (mode 1) goes on without it.
 * zr_TagArea: the order number of a tag (any case), 0 when no open order
 * has that name (5700 reported). zr_TagName: the tag name of an order into
 * the buffer; 0 and 5700 for an order that is not open.
 * zr_SetOrder: makes an order controlling (0 = record order) and returns
 * the previous one; the current record stays current. -1 on failure
 * (5700, previous order kept).
 * zr_IndexKey: the controlling order's key expression ("" in record order).
 * zr_IndexOpen: opens another index file (.CDX compound or .IDX single)
 * into the order list; returns the order number of its first tag (a single
 * index file's order becomes controlling), 0 on failure. */
ZR_EXPORT int zr_TagArea(const char* tag);
ZR_EXPORT int zr_TagName(int order, char* buffer, int size);
ZR_EXPORT int zr_SetOrder(int order);
ZR_EXPORT int zr_IndexKey(char* buffer, int size);
ZR_EXPORT int zr_IndexOpen(const char* path);
/* Builds a new order from the current table's records: a tag of the
 * compound index `bag` (null: the table's own .CDX, which needs the table
 * opened exclusive, 750 otherwise) when `tag` is given, else the single
 * index file `bag` (.IDX). `key` is the key expression, `condition` an
 * optional FOR condition (null or ""); options ZR_TAG_UNIQUE keeps the
 * first record of each key, ZR_TAG_DESCENDING reverses the order. With a
 * FOR condition while a query is set, the order takes the query's records
 * in place of the condition, and the query is removed once the order is
 * made; ZR_TAG_REEVALUATE makes those records pass the condition as well.
 * The new order becomes controlling; returns its number, 0 on failure
 * (5050 key of length 0, 6300 to 7800 expression errors, 1600 file not
 * created). */
enum { ZR_TAG_UNIQUE = 1, ZR_TAG_DESCENDING = 2, ZR_TAG_REEVALUATE = 4 };
ZR_EXPORT int zr_TagCreate(const char* bag, const char* tag, const char* key, const char* condition, int options);

/* Seeks a key in the controlling order: the text is converted by key type
 * (numbers as decimal text, dates as CCYYMMDD or in the date format,
 * logicals as T/F); a shorter character key matches the keys it begins
 * (unless zr_SetExact is on). Returns 1 found, 0 not found (the current
 * record is then the next greater key under soft seek, else the end),
 * -1 on failure (5700 in record order). zr_Found answers the last seek. */
ZR_EXPORT int zr_Seek(const char* key);
ZR_EXPORT int zr_Found(void);

/* Limits the controlling order to keys from `low` to `high` (texts as for
 * zr_Seek; a character bound matches the keys it begins). A null `high`
 * with a `low` keeps the keys that begin with `low`; null and null remove
 * the limit. Setting a limit goes to its first record; removing it keeps
 * the current record. 1 or 0 (5700 in record order). */
ZR_EXPORT int zr_SetScope(const char* low, const char* high);

/* Rebuilds every order of the current table from its records (the table
 * opened exclusive: 750 otherwise); the controlling order and the current
 * record stay. Progress goes to the gauge hook (below). 1 or 0. */
ZR_EXPORT int zr_Reindex(void);

/* ---- queries, counts and locate ----
 * zr_Query sets the view of the current table to the records for which a
 * logical expression is true, the deleted setting and any scope applying
 * as well, and goes to the first of them. Where the table's orders answer
 * the expression the view is a bitmap built from them; otherwise the
 * expression is evaluated record by record as a filter. "" removes the
 * query (and such a filter); a character expression (e.g. a field name)
 * removes it too, every record passing. Returns the number of records in
 * the view (0 when none passes), -1 on failure (the expression's error,
 * 6300 to 7800; the previous view stays).
 * zr_Count and zr_QueryRecCount: records in the current view (query,
 * filter, deleted setting and scope), -1 on failure. The current record
 * stays.
 * zr_SetQueryBit: puts a record into (flag nonzero) or out of the query
 * result; with no query set the view then holds only the records put in.
 * The current record stays. 1 or 0 (3100 for a record outside the table).
 * zr_Locate: with continue 0, goes to the first record of the view (the
 * last one for direction 1) for which the expression is true; with
 * continue 1, to the next one after the current record (null or ""
 * repeats the last expression). Direction 0 searches forward, 1 backward.
 * Returns 1 found, 0 not found (the search's starting record stays
 * current), -1 on failure (expression errors, 3300 with nothing to
 * repeat). */
ZR_EXPORT long zr_Query(const char* expression);
ZR_EXPORT long zr_QueryRecCount(void);
ZR_EXPORT long zr_Count(void);
ZR_EXPORT int zr_SetQueryBit(long record, int flag);
ZR_EXPORT int zr_Locate(const char* expression, int direction, int resume);

/* ---- whole-table operations ----
 * Both need the table opened exclusive (750 otherwise) and rebuild its
 * orders. zr_Pack removes the deleted records, renumbering the others and
 * compacting the memo file; zr_Zap removes every record. Both end on the
 * first record. 1 or 0. */
ZR_EXPORT int zr_Pack(void);
ZR_EXPORT int zr_Zap(void);

/* Copies the records of the current table's view (and, when `condition` is
 * not null or empty, for which it is true) to the end of the table in area
 * `destination`, fields paired by name (the record image whole when both
 * layouts are the same). The current table's view is as before afterwards.
 * 1 or 0 (2000 when the destination is read-only). */
ZR_EXPORT int zr_CopyToArea(int destination, const char* condition);
/* Text files: kind 21 delimited (texts in double quotes, values followed
 * by commas), 22 fixed width (the stored bytes). zr_CopyToText writes the
 * current view to a new file; zr_AppendFromText appends one record per
 * line of the file. 1 or 0 (1600/1800 with the file name, 2300 for an
 * empty file). */
enum { ZR_TEXT_DELIMITED = 21, ZR_TEXT_FIXED = 22 };
ZR_EXPORT int zr_CopyToText(const char* path, int kind);
ZR_EXPORT int zr_AppendFromText(const char* path, int kind);

/* The table cipher keeps casual readers out; it is no strong encryption.
 * zr_SetPassword gives the current area the key of a password (its first
 * 8 characters; null or "" removes the key), with which enciphered records
 * and memos are read and written. zr_EncryptTable enciphers every record
 * and text memo of the table with it, zr_DecryptTable writes them back in
 * plain form; both need a password set (962 otherwise) and the file lock
 * (6250 when another program holds a lock). 1 or 0. */
ZR_EXPORT int zr_SetPassword(const char* password);
ZR_EXPORT int zr_EncryptTable(void);
ZR_EXPORT int zr_DecryptTable(void);

/* ---- progress and the program's windows ----
 * Long operations (re-index, pack, transfers) report progress to a handle
 * of the program: zr_SetGaugeHook names it (null: no progress reports) and
 * returns the previous one. The engine hands each report to the keyDown
 * callback as a key code that is the negative percentage done (-1 to
 * -100; seen as a 16-bit code, bits 12 to 14 are set). A re-index sends
 * even percentages, each once, rising to -100 for every order it builds;
 * pack and transfers send each percentage that changes. The operation
 * first asks isWindow whether the handle is still alive (0: nothing is
 * sent to it; pack and transfers also clear the hook), and a re-index
 * calls dispatch before each report to let the program handle its
 * pending events; dispatch must not start another re-index. Without
 * callbacks (all null, the default) no report is made. The callbacks run
 * on the caller's thread, inside the zr_ call. */
typedef int (*ZrIsWindowCallback)(void* user, void* handle);
typedef void (*ZrDispatchCallback)(void* user);
typedef void (*ZrKeyDownCallback)(void* user, void* handle, int keyCode);
ZR_EXPORT void zr_SetWindowCallbacks(ZrIsWindowCallback isWindow, ZrDispatchCallback dispatch,
                                     ZrKeyDownCallback keyDown, void* user);
ZR_EXPORT void* zr_SetGaugeHook(void* handle);

/* A hint for a read-only walk over the current table (on for its length,
 * off afterwards): reads already go through the driver's block cache, so
 * results are the same either way. Returns the previous setting of the
 * area, 0 when no table is open. */
ZR_EXPORT int zr_SetTurboRead(int on);

/* System properties, by code:
 *   65000: the current area's record image (engine memory, valid until
 *          the next zr_ call on that area), as an address; 0 on failure.
 *   65002: 1 when area `value` holds an open table, else 0.
 *   65005: the program is shutting down: every table is closed; 1 or 0.
 *   65010: the size of a buffer that holds any record image with its
 *          terminating zero (constant).
 *   65012: 1 when character field `value` of the current table holds raw
 *          bytes (marked binary in the table's layout) rather than text.
 * Other codes report 960 and return 0. */
ZR_EXPORT intptr_t zr_SysProp(int code, intptr_t value);

/* ---- facts of the current table ---- */
/* Version byte and header length, read from the first 32 bytes of the
 * table file as stored (2100 when it cannot be read), and the table's path. */
ZR_EXPORT int zr_TableVersion(void);
ZR_EXPORT int zr_HeaderSize(void);
ZR_EXPORT int zr_TablePath(char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
