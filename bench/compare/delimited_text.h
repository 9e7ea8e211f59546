// Reading back an export of the benchmark table as delimited text: one
// line per record, texts in double quotes, values separated by commas.
// Both the driver's export and the SQLite peer's are checked with it.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct TextSummary {
    uint64_t lines = 0;      // records written
    int64_t priceCents = 0;  // sum of the fourth value (PRICE) over them
    std::string error;       // empty when every line had the table's six values
};

// Streams `path`; a final end-of-file byte (0x1A) is allowed.
TextSummary summariseDelimitedText(const std::string& path);

}  // namespace bench
