// End-to-end runs of the built vcdx in a temp folder: create, append, dump,
// delete and recall through the real engine and driver, and the messages
// and exit statuses of wrong input.
#include "run_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <tuple>

namespace vcdxtool::test {
namespace {

namespace fs = std::filesystem;

// The test's own CSV writer, so that a fault in the tool's cannot hide itself.
std::string csvLine(const std::vector<std::string>& fields) {
    // Builds one CSV row: fields are joined by commas and the row ends in CRLF, the line end dump
    // writes.
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& f = fields[i];
        if (i) line += ',';
        // A field is quoted only when it holds a comma, a quote, a CR or an LF, or when it is the
        // sole field of the row and empty. That last case keeps an empty one-column row from being
        // a blank line; dump writes `""` for it too.
        if (f.find_first_of(",\"\r\n") == std::string::npos && !(fields.size() == 1 && f.empty())) {
            line += f;
            continue;
        }
        line += '"';
        // Each quote inside a quoted field is doubled: say "x" becomes """x""".
        for (char c : f) line += c == '"' ? std::string("\"\"") : std::string(1, c);
        line += '"';
    }
    return line + "\r\n";
}

// Each test gets a fresh folder under the system temp folder, named from two random numbers so
// parallel runs do not collide.
class VcdxCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        m_dir = fs::temp_directory_path() / ("vcdx_cli_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        // The error code form keeps TearDown from throwing when the folder cannot be removed.
        fs::remove_all(m_dir, ec);
    }

    ProcessResult vcdx(std::vector<std::string> args, const std::string& input = {}) {
        // The test folder doubles as the runner's scratch folder, so stdin.txt, stdout.txt and
        // stderr.txt sit beside the tables.
        return runProcess(VCDX_EXE, args, input, m_dir);
    }
    std::string path(const char* name) const { return (m_dir / name).string(); }

    // The album table most tests work on, with three records appended.
    std::string makeAlbums() {
        // The table holds a C(30), an N(8,2), a D and an L field; later tests rely on these
        // widths, as in the 48-byte record of the info test.
        const std::string table = path("ALBUMS.DBF");
        auto created = vcdx({"create", table, "TITLE:C:30", "PRICE:N:8:2", "RELEASED:D", "MARKED:L"});
        EXPECT_EQ(created.exitCode, 0) << created.err;
        auto appended = vcdx({"append", table}, kAlbumsCsv);
        EXPECT_EQ(appended.exitCode, 0) << appended.err;
        // append reports the count of rows stored on standard output.
        EXPECT_EQ(appended.out, "appended=3\n");
        return table;
    }

    // The header names are in mixed case, and the lines end in LF only. Row two quotes a comma and
    // doubled quotes, row two has a blank date, and row three has a blank price and logical.
    // Together these check name matching, quoting and skipped values on input.
    static constexpr const char* kAlbumsCsv =
        "title,PRICE,released,marked\n"
        "Kind of Blue,12.99,1959-08-17,T\n"
        "\"Songs, \"\"Ballads\"\" and Blues\",7.5,,F\n"
        "Blue Train,,1958-01-01,\n";

    fs::path m_dir;
};

