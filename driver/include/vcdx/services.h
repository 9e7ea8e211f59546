/* What the driver asks of the table engine: the 35-slot service table given
 * to LoadFuncTable and the task state record returned by service 18.
 * Slots 0, 5, 15, 18, 24, 30 and 33 have fixed roles; the other named slots
 * are this engine's choice and serve the index, expression, relation and
 * dialog code. Unnamed slots are reserved and may be null. */
#ifndef VCDX_SERVICES_H
#define VCDX_SERVICES_H

#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SVC_WAIT_QUERY = 0,          /* asked by dbfFlush/dbfAppend when waitForLock is set */
    SVC_KEY_COMPARE = 1,         /* three-way key comparison under the collation */
    SVC_KEY_COMPLEMENT = 2,      /* complement a key for descending orders */
    SVC_SET_FILTER = 3,          /* hand a filter text to the engine */
    SVC_IS_WINDOW = 4,           /* is the progress handle still alive? */
    SVC_ALLOC = 5,               /* zero-filled allocation, null when exhausted */
    SVC_DISPATCH = 6,            /* dispatch pending user-interface messages */
    SVC_KEY_DOWN = 7,            /* deliver a key-down (negative percentage) to a handle */
    SVC_NEW_RELATION = 8,        /* a relation was added to the current area */
    SVC_PICTURE = 9,             /* hand a picture memo's bitmap to the program (its clipboard) */
    SVC_OPEN_PRODUCTION = 15,    /* open the current area's production index (arg 0) */
    SVC_TASK_STATE = 18,         /* the engine's VCDX_TASKSTATE */
    SVC_REPORT_ERROR = 24,       /* report code + optional text for "%s" */
    SVC_FREE = 30,               /* free a block from SVC_ALLOC */
    SVC_REPORT_CODE = 33,        /* report by code alone; also the 6240 lock wait */
    SVC_COUNT = 35
};

typedef void(VCDX_API* VCDX_PROC)(void); /* generic slot; cast to the typed form */

typedef int32_t(VCDX_API* VCDX_SVC_WAIT_QUERY)(void);
typedef int32_t(VCDX_API* VCDX_SVC_KEY_COMPARE)(const uint8_t* a, const uint8_t* b, uint16_t length,
                                                uint16_t collation, int16_t isCharacter);
typedef void(VCDX_API* VCDX_SVC_KEY_COMPLEMENT)(uint8_t* key, uint16_t length);
typedef int16_t(VCDX_API* VCDX_SVC_SET_FILTER)(const char* text);
typedef int32_t(VCDX_API* VCDX_SVC_IS_WINDOW)(void* handle);
typedef void*(VCDX_API* VCDX_SVC_ALLOC)(uint32_t bytes);
typedef void(VCDX_API* VCDX_SVC_DISPATCH)(void);
typedef void(VCDX_API* VCDX_SVC_KEY_DOWN)(void* handle, int32_t keyCode);
typedef void(VCDX_API* VCDX_SVC_NEW_RELATION)(WORKAREA* child);
/* The device-independent bitmap (a bitmap file without its 14-byte file
 * header), valid during the call only, and the owner handle the caller gave
 * in VALUE.length. Returns 1 when the program took the picture, 0 when
 * nobody is connected (the driver then returns the bitmap bytes). */
typedef int16_t(VCDX_API* VCDX_SVC_PICTURE)(const uint8_t* bitmap, uint32_t length, uint32_t owner);
typedef int16_t(VCDX_API* VCDX_SVC_OPEN_PRODUCTION)(int32_t flag);
typedef struct VCDX_TASKSTATE*(VCDX_API* VCDX_SVC_TASK_STATE)(void);
typedef void(VCDX_API* VCDX_SVC_REPORT_ERROR)(int16_t code, const char* text);
typedef void(VCDX_API* VCDX_SVC_FREE)(void* block);
typedef int16_t(VCDX_API* VCDX_SVC_REPORT_CODE)(int16_t code);

/* The engine's service table: 35 routine addresses. */
typedef struct VCDX_SERVICES {
    VCDX_PROC slot[SVC_COUNT];
} VCDX_SERVICES;

enum { VCDX_MAX_AREAS = 250 };

typedef struct VCDX_AREASLOT {
    uint16_t area;      /* engine work-area number, 0 = free slot */
    WORKAREA* workarea; /* null when free */
} VCDX_AREASLOT;

/* The engine's task state (service 18). The driver reads it and rarely
 * writes it; new items are only ever added at the end. */
typedef struct VCDX_TASKSTATE {
    uint16_t deleted;                   /* nonzero = filtered moves pass over deleted records */
    char dateFormat[32];                /* picture of C D M Y and separators, e.g. "MM/DD/YY" */
    uint16_t epoch;                     /* base year of two-digit years; 0 = 1900s */
    uint16_t lockRetrySeconds;          /* lock retry period; 0 is taken as 1 */
    uint16_t currentArea;               /* current work-area number */
    char scratch[512];                  /* scratch buffer */
    VCDX_AREASLOT areas[VCDX_MAX_AREAS];/* the engine's work-area slots */
    uint16_t memoBlockSize;             /* block size for new memo files */
    uint16_t localDrive;                /* 1 = shared tables on local fixed drives act exclusive */
    uint16_t blobHeader;                /* nonzero = memory blobs get the blob header */
    char errorText[256];                /* scratch text for error messages */
    uint16_t noProductionIndex;         /* nonzero = don't open the .CDX automatically */
    uint16_t collation;                 /* collation passed to key comparisons */
    uint16_t maxResultLength;           /* longest character result of an expression */
    void* progressWindow;               /* progress handle of order builds, pack and transfer */
    uint16_t softSeek;                  /* nonzero = a failed seek stops on the next key */
    uint16_t exact;                     /* nonzero = "=" on texts needs equal lengths */
    uint16_t additiveQuery;             /* nonzero = a new query adds its records to the current one */
    uint16_t singleFieldMatch;          /* nonzero = an order keyed on one field answers queries on that field */
    uint16_t querySecondPass;           /* nonzero = the optimiser tries every order a second time */
} VCDX_TASKSTATE;

#ifdef __cplusplus
}
#endif

#endif
