// Compile-time guards of the binary interface: the function table's size and
// the layouts of the records shared with the engine on this platform.
#include "vcdx/entry.h"

#include <cstddef>

// Slot numbers are fixed positions in the table the engine calls through. Renumbering or inserting
// a slot fails to compile here instead of shifting every later entry.
static_assert(SLOT_COUNT == 76, "the function table has 76 slots");
static_assert(SLOT_dbfOpen == 30 && SLOT_dbfUnsupported == 44 && SLOT_dbfDecryptDbf == 74 && SLOT_CUSTOM_KEY == 75);
static_assert(SVC_COUNT == 35 && VCDX_MAX_AREAS == 250);

// Pointer-sized fields move everything after them, so each offset below is given as a pair: one
// value for 64-bit builds and one for 32-bit builds.
constexpr bool k64 = sizeof(void*) == 8;
constexpr std::size_t P = sizeof(void*);

// The first four fields sit at multiples of P.
static_assert(offsetof(WORKAREA, fieldExtent) == 0);
static_assert(offsetof(WORKAREA, engineBlock) == P);
static_assert(offsetof(WORKAREA, pendingRel) == 2 * P);
static_assert(offsetof(WORKAREA, childStarts) == 3 * P);
// From here on, the gaps between pairs give field sizes. For example, currentOrder spans 32 to 34
// on 64-bit builds, and orders at 40 rather than 36 shows pointer alignment padding.
static_assert(offsetof(WORKAREA, lockScheme) == (k64 ? 28 : 16));
static_assert(offsetof(WORKAREA, currentOrder) == (k64 ? 32 : 20));
static_assert(offsetof(WORKAREA, orderCount) == (k64 ? 34 : 22));
static_assert(offsetof(WORKAREA, orders) == (k64 ? 40 : 24));
static_assert(offsetof(WORKAREA, encrypted) == (k64 ? 48 : 28));
static_assert(offsetof(WORKAREA, key) == (k64 ? 49 : 29));
static_assert(offsetof(WORKAREA, dbf) == (k64 ? 64 : 40));
static_assert(offsetof(WORKAREA, waitForLock) == (k64 ? 72 : 44));
static_assert(offsetof(WORKAREA, giveUp) == (k64 ? 76 : 48));
static_assert(offsetof(WORKAREA, lastField) == (k64 ? 80 : 52));
static_assert(offsetof(WORKAREA, result) == (k64 ? 88 : 56));
// `result` must be the last field and leave no tail padding. On 64-bit builds that is 88 + 24 =
// 112 bytes.
static_assert(sizeof(WORKAREA) == offsetof(WORKAREA, result) + sizeof(VALUE));

static_assert(offsetof(VALUE, type) == 0 && offsetof(VALUE, length) == 2);
static_assert(offsetof(VALUE, decimals) == 4 && offsetof(VALUE, fieldPos) == 6);
// `data` is 8 bytes at offset 8 on both platforms, so it starts on an 8-byte boundary.
static_assert(offsetof(VALUE, data) == 8 && sizeof(VALUE{}.data) == 8);
static_assert(offsetof(VALUE, extra) == 16);
static_assert(sizeof(VALUE) == 24 || (!k64 && sizeof(VALUE) == 20)); // 20 where doubles align to 4

static_assert(offsetof(DBOPENINFO, area) == 0 && offsetof(DBOPENINFO, fileName) == P);
static_assert(offsetof(DBOPENINFO, alias) == 2 * P && offsetof(DBOPENINFO, shared) == 3 * P);
// On 64-bit builds the size is 3 × 8 + 4 + 4 = 32, and on 32-bit builds 3 × 4 + 4 + 4 = 20.
// Neither has padding after readOnly.
static_assert(offsetof(DBOPENINFO, readOnly) == 3 * P + 4 && sizeof(DBOPENINFO) == (k64 ? 32 : 20));

static_assert(offsetof(DBFIELDINFO, name) == 0 && offsetof(DBFIELDINFO, type) == P);
static_assert(offsetof(DBFIELDINFO, variant) == P + 2 && offsetof(DBFIELDINFO, width) == P + 4);
// A pointer followed by four 2-byte fields gives 8 + 8 = 16 bytes on 64-bit builds and 4 + 8 = 12
// on 32-bit builds.
static_assert(offsetof(DBFIELDINFO, decimals) == P + 6 && sizeof(DBFIELDINFO) == (k64 ? 16 : 12));

static_assert(offsetof(DBLOCKINFO, recno) == 0 && offsetof(DBLOCKINFO, method) == 4);
// On 64-bit builds, `list` at 16 leaves 4 bytes of padding after `result`, and `count` follows the
// pointer at 24.
static_assert(offsetof(DBLOCKINFO, result) == 8 && offsetof(DBLOCKINFO, list) == (k64 ? 16 : 12));
static_assert(offsetof(DBLOCKINFO, count) == (k64 ? 24 : 16) && sizeof(DBLOCKINFO) == (k64 ? 32 : 20));

// No field here depends on pointer size, so the layout is the same on both platforms. At 18 bytes
// in total, the fields sit with no alignment padding.
static_assert(offsetof(DBFIELDENTRY, type) == 11 && offsetof(DBFIELDENTRY, width) == 12);
static_assert(offsetof(DBFIELDENTRY, decimals) == 14 && offsetof(DBFIELDENTRY, offset) == 16);
static_assert(sizeof(DBFIELDENTRY) == 18);
