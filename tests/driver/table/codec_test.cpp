// Field codecs: numbers as fixed-width text, Julian day numbers and dates
// as text by a picture. Tables of cases plus model checks against exact
// references (integer arithmetic, strtod, std::chrono).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "date_text.h"
#include "julian_date.h"
#include "number_text.h"

namespace vcdx {
namespace {

// The buffer is filled with '?' first, so any position formatNumber leaves unwritten shows up in
// the comparison; a non-positive width gives an empty string.
std::string formatted(double value, int width, int decimals) {
  std::string out(static_cast<std::size_t>(width > 0 ? width : 0), '?');
  formatNumber(value, width, decimals, out.data());
  return out;
}

// A heap copy of exactly the text's bytes, so that reading past the length
// is caught by the address sanitizer.
std::unique_ptr<char[]> exactCopy(const std::string& text) {
  // An empty text still gets a one-byte allocation; callers pass length 0, so that byte is not
  // meant to be read.
  auto copy = std::make_unique<char[]>(text.size() + (text.empty() ? 1 : 0));
  std::memcpy(copy.get(), text.data(), text.size());
  return copy;
}

struct FormatCase {
  double value;
  int width;
  int decimals;
  const char* expected;
};

TEST(FormatNumber, LaysOutRoundsAndOverflows) {
  const double inf = std::numeric_limits<double>::infinity();
  // Each expected text fills exactly `width`. When the number does not fit, decimals are dropped
  // and the value rounded again: 123456.789 at 3 decimals needs 10 characters, so with 1 decimal
  // it becomes "123456.8"; 99.996 rounds to 100.00, six characters, so width 5 gives "100.0";
  // -0.04 at width 4 becomes -0.0 with one decimal and loses its sign, " 0.0".
  const FormatCase cases[] = {
      {3.14159, 8, 2, "    3.14"},
      {-3.14159, 8, 2, "   -3.14"},
      {42, 5, 0, "   42"},
      {-42, 5, 0, "  -42"},
      {0.5, 6, 2, "  0.50"},
      {-0.5, 6, 2, " -0.50"},
      {0.4, 3, 0, "  0"},
      {1234.5678, 10, 4, " 1234.5678"},
      {0.1 + 0.2, 6, 2, "  0.30"},
      // Half away from zero on the decimal value the user sees.
      {2.675, 6, 2, "  2.68"},
      {1.005, 6, 2, "  1.01"},
      {0.045, 5, 2, " 0.05"},
      {1.45, 4, 1, " 1.5"},
      {8.325, 5, 2, " 8.33"},
      {-2.675, 6, 2, " -2.68"},
      {0.125, 5, 2, " 0.13"},
      {2.5, 4, 0, "   3"},
      {-2.5, 4, 0, "  -3"},
      {2.4999, 4, 0, "   2"},
      {9.995, 6, 2, " 10.00"},
      // Zero never carries a sign.
      {-0.0, 5, 2, " 0.00"},
      {-0.001, 6, 2, "  0.00"},
      {-0.4, 3, 0, "  0"},
      {5e-324, 5, 2, " 0.00"},
      // The integer part takes room from the decimals, rounding again.
      {123456.789, 8, 3, "123456.8"},
      {1234567.5, 8, 2, " 1234568"},
      {99.996, 5, 2, "100.0"},
      {-9999.99, 7, 2, " -10000"},
      {-0.5, 4, 2, "-0.5"},
      {-0.04, 4, 2, " 0.0"},
      // Still too wide, or no number at all.
      {99999.5, 5, 1, "*****"},
      {-12345, 5, 0, "*****"},
      {10, 1, 0, "*"},
      {7, 1, 0, "7"},
      {1e300, 10, 2, "**********"},
      {-1e300, 19, 0, "*******************"},
      {std::nan(""), 6, 2, "******"},
      {inf, 6, 2, "******"},
      {-inf, 4, 0, "****"},
      // Decimals are limited to width - 1 and to 15.
      {1.5, 3, 5, "1.5"},
      {1.0 / 3.0, 20, 18, "   0.333333333333333"},
      // Values past the exact integer range of the fast arithmetic.
      {1e15, 20, 2, " 1000000000000000.00"},
      {123456789012.345, 19, 3, "   123456789012.345"},
      {9007199254740993.0, 19, 0, "   9007199254740992"},
      {1e18, 19, 0, "1000000000000000000"},
      {-1e17, 19, 1, "-100000000000000000"},
      {0.000001234, 19, 15, "  0.000001234000000"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " N" << c.width << "," << c.decimals);
    EXPECT_EQ(formatted(c.value, c.width, c.decimals), c.expected);
  }
}

// A width of zero or less must leave the buffer untouched.
TEST(FormatNumber, NonPositiveWidthWritesNothing) {
  char out[4] = {'x', 'x', 'x', 'x'};
  formatNumber(5, 0, 0, out);
  formatNumber(5, -3, 2, out);
  EXPECT_EQ(std::string(out, 4), "xxxx");
}

// The value is the decimal n / 10^scale that a user typed; the expected text
// is n rounded half away from zero to `decimals` with integer arithmetic.
std::string expectedFromDecimal(uint64_t n, int scale, bool negative, int width, int decimals) {
  // unit is 10^(scale - decimals), the part dropped by rounding: for n = 2675, scale 3, decimals
  // 2, unit is 10, 2675 / 10 = 267 and the remainder 5 reaches 10 / 2, so 268 and finally "2.68".
  uint64_t unit = 1;
  for (int i = decimals; i < scale; ++i) unit *= 10;
  // The unit > 1 test matters when decimals equals scale: unit is 1, unit / 2 is 0 and the
  // remainder 0 would otherwise add one.
  uint64_t rounded = n / unit + (n % unit >= unit / 2 && unit > 1 ? 1 : 0);
  std::string digits = std::to_string(rounded);
  // Leading zeros keep one digit before the point: 5 with 2 decimals becomes "005" and then
  // "0.05".
  if (static_cast<int>(digits.size()) <= decimals) {
    digits.insert(0, static_cast<std::size_t>(decimals + 1 - static_cast<int>(digits.size())), '0');
  }
  std::string text = digits;
  if (decimals > 0) text.insert(text.size() - static_cast<std::size_t>(decimals), ".");
  // A value that rounds to zero gets no minus sign, as the format cases require.
  if (negative && rounded != 0) text.insert(0, "-");
  if (static_cast<int>(text.size()) > width) return "";  // not checked here
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// Each value is written as decimal text, turned into a double by strtod like a typed number, and
// compared with integer rounding of the same decimal at width 19.
TEST(FormatNumber, MatchesExactDecimalRoundingOnRandomValues) {
  std::mt19937_64 rng(20261212);
  int checked = 0;
  for (int i = 0; i < 200000; ++i) {
    const int significant = 1 + static_cast<int>(rng() % 15);
    // n stays below 10^15 and is then cut to `significant` digits by dividing away the rest.
    uint64_t n = rng() % 1000000000000000ULL;
    for (int d = significant; d < 15; ++d) n /= 10;
    // Many values end in 5 so that ties are common.
    if (rng() % 2 != 0) n = n / 10 * 10 + 5;
    const int scale = static_cast<int>(rng() % 8);
    // decimals never exceed scale, so rounding only drops digits and never pads.
    const int decimals = static_cast<int>(rng() % (scale + 1));
    const bool negative = rng() % 2 != 0;
    std::string text = std::to_string(n);
    // Zeros are added in front so the text keeps a digit before the point: n = 5 with scale 3
    // becomes "0005" and then "0.005".
    if (static_cast<int>(text.size()) <= scale) {
      text.insert(0, static_cast<std::size_t>(scale + 1 - static_cast<int>(text.size())), '0');
    }
    if (scale > 0) text.insert(text.size() - static_cast<std::size_t>(scale), ".");
    const double value = (negative ? -1 : 1) * std::strtod(text.c_str(), nullptr);
    const std::string expected = expectedFromDecimal(n, scale, negative, 19, decimals);
    if (expected.empty()) continue;
    ++checked;
    ASSERT_EQ(formatted(value, 19, decimals), expected) << (negative ? "-" : "") << text;
  }
  // More than half of the 200000 draws must have reached the check.
  EXPECT_GT(checked, 100000);
}

struct ParseCase {
  const char* text;
  double expected;
};

// Reading stops at the first byte that cannot continue the number: "12abc" gives 12, "1.2.3" gives
// 1.2, "1e5" gives 1, and "- 5" gives 0 because the sign is not directly followed by a digit.
TEST(ParseNumber, ReadsFieldText) {
  const ParseCase cases[] = {
      {"   42.50", 42.5},
      {"", 0},
      {"        ", 0},
      {"-3.25", -3.25},
      {"  -0.5  ", -0.5},
      {"+7", 7},
      {"12abc", 12},
      {"1.2.3", 1.2},
      {".5", 0.5},
      {"5.", 5},
      {"-", 0},
      {".", 0},
      {"***", 0},
      {"1e5", 1},
      {"- 5", 0},
      {"0.1", 0.1},
      {"  123456789012345", 123456789012345.0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    auto copy = exactCopy(text);
    EXPECT_EQ(parseNumber(copy.get(), text.size()), c.expected);
  }
}

// The length bounds the read even when more digits follow; a null pointer with length 0 gives 0.
TEST(ParseNumber, StopsAtLength) {
  EXPECT_EQ(parseNumber("12345", 3), 123);
  EXPECT_EQ(parseInteger("12345", 3), 123);
  EXPECT_EQ(parseNumber("-1", 1), 0);
  EXPECT_EQ(parseNumber(nullptr, 0), 0);
}

// Equality with strtod is exact, including digit strings longer than a double can hold and values
// just past a rounding boundary.
TEST(ParseNumber, EqualsStrtodBitForBit) {
  const char* fixed[] = {"0.30000000000000004", "123456789012345678", "9007199254740993",
                         "0.1000000000000000055511151231257827", "1234567.000000000000000000000000001",
                         "0.000000000000000000000000123", "179769313486231570000000000000000000"
                         "000000000000000000000000000000000000000000000000000000000000000000000000"};
  for (const char* text : fixed) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseNumber(text, std::strlen(text)), std::strtod(text, nullptr));
  }
  // Beyond the range of a double: infinity and zero, as strtod gives.
  const std::string huge = "-3" + std::string(400, '7') + ".5";
  const std::string tiny = "0." + std::string(400, '0') + "1";
  for (const std::string& text : {huge, tiny}) {
    SCOPED_TRACE(text.substr(0, 8));
    EXPECT_EQ(parseNumber(text.data(), text.size()), std::strtod(text.c_str(), nullptr));
  }
  std::mt19937_64 rng(7);
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    const int length = 1 + static_cast<int>(rng() % 22);
    const int point = static_cast<int>(rng() % (length + 1));
    // A point is inserted before digit `point`; point 0 gives a text such as ".123", and point
    // equal to length puts in no point at all.
    for (int k = 0; k < length; ++k) {
      if (k == point) text += '.';
      text += static_cast<char>('0' + rng() % 10);
    }
    if (rng() % 2 != 0) text.insert(0, "-");
    auto copy = exactCopy(text);
    ASSERT_EQ(parseNumber(copy.get(), text.size()), std::strtod(text.c_str(), nullptr)) << text;
  }
}

// The accepted text by the rule the header states, handed to strtod.
double referenceParse(const std::string& text) {
  // Leading blanks and tabs are skipped, one sign is taken, then digits with at most one point;
  // anything else ends the text. "-.5x" gives "-.5", that is -0.5.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string accepted;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) accepted += text[i++];
  int digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    accepted += c;
  }
  // A text without digits gives plain +0.0, so "-" reads as +0 and not -0, which the signbit check
  // relies on.
  return digits == 0 ? 0.0 : std::strtod(accepted.c_str(), nullptr);
}

