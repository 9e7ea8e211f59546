/* Error codes the driver reports through the engine (service 24 with a text
 * for "%s", or service 33 by code alone). The texts live in the driver
 * (driver/table/messages.cpp) and are reached with GetMessageText. */
#ifndef VCDX_CODES_H
#define VCDX_CODES_H

#include "abi.h"

enum {
    E_ALIAS_CHARS = 100,
    E_ALIAS_DUPLICATE = 200,
    E_ALIAS_LENGTH = 300,
    E_APPEND_TYPE_MISMATCH = 400,
    E_APPEND_NO_FIELDS = 500,
    E_BITMAP_REQUIRED = 550,
    E_BLOB_REQUIRED = 560,
    E_CREATE = 600,
    E_DBF_FORMAT = 700,
    E_NEED_EXCLUSIVE = 750,
    E_DIALOG_IN_USE = 775,
    E_INDEX_FORMAT = 800,
    E_MEMO_FORMAT = 900,
    E_SYSPROP_VALUE = 960,
    E_PASSWORD_REQUIRED = 962,
    E_FIELD_TO_EXISTING = 1000,
    E_FIELD_EXTENT_EXCEEDED = 1100,
    E_FIELD_EXTENT_UNDEFINED = 1200,
    E_FIELD_NAME_CHARS = 1300,
    E_FIELD_NAME_DUPLICATE = 1400,
    E_FIELD_NOT_FOUND = 1500,
    E_FILE_CREATE = 1600,
    E_LOCK = 1700,
    E_FILE_OPEN = 1800,
    E_OPEN_MODE = 1900,
    E_READ_ONLY = 2000,
    E_READ = 2100,
    E_READ_INDEX_HEADER = 2101,
    E_READ_INDEX_PAGE = 2102,
    E_READ_MEMO = 2103,
    E_SEEK = 2200,
    E_SEEK_ZERO = 2300,
    E_UNLOCK = 2400,
    E_WRITE = 2500,
    E_WRITE_RECNO = 2600,
    E_EPOCH_RANGE = 2650,
    E_CHILD_AREA = 2700,
    E_REPLACE_TYPE = 2800,
    E_DATE = 2900,
    E_ORDER_2960 = 2960,
    E_LOCK_HANDLE = 2950,
    E_MEMO_BLOCK_SIZE = 2980,
    E_RECORD_LENGTH = 3000,
    E_RECNO = 3100,
    E_BAD_ADDRESS = 3150,
    E_STRUCTURE_FILE = 3154,
    E_ORDER_3156 = 3156,
    E_WORKAREA = 3200,
    E_LOCATE_UNDEFINED = 3300,
    E_MAX_FILES = 3400,
    E_MAX_TASKS = 3500,
    E_MEMO_REQUIRED = 3600,
    E_MEMO_TOO_LONG = 3700,
    E_MEMO_ALLOC = 3800,
    E_MEMO_WRITE = 3900,
    E_ALLOC_VTE = 4000,
    E_ALLOC_WINDOWS = 4100,
    E_FREE = 4200,
    E_ORDER_CLOSE = 4300,
    E_ORDER_KEY_DELETE = 4650,
    E_ORDER_KEY_INSERT = 4750,
    E_ORDER_KEY_POINTER = 4900,
    E_ORDER_KEY_ZERO = 5050,
    E_ORDER_SELECT = 5700,
    E_ORDER_SORT_MEMORY = 5800,
    E_DLL_LOAD = 5900,
    E_DLL_NOT_FOUND = 6000,
    E_RDE_TYPE = 6100,
    E_RDE_MISMATCH = 6200,
    E_ORDER_6215 = 6215,
    E_ORDER_6223 = 6223,
    E_UNSUPPORTED = 6230,
    E_LOCK_WAIT = 6240,
    E_RECORD_LOCKED = 6250,
    E_EXPR_ALIAS = 6300,
    E_EXPR_FUNCTION = 6400,
    E_EXPR_PARAM_COUNT = 6600,
    E_EXPR_TYPE = 6700,
    E_EXPR_EVAL = 6800,
    E_EXPR_INCOMPLETE = 6900,
    E_EXPR_MAX_PARAMS = 7000,
    E_EXPR_DELIMITERS = 7100,
    E_EXPR_OPERATOR = 7200,
    E_EXPR_PARAMETER = 7400,
    E_EXPR_PARENTHESES = 7500,
    E_EXPR_STRING_DELIMITER = 7600,
    E_EXPR_NOT_LOGICAL = 7800
};

#ifdef __cplusplus
extern "C" {
#endif

/* The message text of a code ("%s" unfilled), or null for an unknown code.
 * The text is static and owned by the driver. */
VCDX_EXPORT const char* VCDX_CDECL GetMessageText(int16_t code);

#ifdef __cplusplus
}
#endif

#endif
