// Function routines of texts: case, trimming, slicing, padding, searching,
// binary forms, SOUNDEX, TIMEODAY, STR and STRZERO. Slices and trims point
// into their argument; only new bytes are written to the evaluation area.
#include "functions.h"
#include "module.h"
#include "number_text.h"
#include "vcdx/codes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vcdx::expr {
namespace {

constexpr double kCountCap = 1e9; // any count above this is past every limit anyway

// A count argument as a whole number of at least 0 (NaN and negatives 0).
std::size_t count(const Value& v) {
    const double n = asNumber(v);
    if (!(n > 0)) return 0;
    return static_cast<std::size_t>(n >= kCountCap ? kCountCap : n);
}

char toUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Byte maps written on unsigned bytes without branches, so that the loop
// in mapped() runs on whole vectors: UPPER runs on every key of an order.
uint8_t upperByte(uint8_t c) { return static_cast<uint8_t>(c - (static_cast<uint8_t>(c - 'a') < 26 ? 32 : 0)); }
uint8_t lowerByte(uint8_t c) { return static_cast<uint8_t>(c + (static_cast<uint8_t>(c - 'A') < 26 ? 32 : 0)); }
uint8_t descendByte(uint8_t c) { return static_cast<uint8_t>(0u - c); }

template <typename Map>
Status mapped(const Value& v, EvalContext& ctx, Value& out, Map map) {
    char* p = nullptr;
    Status st = ctx.newText(v.length, p);
    if (!st.isOk()) return st;
    const auto* from = reinterpret_cast<const uint8_t*>(v.text);
    auto* to = reinterpret_cast<uint8_t*>(p);
    for (uint32_t i = 0, n = v.length; i < n; ++i) to[i] = map(from[i]);
    out = charValue(p, v.length);
    return Status::ok();
}

Value trimRight(const Value& v) {
    uint32_t n = v.length;
    while (n > 0 && v.text[n - 1] == ' ') --n;
    return charValue(v.text, n);
}

Value trimLeft(const Value& v) {
    uint32_t i = 0;
    while (i < v.length && v.text[i] == ' ') ++i;
    return charValue(v.text + i, v.length - i);
}

Value substr(const Value& s, const Value& start, const Value& length) {
    std::size_t from = count(start);
    if (from == 0) from = 1;
    if (from > s.length) return charValue(s.text, 0);
    const std::size_t n = std::min<std::size_t>(count(length), s.length - (from - 1));
    return charValue(s.text + from - 1, n);
}

// 1-based position of `needle` in `hay`, the first or the last; 0 when absent.
double position(const Value& needle, const Value& hay, bool last) {
    if (needle.length == 0 || needle.length > hay.length) return 0;
    const uint32_t positions = hay.length - needle.length + 1;
    for (uint32_t k = 0; k < positions; ++k) {
        const uint32_t i = last ? positions - 1 - k : k;
        if (std::memcmp(hay.text + i, needle.text, needle.length) == 0) return i + 1.0;
    }
    return 0;
}

Status filled(std::size_t n, char fill, EvalContext& ctx, Value& out) {
    char* p = nullptr;
    Status st = ctx.newText(n, p);
    if (!st.isOk()) return st;
    std::memset(p, fill, n);
    out = charValue(p, n);
    return Status::ok();
}

// PADL, PADC, PADR and ZR_VFGET: `text` placed in `width` bytes of `fill`;
// a longer text keeps its leftmost bytes.
enum class Align { Left, Centre, Right };
Status padded(const Value& text, std::size_t width, char fill, Align align, EvalContext& ctx, Value& out) {
    char* p = nullptr;
    Status st = ctx.newText(width, p);
    if (!st.isOk()) return st;
    const std::size_t n = std::min<std::size_t>(text.length, width);
    const std::size_t before = align == Align::Left ? 0 : (align == Align::Right ? width - n : (width - n) / 2);
    std::memset(p, fill, width);
    std::memcpy(p + before, text.text, n);
    out = charValue(p, width);
    return Status::ok();
}

Status binaryInteger(double v, int bytes, EvalContext& ctx, Value& out) {
    const double lo = bytes == 2 ? -32768.0 : -2147483648.0, hi = bytes == 2 ? 32767.0 : 2147483647.0;
    const double clamped = std::isnan(v) ? 0 : (v < lo ? lo : (v > hi ? hi : v));
    const auto n = static_cast<uint32_t>(static_cast<int32_t>(clamped));
    char* p = nullptr;
    Status st = ctx.newText(static_cast<std::size_t>(bytes), p);
    if (!st.isOk()) return st;
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    out = charValue(p, static_cast<std::size_t>(bytes));
    return Status::ok();
}

double val(const Value& v) {
    const char separator = moduleState().decimalSeparator;
    if (separator == '.') return parseNumber(v.text, v.length);
    char text[64];
    const std::size_t n = std::min<std::size_t>(v.length, sizeof text);
    for (std::size_t i = 0; i < n; ++i) text[i] = v.text[i] == separator ? '.' : v.text[i];
    return parseNumber(text, n);
}

char soundexCode(char c) {
    static const char kCodes[27] = "01230120022455012623010202"; // A..Z
    return kCodes[c - 'A'];
}

}  // namespace

