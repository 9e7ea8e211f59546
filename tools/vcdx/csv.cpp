// CSV reading and writing. The reader is strict about quotes (a quote inside
// an unquoted field, text after a closing quote, an unterminated quote are
// errors) because a lenient guess would append wrong values to a table.
#include "csv.h"

namespace vcdxtool {

CsvReader::CsvReader(std::string_view text) : m_text(text) {
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_pos = 3;
}

bool CsvReader::fail(const std::string& why) {
    m_status = Status::failure("line " + std::to_string(m_line) + ": " + why);
    m_pos = m_text.size();
    return false;
}

bool CsvReader::atLineEnd() const {
    return m_pos < m_text.size() && (m_text[m_pos] == '\n' || m_text[m_pos] == '\r');
}

void CsvReader::skipLineEnd() {
    if (m_text[m_pos] == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n') ++m_pos;
    ++m_pos;
    ++m_line;
}

bool CsvReader::next(std::vector<std::string>& fields) {
    fields.clear();
    if (!m_status.isOk()) return false;
    while (atLineEnd()) skipLineEnd();
    if (m_pos >= m_text.size()) return false;
    m_recordLine = m_line;

    while (true) {
        std::string field;
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
            ++m_pos;
            const int openedAt = m_line;
            while (true) {
                if (m_pos >= m_text.size()) {
                    m_line = openedAt;  // the opening quote is what the user must find
                    return fail("quoted field is not closed");
                }
                char c = m_text[m_pos++];
                if (c == '"') {
                    if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                        field.push_back('"');
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                if (c == '\n' || (c == '\r' && (m_pos >= m_text.size() || m_text[m_pos] != '\n'))) ++m_line;
                field.push_back(c);
            }
            if (m_pos < m_text.size() && m_text[m_pos] != ',' && !atLineEnd()) {
                return fail("unexpected text after a closing quote");
            }
        } else {
            while (m_pos < m_text.size() && m_text[m_pos] != ',' && !atLineEnd()) {
                if (m_text[m_pos] == '"') return fail("quote inside an unquoted field");
                field.push_back(m_text[m_pos++]);
            }
        }
        fields.push_back(std::move(field));
        if (m_pos >= m_text.size()) return true;
        if (m_text[m_pos] == ',') {
            ++m_pos;
            continue;
        }
        skipLineEnd();
        return true;
    }
}

std::string csvRecord(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out.push_back(',');
        const std::string& f = fields[i];
        // A lone empty field must be quoted, or the line would read back as blank.
        bool quote = f.find_first_of(",\"\r\n") != std::string::npos || (fields.size() == 1 && f.empty());
        if (!quote) {
            out += f;
            continue;
        }
        out.push_back('"');
        for (char c : f) {
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
    out += "\r\n";
    return out;
}

}  // namespace vcdxtool
