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
typedef struct DBRELINFO DBRELINFO; /* relation record, below */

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

/* Orders: dbfOrderListAdd, dbfOrderListDelete, dbfOrderListFocus and
 * dbfOrderInfo. dbfOrderInfo answers in `result`: texts into the caller's
 * buffer at result.data.text (at least 261 bytes) as VT_CHAR with the
 * length in result.length, counts and numbers as VT_INT32, positions as
 * VT_DOUBLE (code 7 reads its position from result.data.dbl), flags as
 * VT_LOGICAL. Codes 91 to 98 (saved bitmaps) read bitmap, operation,
 * recno and fileName. */
typedef struct DBORDERINFO {
    const char* bagName;  /* index file; its extension (CDX or IDX) decides the kind; null = the table's own .CDX */
    const char* tagName;  /* tag name (case-insensitive) or null */
    uint16_t order;       /* focus: the order to make controlling (0 natural); out: new or previous order number */
    VALUE result;         /* dbfOrderInfo's answer (see above) */
    uint16_t bitmap;      /* saved bitmap number N (0 = the query bitmap) */
    uint16_t operation;   /* code 92: operation 1-7; code 95: set (nonzero) or clear */
    uint32_t recno;       /* codes 95 and 98: the record */
    const char* fileName; /* codes 96 and 97: the bitmap file */
} DBORDERINFO;

/* dbfOrderCreate option bits. */
enum {
    OC_UNIQUE = 1,      /* only the first record of each key value */
    OC_DESCENDING = 2,  /* navigation runs from the greatest key */
    OC_CUSTOM = 4,      /* built empty; keys are placed by the caller */
    OC_REEVALUATE = 8,  /* evaluate the FOR condition again in a bitmap-driven build */
    OC_STATE_400 = 16   /* sets state bit 0x400 of the new order */
};

/* dbfOrderCreate. */
typedef struct DBORDERCREATEINFO {
    const char* bagName;       /* index file; null = the production index when a tag is named */
    const char* tagName;       /* tag (cut to 10 characters); null = a single index file named by bagName */
    const char* keyExpression; /* key expression text */
    const char* forExpression; /* FOR condition text, or null/empty */
    uint16_t options;          /* OC_* bits */
    uint16_t order;            /* out: the new order's number */
} DBORDERCREATEINFO;

/* dbfSetScope: either bound may be null (no bound). */
typedef struct DBSCOPE {
    const char* top;
    const char* bottom;
} DBSCOPE;

/* dbfSetLocate options. */
enum { LOCATE_FORWARD = 1, LOCATE_NEW = 4, LOCATE_CONTINUE = 8 };

/* dbfSetLocate. */
typedef struct DBSCOPEINFO {
    const char* condition; /* with LOCATE_NEW: the condition text */
    uint16_t options;      /* LOCATE_* bits */
    uint32_t result;       /* out: the record found */
} DBSCOPEINFO;

/* dbfSetFilter: `code` receives the compiled filter (VT_COMPILED). */
typedef struct DBFILTERINFO {
    VALUE code;
    const char* text;
} DBFILTERINFO;

/* A relation from a parent work area to a child (dbfSetRel, dbfChildSync,
 * dbfRelEval). The driver keeps its own copy of each relation; the
 * pending relation of a child points at the parent's copy. */
struct DBRELINFO {
    WORKAREA* parent;
    WORKAREA* child;
    const char* expression; /* relation expression, evaluated in the parent */
    uint32_t further;       /* the caller's further word, kept with the relation */
    void* code;             /* compiled expression (driver-owned in the driver's copies) */
};

/* dbfFilterAlias: one alias entry of the filter dialog. */
typedef struct FILTERALIAS {
    const char* alias;    /* up to 15 characters */
    const char* field;    /* field name */
    uint16_t fieldNumber; /* from 1 */
} FILTERALIAS;

/* dbfTrans / dbfTransRec. */
typedef struct DBTRANSSCOPE {
    const char* condition; /* FOR condition on the source, or null/empty */
} DBTRANSSCOPE;

typedef struct DBTRANSPAIR {
    uint16_t source;      /* source field number, from 1 */
    uint16_t destination; /* destination field number, from 1 */
} DBTRANSPAIR;

enum { TRANS_WHOLE_RECORD = 1, TRANS_WRITE_TEXT = 4, TRANS_TEXT_DELIMITED = 21, TRANS_TEXT_FIXED = 22 };

typedef struct DBTRANSINFO {
    WORKAREA* destination;     /* destination work area (null with a text file) */
    const DBTRANSSCOPE* scope; /* or null */
    uint16_t flags;            /* TRANS_WHOLE_RECORD; with a text file TRANS_WRITE_TEXT writes it, else it is read */
    uint16_t pairCount;
    const DBTRANSPAIR* pairs;
    const char* textFile;      /* text file, or null */
    uint16_t textKind;         /* TRANS_TEXT_DELIMITED or TRANS_TEXT_FIXED */
} DBTRANSINFO;

#ifdef __cplusplus
}
#endif

#endif
