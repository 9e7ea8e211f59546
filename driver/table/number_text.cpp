// Numeric field text: formatting a double into a fixed-width field and
// parsing such text back. Both sit on bulk-load and full-scan hot paths, so
// the usual cases run on integer arithmetic and hand the rare ones to exact
// (but slower) routines.
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vcdx {
namespace {

constexpr int kMaxDecimals = 15;
// Integer digits of the largest double (309) plus decimals and a carry.
constexpr int kMaxDigits = 309 + kMaxDecimals + 2;

constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kPow10Int[] = {1ULL,
                                  10ULL,
                                  100ULL,
                                  1000ULL,
                                  10000ULL,
                                  100000ULL,
                                  1000000ULL,
                                  10000000ULL,
                                  100000000ULL,
                                  1000000000ULL,
                                  10000000000ULL,
                                  100000000000ULL,
                                  1000000000000ULL,
                                  10000000000000ULL,
                                  100000000000000ULL,
                                  1000000000000000ULL,
                                  10000000000000000ULL,
                                  100000000000000000ULL,
                                  1000000000000000000ULL};

// |value| rounded to a number of decimals: the integer digits (at least one)
// followed by exactly that many fraction digits.
struct Rounded {
  char digits[kMaxDigits];
  int intLen = 0;
  int fracLen = 0;
  bool isZero = true;
};

int writeUnsigned(uint64_t n, char* out) {
  char tmp[20];
  int len = 0;
  do {
    tmp[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  for (int i = 0; i < len; ++i) out[i] = tmp[len - 1 - i];
  return len;
}

// Exact path: the shortest text that reads back as `magnitude` is what the
// user typed or computed ("2.675", not 2.67499999...), so it is rounded half
// away from zero as decimal text.
void roundSlow(double magnitude, int decimals, Rounded& r) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  const char* end = res.ptr;
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(end - buf)));
  char mantissa[24];
  int mLen = 0;
  for (const char* p = buf; p < e; ++p) {
    if (*p != '.') mantissa[mLen++] = *p;
  }
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);
  // Digit i of the mantissa stands at decimal position pointPos - 1 - i
  // relative to the units digit.
  const int pointPos = exponent + 1;
  const int intLen = pointPos > 0 ? pointPos : 1;
  const int total = intLen + decimals;
  auto digitAt = [&](int index) {  // index into the mantissa
    return (index >= 0 && index < mLen) ? mantissa[index] : '0';
  };
  const int first = pointPos - intLen;  // mantissa index of the first output digit
  for (int i = 0; i < total; ++i) r.digits[i + 1] = digitAt(first + i);
  r.digits[0] = '0';  // room for a carry
  bool roundUp = digitAt(first + total) >= '5';
  if (roundUp) {
    int i = total;
    while (r.digits[i] == '9') r.digits[i--] = '0';
    ++r.digits[i];
  }
  int start = r.digits[0] == '0' ? 1 : 0;
  r.intLen = intLen + (start == 0 ? 1 : 0);
  r.fracLen = decimals;
  std::memmove(r.digits, r.digits + start, static_cast<std::size_t>(r.intLen + decimals));
  r.isZero = true;
  for (int i = 0; i < r.intLen + decimals; ++i) {
    if (r.digits[i] != '0') {
      r.isZero = false;
      break;
    }
  }
}

