// The driver's message table: the text of every code it can report, keyed
// by code. "%s" is filled by the engine from the text passed with the code.
#include "vcdx/codes.h"

#include <algorithm>
#include <iterator>

namespace {

// One table entry: a code the driver reports and the text shown for it. The text may carry "%s"
// (as 1400 or 5050 do), and 6900 puts a newline before it.
struct Message {
    // Signed 16-bit, like the code taken by GetMessageText and by the engine's report services;
    // the largest code here, 7800, fits easily.
    int16_t code;
    // Each text is a string literal, so the pointer GetMessageText returns stays valid for the
    // program's life and must not be freed or changed by the caller.
    const char* text;
};

// Sorted by code for the binary search below.
constexpr Message kMessages[] = {
    {100, "ALIAS name has invalid characters"},
    {200, "ALIAS name duplicate"},
    {300, "ALIAS name length range error (1-63 LOCAL/1-10 CS)"},
    {400, "APPEND FROM field type mismatch between files"},
    {500, "APPEND FROM no matching fields in source file"},
    {550, "Bitmap reference required"},
    {560, "Blob reference required"},
    {600, "Database creation error"},
    {650, "Client/server connection error"},
    {656, "Client/server request error"},
    {668, "Client/server not available"},
    {700, "DBF database format error"},
    {750, "DBF must be opened for EXCLUSIVE use"},
    {775, "Dialog in use"},
    {800, "INDEX RDE index format error"},
    {900, "MEMO RDE memo format error"},
    {960, "Invalid SysProp Value : %s"},
    {962, "Password required."},
    {1000, "Field addition attempt to existing database"},
    {1100, "Field extent exceeded"},
    {1200, "Field extent not defined"},
    {1300, "Field name characters invalid"},
    {1400, "Field name duplicated : %s"},
    {1500, "Field not found : %s."},
    {1600, "File creation error : %s."},
    {1700, "File or record lock error"},
    {1800, "File open error : %s."},
    {1900, "File open mode invalid"},
    {2000, "File opened for read only"},
    {2100, "File read error"},
    {2101, "File read error, index header : %s"},
    {2102, "File read error, index page"},
    {2103, "File read error, memo"},
    {2200, "File seek error"},
    {2300, "File seek error (zero length)"},
    {2400, "File unlock error"},
    {2500, "File write error"},
    {2600, "File write error (invalid record number)"},
    {2650, "Invalid base year for set epoch (range 100 to 2999)"},
    {2700, "Invalid child work area"},
    {2800, "Invalid data type specified during replacement"},
    {2900, "Invalid date"},
    {2950, "Invalid DOS file handle detected in lock attempt"},
    {2960, "Invalid order scope"},
    {2980, "Invalid memo block size"},
    {3000, "Invalid record length for WINDOWS"},
    {3100, "Invalid record number"},
    {3150, "Invalid address passed to VTE function"},
    {3154, "Invalid structure file"},
    {3156, "Invalid bitmap file"},
    {3200, "Invalid work area"},
    {3300, "Locate expression not defined"},
    {3400, "Maximum files exceeded (MAX 250) in current task"},
    {3500, "Maximum tasks exceeded (24)"},
    {3600, "Memo field reference required"},
    {3700, "Memo maximum length (65518) exceeded"},
    {3800, "Memo memory allocation error"},
    {3900, "Memo write error"},
    {4000, "Memory allocation error (Vte)"},
    {4100, "Memory allocation error (WINDOWS)"},
    {4200, "Memory deallocation error"},
    {4300, "Order close error"},
    {4650, "Order key delete failure"},
    {4750, "Order key insert failure"},
    {4900, "Order key pointer invalid"},
    {5050, "Order key zero length : %s"},
    {5700, "Order select area invalid"},
    {5800, "Order sort out of memory"},
    {5900, "RDE DLL load error"},
    {6000, "RDE DLL not found or incorrect version"},
    {6100, "RDE type invalid"},
    {6200, "RDE type mismatch"},
    {6215, "Query not optimizable"},
    {6223, "Query bitmap error"},
    {6230, "RDE Unsupported function : %s"},
    {6240, "Waiting for lock. Press ENTER to retry."},
    {6250, "Write failure. Record locked."},
    {6300, "XBase expression alias name not found"},
    {6400, "XBase expression contains unsupported function"},
    {6600, "XBase expression error: number of parameters"},
    {6700, "XBase expression error: type"},
    {6800, "XBase expression evaluation error"},
    {6900, "XBase expression incomplete\n%s"},
    {7000, "XBase expression maximum parameters exceeded"},
    {7100, "XBase expression number of delimiters invalid : %s"},
    {7200, "XBase expression operator invalid : %s"},
    {7400, "XBase expression parameter invalid : %s"},
    {7500, "XBase expression parentheses mismatched : %s"},
    {7600, "XBase expression string delimiter missing : %s"},
    {7800, "XBase expression type must evaluate as LOGICAL (FOR conditions)"},
};

// Checked at compile time, so an entry inserted out of order stops the build instead of making
// lower_bound silently miss codes; equal codes still pass, and lookup would then find the first of
// them.
static_assert(std::is_sorted(std::begin(kMessages), std::end(kMessages),
                             [](const Message& a, const Message& b) { return a.code < b.code; }));

}  // namespace

// Finds a code by binary search over the sorted table and returns its text, or null for any code
// not listed, including zero and negative codes, so callers must check for null.
extern "C" VCDX_EXPORT const char* VCDX_CDECL GetMessageText(int16_t code) {
    // lower_bound yields the first entry whose code is not less than the one asked for: 2101 lands
    // on 2101 itself, while 2150 lands on 2200, the next larger code.
    const auto* it = std::lower_bound(std::begin(kMessages), std::end(kMessages), code,
                                      [](const Message& m, int16_t c) { return m.code < c; });
    // The equality test turns away that neighbour (2150 found 2200, so null comes back), and the
    // end check keeps a code above 7800 from reading past the table.
    return (it != std::end(kMessages) && it->code == code) ? it->text : nullptr;
}
