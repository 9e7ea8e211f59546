// Field values through the file: every type written, the table closed and
// reopened, and read back; the stored text of each; the refusals.
#include "table_fixture.h"

namespace vcdx::test {
namespace {

// ALL.DBF has 32-byte records. The status byte is at offset 0, TITLE at 1 to 10, PRICE at 11 to
// 18, COUNT at 19 to 22, RELEASED at 23 to 30 and MARKED at 31.
class FieldAccess : public TableTest {
protected:
    void SetUp() override {
        path = dir.path("ALL.DBF");
        WORKAREA* wa = engine.newArea();
        ASSERT_EQ(engine.create(wa, path,
                                {{"TITLE", FT_CHARACTER, 10},
                                 {"PRICE", FT_NUMERIC, 8, 2},
                                 {"COUNT", FT_NUMERIC, 4},
                                 {"RELEASED", FT_DATE, 8},
                                 {"MARKED", FT_LOGICAL, 1}}),
                  1);
        ASSERT_EQ(engine.close(wa), 1);
    }

    // The bytes of record `n` as stored in the file.
    std::string storedRecord(uint32_t n) {
        // The file is reread on each call, so only data already written to disk is seen.
        const auto bytes = readBytes(path);
        const std::size_t header = bytes[8] | (bytes[9] << 8);
        const std::size_t length = bytes[10] | (bytes[11] << 8);
        // Record n is counted from 1 and starts at header + (n − 1) × length. With a 193-byte
        // header (32 + 5 × 32 + 1), record 2 starts at byte 225.
        return std::string(bytes.begin() + header + (n - 1) * length, bytes.begin() + header + n * length);
    }

    std::string path;
};

TEST_F(FieldAccess, EveryTypeSurvivesCloseAndReopen) {
    WORKAREA* wa = openTable(path);
    ASSERT_EQ(engine.append(wa), 1);
    ASSERT_EQ(engine.putText(wa, 1, "Abbey Road"), 1);
    ASSERT_EQ(engine.putDouble(wa, 2, 12.5), 1);
    VALUE n16{};
    n16.type = VT_INT16;
    n16.data.i16 = -42;
    // An int16 value put into the N4 field COUNT is stored right-aligned, as " -42" in record 1.
    ASSERT_EQ(engine.call<PFN_dbfPutValue>(SLOT_dbfPutValue, wa, uint16_t{3}, &n16), 1);
    ASSERT_EQ(engine.putDay(wa, 4, 2451545), 1);
    ASSERT_EQ(engine.putLogical(wa, 5, true), 1);
    ASSERT_EQ(engine.append(wa), 1);
    ASSERT_EQ(engine.putText(wa, 1, "A much longer title"), 1);
    VALUE n32{};
    n32.type = VT_INT32;
    n32.data.i32 = 123456;
    ASSERT_EQ(engine.call<PFN_dbfPutValue>(SLOT_dbfPutValue, wa, uint16_t{2}, &n32), 1);
    char when[] = "12/31/99";
    VALUE dt{};
    dt.type = VT_DATE_TEXT;
    dt.data.text = when;
    // The date is given as text and read as month, day and year; the stored form shows it:
    // "12/31/99" becomes 19991231.
    ASSERT_EQ(engine.call<PFN_dbfPutValue>(SLOT_dbfPutValue, wa, uint16_t{4}, &dt), 1);
    ASSERT_EQ(engine.putLogical(wa, 5, false), 1);
    ASSERT_EQ(engine.close(wa), 1);

    // The 32 bytes read as: status ' ', TITLE "Abbey Road", PRICE "   12.50", COUNT " -42", the
    // date digits, then "T".
    EXPECT_EQ(storedRecord(1), " Abbey Road   12.50 -4220000101T");
    // The integer part needs room: a trailing decimal gives way.
    EXPECT_EQ(storedRecord(2), " A much lon123456.0    19991231F");
    const auto bytes = readBytes(path);
    EXPECT_EQ(bytes.back(), 0x1A);
    // The file ends with the 0x1A mark after the records, and byte 4, the low byte of the record
    // count, is 2.
    EXPECT_EQ(bytes[4], 2);

    wa = openTable(path);
    EXPECT_EQ(engine.recCount(wa), 2u);
    EXPECT_EQ(engine.getText(wa, 1), "Abbey Road");
    EXPECT_DOUBLE_EQ(engine.getDouble(wa, 2), 12.5);
    VALUE v{};
    v.type = VT_INT32;
    // Reading the N4 field as int32 converts the digits back. It also reports the field's width as
    // `length`, and `fieldPos` 20 for the field whose bytes start at record offset 19.
    ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{3}, &v), 1);
    EXPECT_EQ(v.data.i32, -42);
    EXPECT_EQ(v.length, 4);
    EXPECT_EQ(v.fieldPos, 20);
    v = {};
    v.type = VT_DATE;
    ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{4}, &v), 1);
    EXPECT_EQ(v.data.day, 2451545);
    v = {};
    v.type = VT_LOGICAL;
    ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{5}, &v), 1);
    EXPECT_EQ(v.data.logical, 1);

    ASSERT_EQ(engine.skip(wa, 1), 1);
    EXPECT_EQ(engine.getText(wa, 1), "A much lon");
    EXPECT_DOUBLE_EQ(engine.getDouble(wa, 2), 123456.0);
    char text[40] = {};
    v = {};
    v.type = VT_DATE_TEXT;
    v.data.text = text;
    // VT_DATE_TEXT output follows the engine's current dateFormat, where CCYY gives the four-digit
    // year.
    std::strcpy(engine.state().dateFormat, "DD.MM.CCYY");
    ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{4}, &v), 1);
    EXPECT_STREQ(text, "31.12.1999");
    v = {};
    v.type = VT_LOGICAL;
    ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{5}, &v), 1);
    EXPECT_EQ(v.data.logical, 0);
}

