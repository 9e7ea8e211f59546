// Parsing of replacement texts.
#include "value_text.h"

#include <charconv>
#include <cmath>

namespace vte {

// Only spaces count as blank: empty text is blank, and a tab is not.
bool isBlank(std::string_view text)
{
    return text.find_first_not_of(' ') == std::string_view::npos;
}

static std::string_view trim(std::string_view text)
{
    // Strips spaces and tabs from both ends; text holding nothing else yields an empty view.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<double> parseNumber(std::string_view text)
{
    text = trim(text);
    // from_chars accepts a leading minus but not a plus, so the plus is removed here. "+ 5" still
    // fails because from_chars does not skip the blank that follows.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    // from_chars ignores the locale: "1.5" is one and a half everywhere.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be consumed, so "1.5x" and "1 5" fail. Out-of-range values fail
    // through the error code, and "inf" or "nan" through isfinite.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<bool> parseLogical(std::string_view text)
{
    text = trim(text);
    // The dotted form is unwrapped only when the text is exactly three characters long.
    if (text.size() == 3 && text.front() == '.' && text.back() == '.')
        text = text.substr(1, 1);
    if (text.size() != 1)
        return std::nullopt;
    switch (text.front()) {
    case 'T': case 't': case 'Y': case 'y': return true;
    case 'F': case 'f': case 'N': case 'n': return false;
    default: return std::nullopt;
    }
}

bool isDateDigits(std::string_view text)
{
    if (text.size() != 8)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    auto number = [&](size_t at, size_t n) {
        int value = 0;
        for (size_t i = at; i < at + n; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: "20240229" passes, but "19000229" fails because 1900 is divisible by
    // 100 and not by 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

} // namespace vte
