// Defining and creating tables: the stored field forms, the header and
// descriptor bytes, and the definition errors.
#include "table_fixture.h"

namespace vcdx::test {
namespace {

using DefineTest = TableTest;

// A table of NAME C20 and PRICE N8,2 is created and then closed before any append. Its header is
// expected to take exactly 98 bytes: a 32-byte header, two 32-byte field descriptors, the 0x0D
// terminator and the 0x1A end mark.
TEST_F(DefineTest, NamePriceTableHasTheExpectedBytes) {
    const std::string path = dir.path("PRICES.DBF");
    WORKAREA* wa = engine.newArea();
    ASSERT_EQ(engine.create(wa, path, {{"name", FT_CHARACTER, 20}, {"Price", FT_NUMERIC, 8, 2}}), 1);
    ASSERT_EQ(engine.close(wa), 1);
    const auto bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 98u);
    EXPECT_EQ(bytes[0], 0x03);
    // Byte 2 holds the month of the last-update date kept in bytes 1 to 3 (InfoCodes in frame_test
    // patches them as year, month, day), so only its range can be checked.
    EXPECT_GE(bytes[2], 1);
    EXPECT_LE(bytes[2], 12);
    EXPECT_EQ(bytes[4] | bytes[5] | bytes[6] | bytes[7], 0);
    // Header length 97 is 32 + 2 × 32 + 1 terminator byte, little-endian in bytes 8 and 9.
    EXPECT_EQ(bytes[8] | (bytes[9] << 8), 97);
    // Record length 29 is 1 status byte plus the widths 20 and 8.
    EXPECT_EQ(bytes[10] | (bytes[11] << 8), 29);
    // Names are stored uppercased and zero-padded, so the string built from the raw pointer ends
    // at the first zero byte. Within each descriptor, offset 11 holds the type letter, 16 the
    // width and 17 the decimals.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[32])), "NAME");
    EXPECT_EQ(bytes[32 + 11], 'C');
    EXPECT_EQ(bytes[32 + 16], 20);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[64])), "PRICE");
    EXPECT_EQ(bytes[64 + 11], 'N');
    EXPECT_EQ(bytes[64 + 16], 8);
    EXPECT_EQ(bytes[64 + 17], 2);
    EXPECT_EQ(bytes[96], 0x0D);
    EXPECT_EQ(bytes[97], 0x1A);
}

// `in` is the definition handed to dbfAddField. `letter`, `width` and `decimals` are the form it
// is expected to rewrite `in` to, and to write into the descriptor.
struct StoredCase {
    const char* name;
    DBFIELDINFO in;
    char letter;
    uint16_t width;
    uint16_t decimals;
};

class StoredForm : public TableTest, public ::testing::WithParamInterface<StoredCase> {};

// What dbfAddField stores (and writes back) for each requested definition.
TEST_P(StoredForm, DescriptorAndWriteBack) {
    const StoredCase& c = GetParam();
    const std::string path = dir.path("F.DBF");
    WORKAREA* wa = engine.newArea();
    // The area is made with dbfNew and then given a field extent, because adding a field before
    // the extent is set fails with E_FIELD_EXTENT_UNDEFINED.
    DBOPENINFO info{1, path.c_str(), "F", 0, 0};
    ASSERT_EQ(engine.call<PFN_dbfNew>(SLOT_dbfNew, wa, &info), 1);
    ASSERT_EQ(engine.call<PFN_dbfSetFieldExtent>(SLOT_dbfSetFieldExtent, wa, uint16_t{1}), 1);
    DBFIELDINFO f = c.in;
    // dbfAddField answers 0 on success (the inverted status) and adjusts the DBFIELDINFO in place.
    // This is why a copy is passed rather than the shared case.
    ASSERT_EQ(engine.call<PFN_dbfAddField>(SLOT_dbfAddField, wa, &f), 0);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.decimals, c.decimals);
    // Only CTooWide gets here: 40000 is clamped to 32767, which exceeds the 32733 bytes of fields
    // a record may hold, so creation fails.
    if (c.width > 32733) {
        // Stored as asked, but no record can be that long.
        EXPECT_EQ(engine.call<PFN_dbfCreate>(SLOT_dbfCreate, wa), 0);
        EXPECT_EQ(engine.lastCode(), E_RECORD_LENGTH);
        return;
    }
    ASSERT_EQ(engine.call<PFN_dbfCreate>(SLOT_dbfCreate, wa), 1);
    ASSERT_EQ(engine.close(wa), 1);
    const auto bytes = readBytes(path);
    EXPECT_EQ(bytes[32 + 11], c.letter);
    // A character width is stored as 16 bits across offsets 16 and 17, so the decimals byte
    // carries its high part. For example, C300 stores 0x2C at byte 48 and 0x01 at byte 49. Other
    // types keep an 8-bit width with the decimals after it.
    const uint16_t stored = c.letter == 'C' ? static_cast<uint16_t>(bytes[48] | (bytes[49] << 8)) : bytes[48];
    EXPECT_EQ(stored, c.width);
    EXPECT_EQ(bytes[49], c.letter == 'C' ? (c.width >> 8) : c.decimals);
    // With a single field, the record length is 1 status byte plus its width, for example 301 for
    // C300.
    EXPECT_EQ(bytes[10] | (bytes[11] << 8), 1 + c.width);
}

