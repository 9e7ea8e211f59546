// Text files through dbfTrans: the exact bytes written for each field type
// in both kinds, round trips, the FOR condition, progress, and what bad
// input to an import leaves in the table.
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace vcdx::test {
namespace {

// Progress messages the driver sends to the window (key codes), and
// whether the window still exists.
std::vector<int32_t> g_keys;
// Read by isWindow: clearing it makes the driver see the progress window as gone.
bool g_windowAlive = true;
// Installed in the SVC_IS_WINDOW slot; the handle is ignored and only g_windowAlive decides the
// answer.
int32_t VCDX_API isWindow(void*) { return g_windowAlive ? 1 : 0; }
// Installed in the SVC_KEY_DOWN slot; keeps every code in order so a test can check their count
// and sequence.
void VCDX_API keyDown(void*, int32_t code) { g_keys.push_back(code); }

class TextTransferTest : public TableTest {
protected:
    // NAME C 12, QTY N 7,2, DAY D, OK L, NOTES M.
    WORKAREA* makeMixed(const std::string& name) {
        WORKAREA* wa = engine.newArea();
        // The alias is A for A.DBF and B for every other name, so RoundTripsThroughBothKinds
        // closes each B table before making the next one under the same alias.
        EXPECT_EQ(engine.create(wa, dir.path(name),
                                {{"NAME", FT_CHARACTER, 12},
                                 {"QTY", FT_NUMERIC, 7, 2},
                                 {"DAY", FT_DATE, 8},
                                 {"OK", FT_LOGICAL, 1},
                                 {"NOTES", FT_MEMO, 10}},
                                name == "A.DBF" ? "A" : "B"),
                  1);
        return wa;
    }
    struct Row {
        const char* name;
        const char* qty; // as put through a double; null = blank
        // A Julian day number; 2440588 is 1970-01-01, as the rows below note.
        int32_t day;     // 0 = blank
        int logical;     // -1 blank, 0 false, 1 true
    };
    // Fields left blank in a Row are simply not put, so they keep the blank an appended record
    // starts with; the memo is put in every record.
    void fill(WORKAREA* wa, const std::vector<Row>& records) {
        for (const Row& r : records) {
            ASSERT_EQ(engine.append(wa), 1);
            ASSERT_EQ(engine.putText(wa, 1, r.name), 1);
            if (r.qty) {
                ASSERT_EQ(engine.putDouble(wa, 2, std::stod(r.qty)), 1);
            }
            if (r.day) {
                ASSERT_EQ(engine.putDay(wa, 3, r.day), 1);
            }
            if (r.logical >= 0) {
                ASSERT_EQ(engine.putLogical(wa, 4, r.logical == 1), 1);
            }
            // The memo is always filled so the exports can show that memo fields never appear in
            // the text.
            VALUE memo{};
            memo.type = VT_MEMO;
            // The cast is needed only because VALUE's text member is non-const; the driver is
            // handed a string literal.
            memo.data.text = const_cast<char*>("memo text is never exported");
            ASSERT_EQ(engine.call<PFN_dbfPutValue>(SLOT_dbfPutValue, wa, 5, &memo), 1);
        }
    }
    // A scope is passed only with a condition; TRANS_WRITE_TEXT exports to the file and no flags
    // imports from it. scope and info live on the stack for the length of the call.
    DBSTATUS transfer(WORKAREA* wa, const std::string& file, uint16_t kind, bool write, const char* condition = nullptr) {
        DBTRANSSCOPE scope{condition};
        DBTRANSINFO info{};
        info.scope = condition ? &scope : nullptr;
        info.flags = write ? TRANS_WRITE_TEXT : 0;
        info.textFile = file.c_str();
        info.textKind = kind;
        return engine.call<PFN_dbfTrans>(SLOT_dbfTrans, wa, &info);
    }
    static std::string contents(const std::string& path) {
        const std::vector<uint8_t> b = readBytes(path);
        return std::string(b.begin(), b.end());
    }
    // Every record's fields 1 to `fields` as stored, joined with "|".
    std::vector<std::string> records(WORKAREA* wa, uint16_t fields) {
        std::vector<std::string> out;
        // recCount is read on every pass, so the loop covers exactly the records present, also
        // after an import has added some.
        for (uint32_t r = 1; r <= engine.recCount(wa); ++r) {
            EXPECT_EQ(engine.go(wa, static_cast<int32_t>(r)), 1);
            std::string line;
            // getText returns the stored bytes, padding included, so field widths are part of each
            // compared line.
            for (uint16_t f = 1; f <= fields; ++f) line += (f > 1 ? "|" : "") + engine.getText(wa, f);
            out.push_back(line);
        }
        return out;
    }

    // Row 2 has every field blank and row 3 a value with embedded quotes, the cases where the two
    // text kinds differ most.
    const std::vector<Row> rows = {
        {"Abbey Road", "12.5", 2440588 + 1, 1},    // 1970-01-02
        {"", nullptr, 0, -1},                      // every field blank
        {"He said \"hi\"", "-0.25", 2451545, 0},   // 2000-01-01
        {"  lead blank", "9999.99", 0, 1},
    };
};

TEST_F(TextTransferTest, WritesEachKindExactly) {
    WORKAREA* wa = makeMixed("A.DBF");
    fill(wa, rows);
    // Delimited quotes text without doubling inner quotes, trims numbers, leaves a blank number
    // empty, writes a blank date as 8 spaces and a blank logical as F, and ends each line with an
    // empty memo column; fixed joins NAME, QTY, DAY and OK at their widths (12 + 7 + 8 + 1 = 28)
    // and leaves the memo out. Both end lines with CR LF and the file with 0x1A.
    struct Case {
        uint16_t kind;
        const char* expected;
    } cases[] = {
        {TRANS_TEXT_DELIMITED,
         "\"Abbey Road\",12.50,19700102,T,\r\n"
         "\"\",,        ,F,\r\n"
         "\"He said \"hi\"\",-0.25,20000101,F,\r\n"
         "\"  lead blank\",9999.99,        ,T,\r\n"
         "\x1A"},
        {TRANS_TEXT_FIXED,
         "Abbey Road    12.5019700102T\r\n"
         "                            \r\n"
         "He said \"hi\"  -0.2520000101F\r\n"
         "  lead blank9999.99        T\r\n"
         "\x1A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // One file per kind, since an export refuses a file that already exists.
        const std::string file = dir.path("out" + std::to_string(c.kind) + ".txt");
        ASSERT_EQ(transfer(wa, file, c.kind, true), 1) << engine.lastCode();
        EXPECT_EQ(contents(file), c.expected);
    }
}

TEST_F(TextTransferTest, RoundTripsThroughBothKinds) {
    WORKAREA* a = makeMixed("A.DBF");
    fill(a, rows);
    // Only the four non-memo fields are compared, as memos are never exported.
    const std::vector<std::string> original = records(a, 4);
    for (uint16_t kind : {TRANS_TEXT_DELIMITED, TRANS_TEXT_FIXED}) {
        SCOPED_TRACE(kind);
        const std::string file = dir.path("trip" + std::to_string(kind) + ".txt");
        ASSERT_EQ(transfer(a, file, kind, true), 1);
        WORKAREA* b = makeMixed("B" + std::to_string(kind) + ".DBF");
        // Importing into a fresh table appends one record per line of the file.
        ASSERT_EQ(transfer(b, file, kind, false), 1) << engine.lastCode();
        std::vector<std::string> expected = original;
        // A blank logical is written as F and so comes back as F.
        if (kind == TRANS_TEXT_DELIMITED) expected[1].back() = 'F';
        EXPECT_EQ(records(b, 4), expected);
        // Closed before the next kind's makeMixed opens another table under alias B.
        EXPECT_EQ(engine.close(b), 1);
    }
}

TEST_F(TextTransferTest, ForConditionAndExistingFile) {
    WORKAREA* wa = makeMixed("A.DBF");
    fill(wa, rows);
    const std::string file = dir.path("for.txt");
    // Of QTY 12.5, blank, -0.25 and 9999.99 only the last exceeds 20, so a single line is written.
    ASSERT_EQ(transfer(wa, file, TRANS_TEXT_DELIMITED, true, "QTY > 20"), 1) << engine.lastCode();
    EXPECT_EQ(contents(file), "\"  lead blank\",9999.99,        ,T,\r\n\x1A");

    // An existing file is never overwritten.
    engine.clearReports();
    // Reuses for.txt from the export above.
    EXPECT_EQ(transfer(wa, file, TRANS_TEXT_DELIMITED, true), 0);
    EXPECT_EQ(engine.lastCode(), E_FILE_CREATE);
    EXPECT_EQ(contents(file), "\"  lead blank\",9999.99,        ,T,\r\n\x1A");
    // A condition that is no logical expression writes nothing.
    const std::string other = dir.path("bad.txt");
    // A fresh path, so the refusal can only come from the numeric condition.
    EXPECT_EQ(transfer(wa, other, TRANS_TEXT_DELIMITED, true, "QTY + 1"), 0);
    EXPECT_EQ(engine.lastCode(), E_EXPR_NOT_LOGICAL);
}

TEST_F(TextTransferTest, BadInputIsReadSafely) {
    // NAME C 5, QTY N 5,1, DAY D, OK L.
    struct Case {
        const char* what;
        uint16_t kind;
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        {"values longer than fields, extra values", TRANS_TEXT_DELIMITED,
         "\"ABCDEFGHIJ\",123.45,20240105,T,\"extra\",9,\r\n", {"ABCDE|123.5|20240105|T"}},
        {"fewer values than fields", TRANS_TEXT_DELIMITED, "\"AB\",\r\n", {"AB   |     |        | "}},
        {"unterminated quote", TRANS_TEXT_DELIMITED, "\"AB,12\r\n", {"AB,12|     |        | "}},
        {"quote inside a value", TRANS_TEXT_DELIMITED, "\"a\"b\",1,\r\n", {"a\"b  |  1.0|        | "}},
        {"numbers that do not fit or are no numbers", TRANS_TEXT_DELIMITED, "\"X\",123456,\r\n\"Y\",abc,\r\n",
         {"X    |*****|        | ", "Y    |  0.0|        | "}},
        {"no line end at all", TRANS_TEXT_DELIMITED, "\"A\",1,", {"A    |  1.0|        | "}},
        {"LF alone, empty lines", TRANS_TEXT_DELIMITED, "\"A\",\n\n\r\n\"B\",\n", {"A    |     |        | ", "B    |     |        | "}},
        {"text ends at 0x1A", TRANS_TEXT_DELIMITED, "\"A\",\r\n\x1A\"B\",\r\n", {"A    |     |        | "}},
        {"unquoted text", TRANS_TEXT_DELIMITED, "plain,2.25,x,", {"plain|  2.3|x       | "}},
        {"over-long line keeps its start", TRANS_TEXT_DELIMITED, std::string(70000, 'x') + "\r\n\"B\",\r\n",
         {"xxxxx|     |        | ", "B    |     |        | "}},
        {"fixed: short and long lines", TRANS_TEXT_FIXED, "AB\r\nABCDE  1.520240105TRAILING\r\n",
         {"AB   |     |        | ", "ABCDE|  1.5|20240105|T"}},
    };
    // The running number gives each case its own table, text file and alias BAD1, BAD2 and so on.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "BAD" + std::to_string(++n);
        WORKAREA* wa = engine.newArea();
        ASSERT_EQ(engine.create(wa, dir.path(name + ".DBF"),
                                {{"NAME", FT_CHARACTER, 5}, {"QTY", FT_NUMERIC, 5, 1}, {"DAY", FT_DATE, 8}, {"OK", FT_LOGICAL, 1}},
                                name.c_str()),
                  1);
        const std::string file = dir.path(name + ".txt");
        writeBytes(file, std::vector<uint8_t>(c.text.begin(), c.text.end()));
        // Every case imports without failing. Worked outcomes: 123.45 is rounded to 123.5 for N
        // 5,1, 123456 does not fit and is stored as *****, abc becomes 0.0, an unterminated quote
        // takes the rest of the line with its commas, and a quote not followed by a comma stays in
        // the value.
        ASSERT_EQ(transfer(wa, file, c.kind, false), 1) << engine.lastCode();
        // Over-long values are cut to the field width: ABCDEFGHIJ keeps ABCDE, and the 70000-byte
        // line keeps its first five x's while the line after it is still read.
        EXPECT_EQ(records(wa, 4), c.expected);
        ASSERT_EQ(engine.close(wa), 1);
    }
}

TEST_F(TextTransferTest, GarbageAndMissingFiles) {
    WORKAREA* wa = makeMixed("A.DBF");
    // A fixed seed, so the same 200000 bytes are imported on every run.
    std::mt19937 random(7);
    std::vector<uint8_t> garbage(200000);
    for (uint8_t& b : garbage) b = static_cast<uint8_t>(random());
    const std::string file = dir.path("garbage.bin");
    writeBytes(file, garbage);
    for (uint16_t kind : {TRANS_TEXT_DELIMITED, TRANS_TEXT_FIXED}) {
        SCOPED_TRACE(kind);
        // Garbage is no error: both kinds return 1, whatever they append.
        EXPECT_EQ(transfer(wa, file, kind, false), 1) << engine.lastCode();
    }
    // Whatever was read, every record reads back whole.
    const uint32_t count = engine.recCount(wa);
    for (uint32_t r = 1; r <= count; ++r) {
        ASSERT_EQ(engine.go(wa, static_cast<int32_t>(r)), 1);
        // NAME is C 12, so every record read back holds exactly 12 bytes of it.
        EXPECT_EQ(engine.getText(wa, 1).size(), 12u);
    }

    const std::string empty = dir.path("empty.txt");
    writeBytes(empty, {});
    engine.clearReports();
    EXPECT_EQ(transfer(wa, empty, TRANS_TEXT_DELIMITED, false), 0);
    EXPECT_EQ(engine.lastCode(), E_SEEK_ZERO);
    EXPECT_EQ(transfer(wa, dir.path("missing.txt"), TRANS_TEXT_DELIMITED, false), 0);
    EXPECT_EQ(engine.lastCode(), E_FILE_OPEN);
    // Neither failing import appended a record.
    EXPECT_EQ(engine.recCount(wa), count);

    // A read-only table takes nothing in.
    const std::string good = dir.path("good.txt");
    // A valid one-line file, so the failure below can only come from the table being read-only.
    writeBytes(good, {'"', 'A', '"', ',', '\r', '\n'});
    ASSERT_EQ(engine.close(wa), 1);
    // Reopened exclusive and read-only.
    wa = openTable(dir.path("A.DBF"), false, true);
    EXPECT_EQ(transfer(wa, good, TRANS_TEXT_DELIMITED, false), 0);
    EXPECT_EQ(engine.lastCode(), E_READ_ONLY);
}

TEST_F(TextTransferTest, ProgressReachesTheWindowUntilItCloses) {
    WORKAREA* wa = makeMixed("A.DBF");
    // Four fills of the four rows give 16 records.
    for (int i = 0; i < 4; ++i) fill(wa, rows); // 16 records
    int window = 0;
    // The callbacks ignore the handle, so the address of a local int serves as the window.
    engine.state().progressWindow = &window;
    engine.services().slot[SVC_IS_WINDOW] = reinterpret_cast<VCDX_PROC>(&isWindow);
    engine.services().slot[SVC_KEY_DOWN] = reinterpret_cast<VCDX_PROC>(&keyDown);

    g_keys.clear();
    g_windowAlive = true;
    ASSERT_EQ(transfer(wa, dir.path("p.txt"), TRANS_TEXT_DELIMITED, true), 1);
    // As many messages as records, their codes falling strictly from -6 to -100.
    ASSERT_EQ(g_keys.size(), 16u);
    EXPECT_EQ(g_keys.front(), -6);
    EXPECT_EQ(g_keys.back(), -100);
    for (std::size_t i = 1; i < g_keys.size(); ++i) EXPECT_LT(g_keys[i], g_keys[i - 1]);

    g_keys.clear();
    // Importing p.txt back also ends its messages with -100.
    ASSERT_EQ(transfer(wa, dir.path("p.txt"), TRANS_TEXT_DELIMITED, false), 1);
    EXPECT_EQ(g_keys.back(), -100);

    // A window that is gone is forgotten and hears nothing.
    g_keys.clear();
    g_windowAlive = false;
    // The export still succeeds; once isWindow reports the window gone, the driver clears
    // progressWindow and sends no key codes.
    ASSERT_EQ(transfer(wa, dir.path("q.txt"), TRANS_TEXT_DELIMITED, true), 1);
    EXPECT_TRUE(g_keys.empty());
    EXPECT_EQ(engine.state().progressWindow, nullptr);
}

}  // namespace
}  // namespace vcdx::test