TEST(ParseNumber, ShortFieldsOfMixedBytesMatchTheRule) {
  // Field-sized texts: every mix of blanks, signs, points, digits and stray
  // bytes (high ones too) must read as the rule says.
  const char alphabet[] = {' ', ' ', ' ', '-', '+', '.', '.', '\t', 'x', '/', ':', '\xFA', '\xFF', '\x39'};
  std::mt19937_64 rng(8);
  for (int i = 0; i < 200000; ++i) {
    const std::size_t length = rng() % 9;
    std::string text(length, ' ');
    if (rng() % 2 == 0) {
      for (char& c : text) {
        // A pick below 10 gives a digit; the other 14 values index the alphabet, where blanks and
        // points appear more than once to come up more often.
        const auto pick = rng() % 24;
        c = pick < 10 ? static_cast<char>('0' + pick) : alphabet[pick - 10];
      }
    } else if (length > 0) {
      // The usual shape, right-aligned: [blanks][-]digits[.digits].
      const std::size_t used = 1 + rng() % length;
      for (std::size_t k = length - used; k < length; ++k) text[k] = static_cast<char>('0' + rng() % 10);
      if (used > 1 && rng() % 2 == 0) text[length - used] = '-';
      if (rng() % 3 != 0) text[length - used + rng() % used] = '.';
    }
    auto copy = exactCopy(text);
    const double got = parseNumber(copy.get(), text.size());
    const double expected = referenceParse(text);
    ASSERT_EQ(got, expected) << '"' << text << '"';
    // ASSERT_EQ treats -0 and +0 as equal, so the sign bit is checked separately.
    ASSERT_EQ(std::signbit(got), std::signbit(expected)) << '"' << text << '"';
  }
}

