// Numbers as the text of numeric fields: right-aligned in a fixed width with
// a fixed number of decimals, and parsed back from such text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vcdx {

// Writes `value` as exactly `width` bytes (no terminator) with `decimals`
// decimals (at most 15 and at most width - 1). When the integer part does not
// fit, trailing decimals are dropped to make room (the value is rounded
// again to the decimals kept, the point goes when none are left); when it
// still does not fit the field is filled with '*', as it is for NaN and
// infinities. Rounding is half away from zero on the shortest decimal text
// that reads back as `value` (2.675 gives "2.68"); zero never shows a sign.
// A width of 0 or less writes nothing.
void formatNumber(double value, int width, int decimals, char* out);

// Parses a numeric field's text: blanks before, an optional sign, digits and
// one decimal point; reading stops at the first other byte and never goes
// past `length`. Blank or unreadable text gives 0. The double is correctly
// rounded (the same as strtod of the accepted text).
double parseNumber(const char* text, std::size_t length);
// The same text as an integer: the fraction is cut off (toward zero) and a
// value beyond the 64-bit range gives the nearest end of the range.
int64_t parseInteger(const char* text, std::size_t length);

}  // namespace vcdx
