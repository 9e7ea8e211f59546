// Parsing of NAME:TYPE[:WIDTH[:DEC]]. The driver would quietly shrink a
// numeric width above 19 or cut decimals; refusing such a def here keeps
// the user from getting a different table than the one typed.
#include "field_def.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace vcdxtool {
namespace {

// Splits at every colon and keeps empty parts: "A:C::" gives "A", "C", "", "", and a text with no
// colon gives one part.
std::vector<std::string> splitColons(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        auto colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) return parts;
        start = colon + 1;
    }
}

bool parseCount(const std::string& text, int& value) {
    // The whole text must be digits forming a value of 0 or more: "12x" fails because from_chars
    // stops short, and "-1" parses but is refused; more than six characters is refused before
    // parsing.
    if (text.empty() || text.size() > 6) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

// Accepts 1 to kMaxNameLength bytes of letters, digits or '_'; each byte is passed to isalnum as
// unsigned char.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > static_cast<std::size_t>(kMaxNameLength)) return false;
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '_') return false;
    }
    return true;
}

// The width each fixed-size type takes; 0 for C and N, whose widths come from the def.
int fixedWidth(char type) {
    switch (type) {
    case 'D': return 8;
    case 'L': return 1;
    case 'M': return 10;
    default: return 0;
    }
}

}  // namespace

// Checks the shape, the name and the type, then the rules of that type; `out` is written only
// after every check has passed.
Status parseFieldDef(const std::string& text, FieldDef& out) {
    auto bad = [&](const std::string& why) { return Status::usage("field '" + text + "': " + why); };
    const auto parts = splitColons(text);
    if (parts.size() < 2 || parts.size() > 4) return bad("expected NAME:TYPE[:WIDTH[:DEC]]");
    if (!validName(parts[0])) return bad("name must be 1 to 10 letters, digits or _");
    if (parts[1].size() != 1) return bad("type must be one of C N D L M");

    FieldDef def;
    // Name and type are upper-cased, so "amount:n:8:2" gives AMOUNT of type N.
    for (unsigned char c : parts[0]) def.name.push_back(static_cast<char>(std::toupper(c)));
    def.type = static_cast<char>(std::toupper(static_cast<unsigned char>(parts[1][0])));
    const bool hasWidth = parts.size() >= 3;
    const bool hasDecimals = parts.size() == 4;
    if (hasWidth && !parseCount(parts[2], def.width)) return bad("width '" + parts[2] + "' is not a number");
    if (hasDecimals && !parseCount(parts[3], def.decimals)) return bad("decimals '" + parts[3] + "' is not a number");

    switch (def.type) {
    case 'C':
        if (!hasWidth) return bad("type C needs a width");
        if (hasDecimals) return bad("type C takes no decimals");
        if (def.width < 1 || def.width > kMaxCharWidth) return bad("width of C must be 1 to 32767");
        break;
    case 'N':
        if (!hasWidth) return bad("type N needs a width");
        if (def.width < 1 || def.width > kMaxNumWidth) return bad("width of N must be 1 to 19");
        // A number needs room for at least one digit and the point beside its decimals.
        if (def.decimals > 0 && def.decimals > def.width - 2) return bad("decimals of N must be at most width - 2");
        break;
    case 'D':
    case 'L':
    case 'M':
        if (hasDecimals) return bad(std::string("type ") + def.type + " takes no decimals");
        // D, L and M accept a width only when it equals the fixed one: "D:8" passes and "D:10"
        // fails.
        if (hasWidth && def.width != fixedWidth(def.type)) {
            return bad(std::string("type ") + def.type + " has width " + std::to_string(fixedWidth(def.type)));
        }
        // A width left out is filled in from the type.
        def.width = fixedWidth(def.type);
        break;
    default:
        return bad("type must be one of C N D L M");
    }
    out = def;
    return Status::ok();
}

}  // namespace vcdxtool
