// RFC 4180 CSV: a reader over a whole text and a writer of one record.
// Records end with CRLF, LF or a lone CR; fields holding a comma, quote, CR
// or LF are quoted with inner quotes doubled.
#ifndef VCDXTOOL_CSV_H
#define VCDXTOOL_CSV_H

#include "status.h"

#include <string>
#include <string_view>
#include <vector>

namespace vcdxtool {

class CsvReader {
public:
    // `text` must outlive the reader. A leading UTF-8 byte-order mark is skipped.
    explicit CsvReader(std::string_view text);

    // Reads the next record. Returns false at the end of the text or on a
    // malformed record; then status() tells which. Empty lines are skipped
    // (a record of one empty field is written as "").
    bool next(std::vector<std::string>& fields);
    const Status& status() const { return m_status; }
    int line() const { return m_recordLine; }  // line where the last record began, from 1

private:
    bool fail(const std::string& why);
    bool atLineEnd() const;
    void skipLineEnd();

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
    int m_recordLine = 0;
    Status m_status;
};

// One record with its CRLF terminator.
std::string csvRecord(const std::vector<std::string>& fields);

}  // namespace vcdxtool

#endif