void roundValue(double magnitude, int decimals, Rounded& r) {
  // Fast path: scale and round in binary. The scaled double is within a few
  // units in the last place of the exact decimal value the user meant, so
  // the rounding direction is certain unless the fraction lies within that
  // distance of one half; those cases go to the exact path.
  const double scaled = magnitude * kPow10[decimals];
  if (scaled < 1e15) {
    const double floorPart = std::floor(scaled);
    const double frac = scaled - floorPart;
    const double tolerance = scaled * 1e-15 + 1e-9;
    if (std::fabs(frac - 0.5) > tolerance) {
      uint64_t n = static_cast<uint64_t>(floorPart) + (frac > 0.5 ? 1 : 0);
      const uint64_t unit = kPow10Int[decimals];
      r.intLen = writeUnsigned(n / unit, r.digits);
      uint64_t fraction = n % unit;
      for (int i = decimals - 1; i >= 0; --i) {
        r.digits[r.intLen + i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
      }
      r.fracLen = decimals;
      r.isZero = n == 0;
      return;
    }
  }
  roundSlow(magnitude, decimals, r);
}

void fillStars(int width, char* out) { std::memset(out, '*', static_cast<std::size_t>(width)); }

// The bulk-load case in one pass: the value rounds safely in binary (see
// roundValue) and fits with all its decimals. The text is built from the
// right in a scratch buffer; false leaves the general path to decide.
bool formatFast(double value, int width, int decimals, char* out) {
  const double magnitude = std::fabs(value);
  const double scaled = magnitude * kPow10[decimals];
  if (!(scaled < 1e15)) return false;
  const double floorPart = std::floor(scaled);
  const double frac = scaled - floorPart;
  if (!(std::fabs(frac - 0.5) > scaled * 1e-15 + 1e-9)) return false;
  uint64_t n = static_cast<uint64_t>(floorPart) + (frac > 0.5 ? 1 : 0);
  const bool sign = std::signbit(value) && n != 0;
  char buf[40];
  char* p = buf + sizeof buf;
  for (int i = 0; i < decimals; ++i) {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  if (decimals > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (sign) *--p = '-';
  const int length = static_cast<int>(buf + sizeof buf - p);
  if (length > width) return false;
  std::memset(out, ' ', static_cast<std::size_t>(width - length));
  std::memcpy(out + (width - length), p, static_cast<std::size_t>(length));
  return true;
}

}  // namespace

void formatNumber(double value, int width, int decimals, char* out) {
  if (width <= 0) return;
  if (!std::isfinite(value)) {
    fillStars(width, out);
    return;
  }
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;
  if (decimals > width - 1) decimals = width - 1;
  if (formatFast(value, width, decimals, out)) return;

  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  Rounded r;
  // Fewer decimals are tried only when the integer part leaves no room; each
  // try rounds the original value again, so no double rounding creeps in.
  for (int k = decimals; k >= 0; --k) {
    roundValue(magnitude, k, r);
    const int sign = (negative && !r.isZero) ? 1 : 0;
    const int needed = sign + r.intLen + (k > 0 ? k + 1 : 0);
    if (needed > width) continue;
    const int pad = width - needed;
    std::memset(out, ' ', static_cast<std::size_t>(pad));
    char* p = out + pad;
    if (sign) *p++ = '-';
    std::memcpy(p, r.digits, static_cast<std::size_t>(r.intLen));
    p += r.intLen;
    if (k > 0) {
      *p++ = '.';
      std::memcpy(p, r.digits + r.intLen, static_cast<std::size_t>(k));
    }
    return;
  }
  fillStars(width, out);
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Skips leading blanks and a sign; returns whether the sign was "-".
bool skipBlanksAndSign(const char*& p, const char* end) {
  while (p < end && isBlank(*p)) ++p;
  if (p < end && (*p == '-' || *p == '+')) return *p++ == '-';
  return false;
}

// from_chars rather than strtod: the program may run under a locale whose
// decimal point is not ".". Out of range it leaves the result alone, where
// strtod gives infinity for too large a number and 0 for too small a one.
double parseSlow(const char* begin, const char* end) {
  double result = 0;
  const auto res = std::from_chars(begin, end, result, std::chars_format::fixed);
  if (res.ec == std::errc::result_out_of_range) {
    const char* p = begin;
    while (p < res.ptr && *p == '0') ++p;
    const bool large = p < res.ptr && *p != '.';
    result = large ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return result;
}

}  // namespace

double parseNumber(const char* text, std::size_t length) {
  if (text == nullptr) return 0;
  // One pass over the bytes: this runs once per numeric field in a full scan.
  const char* p = text;
  const char* const end = text + length;
  const bool negative = skipBlanksAndSign(p, end);
  const char* const begin = p;
  uint64_t mantissa = 0;
  while (p < end && isDigit(*p)) mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
  const long integerDigits = p - begin;
  long fractionDigits = 0;
  if (p < end && *p == '.') {
    const char* const fraction = ++p;
    while (p < end && isDigit(*p)) mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
    fractionDigits = p - fraction;
  }
  const long digits = integerDigits + fractionDigits;
  if (digits == 0) return 0;
  double result = 0;
  // Up to 19 digits cannot wrap the mantissa; a mantissa up to 2^53 and a
  // power of ten up to 22 are both exact in a double, so one division
  // rounds correctly. Anything else takes the exact library routine.
  if (digits <= 19 && mantissa <= (1ULL << 53) && fractionDigits <= 22) {
    result = static_cast<double>(mantissa);
    if (fractionDigits > 0) result /= kPow10[fractionDigits];
  } else {
    result = parseSlow(begin, p);
  }
  return negative ? -result : result;
}

int64_t parseInteger(const char* text, std::size_t length) {
  if (text == nullptr) return 0;
  const char* p = text;
  const char* const end = text + length;
  const bool negative = skipBlanksAndSign(p, end);
  // Accumulated as a negative number so that the most negative value fits;
  // anything beyond the range is held at the nearest end.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t negated = 0;
  for (; p < end && isDigit(*p); ++p) {
    const int digit = *p - '0';
    if (negated < (kMin + digit) / 10) {
      negated = kMin;
      break;
    }
    negated = negated * 10 - digit;
  }
  if (negative) return negated;
  if (negated == kMin) return std::numeric_limits<int64_t>::max();
  return -negated;
}

}  // namespace vcdx
