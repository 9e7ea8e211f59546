// Keys as index files store them: order-preserving bytes for numbers and
// dates, one byte for logicals, padded text for characters; and the pad
// byte that leaves strip from the end of each key type.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vcdx::index {

enum class KeyType : char {
    Character = 'C',
    Numeric = 'N',
    Date = 'D',
    Logical = 'L',
};

inline constexpr std::size_t kNumberKeyLength = 8;  // numeric and date keys
inline constexpr std::size_t kLogicalKeyLength = 1;
inline constexpr int64_t kJulianOffset = 1721425;   // day 1 = 1 January of year 1

// Space for character keys, zero for all others: the byte leaves drop from
// the end of a key and put back when rebuilding it.
inline uint8_t padByte(KeyType type) { return type == KeyType::Character ? 0x20 : 0x00; }

// The IEEE double written most significant byte first, the sign bit set for
// values >= 0 and every bit inverted for negative values, so that unsigned
// bytewise comparison orders the numbers. -0 is stored as 0, so that both
// zeros make one key.
std::array<uint8_t, kNumberKeyLength> encodeNumber(double value);
// The inverse of encodeNumber.
double decodeNumber(const uint8_t* key);

// A date key: the Julian day number as encodeNumber stores it.
std::array<uint8_t, kNumberKeyLength> encodeDate(int64_t julianDay);
int64_t decodeDate(const uint8_t* key);

// A character key of exactly `keyLength` bytes: longer text is cut, shorter
// text padded with spaces.
std::string encodeText(std::string_view text, std::size_t keyLength);

// "T" or "F".
inline uint8_t encodeLogical(bool value) { return value ? 'T' : 'F'; }

// The key as `vcdx keys` prints it: characters without trailing pad,
// numbers in plain decimal, dates as YYYY-MM-DD, logicals T or F.
std::string keyText(KeyType type, std::string_view key);

}  // namespace vcdx::index