TEST(ParseNumber, ReadsBackWhatFormatWrote) {
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  for (int i = 0; i < 20000; ++i) {
    const double value = dist(rng);
    // The field is 12 bytes with no terminator; parseNumber gets the length explicitly.
    char field[12];
    formatNumber(value, 12, 3, field);
    const double back = parseNumber(field, sizeof field);
    // Three decimals mean the text is within half of 0.001 of the value; 1e-9 allows for the
    // double arithmetic.
    ASSERT_LE(std::fabs(back - value), 0.0005 + 1e-9) << std::string(field, 12);
  }
}

struct IntegerCase {
  const char* text;
  int64_t expected;
};

// The fraction is cut toward zero ("-17.9" gives -17), and values past the int64 range stop at its
// limits instead of wrapping.
TEST(ParseInteger, TruncatesAndSaturates) {
  const IntegerCase cases[] = {
      {"  42", 42},
      {"-17.9", -17},
      {"17.9", 17},
      {" ", 0},
      {"12x3", 12},
      {"-0", 0},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"-99999999999999999999", std::numeric_limits<int64_t>::min()},
      {"123456789012345678901234567890", std::numeric_limits<int64_t>::max()},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    auto copy = exactCopy(text);
    EXPECT_EQ(parseInteger(copy.get(), text.size()), c.expected);
  }
}

