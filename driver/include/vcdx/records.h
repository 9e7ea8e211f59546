/* The records shared between the table engine and the driver: the work
 * area the engine owns, the typed VALUE, and the parameter records of the
 * entry points. Layouts are part of the ABI; the static_asserts in
 * driver/table/abi_layout.cpp pin them. */
#ifndef VCDX_RECORDS_H
#define VCDX_RECORDS_H

#include "abi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* VALUE.type codes. */
enum {
    VT_ASK = 0,           /* dbfGetValue sets the field's natural type, no data */
    VT_INT16 = 1,         /* 16-bit integer in data.i16 */
    VT_INT32 = 2,         /* 32-bit integer in data.i32 */
    VT_DOUBLE = 8,        /* double in data.dbl */
    VT_NUMERIC = 10,      /* natural type of N and F fields */
    VT_DATE = 32,         /* Julian day number in data.day (2000-01-01 = 2451545) */
    VT_LOGICAL = 128,     /* data.logical, nonzero = true */
    VT_CHAR = 1024,       /* zero-terminated text in the caller's buffer data.text */
    VT_DATE_TEXT = 1056,  /* date as text in the engine's date format */
    VT_MEMO = 3072,       /* memo text */
    VT_PICTURE = 4096,    /* picture (bitmap) memo */
    VT_BLOB_FILE = 8192,  /* blob memo from or to the file named by data.text */
    VT_BLOB_MEMORY = 8193, /* blob memo from or to memory at data.ptr, length in extra */
    VT_COMPILED = 16384    /* compiled expression at data.ptr (dbfCompile): byte length in extra,
                              result type letter C, N, L or D in decimals */
};
/* Memo values read by dbfGetValue (3072 text, 4096 picture without a
 * picture service, 8193 bytes) arrive as a new block at data.ptr holding
 * extra bytes and a zero byte, owned by the caller and freed with service
 * 30; data.ptr is null when there is no memo. The caller's memory is never
 * written, as the driver cannot know its size. */

/* DBFIELDINFO.type codes (field definition). */
enum {
    FT_VARIABLE = 0, /* V field; variant letter I/i (integer) or V/v (text) */
    FT_NUMERIC = 10,
    FT_DATE = 32,
    FT_LOGICAL = 128,
    FT_CHARACTER = 1024,
    FT_MEMO = 3072
};

typedef struct DBFAREA DBFAREA;     /* driver-private per-table state */
typedef struct DBRELINFO DBRELINFO; /* relation record (relations come with queries) */

/* Typed value of dbfGetValue/dbfPutValue/dbfInfo/dbfRecno and others. */
typedef struct VALUE {
    uint16_t type;     /* VT_* code */
    uint16_t length;   /* field width on every field access (line width for memo text) */
    uint16_t decimals; /* field decimals */
    uint16_t fieldPos; /* field offset in the record image + 1 */
    union {
        int16_t i16;
        int32_t i32;
        int32_t logical; /* nonzero = true */
        int32_t day;     /* Julian day number */
        double dbl;
        char* text;      /* caller's buffer (or file name for blobs) */
        void* ptr;
        uint8_t bytes[8];
    } data;
    uint32_t extra;    /* blob or memo length where the type needs one */
} VALUE;

/* One open (or being defined) table, allocated and listed by the engine.
 * The driver reads and writes the items below; the engine may wrap the
 * record in a larger one of its own. */
typedef struct WORKAREA {
    uint16_t fieldExtent;   /* field slots reserved by dbfSetFieldExtent */
    void* engineBlock;      /* engine-owned block, freed by dbfRelease (service 30) */
    DBRELINFO* pendingRel;  /* set by dbfChildSync; forces dbfForceRel before moves */
    uint16_t childStarts;   /* dbfChildStart count, never below 0 */
    uint32_t lockScheme;    /* 0 = lock offset scheme A, nonzero = scheme B */
    uint16_t currentOrder;  /* controlling order number, 0 = natural order */
    uint16_t orderCount;    /* orders open in this area */
    void** orders;          /* order table, indexed from 1 */
    uint8_t encrypted;      /* 1 = records and memos enciphered with key */
    uint8_t key[8];         /* cipher key derived from the password */
    DBFAREA* dbf;           /* driver state; null when no table is open or defined */
    uint32_t waitForLock;   /* nonzero = report 6240 after a lock time-out and retry */
    uint32_t giveUp;        /* nonzero = fail at the time-out even when waiting */
    void* lastField;        /* field entry last named by dbfFieldName */
    VALUE result;           /* result value: dbfCompile's compiled form, dbfEvalBlock's result */
} WORKAREA;

/* dbfOpen / dbfNew. */
typedef struct DBOPENINFO {
    uint16_t area;        /* engine work-area number */
    const char* fileName; /* table path; ".DBF" is added when it has no extension */
    const char* alias;    /* 1..10 characters A-Z a-z 0-9 _ */
    int32_t shared;       /* nonzero = open shared (deny none) */
    int32_t readOnly;     /* nonzero = open read-only */
} DBOPENINFO;

/* dbfAddField. Width and decimals are written back as stored. */
typedef struct DBFIELDINFO {
    const char* name;  /* up to 10 characters A-Z a-z 0-9 _ */
    uint16_t type;     /* FT_* code */
    uint16_t variant;  /* for FT_VARIABLE: 'I', 'i', 'V' or 'v' */
    uint16_t width;
    uint16_t decimals;
} DBFIELDINFO;

/* The field entry that WORKAREA::lastField points at after dbfFieldName:
 * the driver's description of one field, owned by the driver and valid
 * while the table is open. The engine reads it for what the VALUE of a
 * field does not say, such as the type letter ("F" reads as numeric). */
typedef struct DBFIELDENTRY {
    char name[11];     /* upper case, zero-padded */
    char type;         /* letter C N F D L M V, or another one read from a file */
    uint16_t width;    /* bytes in the record */
    uint16_t decimals; /* digits after the point */
    uint16_t offset;   /* first byte in the record image; the first field is at 1 */
} DBFIELDENTRY;

/* dbfLock. */
typedef struct DBLOCKINFO {
    uint32_t recno;   /* record to lock (methods 2 to 4) */
    uint16_t method;  /* 1 file lock, 2 record lock, 3 query, 4 copy list, 5 count list */
    int32_t result;   /* method's answer (-2 = lock timed out); low 16 bits returned */
    uint32_t* list;   /* method 4: receives the locked record numbers */
    uint16_t count;   /* method 5: number of list locks */
} DBLOCKINFO;

#ifdef __cplusplus
}
#endif

#endif
