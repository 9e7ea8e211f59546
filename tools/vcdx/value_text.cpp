// Conversion of field values for dump and append. Input is checked so that
// append never stores a value other than the one given: too long a text, a
// number that does not fit its width, an impossible date are refused.
#include "value_text.h"

#include <algorithm>
#include <cctype>

namespace vcdxtool {
namespace {

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    s = trimRight(s);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

int toInt(std::string_view digits) {
    int v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    return v;
}

bool validDate(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Checks a decimal number and writes it in the plain form the driver
// parses ([-]digits[.digits]). `room` is the width needed before the point
// once the value is rounded to `decimals`, sign included. False when the
// text is no decimal number.
bool normalizeNumber(std::string_view text, int decimals, std::string& normalized, int& room) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    auto point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction)) return false;

    std::string digits(whole.substr(std::min(whole.find_first_not_of('0'), whole.size())));
    normalized = negative ? "-" : "";
    normalized += digits.empty() ? "0" : digits;
    if (!fraction.empty()) normalized += "." + std::string(fraction);

    // Rounding the fraction away can carry into the integer part (9.996 at 2 decimals is 10.00).
    const auto kept = static_cast<std::size_t>(decimals);
    const bool carries = fraction.size() > kept && fraction[kept] >= '5' &&
                         std::all_of(fraction.begin(), fraction.begin() + decimals, [](char c) { return c == '9'; });
    if (carries && std::all_of(digits.begin(), digits.end(), [](char c) { return c == '9'; })) {
        digits.insert(digits.begin(), '1');
    }
    room = std::max<int>(1, static_cast<int>(digits.size())) + (negative ? 1 : 0);
    return true;
}

}  // namespace

bool isMemoType(char type) {
    return type == 'M' || type == 'G' || type == 'P' || type == 'B' || type == 'V';
}

std::string displayValue(char type, std::string_view stored) {
    switch (type) {
    case 'C':
        return std::string(trimRight(stored));
    case 'N':
    case 'F':
        return std::string(trim(stored));
    case 'D': {
        std::string_view t = trim(stored);
        if (t.size() == 8 && allDigits(t)) {
            return std::string(t.substr(0, 4)) + "-" + std::string(t.substr(4, 2)) + "-" + std::string(t.substr(6, 2));
        }
        return std::string(t);  // empty, or a damaged date shown as stored
    }
    case 'L':
        return std::string(trim(stored));
    default:
        if (isMemoType(type)) return {};
        return std::string(trimRight(stored));
    }
}

std::string describeField(const FieldInfo& field) {
    std::string d = field.name + " " + field.type + "(" + std::to_string(field.width);
    if (field.decimals) d += "," + std::to_string(field.decimals);
    return d + ")";
}

Status storedValue(const FieldInfo& field, std::string_view input, std::string& out, bool& skip) {
    auto refuse = [&](const std::string& why) {
        return Status::failure("field " + describeField(field) + ": value '" + std::string(input) + "' " + why);
    };
    skip = false;
    out.clear();
    // Values reach the engine as zero-terminated text: a zero byte would cut them short.
    if (input.find('\0') != std::string_view::npos) return refuse("contains a zero byte");
    switch (field.type) {
    case 'C': {
        std::string_view t = trimRight(input);
        if (t.size() > static_cast<std::size_t>(field.width)) return refuse("is longer than the field");
        out.assign(t);
        break;
    }
    case 'N':
    case 'F': {
        std::string_view t = trim(input);
        if (t.empty()) break;
        int room = 0;
        if (!normalizeNumber(t, field.decimals, out, room)) return refuse("is not a number");
        const int available = field.width - (field.decimals > 0 ? field.decimals + 1 : 0);
        if (room > available) return refuse("does not fit the field");
        break;
    }
    case 'D': {
        std::string_view t = trim(input);
        if (t.empty()) break;
        std::string digits;
        if (t.size() == 10 && t[4] == '-' && t[7] == '-') {
            digits = std::string(t.substr(0, 4)) + std::string(t.substr(5, 2)) + std::string(t.substr(8, 2));
        } else if (t.size() == 8) {
            digits.assign(t);
        }
        if (digits.size() != 8 || !allDigits(digits) ||
            !validDate(toInt(digits.substr(0, 4)), toInt(digits.substr(4, 2)), toInt(digits.substr(6, 2)))) {
            return refuse("is not a date YYYY-MM-DD");
        }
        out = digits;
        break;
    }
    case 'L': {
        std::string_view t = trim(input);
        if (t.empty()) break;
        if (t.size() == 1 && std::string_view("TtYy").find(t[0]) != std::string_view::npos) {
            out = "T";
        } else if (t.size() == 1 && std::string_view("FfNn").find(t[0]) != std::string_view::npos) {
            out = "F";
        } else {
            return refuse("is not a logical T or F");
        }
        break;
    }
    case 'M':
        // Memo texts are stored as given, line breaks and blanks included.
        if (input.size() > 65518) return refuse("is longer than a memo text may be (65518 bytes)");
        out.assign(input);
        break;
    default:
        if (!trim(input).empty()) return refuse("cannot be written: the tool does not write this field type yet");
        break;
    }
    skip = out.empty();
    return Status::ok();
}

}  // namespace vcdxtool