// Integer reads clamp to the ends of the asked type instead of wrapping. For example, 99999 read
// as int16 gives 32767, and −99999999999 read as int32 gives −2147483648.
TEST_F(FieldAccess, IntegersTooLargeForTheAskedTypeHoldAtTheEnds) {
    const std::string path12 = dir.path("WIDE.DBF");
    WORKAREA* wa = engine.newArea();
    // Width 12 leaves room for the 11-digit values and their sign.
    ASSERT_EQ(engine.create(wa, path12, {{"BIG", FT_NUMERIC, 12}}), 1);
    ASSERT_EQ(engine.close(wa), 1);
    wa = openTable(path12);
    const struct {
        double stored;
        uint16_t type;
        int32_t expected;
    } cases[] = {
        {99999, VT_INT16, 32767},          {-99999, VT_INT16, -32768},
        {32767, VT_INT16, 32767},          {-1234, VT_INT16, -1234},
        {99999999999.0, VT_INT32, 2147483647}, {-99999999999.0, VT_INT32, -2147483647 - 1},
        {2147483647, VT_INT32, 2147483647},
    };
    ASSERT_EQ(engine.append(wa), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(engine.putDouble(wa, 1, c.stored), 1);
        VALUE v{};
        v.type = c.type;
        ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{1}, &v), 1);
        // Only the member for the asked type is compared, with the int16 widened for the
        // comparison.
        EXPECT_EQ(c.type == VT_INT16 ? v.data.i16 : v.data.i32, c.expected);
    }
    ASSERT_EQ(engine.close(wa), 1);
}

TEST_F(FieldAccess, NaturalTypesAndWholeRecord) {
    WORKAREA* wa = openTable(path);
    ASSERT_EQ(engine.append(wa), 1);
    const uint16_t expected[] = {VT_CHAR, VT_NUMERIC, VT_NUMERIC, VT_DATE, VT_LOGICAL};
    for (uint16_t f = 1; f <= 5; ++f) {
        VALUE v{};
        // VT_ASK only reports the field's own type. The 77 placed in the data checks that nothing
        // else is written. Both N8,2 and N4 answer VT_NUMERIC.
        v.type = VT_ASK;
        v.data.i32 = 77;
        ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, f, &v), 1);
        EXPECT_EQ(v.type, expected[f - 1]) << f;
        EXPECT_EQ(v.data.i32, 77) << "asking returns no data";
    }
    ASSERT_EQ(engine.putText(wa, 1, "X"), 1);
    char image[64] = {};
    VALUE whole{};
    whole.data.text = image;
    // Field number 0 copies the whole record image, status byte included, into `data.text`. A new
    // record is all spaces, so only the "X" shows.
    ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{0}, &whole), 1);
    EXPECT_EQ(std::string(image, 32), " X" + std::string(30, ' '));

    // Status, TITLE, PRICE, COUNT, RELEASED, MARKED.
    const std::string padded = std::string(" ") + "Replaced  " + "    1.00" + "   7" + "        " + "F";
    ASSERT_EQ(padded.size(), 32u);
    // dbfPutRec replaces all 32 bytes at once, status byte included, and getText then returns the
    // field padded to its full width.
    ASSERT_EQ(engine.call<PFN_dbfPutRec>(SLOT_dbfPutRec, wa, reinterpret_cast<const uint8_t*>(padded.data())), 1);
    EXPECT_EQ(engine.getText(wa, 1), "Replaced  ");
    ASSERT_EQ(engine.close(wa), 1);
    EXPECT_EQ(storedRecord(1), padded);
}

