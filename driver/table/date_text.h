// Dates as text in the engine's date format: a picture in which the letters
// C, Y, M and D stand for century, year, month and day digits ("MM/DD/YY",
// "DD.MM.CCYY", "DD-MMM-YY" with the month by name) and anything else is a
// separator.
#pragma once

#include <string>

namespace vcdx {

// Formats eight "CCYYMMDD" digits by `picture`. A blank date yields the
// picture with C, Y, M and D replaced by spaces.
std::string formatDateText(const char* digits, const char* picture);

// Parses `text` by `picture` into eight "CCYYMMDD" digits. When the text
// gives no century, `epoch` decides (0 = 1900s; else century = epoch / 100,
// one more when the two-digit year is below epoch % 100). Returns false and
// writes eight spaces when the result is no valid date.
bool parseDateText(const char* text, const char* picture, int epoch, char* digits);

}  // namespace vcdx