// The cases trace these adjustments. A zero character width becomes 1 and an oversized one is
// clamped to 32767. Character and logical fields drop their decimals. Numeric decimals are cut to
// width minus 2 (5,4 becomes 5,3; 2,1 becomes 2,0). Numeric width is capped at 19. Dates always
// take width 8 and logicals width 1.
INSTANTIATE_TEST_SUITE_P(
    Definitions, StoredForm,
    ::testing::Values(StoredCase{"C300", {"T", FT_CHARACTER, 0, 300, 0}, 'C', 300, 0},
                      StoredCase{"CWidth0", {"T", FT_CHARACTER, 0, 0, 0}, 'C', 1, 0},
                      StoredCase{"CTooWide", {"T", FT_CHARACTER, 0, 40000, 0}, 'C', 32767, 0},
                      StoredCase{"CDropsDecimals", {"T", FT_CHARACTER, 0, 5, 3}, 'C', 5, 0},
                      StoredCase{"N5Dec4", {"T", FT_NUMERIC, 0, 5, 4}, 'N', 5, 3},
                      StoredCase{"N25", {"T", FT_NUMERIC, 0, 25, 2}, 'N', 19, 2},
                      StoredCase{"N2Dec1", {"T", FT_NUMERIC, 0, 2, 1}, 'N', 2, 0},
                      StoredCase{"N8Dec2", {"T", FT_NUMERIC, 0, 8, 2}, 'N', 8, 2},
                      StoredCase{"DateAnyWidth", {"T", FT_DATE, 0, 12, 0}, 'D', 8, 0},
                      StoredCase{"Logical", {"T", FT_LOGICAL, 0, 9, 2}, 'L', 1, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// Definition errors answer 1, while success answers 0.
TEST_F(DefineTest, DefinitionErrorsAreReportedWithTheInvertedStatus) {
    WORKAREA* wa = engine.newArea();
    const std::string path = dir.path("E.DBF");
    DBOPENINFO info{1, path.c_str(), "E", 0, 0};
    ASSERT_EQ(engine.call<PFN_dbfNew>(SLOT_dbfNew, wa, &info), 1);
    DBFIELDINFO early{"A", FT_CHARACTER, 0, 5, 0};
    EXPECT_EQ(engine.call<PFN_dbfAddField>(SLOT_dbfAddField, wa, &early), 1);
    EXPECT_EQ(engine.lastCode(), E_FIELD_EXTENT_UNDEFINED);
    ASSERT_EQ(engine.call<PFN_dbfSetFieldExtent>(SLOT_dbfSetFieldExtent, wa, uint16_t{2}), 1);

    // Both NAME and name are accepted here, so duplicate names are only caught by dbfCreate.
    // Rejected fields take no place in the extent of 2. THIRD still overflows, because the two
    // accepted fields fill it. A date of width 3 is refused even though width 12 is accepted and
    // stored as 8.
    struct Case {
        DBFIELDINFO field;
        int16_t answer;
        int16_t code;
    } cases[] = {
        {{"BAD-NAME", FT_CHARACTER, 0, 5, 0}, 1, E_FIELD_NAME_CHARS},
        {{"", FT_CHARACTER, 0, 5, 0}, 1, E_FIELD_NAME_CHARS},
        {{"VTEXT", FT_VARIABLE, 'V', 10, 0}, 1, E_REPLACE_TYPE},
        {{"VDATE", FT_DATE, 0, 3, 0}, 1, E_REPLACE_TYPE},
        {{"ODD", 77, 0, 5, 0}, 1, E_REPLACE_TYPE},
        {{"NAME", FT_CHARACTER, 0, 5, 0}, 0, 0},
        {{"name", FT_CHARACTER, 0, 5, 0}, 0, 0},
        {{"THIRD", FT_CHARACTER, 0, 5, 0}, 1, E_FIELD_EXTENT_EXCEEDED},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.field.name);
        // Clearing the reports first lets an accepted field check for a last code of 0.
        engine.clearReports();
        EXPECT_EQ(engine.call<PFN_dbfAddField>(SLOT_dbfAddField, wa, &c.field), c.answer);
        EXPECT_EQ(engine.lastCode(), c.code);
    }
    // NAME and name collide at creation; the area is released.
    engine.clearReports();
    // Creation finds the duplicate and raises exactly one report, naming the uppercased field. It
    // then releases the area: no dbf, no file on disk and no engine block left outstanding.
    EXPECT_EQ(engine.call<PFN_dbfCreate>(SLOT_dbfCreate, wa), 0);
    ASSERT_EQ(engine.reports().size(), 1u);
    EXPECT_EQ(engine.reports()[0].code, E_FIELD_NAME_DUPLICATE);
    EXPECT_EQ(engine.reports()[0].text, "NAME");
    EXPECT_EQ(wa->dbf, nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(engine.outstandingBlocks(), 0);
}

TEST_F(DefineTest, AddingToAnOpenTableAnswersTwo) {
    const std::string path = makePriceTable("P.DBF", 0);
    WORKAREA* wa = openTable(path);
    DBFIELDINFO f{"MORE", FT_CHARACTER, 0, 5, 0};
    // On a table that is already open, dbfAddField answers 2 instead of the 1 used for definition
    // errors.
    EXPECT_EQ(engine.call<PFN_dbfAddField>(SLOT_dbfAddField, wa, &f), 2);
    EXPECT_EQ(engine.lastCode(), E_FIELD_TO_EXISTING);
}

TEST_F(DefineTest, RecordsLongerThanTheLimitAreRefused) {
    WORKAREA* wa = engine.newArea();
    // 32733 bytes of fields fit, one more does not.
    EXPECT_EQ(engine.create(wa, dir.path("OK.DBF"), {{"A", FT_CHARACTER, 32733}}), 1);
    EXPECT_EQ(engine.close(wa), 1);
    WORKAREA* wb = engine.newArea();
    // 32733 bytes of character plus 1 of logical go over the limit. The failed create leaves
    // neither the area's dbf nor a file behind.
    EXPECT_EQ(engine.create(wb, dir.path("LONG.DBF"), {{"A", FT_CHARACTER, 32733}, {"B", FT_LOGICAL, 1}}), 0);
    EXPECT_EQ(engine.lastCode(), E_RECORD_LENGTH);
    EXPECT_EQ(wb->dbf, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.path("LONG.DBF")));
}

// dbfRelease on an area that was defined but never created must free both the driver's data and a
// block placed in engineBlock.
TEST_F(DefineTest, ReleaseDiscardsADefinitionAndTheEngineBlock) {
    WORKAREA* wa = engine.newArea();
    const std::string path = dir.path("R");
    DBOPENINFO info{1, path.c_str(), "R", 0, 0};
    ASSERT_EQ(engine.call<PFN_dbfNew>(SLOT_dbfNew, wa, &info), 1);
    ASSERT_EQ(engine.call<PFN_dbfSetFieldExtent>(SLOT_dbfSetFieldExtent, wa, uint16_t{3}), 1);
    // The block comes from the SVC_ALLOC service when one is installed, so that outstandingBlocks
    // can show that dbfRelease handed it back.
    wa->engineBlock = engine.services().slot[SVC_ALLOC] ? reinterpret_cast<VCDX_SVC_ALLOC>(engine.services().slot[SVC_ALLOC])(16) : nullptr;
    EXPECT_EQ(engine.call<PFN_dbfRelease>(SLOT_dbfRelease, wa), 1);
    EXPECT_EQ(wa->dbf, nullptr);
    EXPECT_EQ(wa->engineBlock, nullptr);
    EXPECT_EQ(engine.outstandingBlocks(), 0);
    // The path was given with no extension, and the check looks for its .DBF form.
    EXPECT_FALSE(std::filesystem::exists(path + ".DBF"));
}

TEST_F(DefineTest, AliasesAreCheckedAndUnique) {
    makePriceTable("A.DBF", 0);
    WORKAREA* first = openTable(dir.path("A.DBF"), false, false, "prices");
    // Room for a 10-character alias plus its terminator.
    char alias[11] = {};
    ASSERT_EQ(engine.call<PFN_dbfAlias>(SLOT_dbfAlias, first, alias), 1);
    EXPECT_STREQ(alias, "PRICES");

    struct Case {
        const char* alias;
        int16_t code;
    } cases[] = {{"Prices", E_ALIAS_DUPLICATE}, {"bad alias", E_ALIAS_CHARS}, {"", E_ALIAS_LENGTH}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alias);
        engine.clearReports();
        WORKAREA* wa = engine.newArea();
        EXPECT_EQ(engine.open(wa, dir.path("B.DBF"), c.alias), 0);
        EXPECT_EQ(engine.lastCode(), c.code);
        EXPECT_EQ(wa->dbf, nullptr);
    }
    // Long aliases are cut to ten characters.
    makePriceTable("B.DBF", 0);
    // A 13-character alias is cut to its first 10 characters and uppercased.
    WORKAREA* wb = openTable(dir.path("B"), false, false, "abcdefghijKLM");
    ASSERT_EQ(engine.call<PFN_dbfAlias>(SLOT_dbfAlias, wb, alias), 1);
    EXPECT_STREQ(alias, "ABCDEFGHIJ");
}

}  // namespace
}  // namespace vcdx::test
