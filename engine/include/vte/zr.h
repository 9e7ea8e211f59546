/* The table engine's C API (library vte3032). Programs call these plain
 * functions; the engine keeps numbered work areas, one of them current, and
 * carries every table operation out through the driver vcdx3032, which it
 * loads by name on first use.
 *
 * Conventions: texts are zero-terminated (zr_SetStringType(1) is the only
 * string type). Functions that answer yes/no or success return 1 or 0; a
 * failure has been reported: zr_LastError/zr_LastMessage tell what, and the
 * installed error callback has been called once with the code and the
 * formatted message. Text outputs go into the caller's buffer of `size`
 * bytes and are always terminated. */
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
ZR_EXPORT int zr_ErrorLevel(int level);           /* returns the previous level */
/* Loads the driver from an explicit path or name instead of "vcdx3032"
 * (next to the engine, then the system path). Returns 1 or 0. */
ZR_EXPORT int zr_LoadDriver(const char* nameOrPath);
typedef void (*ZrErrorCallback)(void* user, int code, const char* message);
ZR_EXPORT void zr_SetErrorCallback(ZrErrorCallback callback, void* user);
ZR_EXPORT int zr_LastError(void);                 /* 0 when the last call succeeded */
ZR_EXPORT const char* zr_LastMessage(void);       /* formatted message of zr_LastError */

/* ---- settings (task state) ---- */
ZR_EXPORT int zr_SetDeleted(int hide);            /* returns previous */
ZR_EXPORT int zr_SetDateFormat(const char* picture); /* "MM/DD/YY", "YYYY-MM-DD", ... */
ZR_EXPORT int zr_SetEpoch(int year);              /* 0 or 100..2999; 2650 otherwise */
ZR_EXPORT int zr_SetCentury(int on);              /* YY <-> CCYY in the date format */
ZR_EXPORT int zr_SetLockTimeout(int seconds);
ZR_EXPORT int zr_SetMemoBlockSize(int bytes);

/* ---- work areas ---- */
/* Opens a table in a new work area and makes it current; returns the
 * area number, 0 on failure. */
ZR_EXPORT int zr_Use(const char* path, const char* alias, int mode, int driverType);
ZR_EXPORT int zr_Select(int area);                /* returns the previous area */
ZR_EXPORT int zr_WorkArea(const char* alias);     /* null: current area; 0 unknown */
ZR_EXPORT int zr_Close(void);                     /* closes the current area */
ZR_EXPORT int zr_CloseAll(void);

/* Creates a table. fields holds `count` entries; type letters C N D L M,
 * width and decimals as for the file format (D, L and M need no width). */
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
 * D as CCYYMMDD (blank when empty), L as T or F. */
ZR_EXPORT int zr_GetField(const char* field, char* buffer, int size);
ZR_EXPORT int zr_GetFieldNum(int field, char* buffer, int size);
ZR_EXPORT int zr_GetDouble(int field, double* value);
/* Writes a value given as text: C text, N decimal text, D as CCYYMMDD or in
 * the date format, L as T/F/Y/N. */
ZR_EXPORT int zr_Replace(const char* field, const char* value);
ZR_EXPORT int zr_ReplaceNum(int field, const char* value);
ZR_EXPORT int zr_ReplaceDouble(int field, double value);
ZR_EXPORT int zr_AppendBlank(void);
ZR_EXPORT int zr_Delete(void);
ZR_EXPORT int zr_Recall(void);
ZR_EXPORT int zr_Deleted(void);
ZR_EXPORT int zr_Commit(void);                    /* writes a changed record and the header */
ZR_EXPORT int zr_BaseDate(char* buffer, int size);/* last update, in the date format */

/* ---- layout ---- */
ZR_EXPORT int zr_FieldCount(void);
ZR_EXPORT int zr_FieldName(int field, char* buffer, int size);
ZR_EXPORT int zr_FieldNum(const char* name);      /* 0 when unknown */
ZR_EXPORT int zr_FieldType(int field);            /* 'C', 'N', 'F', 'D', 'L', 'M', 'V'; 0 */
ZR_EXPORT int zr_FieldWidth(int field);
ZR_EXPORT int zr_FieldDecimals(int field);
ZR_EXPORT int zr_FieldOffset(int field);          /* offset in the record image, from 1 */

/* ---- facts of the current table ---- */
/* Version byte, header length and the table's path. */
ZR_EXPORT int zr_TableVersion(void);
ZR_EXPORT int zr_HeaderSize(void);
ZR_EXPORT int zr_TablePath(char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
