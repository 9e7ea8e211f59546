// Splits each line into its values the way a reader of delimited text
// does: a value opening with a double quote runs to the quote that stands
// before a comma or the line's end.
#include "delimited_text.h"

#include <fstream>
#include <vector>

namespace bench {
namespace {

constexpr std::size_t kValues = 6;  // TITLE, ARTIST, CATEGORY, PRICE, DATE, MARKED

std::vector<std::string> splitLine(const std::string& line) {
    std::vector<std::string> values;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t end;
        if (line[at] == '"') {
            end = at + 1;
            while (end < line.size() && !(line[end] == '"' && (end + 1 == line.size() || line[end + 1] == ','))) ++end;
            values.push_back(line.substr(at + 1, end - at - 1));
            at = end + 2;  // the quote and the comma
        } else {
            end = line.find(',', at);
            if (end == std::string::npos) end = line.size();
            values.push_back(line.substr(at, end - at));
            at = end + 1;
        }
    }
    return values;
}

bool parseCents(const std::string& text, int64_t& cents) {
    int64_t whole = 0, fraction = 0;
    int digits = -1;
    for (char c : text) {
        if (c == '.' && digits < 0) {
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 2) {
            (digits < 0 ? whole : fraction) = (digits < 0 ? whole : fraction) * 10 + (c - '0');
            if (digits >= 0) ++digits;
        } else if (c != ' ') {
            return false;
        }
    }
    for (int d = digits < 0 ? 0 : digits; d < 2; ++d) fraction *= 10;
    cents = whole * 100 + fraction;
    return !text.empty();
}

}  // namespace

TextSummary summariseDelimitedText(const std::string& path) {
    TextSummary summary;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        summary.error = "cannot open " + path;
        return summary;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "\x1A" && in.peek() == std::char_traits<char>::eof()) break;
        const std::vector<std::string> values = splitLine(line);
        int64_t cents = 0;
        if (values.size() != kValues || !parseCents(values[3], cents)) {
            summary.error = path + ": line " + std::to_string(summary.lines + 1) + " is not a record of the table: " + line;
            return summary;
        }
        ++summary.lines;
        summary.priceCents += cents;
    }
    return summary;
}

}  // namespace bench
