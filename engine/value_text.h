// Reading the texts a program hands to zr_Replace: numbers, logicals and
// CCYYMMDD dates. Pure functions, no engine state.
#pragma once

#include <optional>
#include <string_view>

namespace vte {

// Decimal text with optional blanks around it and an optional sign;
// nullopt when it is not a finite number.
std::optional<double> parseNumber(std::string_view text);

// T t Y y (optionally dotted: ".T.") = true, F f N n = false; nullopt else.
std::optional<bool> parseLogical(std::string_view text);

// Exactly eight digits forming a real calendar date (year 1 to 9999).
bool isDateDigits(std::string_view text);

bool isBlank(std::string_view text);

} // namespace vte
