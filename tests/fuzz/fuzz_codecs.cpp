// Fuzz target for the field codecs: numeric field text and date text come
// straight from table files and from users. Besides memory faults it checks
// the codecs' promises: formatted numbers read back within their rounding,
// parsing agrees with strtod, and a parsed date is always a valid date.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "date_text.h"
#include "julian_date.h"
#include "number_text.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "codec property broken: %s\n", what);
  std::abort();
}

// strtod of the bytes parseNumber accepts: blanks, sign, digits, one point.
double referenceParse(const uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size && (data[i] == ' ' || data[i] == '\t')) ++i;
  std::string text;
  if (i < size && (data[i] == '-' || data[i] == '+')) text += static_cast<char>(data[i++]);
  bool point = false;
  bool digits = false;
  for (; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    text += c;
  }
  if (!digits) return 0;
  return std::strtod(text.c_str(), nullptr);
}

void checkParse(const uint8_t* data, std::size_t size) {
  // An exact-size heap copy lets the sanitizer see any read past the end.
  std::vector<char> copy(data, data + size);
  const double got = vcdx::parseNumber(copy.data(), copy.size());
  const double want = referenceParse(data, size);
  if (!(got == want || (std::isnan(got) && std::isnan(want)))) fail("parseNumber differs from strtod");
  vcdx::parseInteger(copy.data(), copy.size());
}

void checkFormat(const uint8_t* data, std::size_t size) {
  if (size < 10) return;
  double value;
  std::memcpy(&value, data, sizeof value);
  const int width = 1 + data[8] % 30;
  const int decimals = data[9] % 18;
  char out[32];
  vcdx::formatNumber(value, width, decimals, out);
  bool stars = true;
  int point = -1;
  for (int i = 0; i < width; ++i) {
    const char c = out[i];
    if (c != '*') stars = false;
    if (c == '.') point = i;
    if (!(c == ' ' || c == '-' || c == '.' || c == '*' || (c >= '0' && c <= '9'))) {
      fail("formatNumber wrote an unexpected byte");
    }
  }
  if (stars) return;
  if (!std::isfinite(value)) fail("formatNumber wrote digits for NaN or infinity");
  const int shown = point < 0 ? 0 : width - 1 - point;
  const double back = vcdx::parseNumber(out, static_cast<std::size_t>(width));
  const double allowed = 0.5 * std::pow(10.0, -shown) * (1 + 1e-9) + std::fabs(value) * 1e-15;
  if (std::fabs(back - value) > allowed) fail("formatNumber text is not the value");
}

void checkDates(const uint8_t* data, std::size_t size) {
  if (size < 6) return;
  int32_t day;
  std::memcpy(&day, data, sizeof day);
  char digits[8];
  if (vcdx::digitsFromJulian(day, digits)) {
    const auto back = vcdx::julianFromDigits(digits);
    if (back && *back != day) fail("Julian day does not round-trip");
  }
  if (size >= 12) vcdx::julianFromDigits(reinterpret_cast<const char*>(data + 4));

  // The rest: a picture and a text split at the first zero byte.
  const int epoch = data[4] * 12;
  std::string rest(reinterpret_cast<const char*>(data + 6), size - 6);
  const std::size_t cut = rest.find('\0');
  const std::string picture = cut == std::string::npos ? "MM/DD/YY" : rest.substr(0, cut);
  const std::string text = cut == std::string::npos ? rest : rest.substr(cut + 1);
  if (!vcdx::parseDateText(text.c_str(), picture.c_str(), epoch, digits)) {
    if (std::memcmp(digits, "        ", 8) != 0) fail("failed parse left digits");
    return;
  }
  if (!vcdx::julianFromDigits(digits)) fail("parsed date is no valid date");
  const std::string shown = vcdx::formatDateText(digits, "DD-MMM-CCYY");
  char again[8];
  if (!vcdx::parseDateText(shown.c_str(), "DD-MMM-CCYY", 0, again) || std::memcmp(again, digits, 8) != 0) {
    fail("date text does not round-trip");
  }
  // Callers size their buffers by the picture.
  const std::string byPicture = vcdx::formatDateText(digits, picture.c_str());
  if (!picture.empty() && byPicture.size() != picture.size()) fail("date text longer than its picture");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0: checkParse(data + 1, size - 1); break;
    case 1: checkFormat(data + 1, size - 1); break;
    default: checkDates(data + 1, size - 1); break;
  }
  return 0;
}