TEST_F(VcdxCli, AppendedCsvDumpsBackNormalised) {
    const std::string table = makeAlbums();
    auto dump = vcdx({"dump", table, "--csv"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // Dump normalises: header names in upper case, CRLF line ends, "7.5" shown with the field's
    // two decimals, and the blank logical shown as F.
    EXPECT_EQ(dump.out,
              "TITLE,PRICE,RELEASED,MARKED\r\n"
              "Kind of Blue,12.99,1959-08-17,T\r\n"
              "\"Songs, \"\"Ballads\"\" and Blues\",7.50,,F\r\n"
              "Blue Train,,1958-01-01,F\r\n");

    // The dump is valid input for another table of the same layout.
    const std::string copy = path("COPY.DBF");
    ASSERT_EQ(vcdx({"create", copy, "TITLE:C:30", "PRICE:N:8:2", "RELEASED:D", "MARKED:L"}).exitCode, 0);
    // Dump's output is fed back as append input, so the CSV written and the CSV read must agree.
    auto again = vcdx({"append", copy}, dump.out);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // A second dump equal to the first proves the round trip loses nothing.
    EXPECT_EQ(vcdx({"dump", copy, "--csv"}).out, dump.out);
}

TEST_F(VcdxCli, DeletedColumnAndFieldSelection) {
    const std::string table = makeAlbums();
    ASSERT_EQ(vcdx({"delete", table, "2"}).exitCode, 0);

    // --fields keeps the order given and matches names in any case, and --deleted puts the flag
    // column first.
    auto withFlag = vcdx({"dump", table, "--csv", "--deleted", "--fields", "marked,Title"});
    ASSERT_EQ(withFlag.exitCode, 0) << withFlag.err;
    EXPECT_EQ(withFlag.out,
              "_deleted,MARKED,TITLE\r\n"
              "0,T,Kind of Blue\r\n"
              "1,F,\"Songs, \"\"Ballads\"\" and Blues\"\r\n"
              "0,F,Blue Train\r\n");

    // Without --deleted every record is still listed.
    auto plainCsv = vcdx({"dump", table, "--csv", "--fields=TITLE"});
    // --fields=NAME works like --fields NAME, and the deleted record 2 still appears without a
    // flag column.
    EXPECT_EQ(plainCsv.out, "TITLE\r\nKind of Blue\r\n\"Songs, \"\"Ballads\"\" and Blues\"\r\nBlue Train\r\n");

    // A _deleted column on input deletes the record it is set for.
    const std::string copy = path("COPY.DBF");
    ASSERT_EQ(vcdx({"create", copy, "TITLE:C:30", "MARKED:L"}).exitCode, 0);
    // The input's columns are in a different order from the table's fields; they are matched by
    // name, and dump then lists them in field order.
    ASSERT_EQ(vcdx({"append", copy}, withFlag.out).exitCode, 0);
    EXPECT_EQ(vcdx({"dump", copy, "--csv", "--deleted"}).out,
              "_deleted,TITLE,MARKED\r\n"
              "0,Kind of Blue,T\r\n"
              "1,\"Songs, \"\"Ballads\"\" and Blues\",F\r\n"
              "0,Blue Train,F\r\n");
}

TEST_F(VcdxCli, DeleteAndRecallMarkOneRecord) {
    const std::string table = makeAlbums();
    // Collects the _deleted flag of each record. The character right after each CRLF starts the
    // next line, which is the flag, and the loop stops at the final CRLF because nothing follows
    // it.
    auto marks = [&] {
        std::string flags;
        auto dump = vcdx({"dump", table, "--csv", "--deleted", "--fields", "TITLE"});
        EXPECT_EQ(dump.exitCode, 0) << dump.err;
        for (std::size_t at = dump.out.find("\r\n"); at + 2 < dump.out.size(); at = dump.out.find("\r\n", at + 2)) {
            flags.push_back(dump.out[at + 2]);
        }
        return flags;
    };
    EXPECT_EQ(marks(), "000");
    ASSERT_EQ(vcdx({"delete", table, "3"}).exitCode, 0);
    // Deleting with --shared must mark the record the same way as the exclusive form.
    ASSERT_EQ(vcdx({"delete", "--shared", table, "1"}).exitCode, 0);
    EXPECT_EQ(marks(), "101");
    ASSERT_EQ(vcdx({"recall", table, "3"}).exitCode, 0);
    // Recall clears the mark on record 3 only, leaving record 1 deleted.
    EXPECT_EQ(marks(), "100");

    // The plain form marks the deleted record and keeps the rest readable.
    auto plain = vcdx({"dump", table});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // A deleted record's number is preceded by '*', a live one's by a blank, so the numbers stay
    // aligned.
    EXPECT_NE(plain.out.find("\n*1 | Kind of Blue"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("\n 3 | Blue Train"), std::string::npos) << plain.out;
}

TEST_F(VcdxCli, InfoDescribesTheHeader) {
    const std::string table = makeAlbums();
    auto info = vcdx({"info", table});
    ASSERT_EQ(info.exitCode, 0) << info.err;

    // last_update is compared with today's date in local time, since create and append stamp the
    // header when they run.
    std::time_t now = std::time(nullptr);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    // The header length follows from the field count: 32 + 32 × 4 + 1 = 161. The record length is
    // 1 for the deletion flag plus 30 + 8 + 8 + 1 = 48.
    EXPECT_EQ(info.out,
              "version=0x03\n"
              "records=3\n"
              "header_length=161\n"
              "record_length=48\n"
              "last_update=" + std::string(today) + "\n"
              "fields=4\n"
              "field=TITLE C 30 0\n"
              "field=PRICE N 8 2\n"
              "field=RELEASED D 8 0\n"
              "field=MARKED L 1 0\n"
              "lock_scheme=A\n");
    // 161 header bytes, 3 records of 48 bytes, the end-of-file byte.
    EXPECT_EQ(fs::file_size(table), 161u + 3u * 48u + 1u);
}

TEST_F(VcdxCli, ReadingCommandsLeaveTheFileUnchanged) {
    const std::string table = makeAlbums();
    // The whole file is read before, so that even a header stamp by a reading command would show
    // as a difference.
    const std::string before = readFile(table);
    for (auto args : std::vector<std::vector<std::string>>{
             {"info", table}, {"dump", table}, {"dump", table, "--csv", "--deleted"}, {"info", "--shared", table}}) {
        SCOPED_TRACE(args[0]);
        ASSERT_EQ(vcdx(args).exitCode, 0);
        EXPECT_EQ(readFile(table), before);
    }
}

// Random rows against a model of what dump must show: texts with every
// character CSV treats specially, numbers at the edges of their width,
// blank values and deletion marks.
TEST_F(VcdxCli, RandomRowsRoundTripThroughAppendAndDump) {
    // A fixed seed makes the 300 rows the same on every run, so a failure can be repeated.
    std::mt19937 rng(20261212);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // The alphabet holds every character CSV treats specially (comma, quote, CR, LF), a byte above
    // 0x7F, tab, semicolon and apostrophe.
    const std::string alphabet = std::string("ab ,\"\r\nZ9\xE9") + "\t;'";
    auto number = [&](int width, int decimals) -> std::string {
        // One number in ten is blank, which append skips and dump shows as empty.
        if (pick(0, 9) == 0) return "";
        // The digits before the point: width less the decimals and the point. For A:N:10:3 that is
        // 10 − 4 = 6.
        const int intRoom = width - (decimals ? decimals + 1 : 0);
        const bool negative = pick(0, 1) == 1;
        std::string digits = std::to_string(pick(0, 9));
        // One digit is always there, and up to intRoom − 1 more follow, or intRoom − 2 when
        // negative so the sign fits. For Q:N:4 a negative number gets at most 3 digits plus the
        // '-'.
        for (int n = pick(0, intRoom - (negative ? 2 : 1)); n > 0; --n) digits += std::to_string(pick(0, 9));
        // Leading zeros are cut but one digit is kept: "007" gives "7", while "000" finds no
        // non-zero and keeps its last "0".
        digits = digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
        std::string fraction;
        for (int n = 0; n < decimals; ++n) fraction += std::to_string(pick(0, 9));
        // A value whose digits are all zero gets no minus sign, so the model never expects "-0" or
        // "-0.000".
        const bool zero = digits == "0" && fraction.find_first_not_of('0') == std::string::npos;
        // With exact decimals and no leading zeros, the text is already in the form dump shows, so
        // amount serves as both input and expected value.
        return (negative && !zero ? "-" : "") + digits + (decimals ? "." + fraction : "");
    };

    const std::string table = path("RANDOM.DBF");
    ASSERT_EQ(vcdx({"create", table, "T:C:25", "A:N:10:3", "Q:N:4", "D:D", "L:L"}).exitCode, 0);
    std::string input = "_deleted,T,A,Q,D,L\r\n";
    std::string expected = input;
    for (int row = 0; row < 300; ++row) {
        std::string text;
        for (int n = pick(0, 25); n > 0; --n) {
            text += alphabet[static_cast<std::size_t>(pick(0, static_cast<int>(alphabet.size()) - 1))];
        }
        const std::string amount = number(10, 3), count = number(4, 0);
        char date[11] = "";
        // One date in five is blank. Days stop at 28, so every month chosen gives a valid date.
        if (pick(0, 4) != 0) {
            std::snprintf(date, sizeof date, "%04d-%02d-%02d", pick(1900, 2100), pick(1, 12), pick(1, 28));
        }
        const int logical = pick(0, 2);  // T, F or blank
        const std::string deleted = pick(0, 3) == 0 ? "1" : "0";
        std::string shown = text;
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        input += csvLine({deleted, text, amount, count, date, logical == 0 ? "T" : logical == 1 ? "F" : ""});
        // A blank logical is stored as false and dumped as F, so the model writes F where the
        // input left the logical empty.
        expected += csvLine({deleted, shown, amount, count, date, logical == 0 ? "T" : "F"});
    }
    auto appended = vcdx({"append", table}, input);
    ASSERT_EQ(appended.exitCode, 0) << appended.err;
    EXPECT_EQ(appended.out, "appended=300\n");
    auto dump = vcdx({"dump", table, "--csv", "--deleted"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(dump.out, expected);
}

// A table file built byte by byte, for field types vcdx create does not make.
std::string handMadeTable(const std::vector<std::tuple<std::string, char, int, int>>& fields,
                          const std::vector<std::string>& records) {
    // 32 bytes of file header, 32 per field descriptor, and 1 for the terminator added below. Two
    // fields give 97.
    const int headerLength = 32 * static_cast<int>(fields.size()) + 33;
    // Starts at 1 for the deletion flag byte that begins each record.
    int recordLength = 1;
    for (const auto& f : fields) recordLength += std::get<2>(f);
    std::string bytes(32, '\0');
    bytes[0] = 0x03;
    // Bytes 1 to 3 hold the update date as year-in-century, month and day, which info must read
    // back.
    bytes[1] = 99;  // 1999-12-31
    bytes[2] = 12;
    bytes[3] = 31;
    // Only the low byte of the record count is set, so this helper takes at most 255 records.
    bytes[4] = static_cast<char>(records.size());
    // The header and record lengths are stored low byte first, the order the order test reads them
    // back in.
    bytes[8] = static_cast<char>(headerLength & 0xFF);
    bytes[9] = static_cast<char>(headerLength >> 8);
    bytes[10] = static_cast<char>(recordLength & 0xFF);
    bytes[11] = static_cast<char>(recordLength >> 8);
    for (const auto& [name, type, width, decimals] : fields) {
        std::string d(32, '\0');
        // The name is zero-padded in the descriptor's first bytes; the type letter goes at offset
        // 11, and width and decimals at 16 and 17.
        d.replace(0, name.size(), name);
        d[11] = type;
        d[16] = static_cast<char>(width);
        d[17] = static_cast<char>(decimals);
        bytes += d;
    }
    // The CR after the last descriptor ends the field list, counted as the +1 in headerLength.
    bytes += '\r';
    for (const auto& r : records) bytes += r;
    // The trailing 0x1A matches the end-of-file byte counted in the info test's file size.
    return bytes + '\x1a';
}

TEST_F(VcdxCli, ForeignTypesKeepTheirLetters) {
    // F is read like N but is its own type; the letter shown must be the stored one.
    const auto table = m_dir / "FLOAT.DBF";
    // Each record string is the flag byte (' ' live, '*' deleted), then the fields padded to
    // widths 4 and 10: 15 bytes, equal to recordLength.
    writeFile(table, handMadeTable({{"NAME", 'C', 4, 0}, {"RATE", 'F', 10, 2}},
                                   {" abcd      1.25", "*wxyz     -0.50"}));
    auto info = vcdx({"info", table.string()});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("last_update=1999-12-31\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("field=NAME C 4 0\nfield=RATE F 10 2\n"), std::string::npos) << info.out;
    auto dump = vcdx({"dump", table.string(), "--csv", "--deleted"});
    // The F value is shown trimmed as stored, keeping "-0.50" and not reformatting it.
    EXPECT_EQ(dump.out, "_deleted,NAME,RATE\r\n0,abcd,1.25\r\n1,wxyz,-0.50\r\n");
}

TEST_F(VcdxCli, MemoTextsRoundTripThroughAppendAndDump) {
    const std::string table = path("NOTES.DBF");
    auto created = vcdx({"create", table, "TITLE:C:10", "NOTES:M"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    const std::vector<std::string> notes = {
        "Recorded live,\r\n\"in one take\"",
        "",
        std::string(3000, 'x'),
        "  blanks kept  ",
    };
    std::string csv = "TITLE,NOTES\r\n";
    // The empty note is one of two fields, so csvLine leaves it unquoted and dump must do the
    // same.
    for (std::size_t i = 0; i < notes.size(); ++i) csv += csvLine({"t" + std::to_string(i), notes[i]});
    auto appended = vcdx({"append", table}, csv);
    ASSERT_EQ(appended.exitCode, 0) << appended.err;
    auto dump = vcdx({"dump", table, "--csv"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // Dump must give back exactly the CSV appended, CR, LF, quotes and blanks in the memo texts
    // included.
    EXPECT_EQ(dump.out, csv);
    // The plain form keeps each record on one line.
    auto plain = vcdx({"dump", table});
    // In the plain form the CR LF inside the memo becomes two blanks.
    EXPECT_NE(plain.out.find("Recorded live,  \"in one take\""), std::string::npos) << plain.out;
    auto info = vcdx({"info", table});
    // Adding a memo field changes the version byte and creates a memo file, whose block size info
    // reports.
    EXPECT_NE(info.out.find("version=0xF5\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("memo_block_size=64\n"), std::string::npos) << info.out;

    // A memo text longer than the driver takes is refused before anything is appended.
    const std::string before = readFile(table);
    // The length is one byte more than the limit the message names. The refused row is the first
    // and only row, and the file is compared whole just below.
    auto tooLong = vcdx({"append", table}, "NOTES\r\n" + std::string(65519, 'y') + "\r\n");
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_NE(tooLong.err.find("65518"), std::string::npos) << tooLong.err;
    EXPECT_EQ(readFile(table), before);

    // Without its memo file the table still describes itself, and dump
    // names the missing file instead of showing empty memos.
    fs::remove(m_dir / "NOTES.FPT");
    info = vcdx({"info", table});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("memo_block_size=missing\n"), std::string::npos) << info.out;
    dump = vcdx({"dump", table});
    EXPECT_EQ(dump.exitCode, 1);
    EXPECT_NE(dump.err.find("NOTES.FPT"), std::string::npos) << dump.err;
}

// Pack drops the deleted records and their memos for good; zap empties the
// table, but only when told so with --yes where no terminal can be asked.
TEST_F(VcdxCli, PackAndZapRemoveRecordsForGood) {
    const std::string table = path("NOTES.DBF");
    ASSERT_EQ(vcdx({"create", table, "TITLE:C:10", "NOTES:M"}).exitCode, 0);
    std::string csv = "_deleted,TITLE,NOTES\r\n";
    for (int i = 1; i <= 6; ++i)
        csv += csvLine({i % 2 ? "0" : "1", "t" + std::to_string(i), std::string(100 * i, static_cast<char>('a' + i))});
    ASSERT_EQ(vcdx({"append", table}, csv).exitCode, 0);
    // The index is built before pack, so pack must rewrite its keys for the new record numbers, as
    // the keys check below shows.
    ASSERT_EQ(vcdx({"index", table, "TTL", "TITLE"}).exitCode, 0);
    const std::size_t memoBefore = readFile(m_dir / "NOTES.FPT").size();

    auto packed = vcdx({"pack", table});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    // Rows 1, 3 and 5 survive, renumbered 1 to 3.
    EXPECT_EQ(packed.out, "records=3\n");
    std::string expected = "TITLE,NOTES\r\n";
    for (int i = 1; i <= 6; i += 2)
        expected += csvLine({"t" + std::to_string(i), std::string(100 * i, static_cast<char>('a' + i))});
    auto dump = vcdx({"dump", table, "--csv"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(dump.out, expected);
    // The deleted records' memos are dropped, not just unreferenced, so the memo file must shrink.
    EXPECT_LT(readFile(m_dir / "NOTES.FPT").size(), memoBefore);
    // The order follows the new record numbers.
    EXPECT_EQ(vcdx({"keys", table, "TTL"}).out, "1\tt1\n2\tt3\n3\tt5\n");
    auto checked = vcdx({"check", table});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    // Nothing is left beside the table.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(m_dir))
        if (entry.path().filename().string().rfind("NOTES.", 0) == 0) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"NOTES.CDX", "NOTES.DBF", "NOTES.FPT"}));

    // Piped input is no terminal: a "y" on it does not confirm.
    auto refused = vcdx({"zap", table}, "y\n");
    // Zap with only piped input is refused, and the message points to --yes.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
    EXPECT_EQ(vcdx({"dump", table, "--csv"}).out, expected);

    auto zapped = vcdx({"zap", table, "--yes"});
    ASSERT_EQ(zapped.exitCode, 0) << zapped.err;
    EXPECT_EQ(zapped.out, "records=0\n");
    EXPECT_EQ(vcdx({"dump", table, "--csv"}).out, "TITLE,NOTES\r\n");
    // The emptied memo file is cut to 512 bytes, not left at its old length.
    EXPECT_EQ(readFile(m_dir / "NOTES.FPT").size(), 512u);
    auto info = vcdx({"info", table});
    EXPECT_NE(info.out.find("records=0\n"), std::string::npos) << info.out;
    // The index is emptied with the table, so the tag walks no keys and check still passes.
    EXPECT_EQ(vcdx({"keys", table, "TTL"}).out, "");
    EXPECT_EQ(vcdx({"check", table}).exitCode, 0);
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the album table, "@x" for a file x in the temp folder
    std::string input;
    int exitCode;
    // Every listed part must occur in the error text; parts are checked one by one, so their order
    // does not matter.
    std::vector<std::string> inMessage;
};

TEST_F(VcdxCli, WrongInputFailsWithAClearMessage) {
    const std::string table = makeAlbums();
    // 64 bytes of 'x' are too short and wrong for a table header, so opening the file must fail.
    writeFile(m_dir / "junk.dbf", std::string(64, 'x'));
    const std::string original = readFile(table);
    const ErrorCase cases[] = {
        {"unknown command", {"show", "@"}, "", 2, {"unknown command 'show'"}},
        {"unknown option", {"dump", "@", "--all"}, "", 2, {"'--all'"}},
        {"missing table", {"dump"}, "", 2, {"needs a TABLE"}},
        {"bad field definition", {"create", "@new.dbf", "A:C:5", "B:Q"}, "", 2, {"B:Q"}},
        {"create over a table", {"create", "@", "A:C:5"}, "", 1, {"ALBUMS.DBF", "already exists"}},
        {"missing file", {"dump", "@none.dbf"}, "", 1, {"none.dbf", "(error 1800)"}},
        {"not a table", {"info", "@junk.dbf"}, "", 1, {"junk.dbf", "(error 700)"}},
        {"unknown --fields name", {"dump", "@", "--fields", "TITLE,GENRE"}, "", 2, {"GENRE"}},
        {"record number not a number", {"delete", "@", "two"}, "", 2, {"'two'"}},
        {"record number zero", {"recall", "@", "0"}, "", 2, {"'0'"}},
        {"record beyond the end", {"delete", "@", "4"}, "", 1, {"record 4", "3 records"}},
        {"unknown column", {"append", "@"}, "TITLE,GENRE\nx,y\n", 1, {"standard input", "GENRE"}},
        {"column twice", {"append", "@"}, "TITLE,title\nx,y\n", 1, {"title", "twice"}},
        {"row too short", {"append", "@"}, "TITLE,PRICE\na,1\nb\n", 1, {"line 3", "1 values for 2 columns"}},
        {"open quote", {"append", "@"}, "TITLE\na\n\"b\n", 1, {"line 3", "not closed"}},
        {"text too long", {"append", "@"}, "TITLE\nok\n" + std::string(31, 'z') + "\n", 1, {"line 3", "TITLE C(30)"}},
        {"number too wide", {"append", "@"}, "PRICE\n100000\n", 1, {"line 2", "PRICE N(8,2)", "does not fit"}},
        {"bad date", {"append", "@"}, "RELEASED\n1959-02-30\n", 1, {"RELEASED", "not a date"}},
        {"bad deleted flag", {"append", "@"}, "_deleted,TITLE\nyes,x\n", 1, {"_deleted", "'yes'"}},
        {"empty input", {"append", "@"}, "", 1, {"no header row"}},
        {"eval without EXPR", {"eval", "@"}, "", 2, {"needs an EXPR"}},
        {"eval record zero", {"eval", "@", "PRICE", "--recno", "0"}, "", 2, {"'0'"}},
        {"eval record beyond the end", {"eval", "@", "PRICE", "--recno=4"}, "", 1, {"record 4", "3 records"}},
        {"eval incomplete", {"eval", "@", "PRICE +"}, "", 1, {"PRICE +", "(error 6900)"}},
        {"eval unknown name", {"eval", "@", "GENRE = 'x'"}, "", 1, {"GENRE", "(error 7400)"}},
        {"eval unterminated text", {"eval", "@", "TITLE = 'Blue"}, "", 1, {"(error 7600)"}},
        {"dump --for without EXPR", {"dump", "@", "--for"}, "", 2, {"--for needs an EXPR"}},
        {"dump --for mixed types", {"dump", "@", "--for", "PRICE = TITLE"}, "", 1, {"(error 6700)"}},
        {"dump --for not logical", {"dump", "@", "--for", "TITLE"}, "", 1, {"not a logical expression"}},
        {"--for on eval", {"eval", "@", "PRICE", "--for", ".T."}, "", 2, {"'--for'"}},
        {"pack with two tables", {"pack", "@", "@x.dbf"}, "", 2, {"x.dbf"}},
        {"pack asked to confirm", {"pack", "@", "--yes"}, "", 2, {"'--yes'"}},
        {"pack shared", {"pack", "@", "--shared"}, "", 2, {"'--shared'"}},
        {"zap without a terminal", {"zap", "@"}, "y\n", 1, {"ALBUMS.DBF", "--yes"}},
        {"zap of a missing table", {"zap", "@none.dbf", "--yes"}, "", 1, {"none.dbf", "(error 1800)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        // "@" becomes the album table, "@name" a path in the test folder, and other words pass
        // unchanged.
        for (const auto& a : c.args) args.push_back(a == "@" ? table : a[0] == '@' ? path(a.c_str() + 1) : a);
        auto result = vcdx(args, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // Every error message must begin with the program name prefix.
        EXPECT_EQ(result.err.rfind("vcdx: ", 0), 0u) << result.err;
        for (const auto& part : c.inMessage) EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
        // A refused command leaves the table as it was: no partial append, no header stamp.
        EXPECT_EQ(readFile(table), original);
    }
    // The refused create with a bad def must not have made its file.
    EXPECT_FALSE(fs::exists(m_dir / "new.dbf"));
}

// Expressions on the album table: eval's type and value on a chosen record,
// and dump --for listing only the records the condition holds for.
TEST_F(VcdxCli, EvalAndDumpFor) {
    const std::string table = makeAlbums();
    // Record 3 is deleted so that DELETED() and the deletion mark can be seen in the results
    // below.
    ASSERT_EQ(vcdx({"delete", table, "3"}).exitCode, 0);
    struct EvalCase {
        std::vector<std::string> args;  // after "eval TABLE"
        std::string out;
    };
    const EvalCase evals[] = {
        {{"UPPER(TITLE) + DTOS(RELEASED)"}, "type=C\nvalue=KIND OF BLUE                  19590817\n"},
        {{"TRIM(TITLE)", "--recno", "2"}, "type=C\nvalue=Songs, \"Ballads\" and Blues\n"},
        {{"RELEASED + 31", "--recno=1"}, "type=D\nvalue=1959-09-17\n"},
        {{"RELEASED", "--recno", "2"}, "type=D\nvalue=\n"},
        {{"PRICE * 2"}, "type=N\nvalue=25.98\n"},
        {{"PRICE / 4", "--recno", "2"}, "type=N\nvalue=1.875\n"},
        {{"MARKED .AND. PRICE > 10"}, "type=L\nvalue=T\n"},
        {{"DELETED()", "--recno", "3"}, "type=L\nvalue=T\n"},
        {{"--", "-PRICE"}, "type=N\nvalue=-12.99\n"},
    };
    for (const auto& c : evals) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = {"eval", table};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto result = vcdx(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }

    struct ForCase {
        std::string condition;
        std::string csv;  // dump --csv --fields TITLE
    };
    // Blue Train's blank price counts as 0 in "PRICE < 10". The deleted record 3 is still listed
    // unless the condition tests DELETED().
    const ForCase fors[] = {
        {"PRICE > 10", "TITLE\r\nKind of Blue\r\n"},
        {"PRICE < 10", "TITLE\r\n\"Songs, \"\"Ballads\"\" and Blues\"\r\nBlue Train\r\n"},
        {"'Blue' $ TITLE .AND. .NOT. DELETED()", "TITLE\r\nKind of Blue\r\n\"Songs, \"\"Ballads\"\" and Blues\"\r\n"},
        {"EMPTY(RELEASED) .OR. YEAR(RELEASED) = 1958", "TITLE\r\n\"Songs, \"\"Ballads\"\" and Blues\"\r\nBlue Train\r\n"},
        {".F.", "TITLE\r\n"},
    };
    for (const auto& c : fors) {
        SCOPED_TRACE(c.condition);
        auto result = vcdx({"dump", table, "--csv", "--fields", "TITLE", "--for", c.condition});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.csv);
    }
    // The plain form keeps its record numbers and deletion marks.
    auto plain = vcdx({"dump", table, "--fields=TITLE", "--for=RECNO() > 1"});
    // The plain form keeps each record's own number and the '*' on deleted record 3, even with
    // --for filtering.
    EXPECT_EQ(plain.out, " # | TITLE\n 2 | Songs, \"Ballads\" and Blues\n*3 | Blue Train\n");
}

// The keys of another program's compound index, as another xBase reader
// walks them; a damaged copy fails with the index page error.
TEST_F(VcdxCli, KeysOfAnIndexFileOnItsOwn) {
    // VCDX_FIXTURES_DIR is defined by the build and points at the checked-in fixture files.
    const std::string cdx = std::string(VCDX_FIXTURES_DIR) + "/rooms-cdx/rooms.cdx";
    // The tag is named in lower case here and must be matched anyway.
    auto audio = vcdx({"keys", "--file", cdx, "audio"});
    EXPECT_EQ(audio.exitCode, 0) << audio.err;
    EXPECT_EQ(audio.out,
              "23\tADR-Foley\n28\tFlambe\n24\tMach Rm\n18\tMix A\n19\tMix B\n20\tMix C\n21\tMix D\n"
              "22\tMix E\n33\tMix F\n34\tMix G\n35\tMix H\n39\tMix J\n25\tTransfer\n");

    auto noTag = vcdx({"keys", "--file", cdx});
    EXPECT_EQ(noTag.exitCode, 2);
    // Without a tag the message lists the file's tags in name order and in upper case.
    EXPECT_NE(noTag.err.find("AUDIO, FACILITY, FILM, MAIN, ROOMNAME"), std::string::npos) << noTag.err;

    // A copy is damaged so the fixture stays whole for the other tests.
    fs::copy_file(cdx, path("rooms.cdx"));
    {
        std::fstream file(path("rooms.cdx"), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(1024 + 8);  // right link of the directory root leaf
        file.write("\x00\x04\x00\x00", 4);  // points at itself
    }
    auto looped = vcdx({"keys", "--file", path("rooms.cdx"), "AUDIO"});
    EXPECT_EQ(looped.exitCode, 1);
    // A right link that loops back must end in an error and not in an endless walk.
    EXPECT_NE(looped.err.find("2102"), std::string::npos) << looped.err;
}

// The structure check of an index file on its own: a sound file passes tag
// by tag; a changed free-space field is named and fails the run.
TEST_F(VcdxCli, CheckOfAnIndexFileOnItsOwn) {
    const std::string cdx = std::string(VCDX_FIXTURES_DIR) + "/rooms-cdx/rooms.cdx";
    auto sound = vcdx({"check", "--file", cdx});
    EXPECT_EQ(sound.exitCode, 0) << sound.err;
    // The directory of tags counts as its own tree, holding one key per tag, 5 here.
    EXPECT_EQ(sound.out,
              "(directory): 5 keys, 1 levels, ok\nAUDIO: 13 keys, 1 levels, ok\nFACILITY: 42 keys, 1 levels, ok\n"
              "FILM: 6 keys, 1 levels, ok\nMAIN: 21 keys, 1 levels, ok\nROOMNAME: 42 keys, 1 levels, ok\n");

    fs::copy_file(cdx, path("rooms.cdx"));
    {
        std::fstream file(path("rooms.cdx"), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(1024 + 12);  // free-space field of the directory root leaf
        file.write("\x00\x01", 2);
    }
    auto damaged = vcdx({"check", "--file", path("rooms.cdx")});
    EXPECT_EQ(damaged.exitCode, 1);
    // The damaged node is named by its file offset, the same one written above.
    EXPECT_NE(damaged.out.find("(directory): 5 keys, 1 levels, 1 problems\n  node at 1024: free space field 256"),
              std::string::npos) << damaged.out;
}

// Orders through the tool: built into the table's own compound file and a
// single index file, listed, walked by key type, checked against the
// records; a record changed behind the orders' back is named by check and
// mended by reindex.
TEST_F(VcdxCli, OrdersBuiltListedWalkedCheckedAndRebuilt) {
    const std::string table = makeAlbums();
    // A compound file's tags are numbered in directory (name) order.
    struct Step {
        std::vector<std::string> args;
        std::string out;
    } const steps[] = {
        {{"index", table, "TITLE", "UPPER(TITLE)"}, "order=1 file=" + path("ALBUMS.CDX") + "\n"},
        {{"index", table, "PRICE", "PRICE", "--descending"}, "order=1 file=" + path("ALBUMS.CDX") + "\n"},
        {{"index", table, "rel", "RELEASED", "--for", "MARKED"}, "order=2 file=" + path("ALBUMS.CDX") + "\n"},
        {{"index", table, "ignored", "MARKED", "--idx", path("marked.idx"), "--unique"},
         "order=4 file=" + path("marked.idx") + "\n"},
    };
    for (const Step& step : steps) {
        auto made = vcdx(step.args);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        EXPECT_EQ(made.out, step.out);
    }
    auto tags = vcdx({"tags", table});
    ASSERT_EQ(tags.exitCode, 0) << tags.err;
    // The lower-case name "rel" is stored as REL. keys=1 because only record 1 has MARKED true,
    // and a C key takes TITLE's 30 characters.
    EXPECT_EQ(tags.out,
              "PRICE\tfile=ALBUMS.CDX\tkind=compound\tkey=PRICE\tfor=\ttype=N\tlength=8\tkeys=3\tflags=descending\n"
              "REL\tfile=ALBUMS.CDX\tkind=compound\tkey=RELEASED\tfor=MARKED\ttype=D\tlength=8\tkeys=1\tflags=-\n"
              "TITLE\tfile=ALBUMS.CDX\tkind=compound\tkey=UPPER(TITLE)\tfor=\ttype=C\tlength=30\tkeys=3\tflags=-\n");
    struct Keys {
        const char* tag;
        const char* out;
    } const keys[] = {
        {"title", "3\tBLUE TRAIN\n1\tKIND OF BLUE\n2\tSONGS, \"BALLADS\" AND BLUES\n"},
        {"PRICE", "3\t0\n2\t7.5\n1\t12.99\n"},
        {"REL", "1\t1959-08-17\n"},
    };
    for (const Keys& k : keys) {
        auto walked = vcdx({"keys", table, k.tag});
        EXPECT_EQ(walked.exitCode, 0) << walked.err;
        EXPECT_EQ(walked.out, k.out) << k.tag;
    }
    auto unique = vcdx({"keys", "--file", path("marked.idx")});
    // --unique keeps one record per key value: F from record 2, whose duplicate in record 3 is
    // left out, and T from record 1.
    EXPECT_EQ(unique.out, "2\tF\n1\tT\n");

    auto sound = vcdx({"check", table});
    EXPECT_EQ(sound.exitCode, 0) << sound.err;
    // A table's own check lists its compound tags only, not the separately built .idx file.
    EXPECT_EQ(sound.out, "PRICE: 3 keys, 1 levels, ok\nREL: 1 keys, 1 levels, ok\nTITLE: 3 keys, 1 levels, ok\n");

    // The first letter of record 1's title, changed in the file itself.
    {
        std::fstream file(table, std::ios::in | std::ios::out | std::ios::binary);
        char header[10] = {};
        file.read(header, sizeof header);
        const int headerLength = static_cast<unsigned char>(header[8]) | (static_cast<unsigned char>(header[9]) << 8);
        // +1 skips the deletion flag byte, so the write lands on the first byte of record 1's
        // first field, TITLE.
        file.seekp(headerLength + 1);
        file.write("X", 1);
    }
    auto stale = vcdx({"check", table});
    EXPECT_EQ(stale.exitCode, 1);
    // Check compares each key with the key computed afresh from the record and names both.
    EXPECT_NE(stale.out.find("TITLE: 3 keys, 1 levels, 1 problems\n"
                             "  record 1: key 'KIND OF BLUE' where the record gives 'XIND OF BLUE'\n"),
              std::string::npos)
        << stale.out;
    auto rebuilt = vcdx({"reindex", table});
    EXPECT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    EXPECT_EQ(rebuilt.out, "rebuilt=3\n");
    EXPECT_EQ(vcdx({"check", table}).exitCode, 0);
    // After reindex the changed title's key sorts last.
    EXPECT_EQ(vcdx({"keys", table, "TITLE"}).out, "3\tBLUE TRAIN\n2\tSONGS, \"BALLADS\" AND BLUES\n1\tXIND OF BLUE\n");
}

TEST_F(VcdxCli, OrderCommandsRefuseWrongInput) {
    const std::string table = makeAlbums();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* err;
    } const cases[] = {
        {{"index", table, "T"}, 2, "usage: vcdx index TABLE TAG EXPR"},
        {{"index", table, "T", "TITLE", "--bag", "a", "--idx", "b"}, 2, "exclude each other"},
        {{"index", table, "T", "NOSUCH"}, 1, "error 7400"},
        {{"index", table, "T", "TITLE", "--for", "PRICE"}, 1, "error 7800"},
        {{"keys", table, "NOSUCH"}, 1, "no open order 'NOSUCH'"},
        {{"reindex", table}, 1, "no orders to rebuild"},
        {{"tags", table, "--unique"}, 2, "unknown option '--unique'"},
    };
    for (const Case& c : cases) {
        auto run = vcdx(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << " " << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    // No refused order command may leave a compound file behind.
    EXPECT_FALSE(fs::exists(path("ALBUMS.CDX")));
}

// Another program's table opens with its compound index, and every tag
// agrees with the records.
TEST_F(VcdxCli, RealTableWithItsCompoundIndexPassesCheck) {
    const std::string dir = std::string(VCDX_FIXTURES_DIR) + "/rooms-cdx/";
    fs::copy_file(dir + "rooms.dbf", path("rooms.dbf"));
    fs::copy_file(dir + "rooms.cdx", path("rooms.cdx"));
    auto checked = vcdx({"check", path("rooms.dbf")});
    EXPECT_EQ(checked.exitCode, 0) << checked.err << checked.out;
    EXPECT_EQ(checked.out,
              "AUDIO: 13 keys, 1 levels, ok\nFACILITY: 42 keys, 1 levels, ok\nFILM: 6 keys, 1 levels, ok\n"
              "MAIN: 21 keys, 1 levels, ok\nROOMNAME: 42 keys, 1 levels, ok\n");
}

TEST_F(VcdxCli, SeekSetAndDumpInKeyOrder) {
    const std::string table = makeAlbums();
    ASSERT_EQ(vcdx({"index", table, "TITLE", "UPPER(TITLE)"}).exitCode, 0);
    ASSERT_EQ(vcdx({"index", table, "PRICE", "PRICE", "--descending"}).exitCode, 0);
    struct Seek {
        std::vector<std::string> args;
        const char* out;
    } const seeks[] = {
        {{"seek", table, "TITLE", "BLUE TRAIN"}, "recno=3\nfound=true\neof=false\n"},
        {{"seek", table, "title", "KIND"}, "recno=1\nfound=true\neof=false\n"},           // a leading part
        {{"seek", table, "TITLE", "KIND", "--exact"}, "recno=4\nfound=false\neof=true\n"},  // only whole keys
        {{"seek", table, "TITLE", "C"}, "recno=4\nfound=false\neof=true\n"},
        {{"seek", table, "TITLE", "C", "--soft"}, "recno=1\nfound=false\neof=false\n"},   // the next key
        {{"seek", table, "TITLE", "Z", "--soft"}, "recno=4\nfound=false\neof=true\n"},
        {{"seek", table, "PRICE", "7.5"}, "recno=2\nfound=true\neof=false\n"},
        {{"seek", table, "PRICE", "10", "--soft"}, "recno=2\nfound=false\neof=false\n"},  // downwards
    };
    for (const Seek& s : seeks) {
        auto run = vcdx(s.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, s.out) << s.args[2] << " " << s.args[3];
    }

    auto walked = vcdx({"dump", table, "--csv", "--fields", "TITLE", "--tag", "TITLE"});
    ASSERT_EQ(walked.exitCode, 0) << walked.err;
    EXPECT_EQ(walked.out, "TITLE\r\nBlue Train\r\nKind of Blue\r\n\"Songs, \"\"Ballads\"\" and Blues\"\r\n");
    // --scope "K:SZ" keeps only the keys from K up to SZ; BLUE TRAIN falls before that range.
    auto scoped = vcdx({"dump", table, "--csv", "--fields", "TITLE", "--tag", "TITLE", "--scope", "K:SZ"});
    EXPECT_EQ(scoped.out, "TITLE\r\nKind of Blue\r\n\"Songs, \"\"Ballads\"\" and Blues\"\r\n");
    // A single scope value keeps only the keys that begin with it.
    auto prefix = vcdx({"dump", table, "--csv", "--fields", "PRICE", "--tag", "PRICE", "--scope", "12.99"});
    EXPECT_EQ(prefix.out, "PRICE\r\n12.99\r\n");

    // A changed key moves the record in every order; values as dump shows them.
    auto set = vcdx({"set", table, "2", "title=Aja", "PRICE=20", "RELEASED=1977-09-23"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(vcdx({"dump", table, "--csv", "--fields", "TITLE,RELEASED", "--tag", "TITLE"}).out,
              "TITLE,RELEASED\r\nAja,1977-09-23\r\nBlue Train,1958-01-01\r\nKind of Blue,1959-08-17\r\n");
    EXPECT_EQ(vcdx({"dump", table, "--csv", "--fields", "PRICE", "--tag", "PRICE"}).out,
              "PRICE\r\n20.00\r\n12.99\r\n\"\"\r\n");
    // No key begins with SONGS once record 2's title has changed, so the seek misses.
    EXPECT_EQ(vcdx({"seek", table, "TITLE", "SONGS"}).out, "recno=4\nfound=false\neof=true\n");
    auto check = vcdx({"check", table});
    EXPECT_EQ(check.exitCode, 0) << check.out;

    struct Wrong {
        std::vector<std::string> args;
        int exitCode;
        const char* err;
    } const wrong[] = {
        {{"seek", table, "TITLE"}, 2, "needs TABLE TAG KEY"},
        {{"seek", table, "NOSUCH", "X"}, 1, "no tag 'NOSUCH'"},
        {{"seek", table, "TITLE", "X", "--fast"}, 2, "unknown option '--fast'"},
        {{"set", table, "2"}, 2, "needs TABLE RECNO FIELD=VALUE"},
        {{"set", table, "x", "TITLE=A"}, 2, "not a positive number"},
        {{"set", table, "9", "TITLE=A"}, 1, "record 9 does not exist"},
        {{"set", table, "1", "NOSUCH=1"}, 2, "no field 'NOSUCH'"},
        {{"set", table, "1", "PRICE=abc"}, 1, "PRICE"},
        {{"dump", table, "--scope", "A"}, 2, "--scope needs --tag"},
    };
    // The wrong cases run in order after the valid set, and the dump below proves the failed
    // "PRICE=abc" left the price alone.
    for (const Wrong& w : wrong) {
        auto run = vcdx(w.args);
        EXPECT_EQ(run.exitCode, w.exitCode) << w.args[0] << " " << run.err;
        EXPECT_NE(run.err.find(w.err), std::string::npos) << run.err;
    }
    // The refused set changed nothing.
    EXPECT_EQ(vcdx({"dump", table, "--csv", "--fields", "PRICE", "--tag", "PRICE"}).out,
              "PRICE\r\n20.00\r\n12.99\r\n\"\"\r\n");
}

// export writes the delimited or fixed-width text of the records, import
// reads it back into a table of the same layout; neither overwrites or
// invents a file.
TEST_F(VcdxCli, ExportAndImportTextFiles) {
    const std::string table = makeAlbums();
    const std::string text = path("albums.txt");
    auto exported = vcdx({"export", table, text});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out, "exported=3\n");
    // The delimited form quotes C values without doubling inner quotes, writes dates as eight
    // digits or eight blanks, and leaves a blank number empty. Each record ends in ",\r\n" and the
    // file in 0x1A.
    EXPECT_EQ(readFile(text),
              "\"Kind of Blue\",12.99,19590817,T,\r\n"
              "\"Songs, \"Ballads\" and Blues\",7.50,        ,F,\r\n"
              "\"Blue Train\",,19580101,F,\r\n\x1A");
    auto again = vcdx({"export", table, text, "--fixed"});
    // Export refuses to write over an existing file, even in the other format.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("File creation error"), std::string::npos) << again.err;
    auto chosen = vcdx({"export", table, path("dear.txt"), "--for", "PRICE > 10"});
    ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
    EXPECT_EQ(chosen.out, "exported=1\n");
    EXPECT_EQ(readFile(path("dear.txt")), "\"Kind of Blue\",12.99,19590817,T,\r\n\x1A");

    const std::string original = vcdx({"dump", table, "--csv"}).out;
    // Both formats must round trip: export, import into a fresh table of the same layout, and dump
    // the same CSV as the source.
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        const std::string file = path(fixed ? "fixed.txt" : "delimited.txt");
        const std::string copy = path(fixed ? "COPY2.DBF" : "COPY1.DBF");
        std::vector<std::string> out = {"export", table, file};
        std::vector<std::string> in = {"import", copy, file};
        if (fixed) {
            out.push_back("--fixed");
            in.push_back("--fixed");
        }
        ASSERT_EQ(vcdx(out).exitCode, 0);
        ASSERT_EQ(vcdx({"create", copy, "TITLE:C:30", "PRICE:N:8:2", "RELEASED:D", "MARKED:L"}).exitCode, 0);
        auto imported = vcdx(in);
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_EQ(imported.out, "imported=3\n");
        EXPECT_EQ(vcdx({"dump", copy, "--csv"}).out, original);
    }

    struct Refused {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } const refused[] = {
        {{"import", table, path("missing.txt")}, 1, "File open error"},
        {{"export", table}, 2, "needs TABLE and FILE"},
        {{"import", table, text, "--for", "T"}, 2, "unknown option '--for'"},
        {{"export", table, path("new.txt"), "--for", "PRICE"}, 1, "not a logical expression"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.message);
        auto run = vcdx(r.args);
        EXPECT_EQ(run.exitCode, r.exitCode);
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    }
    // The export refused for its non-logical --for must not have created its file.
    EXPECT_FALSE(fs::exists(path("new.txt")));
}

// encrypt and decrypt take the password from VCDX_PASSWORD only; every
// command reads the enciphered table with it; a wrong password changes
// nothing, the right one gives back the very bytes of before.
TEST_F(VcdxCli, EncryptAndDecryptWithThePasswordFromTheEnvironment) {
    // The child's environment is set through env, so the test is skipped on systems without it.
    if (!fs::exists("/usr/bin/env")) GTEST_SKIP() << "needs /usr/bin/env to set the child's environment";
    auto withPassword = [&](const char* password, std::vector<std::string> args) {
        // With a password env runs "VCDX_PASSWORD=value vcdx ...". Without one it runs "env -u
        // VCDX_PASSWORD vcdx ...", so a value inherited from the test's own environment cannot
        // reach the child.
        std::vector<std::string> all = {password ? std::string("VCDX_PASSWORD=") + password : "-u", VCDX_EXE};
        if (!password) all.insert(all.begin() + 1, "VCDX_PASSWORD");
        all.insert(all.end(), args.begin(), args.end());
        return runProcess("/usr/bin/env", all, {}, m_dir);
    };
    const std::string table = makeAlbums();
    const std::string plainBytes = readFile(table);
    const std::string plainDump = vcdx({"dump", table, "--csv"}).out;

    auto refused = withPassword(nullptr, {"encrypt", table});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("VCDX_PASSWORD"), std::string::npos) << refused.err;
    auto encrypted = withPassword("Sesame", {"encrypt", table});
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
    EXPECT_EQ(encrypted.out, "encrypted=3\n");
    const std::string cipherBytes = readFile(table);
    // The enciphered file must no longer contain the record text in the clear.
    EXPECT_EQ(cipherBytes.find("Kind of Blue"), std::string::npos);
    EXPECT_EQ(withPassword("Sesame", {"dump", table, "--csv"}).out, plainDump);
    EXPECT_EQ(withPassword(nullptr, {"dump", table}).exitCode, 1);
    // Encrypting an already enciphered table fails.
    EXPECT_EQ(withPassword("Sesame", {"encrypt", table}).exitCode, 1) << "enciphered twice";
    // The order commands build and read keys from the plain records.
    const std::string indexed = path("INDEXED.DBF");
    // A copy of the enciphered table is indexed, so the decrypt steps below still work on the
    // original.
    fs::copy_file(table, indexed);
    EXPECT_EQ(withPassword(nullptr, {"index", indexed, "TTL", "UPPER(TITLE)"}).exitCode, 1);
    auto created = withPassword("Sesame", {"index", indexed, "TTL", "UPPER(TITLE)"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(withPassword("Sesame", {"keys", indexed, "TTL"}).out,
              "3\tBLUE TRAIN\n1\tKIND OF BLUE\n2\tSONGS, \"BALLADS\" AND BLUES\n");
    EXPECT_EQ(withPassword("Sesame", {"check", indexed}).exitCode, 0);

    // The wrong password differs only in letter case, and the refused decrypt must leave every
    // byte as it was.
    auto wrong = withPassword("sesame", {"decrypt", table});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("does not fit"), std::string::npos) << wrong.err;
    EXPECT_EQ(readFile(table), cipherBytes);

    auto decrypted = withPassword("Sesame", {"decrypt", table});
    ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
    // Decrypting with the right password gives back the exact bytes from before encryption, header
    // included.
    EXPECT_EQ(readFile(table), plainBytes);
    EXPECT_EQ(vcdx({"decrypt", table}).exitCode, 1);
    EXPECT_NE(vcdx({"--help"}).out.find("not strong encryption"), std::string::npos);
}

}  // namespace
}  // namespace vcdxtool::test
