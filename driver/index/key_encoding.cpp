// Key encodings of index files (see key_encoding.h).
#include "key_encoding.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vcdx::index {

namespace {

constexpr uint64_t kSignBit = uint64_t{1} << 63;

uint64_t bitsOf(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Proleptic Gregorian civil date of a day count from 1970-01-01, by
// 400-year eras, so the printed date needs no table of month lengths.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Shifts the count so day 0 falls on a March 1, which puts leap days at the end of each
    // computed year (mp 0 is March, mp 11 February). Trace for z 0: 719468, era 4, doe 135080, yoe
    // 369, doy 306, mp 10, d 1, m 1. Then y 1969 becomes 1970, because January and February count
    // in the next year.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

constexpr int64_t kJulianOf1970 = 2440588;  // Julian day number of 1970-01-01

}  // namespace

std::array<uint8_t, kNumberKeyLength> encodeNumber(double value) {
    if (value == 0.0) value = 0.0;  // folds -0 into +0
    uint64_t bits = bitsOf(value);
    // Positive values get the sign bit set and negative ones have every bit inverted, so the bytes
    // sort like the numbers. For example 1.0 (3FF0…) becomes BFF0…, -1.0 (BFF0…) becomes 400F…,
    // and 0 becomes 8000…, each written most significant byte first.
    bits = (bits & kSignBit) ? ~bits : (bits | kSignBit);
    std::array<uint8_t, kNumberKeyLength> key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    return key;
}

double decodeNumber(const uint8_t* key) {
    uint64_t bits = 0;
    for (std::size_t i = 0; i < kNumberKeyLength; ++i) bits = (bits << 8) | key[i];
    // Undoes encodeNumber: a set top bit marks a value that was positive.
    bits = (bits & kSignBit) ? (bits & ~kSignBit) : ~bits;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::array<uint8_t, kNumberKeyLength> encodeDate(int64_t julianDay) {
    return encodeNumber(static_cast<double>(julianDay));
}

int64_t decodeDate(const uint8_t* key) {
    const double day = decodeNumber(key);
    // Non-finite values and magnitudes above 1e15 decode as day 0, which keyText shows as the
    // blank date. The bound keeps the llround result within int64.
    if (!std::isfinite(day) || std::fabs(day) > 1e15) return 0;
    return static_cast<int64_t>(std::llround(day));
}

std::string encodeText(std::string_view text, std::size_t keyLength) {
    // The text is cut or space-padded to keyLength, so "AB" at length 4 gives "AB  ".
    std::string key(text.substr(0, keyLength));
    key.resize(keyLength, ' ');
    return key;
}

std::string keyText(KeyType type, std::string_view key) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
    switch (type) {
    case KeyType::Numeric: {
        if (key.size() < kNumberKeyLength) return "?";
        char text[400];  // the longest fixed-point double has 309 digits before the point
        const auto result = std::to_chars(text, text + sizeof text, decodeNumber(bytes), std::chars_format::fixed);
        return std::string(text, result.ptr);
    }
    case KeyType::Date: {
        if (key.size() < kNumberKeyLength) return "?";
        const int64_t day = decodeDate(bytes);
        if (day <= 0) return "";  // the blank date
        int64_t y = 0;
        unsigned m = 0, d = 0;
        // Julian day 2440588 maps to day count 0, which is 1970-01-01, so Julian day 2440589
        // prints as 1970-01-02.
        civilFromDays(day - kJulianOf1970, y, m, d);
        char text[32];
        std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
        return text;
    }
    case KeyType::Logical:
        // Any first byte other than 'T' shows as F.
        return key.empty() ? "?" : std::string(1, key[0] == 'T' ? 'T' : 'F');
    case KeyType::Character:
        break;
    }
    // Character keys lose only their trailing spaces.
    std::size_t end = key.size();
    while (end > 0 && key[end - 1] == ' ') --end;
    return std::string(key.substr(0, end));
}

}  // namespace vcdx::index