std::string digitsOf(const std::chrono::year_month_day& ymd) {
  char buf[16];
  // Year, month and day are written as eight digits, the year zero-padded to four.
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

TEST(JulianDate, MatchesTheCalendarForEveryDayOfYears1000To9999) {
  using namespace std::chrono;
  constexpr int32_t kUnixEpochDay = 2440588;
  const sys_days first{year{1000} / January / 1};
  const sys_days last{year{9999} / December / 31};
  for (sys_days d = first; d <= last; d += days{1}) {
    const std::string digits = digitsOf(year_month_day{d});
    // sys_days counts days from 1970-01-01, so adding that day's number gives the expected Julian
    // day for d.
    const int32_t expected = static_cast<int32_t>(d.time_since_epoch().count()) + kUnixEpochDay;
    // Each of the roughly 3.3 million days is checked in both directions: digits to day number and
    // back to the same digits.
    const auto day = julianFromDigits(digits.c_str());
    ASSERT_TRUE(day.has_value()) << digits;
    ASSERT_EQ(*day, expected) << digits;
    char back[8];
    ASSERT_TRUE(digitsFromJulian(expected, back)) << digits;
    ASSERT_EQ(std::string(back, 8), digits);
  }
}

TEST(JulianDate, Anchors) {
  EXPECT_EQ(julianFromDigits("20000101"), 2451545);
  EXPECT_EQ(julianFromDigits("10000101"), 2086303);
  EXPECT_EQ(julianFromDigits("99991231"), 5373484);
  char digits[8];
  EXPECT_TRUE(digitsFromJulian(2451545, digits));
  EXPECT_EQ(std::string(digits, 8), "20000101");
  // digitsFromJulian reaches back to year 1, even though julianFromDigits refuses years below
  // 1000.
  EXPECT_TRUE(digitsFromJulian(1721426, digits));
  EXPECT_EQ(std::string(digits, 8), "00010101");
}

TEST(JulianDate, RefusesNoDates) {
  // Among these, 2023 and 2100 are not leap years (2100 is a century not divisible by 400), while
  // 2000 and 2024 below are.
  const char* invalid[] = {"        ", "09991231", "00000101", "20230229", "21000229",
                           "20231301", "20230001", "20230100", "20230431", "2023 101",
                           "abcdefgh", "2023-1-1"};
  for (const char* digits : invalid) {
    SCOPED_TRACE(digits);
    EXPECT_FALSE(julianFromDigits(digits).has_value());
  }
  EXPECT_TRUE(julianFromDigits("20000229").has_value());
  EXPECT_TRUE(julianFromDigits("20240229").has_value());
  EXPECT_FALSE(julianFromDigits(nullptr).has_value());

  // Days outside 1721426..5373484 fail, and the eight digits are overwritten with blanks rather
  // than left as they were.
  const int32_t outside[] = {0, -5, 1721425, 5373485, std::numeric_limits<int32_t>::max(),
                             std::numeric_limits<int32_t>::min()};
  for (int32_t day : outside) {
    SCOPED_TRACE(day);
    char digits[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_FALSE(digitsFromJulian(day, digits));
    EXPECT_EQ(std::string(digits, 8), "        ");
  }
}

struct DateFormatCase {
  const char* digits;
  const char* picture;
  const char* expected;
};

// The output always has the picture's length: MMM gives a three-letter name, nine Ms the full name
// padded with blanks ("May" plus six), four Ms "Sept", and a single M or D keeps only the last
// digit, so December 5 by "M/D/YY" is "2/5/26". Blank or invalid digits keep the separators and
// blank the fields, and a null picture acts as "MM/DD/YY".
TEST(DateText, Formats) {
  const DateFormatCase cases[] = {
      {"20260315", "MM/DD/YY", "03/15/26"},
      {"20260315", "MM/DD/CCYY", "03/15/2026"},
      {"20260315", "DD.MM.YYYY", "15.03.2026"},
      {"20260315", "YYYY-MM-DD", "2026-03-15"},
      {"20260315", "CCYYMMDD", "20260315"},
      {"20260315", "dd/mm/yy", "15/03/26"},
      {"20260305", "DD-MMM-YYYY", "05-Mar-2026"},
      {"20260905", "DD MMMMMMMMM YYYY", "05 September 2026"},
      {"20260505", "DD MMMMMMMMM YYYY", "05 May       2026"},
      {"20260905", "DD MMMM YYYY", "05 Sept 2026"},
      {"20261205", "M/D/YY", "2/5/26"},
      {"19990101", "YY.MM.DD", "99.01.01"},
      {"        ", "MM/DD/YY", "  /  /  "},
      {"        ", "DD-MMM-YYYY", "  -   -    "},
      {"2026 315", "MM/DD/YY", "  /  /  "},
      {"20260315", nullptr, "03/15/26"},
  };
  for (const DateFormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.digits << " by " << (c.picture ? c.picture : "null"));
    const std::string text = formatDateText(c.digits, c.picture);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(text.size(), std::strlen(c.picture ? c.picture : "MM/DD/YY"));
  }
}

struct DateParseCase {
  const char* text;
  const char* picture;
  int epoch;
  const char* expected;  // eight spaces when no date
};

// A two-digit year falls in the hundred years starting at the epoch: with 1950, 26 becomes 2026,
// 50 stays 1950 and 49 becomes 2049; with 2950, 26 becomes 3026; epoch 0 puts it in the 1900s. A
// four-digit year in the text wins over a YY picture, and month names match in any case and by
// prefix.
TEST(DateText, Parses) {
  const DateParseCase cases[] = {
      {"03/15/26", "MM/DD/YY", 0, "19260315"},
      {"03/15/26", "MM/DD/YY", 1950, "20260315"},
      {"03/15/50", "MM/DD/YY", 1950, "19500315"},
      {"03/15/49", "MM/DD/YY", 1950, "20490315"},
      {"03/15/26", "MM/DD/YY", 2000, "20260315"},
      {"03/15/99", "MM/DD/YY", 2000, "20990315"},
      {"03/15/26", "MM/DD/YY", 1900, "19260315"},
      {"03/15/26", "MM/DD/YY", 2950, "30260315"},
      // Shorter texts line up by their separators.
      {"3/5/26", "MM/DD/YY", 1950, "20260305"},
      {" 3/ 5/26", "MM/DD/YY", 1950, "20260305"},
      {"03-05-26", "MM/DD/YY", 1950, "20260305"},
      {"03/15/2026", "MM/DD/YY", 0, "20260315"},
      {"15.03.2026", "DD.MM.CCYY", 0, "20260315"},
      {"15.03.2026", "DD.MM.YYYY", 0, "20260315"},
      {"15.03.26", "DD.MM.YYYY", 1950, "20260315"},
      {"2026-03-15", "YYYY-MM-DD", 0, "20260315"},
      {"20260315", "CCYYMMDD", 0, "20260315"},
      {"260315", "YYMMDD", 1950, "20260315"},
      {"15/03/26", "dd/mm/yy", 1950, "20260315"},
      // Months by name.
      {"05-Mar-2026", "DD-MMM-YYYY", 0, "20260305"},
      {"05-MAR-2026", "DD-MMM-YYYY", 0, "20260305"},
      {"05-march-2026", "DD-MMM-YYYY", 0, "20260305"},
      {"05-Ma-2026", "DD-MMM-YYYY", 0, "20260305"},
      {"05-Jun-26", "DD-MMM-YY", 1950, "20260605"},
      {"05-03-2026", "DD-MMM-YYYY", 0, "20260305"},
      {"05MAR2026", "DDMMMYYYY", 0, "20260305"},
      {"5 September 2026", "D MMMM YYYY", 0, "20260905"},
      {"05-Xyz-2026", "DD-MMM-YYYY", 0, "        "},
      {"05--2026", "DD-MMM-YYYY", 0, "        "},
      // Leap days and impossible dates.
      {"02/29/24", "MM/DD/YY", 1950, "20240229"},
      {"02/29/00", "MM/DD/YY", 1950, "20000229"},
      {"02/29/23", "MM/DD/YY", 1950, "        "},
      {"02/30/24", "MM/DD/YY", 1950, "        "},
      {"13/01/26", "MM/DD/YY", 1950, "        "},
      {"00/10/26", "MM/DD/YY", 1950, "        "},
      {"10/32/26", "MM/DD/YY", 1950, "        "},
      {"03/15/0999", "MM/DD/YY", 0, "        "},
      {"03/15/26", "MM/DD/CCYY", 1950, "20260315"},
      {"03/15/  ", "MM/DD/YY", 0, "19000315"},
      // Blank, empty and malformed text.
      {"  /  /  ", "MM/DD/YY", 1950, "        "},
      {"", "MM/DD/YY", 1950, "        "},
      {"03/15/26x", "MM/DD/YY", 1950, "        "},
      {"12345/1/26", "MM/DD/YY", 1950, "        "},
      {"2026031", "CCYYMMDD", 0, "20260301"},
      {"202603", "CCYYMMDD", 0, "        "},
      {"2026O315", "CCYYMMDD", 0, "        "},
      {"03/15", "MM/DD/YY", 1950, "        "},
      {"000000000000000000000000", "YYYYYYYYYYYYYYYYYYYYMMDD", 0, "        "},
      {"999999999999999999990101", "YYYYYYYYYYYYYYYYYYYYMMDD", 0, "        "},
      {"000000000000000020260101", "YYYYYYYYYYYYYYYYYYYYMMDD", 0, "20260101"},
      {"03/15/", "MM/DD/YY", 1950, "        "},
  };
  for (const DateParseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" by " << c.picture << " epoch " << c.epoch);
    // The digits are filled with 'x' first, so the test sees that a failure writes eight blanks.
    char digits[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    const bool ok = parseDateText(c.text, c.picture, c.epoch, digits);
    EXPECT_EQ(std::string(digits, 8), c.expected);
    // The result must be true exactly when a date came out.
    EXPECT_EQ(ok, std::string(c.expected) != "        ");
  }
}

TEST(DateText, RoundTripsThroughEveryPictureWithACentury) {
  // All of these pictures carry a four-digit year, so epoch 0 does not change the century on the
  // way back.
  const char* pictures[] = {"MM/DD/CCYY", "DD.MM.YYYY", "YYYY-MM-DD", "CCYYMMDD",
                            "DD-MMM-YYYY", "DD MMMMMMMMM YYYY", "DD MMMM CCYY", "YYYY/MM/DD",
                            "YYYYMMDD", "DDMMMYYYY"};
  std::mt19937 rng(3);
  // The range runs from 1000-01-01 to 9999-12-31, the bounds checked in Anchors.
  std::uniform_int_distribution<int32_t> days(2086303, 5373484);
  for (int i = 0; i < 2000; ++i) {
    char digits[8];
    ASSERT_TRUE(digitsFromJulian(days(rng), digits));
    for (const char* picture : pictures) {
      const std::string text = formatDateText(digits, picture);
      char back[8];
      ASSERT_TRUE(parseDateText(text.c_str(), picture, 0, back)) << text << " by " << picture;
      ASSERT_EQ(std::string(back, 8), std::string(digits, 8)) << text << " by " << picture;
    }
  }
}

}  // namespace
}  // namespace vcdx
