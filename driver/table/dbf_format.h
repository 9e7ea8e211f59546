// The bytes of a table file's header and field descriptors, and the checks
// every number read from them passes before the driver trusts it.
//
// File header (32 bytes at offset 0, numbers little-endian):
//   0  1  version: 0x03 plain, 0xF5 with memo fields, 0x06/0xF6 enciphered
//   1  1  year of last update - 1900
//   2  1  month (1-12)
//   3  1  day
//   4  4  record count (unsigned)
//   8  2  header length = 32 x fields + 33
//  10  2  record length = 1 + sum of the field widths
//  12 20  zero (others' files put flags in 28 and 29; ignored)
// Field descriptors (32 bytes each from offset 32, in record order):
//   0 11  name, upper case, zero-padded
//  11  1  type letter C N F D L M V
//  12  4  zero (others' files may hold the field offset; ignored)
//  16  1  width (type C: bytes 16-17 hold a 16-bit width)
//  17  1  decimals (0 for C)
//  18 14  zero
// Then 0x0D ends the header; a new file has 0x1A right after it. Record n
// (from 1) starts at header length + (n - 1) x record length; its byte 0 is
// the status: ' ' live, '*' deleted, 'E'/'D' the same two enciphered.
#pragma once

#include "status.h"
#include "vcdx/records.h"

#include <cstddef>
#include <cstdint>

namespace vcdx {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr uint16_t kMaxHeaderLength = 0x7FFF;
constexpr uint16_t kMaxRecordLength = 32733;
constexpr uint8_t kVersionPlain = 0x03;
constexpr uint8_t kVersionMemo = 0xF5;
constexpr uint8_t kVersionCipher = 0x06;
constexpr uint8_t kVersionCipherMemo = 0xF6;
constexpr uint8_t kHeaderEnd = 0x0D;
constexpr uint8_t kFileEnd = 0x1A;

// One field of a table, as the driver keeps it (and as WORKAREA::lastField
// shows it to the engine).
using FieldEntry = DBFIELDENTRY;

// Characters of aliases and field names: A-Z a-z 0-9 and '_', whatever the
// locale says about letters.
inline bool isNameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void putLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Checks the 32-byte prologue of an existing file of `fileSize` bytes:
// version, header length within bounds and within the file. 700 otherwise.
Status checkPrologue(const uint8_t* header, uint64_t fileSize);

// Upper bound of the descriptors a header of `headerLength` bytes holds.
inline uint16_t descriptorSlots(uint16_t headerLength) {
    return headerLength < 64 ? 0 : static_cast<uint16_t>(headerLength / kDescriptorSize - 1);
}

// Reads the descriptors of a whole header into `fields` (room for
// descriptorSlots entries), giving offsets from 1. Stops early at a 0x0D
// terminator. Errors: 700 (no fields, zero width, a date not 8 wide, a
// record-length word that disagrees), 3000 (record longer than 32733).
Status parseDescriptors(const uint8_t* header, uint16_t headerLength, FieldEntry* fields, uint16_t& count,
                        uint16_t& recordLength);

// Writes one descriptor (32 bytes).
void writeDescriptor(const FieldEntry& field, uint8_t* out);

// Puts today's date into header bytes 1 to 3. The calendar is consulted at
// most once per day.
void stampToday(uint8_t* header);

}  // namespace vcdx
