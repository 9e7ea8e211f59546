// Folding of UTF-8 (and stray single-byte) text to lower-case base letters.
#include "fold.h"

#include <array>
#include <cstdint>

namespace fts {
namespace {

constexpr char32_t kFirstMapped = 0xC0;   // first code point of the table
constexpr char32_t kLastMapped = 0x17F;   // last letter of Latin Extended-A

struct FoldRange {
    char32_t first;
    char32_t last;
    const char* base;  // nullptr: the character stays as it is
};

// Latin-1 letters and Latin Extended-A, by runs that fold to one base.
constexpr FoldRange kRanges[] = {
    {0xC0, 0xC5, "a"}, {0xC6, 0xC6, "ae"}, {0xC7, 0xC7, "c"}, {0xC8, 0xCB, "e"},
    {0xCC, 0xCF, "i"}, {0xD0, 0xD0, "d"}, {0xD1, 0xD1, "n"}, {0xD2, 0xD6, "o"},
    {0xD7, 0xD7, nullptr}, {0xD8, 0xD8, "o"}, {0xD9, 0xDC, "u"}, {0xDD, 0xDD, "y"},
    {0xDE, 0xDE, "\xC3\xBE"}, {0xDF, 0xDF, "ss"}, {0xE0, 0xE5, "a"}, {0xE6, 0xE6, "ae"},
    {0xE7, 0xE7, "c"}, {0xE8, 0xEB, "e"}, {0xEC, 0xEF, "i"}, {0xF0, 0xF0, "d"},
    {0xF1, 0xF1, "n"}, {0xF2, 0xF6, "o"}, {0xF7, 0xF7, nullptr}, {0xF8, 0xF8, "o"},
    {0xF9, 0xFC, "u"}, {0xFD, 0xFD, "y"}, {0xFE, 0xFE, nullptr}, {0xFF, 0xFF, "y"},
    {0x100, 0x105, "a"}, {0x106, 0x10D, "c"}, {0x10E, 0x111, "d"}, {0x112, 0x11B, "e"},
    {0x11C, 0x123, "g"}, {0x124, 0x127, "h"}, {0x128, 0x131, "i"}, {0x132, 0x133, "ij"},
    {0x134, 0x135, "j"}, {0x136, 0x138, "k"}, {0x139, 0x142, "l"}, {0x143, 0x14B, "n"},
    {0x14C, 0x151, "o"}, {0x152, 0x153, "oe"}, {0x154, 0x159, "r"}, {0x15A, 0x161, "s"},
    {0x162, 0x167, "t"}, {0x168, 0x173, "u"}, {0x174, 0x175, "w"}, {0x176, 0x178, "y"},
    {0x179, 0x17E, "z"}, {0x17F, 0x17F, "s"},
};

using FoldTable = std::array<const char*, kLastMapped - kFirstMapped + 1>;

constexpr FoldTable makeTable() {
    FoldTable table{};
    for (const FoldRange& r : kRanges)
        for (char32_t c = r.first; c <= r.last; ++c) table[c - kFirstMapped] = r.base;
    return table;
}

constexpr FoldTable kTable = makeTable();

// Windows-1252 letters in 0x80-0x9F, for stray single bytes only.
char32_t windows1252(unsigned char byte) {
    switch (byte) {
        case 0x8A: return 0x160;
        case 0x8C: return 0x152;
        case 0x8E: return 0x17D;
        case 0x9A: return 0x161;
        case 0x9C: return 0x153;
        case 0x9E: return 0x17E;
        case 0x9F: return 0x178;
        default: return byte;
    }
}

// Decodes one character at `pos`, advancing it. Overlong forms, surrogates
// and values past U+10FFFF are not UTF-8: their first byte stands alone.
char32_t decode(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) extra = 1, value = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0) extra = 2, value = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0) extra = 3, value = lead & 0x07, minimum = 0x10000;
    bool valid = extra > 0;
    for (int i = 1; valid && i <= extra; ++i) {
        if (pos + i >= text.size() || (byte(pos + i) & 0xC0) != 0x80) valid = false;
        else value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    if (valid && (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))) valid = false;
    if (!valid) {
        ++pos;
        return windows1252(lead);
    }
    pos += extra + 1;
    return value;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Words never hold a blank, so a run of blanks (the padding of record
// images) matches like one: keeping one makes texts and the index smaller.
void appendBlank(std::string& out) {
    if (out.empty() || out.back() != ' ') out += ' ';
}

}  // namespace

std::string foldText(std::string_view text) {
    std::string out;
    foldInto(text, out);
    return out;
}

void foldInto(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {  // the common case: plain ASCII
            ++pos;
            if (isBlank(static_cast<char>(b))) appendBlank(out);
            else out += (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : static_cast<char>(b);
            continue;
        }
        const char32_t c = decode(text, pos);
        if (c == 0xA0) {  // a no-break space separates words like a blank
            appendBlank(out);
        } else if (c >= kFirstMapped && c <= kLastMapped && kTable[c - kFirstMapped]) {
            out += kTable[c - kFirstMapped];
        } else {
            appendUtf8(out, c);
        }
    }
}

std::size_t countCharacters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) decode(text, pos);
    return count;
}

std::vector<std::string> splitWords(std::string_view folded) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < folded.size()) {
        while (pos < folded.size() && isBlank(folded[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < folded.size() && !isBlank(folded[pos])) ++pos;
        if (pos > start) words.emplace_back(folded.substr(start, pos - start));
    }
    return words;
}

std::size_t utf8Length(std::string_view folded) {
    std::size_t count = 0;
    for (char c : folded)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace fts