void soundex(const char* text, std::size_t length, char out[4]) {
    std::memset(out, '0', 4);
    int n = 0;
    char previous = 0;
    for (std::size_t i = 0; i < length && n < 4; ++i) {
        const char c = toUpper(text[i]);
        if (c < 'A' || c > 'Z') continue;
        const char code = soundexCode(c);
        if (n == 0) {
            out[n++] = c;
        } else if (code != '0' && code != previous) {
            out[n++] = code;
        }
        previous = code;
    }
}

// Minutes outside one day wrap around it, so any number gives a clock time.
void timeOfDay(double minutes, char out[8]) {
    double m = std::isfinite(minutes) ? std::fmod(std::trunc(minutes), 1440.0) : 0;
    if (m < 0) m += 1440;
    const int total = static_cast<int>(m);
    const int h = total / 60, min = total % 60;
    const int shown = h == 0 ? 12 : (h >= 13 ? h - 12 : h);
    out[0] = shown >= 10 ? static_cast<char>('0' + shown / 10) : ' ';
    out[1] = static_cast<char>('0' + shown % 10);
    out[2] = ':';
    out[3] = static_cast<char>('0' + min / 10);
    out[4] = static_cast<char>('0' + min % 10);
    out[5] = ' ';
    out[6] = h < 12 ? 'a' : 'p';
    out[7] = 'm';
}

Status strFunction(const Value* args, bool zeros, EvalContext& ctx, Value& out) {
    std::size_t width = count(args[1]);
    if (width == 0) width = 1;
    const std::size_t decimals = std::min<std::size_t>({count(args[2]), std::size_t{15}, width - 1});
    char* p = nullptr;
    Status st = ctx.newText(width, p);
    if (!st.isOk()) return st;
    formatNumber(asNumber(args[0]), static_cast<int>(width), static_cast<int>(decimals), p);
    const char separator = moduleState().decimalSeparator;
    if (separator != '.')
        for (std::size_t i = 0; i < width; ++i)
            if (p[i] == '.') p[i] = separator;
    // The sign stays where the number field rule put it: "  -5" gives "00-5".
    if (zeros)
        for (std::size_t i = 0; i < width && p[i] == ' '; ++i) p[i] = '0';
    out = charValue(p, width);
    return Status::ok();
}

Status textFunction(Routine routine, Value* args, EvalContext& ctx, Value& out) {
    const Value& a = args[0];
    switch (routine) {
    case Routine::Upper: return mapped(a, ctx, out, [](uint8_t c) { return upperByte(c); });
    case Routine::Lower: return mapped(a, ctx, out, [](uint8_t c) { return lowerByte(c); });
    case Routine::Descend: return mapped(a, ctx, out, [](uint8_t c) { return descendByte(c); });
    case Routine::Trim: out = trimRight(a); return Status::ok();
    case Routine::Ltrim: out = trimLeft(a); return Status::ok();
    case Routine::Alltrim: out = trimLeft(trimRight(a)); return Status::ok();
    case Routine::Substr: out = substr(a, args[1], args[2]); return Status::ok();
    case Routine::Left: out = charValue(a.text, std::min<std::size_t>(count(args[1]), a.length)); return Status::ok();
    case Routine::Right: {
        const std::size_t n = std::min<std::size_t>(count(args[1]), a.length);
        out = charValue(a.text + (a.length - n), n);
        return Status::ok();
    }
    case Routine::Len: out = numberValue(a.length); return Status::ok();
    case Routine::At: out = numberValue(position(a, args[1], false)); return Status::ok();
    case Routine::Rat: out = numberValue(position(a, args[1], true)); return Status::ok();
    case Routine::Val: out = numberValue(val(a)); return Status::ok();
    // ZRCHAR(n) stands for the key of a custom order whose keys the caller
    // supplies: its value is n blanks, which gives such a key its width.
    case Routine::Space:
    case Routine::ZrChar: return filled(count(a), ' ', ctx, out);
    case Routine::Chr: {
        const double n = asNumber(a);
        const int code = std::isfinite(n) ? static_cast<int>(std::fmod(std::trunc(n), 256.0)) : 0;
        return filled(1, static_cast<char>((code + 256) % 256), ctx, out);
    }
    case Routine::L2bin: return binaryInteger(asNumber(a), 4, ctx, out);
    case Routine::I2bin: return binaryInteger(asNumber(a), 2, ctx, out);
    case Routine::TimeOfDay:
    case Routine::Soundex: {
        char* p = nullptr;
        const std::size_t n = routine == Routine::Soundex ? 4 : 8;
        Status st = ctx.newText(n, p);
        if (!st.isOk()) return st;
        if (routine == Routine::Soundex) soundex(a.text, a.length, p);
        else timeOfDay(asNumber(a), p);
        out = charValue(p, n);
        return Status::ok();
    }
    case Routine::Padl:
    case Routine::Padc:
    case Routine::Padr: {
        const char fill = args[2].length ? args[2].text[0] : ' ';
        const Align align = routine == Routine::Padl ? Align::Right
                            : routine == Routine::Padc ? Align::Centre : Align::Left;
        return padded(a, count(args[1]), fill, align, ctx, out);
    }
    // The variable field named by the third argument is not read here (the
    // parser admits no variable field as an operand); the first argument's
    // text comes back in the width asked for, so that keys keep one length.
    case Routine::VfGet: return padded(a, count(args[1]), ' ', Align::Left, ctx, out);
    default: return Status::error(E_EXPR_EVAL);
    }
}

}  // namespace vcdx::expr
