// Dates as text in the engine's date format: a picture in which the letters
// C, Y, M and D stand for century, year, month and day digits ("MM/DD/YY",
// "DD.MM.CCYY", "DD-MMM-YY" with the month by name) and anything else is a
// separator. Letters may be upper or lower case. Runs of one letter:
//   CC    century digits          YY   the year within the century
//   YYYY  (three or more Y) all four year digits, the same as CCYY
//   MM    month digits            DD   day digits
//   MMM   (three or more M) the English month name, cut to the run's length
//         and padded with blanks: "MMM" gives "Mar", "MMMMMMMMM" "March    "
// A formatted text is exactly as long as its picture, so a caller's buffer
// sized by the picture always holds it; a run of one digit letter therefore
// shows only the last digit (use "MM", not "M").
#pragma once

#include <string>

namespace vcdx {

// Formats eight "CCYYMMDD" digits by `picture`. A blank date (or anything
// but eight digits) yields the picture with C, Y, M and D replaced by spaces.
std::string formatDateText(const char* digits, const char* picture);

// Parses `text` by `picture` into eight "CCYYMMDD" digits. Fields that
// follow each other without a separator ("CCYYMMDD") are read position by
// position; any other field takes leading blanks and then the digits up to
// the next non-digit, so "3/5/26", " 3/ 5/26" and "03-05-26" all read by
// "MM/DD/YY"; a field of blanks reads as 0. A month-name field takes the
// letters there and compares the first three with the English names (or a
// month number). A year field given three or four digits is the full year;
// with two digits and no century field, `epoch` decides (0 = 1900s; else
// century = epoch / 100, one more when the two-digit year is below
// epoch % 100). Text left after the last field must be blank. Returns false
// and writes eight spaces when the result is no valid date with a year of
// 1000 or later; a blank text is such a case (and eight spaces are also what
// an empty date field holds). A null picture or "" means "MM/DD/YY".
bool parseDateText(const char* text, const char* picture, int epoch, char* digits);

}  // namespace vcdx
