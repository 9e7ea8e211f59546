// The bytes of the benchmark table as a table file holds them: the field
// layout, the header, one record image, and reading PRICE back. The bare
// limit writes and reads files with these, and the checks read the files
// every peer leaves behind.
#pragma once

#include "workload.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

struct FieldLayout {
    const char* name;
    char type;     // C, N, D or L
    int width;     // bytes in the record
    int decimals;  // N only
    int offset;    // first byte in the record image (the status byte is 0)
};

inline constexpr FieldLayout kFields[] = {
    {"TITLE", 'C', 100, 0, 1},   {"ARTIST", 'C', 75, 0, 101}, {"CATEGORY", 'C', 50, 0, 176},
    {"PRICE", 'N', 8, 2, 226},   {"DATE", 'D', 8, 0, 234},    {"MARKED", 'L', 1, 0, 242},
};
inline constexpr int kFieldCount = 6;
inline constexpr int kHeaderLength = 32 * kFieldCount + 33;  // descriptors, then 0x0D
inline constexpr int kRecordLength = 243;                    // status byte + field widths
inline constexpr int kPriceField = 3;                        // index into kFields

// Writes the kHeaderLength header bytes of a table with `count` records.
void formatHeader(uint32_t count, int year, int month, int day, uint8_t* out);

// Writes the kRecordLength bytes of record `r`.
void formatRecord(const Workload& workload, const Record& r, uint8_t* out);

// PRICE of a record image in cents; nonsense text reads as digits it has.
int64_t priceCents(const uint8_t* record);

// Writes the eight "CCYYMMDD" digits of a Julian day.
void formatDateDigits(int32_t julian, char* out);

// What a table file holds, for the checks: records and the sum of PRICE.
struct TableSummary {
    uint64_t records = 0;     // records in the file body
    int64_t priceCents = 0;   // sum over the records read
    uint64_t deleted = 0;     // records marked deleted
    std::string error;        // empty when the file had the expected shape
};
TableSummary summariseTableFile(const std::string& path);

}  // namespace bench
