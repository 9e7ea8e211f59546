// Julian day numbers to and from the eight "CCYYMMDD" digits of a date
// field, in the proleptic Gregorian calendar.
#include "julian_date.h"

#include <cstring>

namespace vcdx {
namespace {

constexpr int32_t kDayBeforeYearOne = 1721425;  // day number of 31 December of year 0
constexpr int32_t kUnixEpochDay = 2440588;      // day number of 1970-01-01
constexpr int32_t kLastDay = 5373484;           // day number of 9999-12-31

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// Days before the first of each month in a common year.
constexpr int kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool readDigits(const char* text, int count, int& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// "00" to "99", so that a date's digits take four table copies.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs;

void writePair(int value, char* out) { std::memcpy(out, kDigitPairs.text + 2 * value, 2); }

}  // namespace

std::optional<int32_t> julianFromDigits(const char* digits) {
  if (digits == nullptr) return std::nullopt;
  int year = 0;
  int month = 0;
  int day = 0;
  // Anything but eight digits (blanks of an empty date, stray bytes of a
  // damaged record) is no date.
  if (!readDigits(digits, 4, year) || !readDigits(digits + 4, 2, month) ||
      !readDigits(digits + 6, 2, day)) {
    return std::nullopt;
  }
  if (year < 1000 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
    return std::nullopt;
  }
  const int dayOfYear = kDaysBeforeMonth[month - 1] + (month > 2 && isLeap(year) ? 1 : 0) + day;
  const int32_t y = year - 1;
  return dayOfYear + 365 * y + y / 4 - y / 100 + y / 400 + kDayBeforeYearOne;
}

bool digitsFromJulian(int32_t day, char* digits) {
  if (day <= kDayBeforeYearOne || day > kLastDay) {
    std::memset(digits, ' ', 8);
    return false;
  }
  // Civil date from a day count relative to 1970-01-01, with years starting
  // in March so that the leap day falls at the end of each cycle year.
  const int32_t z = day - kUnixEpochDay + 719468;
  const int32_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int32_t dayOfEra = z - era * 146097;
  const int32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int32_t mp = (5 * dayOfYear + 2) / 153;
  const int32_t dayOfMonth = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int32_t month = mp < 10 ? mp + 3 : mp - 9;
  const int32_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  writePair(year / 100, digits);
  writePair(year % 100, digits + 2);
  writePair(month, digits + 4);
  writePair(dayOfMonth, digits + 6);
  return true;
}

}  // namespace vcdx
