// Numbers as the text of numeric fields: right-aligned in a fixed width with
// a fixed number of decimals, and parsed back from such text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vcdx {

// Writes `value` as exactly `width` bytes (no terminator) with `decimals`
// decimals (at most 15 and at most width - 1). When the integer part does not
// fit, trailing decimals are dropped to make room; when it still does not
// fit the field is filled with '*'.
void formatNumber(double value, int width, int decimals, char* out);

// Parses a numeric field's text: blanks around, an optional sign, digits and
// one decimal point. Blank or unreadable text gives 0.
double parseNumber(const char* text, std::size_t length);
int64_t parseInteger(const char* text, std::size_t length);

}  // namespace vcdx