TEST_F(FieldAccess, ReadingLeavesDataAloneWhereTheFieldSaysNothing) {
    WORKAREA* wa = openTable(path);
    ASSERT_EQ(engine.append(wa), 1); // blank record
    VALUE v{};
    v.type = VT_DATE;
    v.data.day = 999;
    // A blank date field leaves `data.day` exactly as the caller set it.
    ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{4}, &v), 1);
    EXPECT_EQ(v.data.day, 999) << "an empty date leaves Data unchanged";
    v = {};
    v.type = VT_LOGICAL;
    v.data.logical = 5;
    ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{5}, &v), 1);
    EXPECT_EQ(v.data.logical, 5) << "a blank logical leaves Data unchanged";
    char text[40];
    v = {};
    v.type = VT_DATE_TEXT;
    v.data.text = text;
    ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{4}, &v), 1);
    // A blank date as text comes out as the separators of the format, with spaces for the digits.
    EXPECT_STREQ(text, "  /  /  ");
    EXPECT_DOUBLE_EQ(engine.getDouble(wa, 2), 0.0);
}

// PRICE is N8,2, and its 8 bytes are cut from the record image at offset 11. Values keep both
// decimals while they fit, drop them when the integer part needs the room (1234567 becomes "
// 1234567"), and turn to eight stars past 8 digits.
TEST_F(FieldAccess, NumbersThatDoNotFitBecomeStars) {
    WORKAREA* wa = openTable(path);
    ASSERT_EQ(engine.append(wa), 1);
    struct Case {
        double value;
        const char* stored;
    } cases[] = {{0.5, "    0.50"}, {-0.5, "   -0.50"}, {99999.99, "99999.99"}, {1234567.0, " 1234567"},
                 {-1234567.0, "-1234567"}, {123456789.0, "********"}, {-0.004, "   -0.00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(engine.putDouble(wa, 2, c.value), 1);
        char image[64] = {};
        VALUE whole{};
        whole.data.text = image;
        ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{0}, &whole), 1);
        const std::string stored(image + 11, 8);
        if (c.value == -0.004) {
            // −0.004 rounds to zero at two decimals, and either sign is accepted for that zero.
            EXPECT_TRUE(stored == "   -0.00" || stored == "    0.00") << stored;
        } else {
            EXPECT_EQ(stored, c.stored);
        }
    }
}

// Memo and blob types need a memo field; other type mismatches and unknown types give
// E_REPLACE_TYPE. A field number past the count answers 0 and sets no code.
TEST_F(FieldAccess, Refusals) {
    WORKAREA* wa = openTable(path);
    ASSERT_EQ(engine.append(wa), 1);
    char text[] = "x";
    struct Case {
        const char* name;
        uint16_t field;
        uint16_t type;
        DBSTATUS status;
        int16_t code;
    } cases[] = {
        {"memo type on a character field", 1, VT_MEMO, 0, E_MEMO_REQUIRED},
        {"blob on a number", 2, VT_BLOB_MEMORY, 0, E_MEMO_REQUIRED},
        {"date into a character field", 1, VT_DATE, 0, E_REPLACE_TYPE},
        {"logical into a number", 2, VT_LOGICAL, 0, E_REPLACE_TYPE},
        {"number into a date", 4, VT_DOUBLE, 0, E_REPLACE_TYPE},
        {"unknown type", 1, 999, 0, E_REPLACE_TYPE},
        {"field beyond the count", 6, VT_CHAR, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.clearReports();
        VALUE v{};
        v.type = c.type;
        v.data.text = text;
        EXPECT_EQ(engine.call<PFN_dbfPutValue>(SLOT_dbfPutValue, wa, c.field, &v), c.status);
        EXPECT_EQ(engine.lastCode(), c.code);
    }
    engine.clearReports();
    VALUE g{};
    g.type = VT_CHAR;
    g.data.text = text;
    // Reading a field past the count fails quietly, with no report at all.
    EXPECT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{9}, &g), 0);
    EXPECT_TRUE(engine.reports().empty());

    // Nothing can be put into the phantom record: it is stored nowhere.
    ASSERT_EQ(engine.go(wa, 0), 1);
    EXPECT_EQ(engine.putText(wa, 1, "lost"), 0);
    EXPECT_EQ(engine.lastCode(), E_RECNO);
    ASSERT_EQ(engine.close(wa), 1);

    // The table is opened read-only. Writes, appends and deletes are each refused with
    // E_READ_ONLY, and the file's bytes are compared afterwards to show nothing was written.
    WORKAREA* ro = openTable(path, false, true);
    const auto before = readBytes(path);
    engine.clearReports();
    EXPECT_EQ(engine.putText(ro, 1, "no"), 0);
    EXPECT_EQ(engine.lastCode(), E_READ_ONLY);
    EXPECT_EQ(engine.append(ro), 0);
    EXPECT_EQ(engine.lastCode(), E_READ_ONLY);
    EXPECT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, ro), 0);
    EXPECT_EQ(engine.lastCode(), E_READ_ONLY);
    ASSERT_EQ(engine.close(ro), 1);
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(FieldAccess, AppendCopyKeepsTheCurrentValues) {
    WORKAREA* wa = openTable(path);
    ASSERT_EQ(engine.append(wa), 1);
    ASSERT_EQ(engine.putText(wa, 1, "Original"), 1);
    ASSERT_EQ(engine.putDouble(wa, 2, 3.25), 1);
    ASSERT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa), 1);
    // append with 1 copies the current field values into the new record 2. It does not copy the
    // deletion mark, which stays only on record 1 ("*Original  ").
    ASSERT_EQ(engine.append(wa, 1), 1);
    EXPECT_EQ(engine.recno(wa), 2u);
    EXPECT_EQ(engine.getText(wa, 1), "Original  ");
    EXPECT_FALSE(engine.deleted(wa)) << "the copy starts live";
    ASSERT_EQ(engine.putText(wa, 1, "Copy"), 1);
    ASSERT_EQ(engine.close(wa), 1);
    EXPECT_EQ(storedRecord(1).substr(0, 11), "*Original  ");
    // The stored record 2 keeps the copied PRICE "    3.25" after its title is replaced with
    // "Copy".
    EXPECT_EQ(storedRecord(2).substr(0, 19), " Copy          3.25");
}

