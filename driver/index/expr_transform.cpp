// TRANSFORM(value, picture): a picture is an optional function part "@..."
// (ended by a blank or the end) followed by an optional template.
//
// Functions:  !  upper-case the letters      B  numbers left-aligned
//             C  " CR" after a positive number  X  " DB" after a negative one
//             (  negative numbers in parentheses  Z  zero as blanks
//             L  numbers with leading zeros  R  template literals inserted
//             D  dates in the engine's format  E  dates as DD/MM/YY
//             T  texts without leading and trailing blanks
// Template:   9 #  a digit (texts: any byte)   X  any byte
//             A N  any byte                    !  the byte upper-cased
//             L    a logical as T or F         Y  a logical as Y or N
//             $ *  a digit, leading blanks shown as "$" or "*"
//             .    the decimal point           ,  a digit-group separator, shown
//                                                 only after a digit
// Other template bytes are literals: inserted into texts with @R, else
// they take the place of the byte at their position; always kept in numbers.
// Without a template a number is written in its shortest exact form.
#include "date_text.h"
#include "functions.h"
#include "julian_date.h"
#include "module.h"
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace vcdx::expr {
namespace {

struct Picture {
    std::string functions; // upper case, without the "@"
    std::string tmpl;
    bool has(char f) const { return functions.find(f) != std::string::npos; }
};

Picture parsePicture(const Value& p) {
    Picture pic;
    std::string_view s(p.text, p.length);
    if (!s.empty() && s[0] == '@') {
        std::size_t end = s.find(' ');
        if (end == std::string_view::npos) end = s.size();
        for (std::size_t i = 1; i < end; ++i)
            pic.functions += (s[i] >= 'a' && s[i] <= 'z') ? static_cast<char>(s[i] - 32) : s[i];
        s.remove_prefix(end < s.size() ? end + 1 : end);
    }
    pic.tmpl.assign(s);
    return pic;
}

bool isDigitSlot(char c) { return c == '9' || c == '#' || c == '$' || c == '*'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string shortestNumber(double v) {
    char buf[400]; // the fixed form of the largest double has 309 digits
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) return "*";
    return std::string(buf, r.ptr);
}

// A number laid into a template: its digit slots before and after the point
// give the width and the decimals.
std::string numberInTemplate(double v, const std::string& tmpl) {
    const std::size_t point = tmpl.find('.');
    int intSlots = 0, fracSlots = 0;
    for (std::size_t i = 0; i < tmpl.size(); ++i)
        if (isDigitSlot(tmpl[i])) (point != std::string::npos && i > point ? fracSlots : intSlots)++;
    const int width = intSlots + (fracSlots ? fracSlots + 1 : 0);
    std::string digits(static_cast<std::size_t>(width > 0 ? width : 1), ' ');
    if (width > 0) formatNumber(v, width, fracSlots > 15 ? 15 : fracSlots, digits.data());
    // Walk both from the right so that the points line up.
    std::string out(tmpl.size(), ' ');
    int d = static_cast<int>(digits.size()) - 1;
    const char fillChar = tmpl.find('*') != std::string::npos ? '*' : (tmpl.find('$') != std::string::npos ? '$' : ' ');
    for (int i = static_cast<int>(tmpl.size()) - 1; i >= 0; --i) {
        const char t = tmpl[static_cast<std::size_t>(i)];
        if (isDigitSlot(t) || t == '.') {
            out[static_cast<std::size_t>(i)] = d >= 0 ? digits[static_cast<std::size_t>(d--)] : ' ';
        } else if (t == ',') {
            const bool digitBefore = d >= 0 && digits[static_cast<std::size_t>(d)] >= '0' &&
                                     digits[static_cast<std::size_t>(d)] <= '9';
            out[static_cast<std::size_t>(i)] = digitBefore ? moduleState().thousandsSeparator : ' ';
        } else {
            out[static_cast<std::size_t>(i)] = t;
        }
    }
    if (fillChar != ' ')
        for (char& c : out) {
            if (c != ' ') break;
            c = fillChar;
        }
    return out;
}

std::string numberText(double v, const Picture& pic) {
    if (pic.has('Z') && v == 0) return std::string(pic.tmpl.empty() ? 1 : pic.tmpl.size(), ' ');
    const bool negative = v < 0;
    const bool parens = pic.has('(') && negative;
    std::string s = pic.tmpl.empty() ? shortestNumber(parens ? -v : v) : numberInTemplate(parens ? -v : v, pic.tmpl);
    const char separator = moduleState().decimalSeparator;
    if (separator != '.')
        for (char& c : s)
            if (c == '.') c = separator;
    if (pic.has('L'))
        for (char& c : s) {
            if (c != ' ') break;
            c = '0';
        }
    if (parens) {
        std::size_t first = s.find_first_not_of(' ');
        if (first == std::string::npos) first = s.size();
        s = s.substr(0, first > 0 ? first - 1 : 0) + "(" + s.substr(first) + ")";
    }
    if (pic.has('B')) {
        const std::size_t first = s.find_first_not_of(' ');
        if (first != std::string::npos && first > 0) s = s.substr(first) + std::string(first, ' ');
    }
    if (pic.has('C') && v > 0) s += " CR";
    if (pic.has('X') && negative) s += " DB";
    return s;
}

std::string textInTemplate(std::string_view text, const Picture& pic) {
    if (pic.tmpl.empty()) return std::string(text);
    const bool insert = pic.has('R');
    std::string out;
    std::size_t k = 0;
    for (char t : pic.tmpl) {
        const bool slot = isDigitSlot(t) || t == 'X' || t == 'A' || t == 'N' || t == '!' || t == 'L' || t == 'Y';
        if (!slot) {
            out += t;
            if (!insert && k < text.size()) ++k;
            continue;
        }
        const char c = k < text.size() ? text[k++] : ' ';
        out += t == '!' ? upper(c) : c;
    }
    return out;
}

std::string dateText(const Value& v, const Picture& pic, const VCDX_TASKSTATE& ts) {
    char digits[9] = "        ";
    if (v.type == kDateText && v.length >= 8) std::memcpy(digits, v.text, 8);
    else {
        const double day = asDay(v);
        digitsFromJulian(day >= 1 && day < 2147483647.0 ? static_cast<int32_t>(day) : 0, digits);
    }
    const char* format = pic.has('E') ? "DD/MM/YY" : (ts.dateFormat[0] ? ts.dateFormat : "MM/DD/YY");
    return textInTemplate(formatDateText(digits, format), pic);
}

}  // namespace

Status transform(const Value& value, const Value& picture, EvalContext& ctx, Value& out) {
    const Picture pic = parsePicture(picture);
    std::string s;
    switch (value.type) {
    case kChar: {
        std::string_view text(value.text, value.length);
        if (pic.has('T')) {
            while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        }
        s = textInTemplate(text, pic);
        break;
    }
    case kLogical: {
        const bool yes = value.number != 0;
        const bool yn = pic.tmpl.find('Y') != std::string::npos;
        s.assign(1, yn ? (yes ? 'Y' : 'N') : (yes ? 'T' : 'F'));
        break;
    }
    case kDateText:
    case kDay: s = dateText(value, pic, *ctx.ts); break;
    default: s = numberText(asNumber(value), pic); break;
    }
    if (pic.has('!'))
        for (char& c : s) c = upper(c);
    char* p = nullptr;
    Status st = ctx.newText(s.size(), p);
    if (!st.isOk()) return st;
    std::memcpy(p, s.data(), s.size());
    out = charValue(p, s.size());
    return Status::ok();
}

}  // namespace vcdx::expr
