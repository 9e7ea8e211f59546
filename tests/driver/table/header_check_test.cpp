// Damaged headers, one byte (or number) at a time: each is refused with its
// code, nothing is written to the file, and nothing leaks; a record count
// beyond the file is clamped for reading and never written back.
#include "table_fixture.h"

#include <functional>

namespace vcdx::test {
namespace {

// NAME C 20 + PRICE N 8,2 with 3 records: header 97, records of 29 bytes,
// the file 97 + 87 + 1 = 185 bytes.
struct Damage {
    // Used by the name generator at the end of the instantiation as the test's name suffix, so it
    // must be a valid test-name word.
    const char* name;
    // Damages the freshly made 185-byte table in place, given its path, before the open.
    std::function<void(const std::string&)> apply;
    int16_t code; // 0 = the table opens
};

// Serves the parameterised damages and the plain TEST_F cases below alike; the TEST_F cases never
// read the parameter.
class HeaderCheck : public TableTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(HeaderCheck, RefusedOrOpenedSafely) {
    const Damage& d = GetParam();
    const std::string path = makePriceTable("H.DBF", 3);
    d.apply(path);
    // The snapshot is taken after the damage, so the final comparison proves that the open, reads
    // and close wrote nothing, not that the file is intact.
    const auto before = readBytes(path);
    WORKAREA* wa = engine.newArea();
    // Cleared so that the single report checked below belongs to this open alone.
    engine.clearReports();
    const DBSTATUS st = engine.open(wa, path);
    if (d.code == 0) {
        ASSERT_EQ(st, 1) << "code " << engine.lastCode();
        // Every record the table admits to can be read.
        const uint32_t count = engine.recCount(wa);
        // For CountBeyondTheFile the header claims 0xFFFFFFF0 records, so this loop stays short
        // only because recCount answers the clamped count.
        for (uint32_t r = 1; r <= count; ++r) {
            ASSERT_EQ(engine.go(wa, static_cast<int32_t>(r)), 1);
            EXPECT_NE(engine.getText(wa, 1), "<failed>");
        }
        ASSERT_EQ(engine.close(wa), 1);
    } else {
        EXPECT_EQ(st, 0);
        ASSERT_EQ(engine.reports().size(), 1u);
        EXPECT_EQ(engine.reports()[0].code, d.code);
        // A refused open leaves the work area without a table.
        EXPECT_EQ(wa->dbf, nullptr);
    }
    EXPECT_EQ(readBytes(path), before) << "the file must not change";
    // Every block the engine took during the open, reads and close must have been given back.
    EXPECT_EQ(engine.outstandingBlocks(), 0);
}

// le16At writes two little-endian bytes, so at offset 48 it overwrites both the first field's
// width and the byte after it.
auto byteAt(uint64_t offset, uint8_t value) {
    return [=](const std::string& p) { patchByte(p, offset, value); };
}
auto le16At(uint64_t offset, uint16_t value) {
    return [=](const std::string& p) { patchLe16(p, offset, value); };
}

// Offsets follow the DBF layout: the count is at 4, the header length at 8 and the record length
// at 10, and 32-byte descriptors start at 32. NAME's type is at 43 and its width at 48; PRICE's
// type is at 75, its width at 80 and its decimals at 81. Truncating to 180 cuts 4 bytes off the
// last record, which version 0x06 refuses. TruncatedMidRecord (97 + 29 + 10 = 136, one whole
// record and 10 bytes) still opens.
INSTANTIATE_TEST_SUITE_P(
    Damages, HeaderCheck,
    ::testing::Values(
        Damage{"Version30", byteAt(0, 0x30), E_DBF_FORMAT}, Damage{"Version31", byteAt(0, 0x31), E_DBF_FORMAT},
        Damage{"Version83", byteAt(0, 0x83), E_DBF_FORMAT}, Damage{"Version8B", byteAt(0, 0x8B), E_DBF_FORMAT},
        Damage{"Version00", byteAt(0, 0x00), E_DBF_FORMAT},
        Damage{"Version06SizeFits", byteAt(0, 0x06), 0},
        Damage{"Version06SizeDoesNotFit", [](const std::string& p) { patchByte(p, 0, 0x06); truncateTo(p, 180); },
               E_DBF_FORMAT},
        Damage{"HeaderLength8000", le16At(8, 0x8000), E_DBF_FORMAT},
        Damage{"HeaderLengthFFFF", le16At(8, 0xFFFF), E_DBF_FORMAT},
        Damage{"HeaderLengthBeyondFile", le16At(8, 1000), E_DBF_FORMAT},
        Damage{"HeaderLengthNoFields", le16At(8, 33), E_DBF_FORMAT},
        Damage{"HeaderLengthZero", le16At(8, 0), E_DBF_FORMAT},
        Damage{"RecordLengthWordLarger", le16At(10, 30), E_DBF_FORMAT},
        Damage{"RecordLengthWordZero", le16At(10, 0), E_DBF_FORMAT},
        Damage{"FirstWidthZero", le16At(48, 0), E_DBF_FORMAT},
        Damage{"FirstWidthHuge", le16At(48, 0xFFFF), E_RECORD_LENGTH},
        Damage{"SecondWidthZero", byteAt(80, 0), E_DBF_FORMAT},
        Damage{"DateOfWrongWidth", byteAt(43, 'D'), E_DBF_FORMAT},
        Damage{"FirstDescriptorIsTheEnd", byteAt(32, 0x0D), E_DBF_FORMAT},
        Damage{"DecimalsBeyondWidth", byteAt(81, 40), 0},
        Damage{"UnknownTypeLetter", byteAt(75, 'Q'), 0},
        Damage{"TruncatedToHalfAHeader", [](const std::string& p) { truncateTo(p, 50); }, E_DBF_FORMAT},
        Damage{"TruncatedToTenBytes", [](const std::string& p) { truncateTo(p, 10); }, E_DBF_FORMAT},
        Damage{"Empty", [](const std::string& p) { truncateTo(p, 0); }, E_DBF_FORMAT},
        Damage{"CountBeyondTheFile", [](const std::string& p) { patchLe32(p, 4, 0xFFFFFFF0u); }, 0},
        Damage{"TruncatedMidRecord", [](const std::string& p) { truncateTo(p, 97 + 29 + 10); }, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// The count is patched to 1000 over 3 real records. Reading clamps it to 3, and closing without a
// change leaves 1000 in the file. An append then writes 4 as the count, and the file becomes 97 +
// 4 × 29 + 1 = 214 bytes.
TEST_F(HeaderCheck, CountBeyondTheFileIsClampedAndRepairedOnlyByAChange) {
    const std::string path = makePriceTable("C.DBF", 3);
    patchLe32(path, 4, 1000);
    WORKAREA* wa = openTable(path);
    EXPECT_EQ(engine.recCount(wa), 3u);
    ASSERT_EQ(engine.go(wa, 3), 1);
    EXPECT_EQ(engine.getText(wa, 1).substr(0, 2), "N3");
    ASSERT_EQ(engine.skip(wa, 1), 1);
    EXPECT_TRUE(engine.eof(wa));
    ASSERT_EQ(engine.close(wa), 1);
    auto bytes = readBytes(path);
    // Only the low two bytes are read, which is enough since 1000 fits in them.
    EXPECT_EQ(bytes[4] | (bytes[5] << 8), 1000) << "an unchanged table is not written";

    wa = openTable(path);
    ASSERT_EQ(engine.append(wa), 1);
    EXPECT_EQ(engine.recno(wa), 4u);
    ASSERT_EQ(engine.close(wa), 1);
    bytes = readBytes(path);
    // All four bytes are read now, so a stale high byte would show.
    EXPECT_EQ(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24), 4);
    EXPECT_EQ(bytes.size(), 97u + 4 * 29 + 1);
}

TEST_F(HeaderCheck, MissingFileReportsTheName) {
    WORKAREA* wa = engine.newArea();
    // The name has no extension; the report's text names NOPE.DBF, so the engine adds .DBF and
    // reports the file it tried.
    EXPECT_EQ(engine.open(wa, dir.path("NOPE")), 0);
    ASSERT_EQ(engine.reports().size(), 1u);
    EXPECT_EQ(engine.reports()[0].code, E_FILE_OPEN);
    EXPECT_EQ(engine.reports()[0].text, dir.path("NOPE.DBF"));
    // The failed open must not create the file.
    EXPECT_FALSE(std::filesystem::exists(dir.path("NOPE.DBF")));
}

}  // namespace
}  // namespace vcdx::test
