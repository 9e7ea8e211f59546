// CSV reader and writer: quoting, line ends, malformed input, and that every
// record the writer makes reads back as the same fields.
#include "csv.h"

#include <gtest/gtest.h>

namespace vcdxtool {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Pulls records until next returns false, then takes the reader's status. After a fault, the list
// holds only the records read before it.
Rows readAll(std::string_view text, Status* status = nullptr) {
    CsvReader reader(text);
    Rows rows;
    std::vector<std::string> row;
    while (reader.next(row)) rows.push_back(row);
    if (status) *status = reader.status();
    return rows;
}

struct ReadCase {
    const char* name;
    std::string text;
    Rows expected;
};

// Line ends may be LF, CRLF or a lone CR. Quoted line breaks stay inside the field, blank lines
// are skipped, a leading UTF-8 byte-order mark is dropped, and spaces are data, never trimmed.
// Every case must also leave the status ok.
TEST(CsvReader, ReadsWellFormedText) {
    const ReadCase cases[] = {
        {"plain LF", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        {"CRLF", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"lone CR", "a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}},
        {"no final line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"empty fields", ",,\n", {{"", "", ""}}},
        {"trailing comma", "a,\n", {{"a", ""}}},
        {"quoted comma", "\"x,y\",z\n", {{"x,y", "z"}}},
        {"doubled quote", "\"say \"\"hi\"\"\"\n", {{"say \"hi\""}}},
        {"quoted LF", "\"one\ntwo\",3\n", {{"one\ntwo", "3"}}},
        {"quoted CRLF kept", "\"one\r\ntwo\"\r\n", {{"one\r\ntwo"}}},
        {"quoted empty", "\"\"\n", {{""}}},
        {"blank lines skipped", "a\n\n\r\nb\n", {{"a"}, {"b"}}},
        {"byte-order mark", "\xEF\xBB\xBF" "a,b\n", {{"a", "b"}}},
        {"spaces kept", " a , b \n", {{" a ", " b "}}},
        {"high bytes pass", "\xE9t\xE9\n", {{"\xE9t\xE9"}}},
        {"empty input", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Status status;
        EXPECT_EQ(readAll(c.text, &status), c.expected);
        EXPECT_TRUE(status.isOk()) << status.message();
    }
}

struct BadCase {
    const char* name;
    std::string text;
    // How many records next returned before it reported the fault.
    int rowsBefore;      // good records read before the fault
    const char* message; // expected in the status
};

TEST(CsvReader, RefusesMalformedText) {
    const BadCase cases[] = {
        {"unterminated quote", "a\n\"open,1\n2\n", 1, "line 2: quoted field is not closed"},
        {"text after closing quote", "\"a\"b,c\n", 0, "line 1: unexpected text after a closing quote"},
        {"quote inside unquoted field", "ab\"c\n", 0, "line 1: quote inside an unquoted field"},
        {"line counted through quoted breaks", "\"x\ny\"\nz\"\n", 1, "line 3:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Status status;
        Rows rows = readAll(c.text, &status);
        EXPECT_EQ(static_cast<int>(rows.size()), c.rowsBefore);
        EXPECT_FALSE(status.isOk());
        EXPECT_NE(status.message().find(c.message), std::string::npos) << status.message();
    }
}

TEST(CsvReader, ReportsTheLineWhereARecordBegins) {
    CsvReader reader("h\n\"a\nb\"\nc\n");
    std::vector<std::string> row;
    ASSERT_TRUE(reader.next(row));
    EXPECT_EQ(reader.line(), 1);
    ASSERT_TRUE(reader.next(row));
    EXPECT_EQ(reader.line(), 2);
    ASSERT_TRUE(reader.next(row));
    EXPECT_EQ(reader.line(), 4);
}

// Records end with CRLF. A field is quoted only for a comma, quote, CR or LF, or when it is the
// record's only field and is empty. Written bare, that field would make a blank line, which the
// reader skips.
TEST(CsvRecord, QuotesOnlyWhatNeedsIt) {
    const struct {
        std::vector<std::string> fields;
        std::string expected;
    } cases[] = {
        {{"a", "b"}, "a,b\r\n"},
        {{"a,b"}, "\"a,b\"\r\n"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
        {{"x\ny", "z\r"}, "\"x\ny\",\"z\r\"\r\n"},
        {{""}, "\"\"\r\n"},
        {{"", ""}, ",\r\n"},
        {{" padded "}, " padded \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(csvRecord(c.fields), c.expected);
    }
}

// Writing every row with csvRecord and reading the joined text must give the same rows back. This
// includes the lone empty field, quotes, and CR and LF inside fields.
TEST(CsvRecord, RoundTripsThroughTheReader) {
    const Rows rows = {
        {"TITLE", "NOTE"},
        {"Kind of Blue", ""},
        {""},
        {"a,b", "\"quoted\""},
        {"line\r\nbreak", "lone\rcr"},
        {",", "\"\""},
        {"", ""},
    };
    std::string text;
    for (const auto& r : rows) text += csvRecord(r);
    Status status;
    EXPECT_EQ(readAll(text, &status), rows);
    EXPECT_TRUE(status.isOk()) << status.message();
}

}  // namespace
}  // namespace vcdxtool
