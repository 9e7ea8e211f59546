// The texts zr_Replace accepts for numbers, logicals and CCYYMMDD dates.
#include "value_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace vte {
namespace {

// Spaces around a number are allowed, but the whole text must be the number: a comma decimal, a
// second point, trailing letters, a lone sign, inf, nan or an overflow such as 1e999 give no
// value.
TEST(ValueText, Numbers)
{
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12.5", 12.5},     {"  -3 ", -3.0},   {"+7", 7.0},     {"0.01", 0.01},
        {"1e3", 1000.0},    {"", std::nullopt}, {"   ", std::nullopt}, {"12,5", std::nullopt},
        {"1.2.3", std::nullopt}, {"abc", std::nullopt}, {"12abc", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e999", std::nullopt}, {"+", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseNumber(c.text), c.value);
    }
}

// One letter T, Y, F or N in either case, alone or between dots, with spaces allowed around it;
// whole words, digits and an unclosed ".T" are refused.
TEST(ValueText, Logicals)
{
    const struct {
        const char* text;
        std::optional<bool> value;
    } cases[] = {
        {"T", true}, {"t", true}, {"Y", true}, {"y", true}, {".T.", true}, {" T ", true},
        {"F", false}, {"n", false}, {".f.", false},
        {"", std::nullopt}, {"TRUE", std::nullopt}, {"1", std::nullopt}, {"X", std::nullopt}, {".T", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseLogical(c.text), c.value);
    }
}

// Exactly eight digits in CCYYMMDD order forming a real date: 2024 and 2000 have 29 February while
// 2023 and 1900 do not, and year 0001 is accepted while 0000 is refused.
TEST(ValueText, DateDigitsMustBeARealDate)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"20240229", true},  {"20000229", true},  {"20231231", true}, {"00010101", true},
        {"20230229", false}, {"19000229", false}, {"20240431", false}, {"20241301", false},
        {"20240100", false}, {"00000101", false}, {"2024022", false},  {"202402290", false},
        {"2024-2-9", false}, {"        ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isDateDigits(c.text), c.valid);
    }
}

} // namespace
} // namespace vte
