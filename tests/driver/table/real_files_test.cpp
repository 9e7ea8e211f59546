// Tables made by other xBase programs: FoxPro 2 files are read, later
// formats are refused with 700 and left byte for byte as they were. Values
// were taken from the files with an independent reader.
#include "table_fixture.h"

namespace vcdx::test {
namespace {

// Opens copies of xBase tables from the fixture folder and checks them against counts and probe
// values. Each listed FoxPro 2 table must open, read every field of every record, and be byte for
// byte unchanged after close. Every .dbf whose first byte is 0x30 must be refused with a single
// E_DBF_FORMAT report and left untouched. One FoxPro 2 table must take an append and keep its own
// field letters. All work happens on copies in the test directory, so the fixture files are never
// opened directly.
const std::filesystem::path kFixtures = VCDX_FIXTURES_DIR;

// probeRecord 0 skips the probe, as for the table that has no records.
struct RealCase {
    const char* file;
    uint32_t records;
    uint16_t fields;
    uint32_t probeRecord;
    uint16_t probeField;
    const char* probeText;
};

class RealFiles : public TableTest, public ::testing::WithParamInterface<RealCase> {};

TEST_P(RealFiles, ReadsWhatTheFileHolds) {
    const RealCase& c = GetParam();
    const std::string path = dir.copyIn(kFixtures / c.file);
    // The memo file travels with its table.
    std::filesystem::path memo = kFixtures / c.file;
    memo.replace_extension(".fpt");
    // A memo file is copied only when a .fpt with the same stem exists.
    if (std::filesystem::exists(memo)) dir.copyIn(memo);
    const auto before = readBytes(path);
    WORKAREA* wa = openTable(path);
    ASSERT_NE(wa->dbf, nullptr);
    EXPECT_EQ(engine.recCount(wa), c.records);
    uint16_t fields = 0;
    ASSERT_EQ(engine.call<PFN_dbfFieldCount>(SLOT_dbfFieldCount, wa, &fields), 1);
    EXPECT_EQ(fields, c.fields);
    // Every field of every record reads.
    for (uint32_t r = 1; r <= c.records; ++r) {
        ASSERT_EQ(engine.go(wa, static_cast<int32_t>(r)), 1);
        for (uint16_t f = 1; f <= fields; ++f) {
            VALUE v{};
            v.type = VT_ASK;
            ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, f, &v), 1);
            if (v.type == VT_MEMO) {
                // As bytes: some of these memos hold images longer than a text may be.
                const uint32_t stored = v.extra;
                v = {};
                v.type = VT_BLOB_MEMORY;
                ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, f, &v), 1) << r << "/" << f;
                EXPECT_EQ(v.extra, stored) << r << "/" << f;
                // The blob buffer is freed through the free slot of the services.
                reinterpret_cast<VCDX_SVC_FREE>(engine.services().slot[SVC_FREE])(v.data.ptr);
                continue;
            }
            // Other fields are read as text into a 1100-byte buffer.
            char text[1100];
            v.data.text = text;
            v.type = VT_CHAR;
            ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, f, &v), 1) << r << "/" << f;
        }
    }
    if (c.probeRecord) {
        ASSERT_EQ(engine.go(wa, static_cast<int32_t>(c.probeRecord)), 1);
        EXPECT_EQ(engine.getText(wa, c.probeField), c.probeText);
    }
    ASSERT_EQ(engine.close(wa), 1);
    EXPECT_EQ(readBytes(path), before) << "reading must not change the file";
}

INSTANTIATE_TEST_SUITE_P(
    FoxPro2, RealFiles,
    ::testing::Values(RealCase{"fp2-f5-large/dbase_f5.dbf", 975, 59, 2, 3, "joan                "},
                      RealCase{"fp2-f5-small/pr90.dbf", 5, 18, 1, 3, "20070517"},
                      RealCase{"fp2-f5-small/91.dbf", 0, 108, 0, 0, ""},
                      RealCase{"fp2-f5-small/Foxpro2.dbf", 3, 8, 2, 1, "Rocket Raccoon      "},
                      RealCase{"rooms-cdx/rooms.dbf", 42, 2, 2, 1, "Bay  1    "},
                      RealCase{"vfp-app-cn/TempCode.dbf", 12, 2, 1, 1, "spark    "}),
    [](const auto& row) {
        // Each test is named after its file path, with every character that is not a letter or
        // digit turned into '_'.
        std::string n = row.param.file;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(TableTest, LaterFormatsAreRefusedAndLeftUntouched) {
    int refused = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kFixtures)) {
        const std::string name = entry.path().filename().string();
        std::string lower = name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower.size() < 4 || lower.substr(lower.size() - 4) != ".dbf") continue;
        const auto original = readBytes(entry.path().string());
        // Only files whose first byte is 0x30 are tried; empty and other files are skipped.
        if (original.empty() || original[0] != 0x30) continue;
        SCOPED_TRACE(entry.path().string());
        // Each copy gets its own file name and alias, so successive opens do not clash.
        const std::string path = dir.copyIn(entry.path(), "copy_" + std::to_string(refused) + ".dbf");
        engine.clearReports();
        WORKAREA* wa = engine.newArea();
        EXPECT_EQ(engine.open(wa, path, ("V" + std::to_string(refused)).c_str()), 0);
        ASSERT_EQ(engine.reports().size(), 1u);
        EXPECT_EQ(engine.reports()[0].code, E_DBF_FORMAT);
        EXPECT_EQ(readBytes(path), original);
        ++refused;
    }
    EXPECT_GT(refused, 0) << "the fixture folder holds later-format tables";
    // Refused opens must leave no engine memory blocks outstanding.
    EXPECT_EQ(engine.outstandingBlocks(), 0);
}

TEST_F(TableTest, FoxPro2TableTakesAnAppendAndKeepsItsMemoReferences) {
    const std::string path = dir.copyIn(kFixtures / "fp2-f5-small/Foxpro2.dbf");
    dir.copyIn(kFixtures / "fp2-f5-small/Foxpro2.fpt");
    WORKAREA* wa = openTable(path);
    // Letters the driver reads as other types keep their own in the entry.
    char name[11];
    for (auto [number, letter] : {std::pair<uint16_t, char>{7, 'F'}, {8, 'G'}, {4, 'M'}}) {
        ASSERT_EQ(engine.call<PFN_dbfFieldName>(SLOT_dbfFieldName, wa, number, name), 1);
        EXPECT_EQ(static_cast<const DBFIELDENTRY*>(wa->lastField)->type, letter) << name;
    }
    ASSERT_EQ(engine.go(wa, 1), 1);
    // The new record copies record 1 from its text but not its memo.
    ASSERT_EQ(engine.append(wa, 1), 1);
    EXPECT_EQ(engine.getText(wa, 1), "Groot               ");
    VALUE memo{};
    memo.type = VT_MEMO;
    EXPECT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{4}, &memo), 1);
    EXPECT_EQ(memo.data.ptr, nullptr) << "the copy has no memo of its own";
    char image[128] = {};
    VALUE whole{};
    whole.data.text = image;
    ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{0}, &whole), 1);
    // In the raw record image, the 10 bytes at offset 30 are the memo reference, and they must be
    // blank.
    EXPECT_EQ(std::string(image + 30, 10), std::string(10, ' ')) << "the copy has no memo of its own";
    ASSERT_EQ(engine.close(wa), 1);
    wa = openTable(path);
    // The three original records plus the appended one make 4 after the reopen.
    EXPECT_EQ(engine.recCount(wa), 4u);
}

}  // namespace
}  // namespace vcdx::test
