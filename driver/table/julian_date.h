// Dates as Julian day numbers (Gregorian calendar; 2000-01-01 is 2451545) and
// as the eight "CCYYMMDD" digits a date field stores.
#pragma once

#include <cstdint>
#include <optional>

namespace vcdx {

// The day number of eight "CCYYMMDD" digits; nothing for a blank date, a
// year below 1000 or an impossible month or day.
std::optional<int32_t> julianFromDigits(const char* digits);

// Writes the eight digits of day number `day`; day 0 (or a day outside years
// 1..9999) writes eight spaces and returns false.
bool digitsFromJulian(int32_t day, char* digits);

}  // namespace vcdx