// A changed record is written out whenever the area moves to another record, even to the phantom
// record 0, and when the area closes.
TEST_F(FieldAccess, HotRecordIsWrittenByCloseAndByMoves) {
    WORKAREA* wa = openTable(path);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(engine.append(wa), 1);
    ASSERT_EQ(engine.go(wa, 2), 1);
    ASSERT_EQ(engine.putText(wa, 1, "moved"), 1);
    ASSERT_EQ(engine.go(wa, 3), 1);
    ASSERT_EQ(engine.putText(wa, 1, "phantom"), 1);
    ASSERT_EQ(engine.go(wa, 0), 1); // even a move to the phantom record writes first
    ASSERT_EQ(engine.go(wa, 1), 1);
    ASSERT_EQ(engine.putText(wa, 1, "closed"), 1);
    ASSERT_EQ(engine.close(wa), 1);
    EXPECT_EQ(storedRecord(2).substr(1, 5), "moved");
    EXPECT_EQ(storedRecord(1).substr(1, 6), "closed");
    EXPECT_EQ(storedRecord(3).substr(1, 7), "phantom");
}

TEST_F(FieldAccess, DeleteAndRecall) {
    WORKAREA* wa = openTable(path);
    ASSERT_EQ(engine.append(wa), 1);
    ASSERT_EQ(engine.close(wa), 1);
    struct Case {
        char before;
        bool remove;
        char after;
        bool deleted;
    } cases[] = {{' ', true, '*', true}, {'*', false, ' ', false}, {'E', true, 'D', true},
                 {'D', false, 'E', false}, {'*', true, '*', true}, {'E', false, 'E', false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.before) + (c.remove ? " delete" : " recall"));
        const auto bytes = readBytes(path);
        // The header length is the offset of record 1's status byte. The patch sets it before each
        // open.
        patchByte(path, bytes[8] | (bytes[9] << 8), static_cast<uint8_t>(c.before));
        wa = openTable(path);
        ASSERT_EQ(engine.call<PFN_dbfDelete>(c.remove ? SLOT_dbfDelete : SLOT_dbfRecall, wa), 1);
        EXPECT_EQ(engine.deleted(wa), c.deleted);
        char image[64] = {};
        VALUE whole{};
        whole.data.text = image;
        ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{0}, &whole), 1);
        // Byte 0 of the image in memory holds 'E' or 'D' as they are, while the file gets only the
        // plain byte.
        EXPECT_EQ(image[0], c.after);
        ASSERT_EQ(engine.close(wa), 1);
        // Without the cipher the stored status is one of the two plain bytes.
        EXPECT_EQ(storedRecord(1)[0], c.deleted ? '*' : ' ');
    }
}

}  // namespace
}  // namespace vcdx::test
