// The driver's frame: the function table, the work-area check, dbfInfo,
// dbfFieldName and friends, and memory given back on close.
#include "table_fixture.h"

#include "file_layer.h"

namespace vcdx::test {
namespace {

using FrameTest = TableTest;

// Each named slot holds the address of the exported function, and no slot in the table is empty.
TEST_F(FrameTest, FunctionTableSlotsHoldTheEntryPoints) {
    const VCDX_PROC* table = engine.table();
    EXPECT_EQ(table[SLOT_dbfOpen], reinterpret_cast<VCDX_PROC>(&dbfOpen));
    EXPECT_EQ(table[SLOT_dbfBof], reinterpret_cast<VCDX_PROC>(&dbfBof));
    EXPECT_EQ(table[SLOT_dbfSysName], reinterpret_cast<VCDX_PROC>(&dbfSysName));
    EXPECT_EQ(table[SLOT_dbfUnsupported], reinterpret_cast<VCDX_PROC>(&dbfUnsupported));
    for (int i = 0; i < SLOT_COUNT; ++i) EXPECT_NE(table[i], nullptr) << "slot " << i;

    // Slots whose entry points come later report 6230 with their name.
    struct Case {
        int slot;
        const char* name;
    } later[] = {{SLOT_dbfFilterDlg, "dbfFilterDlg"}};
    WORKAREA* wa = engine.newArea();
    for (const auto& c : later) {
        SCOPED_TRACE(c.name);
        engine.clearReports();
        // The slot is called through a generic one-pointer signature. Its report carries the
        // function's name as text.
        EXPECT_EQ(engine.call<DBSTATUS(VCDX_API*)(void*)>(c.slot, static_cast<void*>(wa)), 0);
        ASSERT_EQ(engine.reports().size(), 1u);
        EXPECT_EQ(engine.reports()[0].code, E_UNSUPPORTED);
        EXPECT_EQ(engine.reports()[0].text, c.name);
    }
    // The custom-order key routine checks its work area like the entry points.
    engine.clearReports();
    // `wa` is listed but has no table, so the key routine fails with E_WORKAREA, just as the "no
    // table" case below does for dbfGoTop.
    EXPECT_EQ(engine.call<PFN_customOrderKey>(SLOT_CUSTOM_KEY, wa, static_cast<const char*>(nullptr), int16_t{1},
                                              static_cast<char*>(nullptr)),
              0);
    EXPECT_EQ(engine.lastCode(), E_WORKAREA);
}

TEST_F(FrameTest, SysNameUnsupportedAndServer) {
    char name[32] = {};
    // dbfSysName needs no work area and fills the name even when given null.
    EXPECT_EQ(engine.call<PFN_dbfSysName>(SLOT_dbfSysName, static_cast<WORKAREA*>(nullptr), name), 1);
    EXPECT_STREQ(name, "RARAVO 1.32.09");
    EXPECT_EQ(IsServerLoaded(nullptr), 0);
    EXPECT_EQ(engine.call<PFN_dbfUnsupported>(SLOT_dbfUnsupported, static_cast<void*>(nullptr)), 0);
    ASSERT_EQ(engine.reports().size(), 1u);
    EXPECT_EQ(engine.reports()[0].code, E_UNSUPPORTED);
    // dbfUnsupported raises a single E_UNSUPPORTED report, flagged `byCode`.
    EXPECT_TRUE(engine.reports()[0].byCode);
}

TEST_F(FrameTest, WorkAreaCheck) {
    const std::string path = makePriceTable("W.DBF", 2);
    WORKAREA* open = openTable(path);
    WORKAREA* unlisted = engine.unlistedArea();
    WORKAREA* listedEmpty = engine.newArea();
    struct Case {
        const char* name;
        WORKAREA* wa;
        DBSTATUS status;
        int16_t code;
    } cases[] = {{"null", nullptr, 0, 0},
                 {"unlisted", unlisted, 0, 0},
                 {"no table", listedEmpty, 0, E_WORKAREA},
                 {"open", open, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.clearReports();
        EXPECT_EQ(engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, c.wa), c.status);
        EXPECT_EQ(engine.lastCode(), c.code);
        EXPECT_EQ(engine.reports().size(), c.code ? 1u : 0u);
        engine.clearReports();
        uint32_t count = 0;
        EXPECT_EQ(engine.call<PFN_dbfRecCount>(SLOT_dbfRecCount, c.wa, &count), c.status);
        EXPECT_EQ(engine.lastCode(), c.code);
    }
    // The entry points without the check fail quietly instead of crashing.
    engine.clearReports();
    // dbfFlush and dbfGoHot answer 0 on a bad area without raising any report.
    EXPECT_EQ(engine.call<PFN_dbfFlush>(SLOT_dbfFlush, static_cast<WORKAREA*>(nullptr)), 0);
    EXPECT_EQ(engine.call<PFN_dbfGoHot>(SLOT_dbfGoHot, listedEmpty), 0);
    EXPECT_TRUE(engine.reports().empty());
    // A slot that held an area and was cleared no longer admits it.
    VCDX_AREASLOT* slot = nullptr;
    // The engine state's list of area slots is searched for the one holding `open`. Clearing it
    // makes the area unlisted, so dbfGoTop fails silently.
    for (auto& s : engine.state().areas)
        if (s.workarea == open) slot = &s;
    ASSERT_NE(slot, nullptr);
    slot->workarea = nullptr;
    EXPECT_EQ(engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, open), 0);
    EXPECT_TRUE(engine.reports().empty());
    // Listed in another slot while its old one lists a different area, it
    // is found where it is now, and no longer once it is gone from there.
    VCDX_AREASLOT* other = nullptr;
    for (auto& s : engine.state().areas)
        if (!s.workarea) other = &s;
    ASSERT_NE(other, nullptr);
    // The old slot now lists another area and `open` is listed in a free slot, so it is admitted
    // only while that free slot holds it.
    slot->workarea = listedEmpty;
    other->workarea = open;
    EXPECT_EQ(engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, open), 1);
    other->workarea = nullptr;
    EXPECT_EQ(engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, open), 0);
    EXPECT_TRUE(engine.reports().empty());
    // The area is listed again in its own slot.
    slot->workarea = open;
}

TEST_F(FrameTest, FieldNamesAndCount) {
    WORKAREA* wa = openTable(makePriceTable("N.DBF", 0));
    uint16_t count = 0;
    ASSERT_EQ(engine.call<PFN_dbfFieldCount>(SLOT_dbfFieldCount, wa, &count), 1);
    EXPECT_EQ(count, 2);
    char name[11] = {};
    ASSERT_EQ(engine.call<PFN_dbfFieldName>(SLOT_dbfFieldName, wa, uint16_t{2}, name), 1);
    EXPECT_STREQ(name, "PRICE");
    // dbfFieldName leaves `lastField` pointing at the entry it read. The entry's offset is 21, the
    // status byte plus NAME's 20.
    ASSERT_NE(wa->lastField, nullptr);
    const auto* entry = static_cast<const DBFIELDENTRY*>(wa->lastField);
    EXPECT_STREQ(entry->name, "PRICE");
    EXPECT_EQ(entry->type, 'N');
    EXPECT_EQ(entry->width, 8);
    EXPECT_EQ(entry->decimals, 2);
    EXPECT_EQ(entry->offset, 21);
    engine.clearReports();
    // Field 0 fails quietly, while field 3, past the two fields, reports E_FIELD_NOT_FOUND with
    // the number as text.
    EXPECT_EQ(engine.call<PFN_dbfFieldName>(SLOT_dbfFieldName, wa, uint16_t{0}, name), 0);
    EXPECT_TRUE(engine.reports().empty());
    EXPECT_EQ(engine.call<PFN_dbfFieldName>(SLOT_dbfFieldName, wa, uint16_t{3}, name), 0);
    ASSERT_EQ(engine.reports().size(), 1u);
    EXPECT_EQ(engine.reports()[0].code, E_FIELD_NOT_FOUND);
    EXPECT_EQ(engine.reports()[0].text, "3");
}

TEST_F(FrameTest, InfoCodes) {
    const std::string path = makePriceTable("I.DBF", 1);
    struct YearCase {
        uint8_t yearByte;
        const char* text;
    } years[] = {{5, "03/04/05"}, {97, "03/04/97"}, {126, "03/04/26"}};
    for (const auto& y : years) {
        SCOPED_TRACE(static_cast<int>(y.yearByte));
        // Bytes 1 to 3 are patched to year 3/4, with day 4 and month 3, for each year byte.
        patchByte(path, 1, y.yearByte);
        patchByte(path, 2, 3);
        patchByte(path, 3, 4);
        WORKAREA* wa = openTable(path, false, true);
        char text[64] = {};
        VALUE v{};
        v.data.text = text;
        engine.state().dateFormat[0] = 0;
        std::strcpy(engine.state().dateFormat, "CCYY-MM-DD");
        ASSERT_EQ(engine.call<PFN_dbfInfo>(SLOT_dbfInfo, wa, uint16_t{3}, &v), 1);
        // The year is 1900 plus the byte, plus 100 more when the byte is below 10. So 5 gives
        // 2005, 97 gives 1997 and 126 gives 2026. MM/DD/YY then shows only the last two digits.
        const int year = y.yearByte + 1900 + (y.yearByte < 10 ? 100 : 0);
        EXPECT_EQ(std::string(text), std::to_string(year) + "-03-04");
        std::strcpy(engine.state().dateFormat, "MM/DD/YY");
        ASSERT_EQ(engine.call<PFN_dbfInfo>(SLOT_dbfInfo, wa, uint16_t{3}, &v), 1);
        EXPECT_STREQ(text, y.text);
        ASSERT_EQ(engine.close(wa), 1);
    }

    WORKAREA* wa = openTable(path);
    char text[300] = {};
    VALUE v{};
    v.data.text = text;
    ASSERT_EQ(engine.call<PFN_dbfInfo>(SLOT_dbfInfo, wa, uint16_t{1}, &v), 1);
    // Code 1 gives the table's canonical full path, code 2 its alias, and code 4 the record
    // length, 29 for the price table.
    EXPECT_EQ(std::string(text), std::filesystem::canonical(path).string());
    ASSERT_EQ(engine.call<PFN_dbfInfo>(SLOT_dbfInfo, wa, uint16_t{2}, &v), 1);
    EXPECT_STREQ(text, "T");
    VALUE len{};
    ASSERT_EQ(engine.call<PFN_dbfInfo>(SLOT_dbfInfo, wa, uint16_t{4}, &len), 1);
    EXPECT_EQ(len.data.i32, 29);

    // Code 5: the table's version, or (Data nonzero) the record's status.
    struct EncCase {
        uint8_t version;
        uint8_t status;
        int32_t tableAnswer;
        int32_t recordAnswer;
    } enc[] = {{0x03, ' ', 0, 0}, {0x03, 'E', 0, 1}, {0x03, 'D', 0, 1}, {0x03, '*', 0, 0}};
    ASSERT_EQ(engine.close(wa), 1);
    for (const auto& e : enc) {
        SCOPED_TRACE(e.status);
        patchByte(path, 0, e.version);
        patchByte(path, 97, e.status);
        WORKAREA* w = openTable(path, false, true);
        VALUE q{};
        q.data.i32 = 0;
        ASSERT_EQ(engine.call<PFN_dbfInfo>(SLOT_dbfInfo, w, uint16_t{5}, &q), 1);
        EXPECT_EQ(q.data.i32, e.tableAnswer);
        q.data.i32 = 1;
        ASSERT_EQ(engine.call<PFN_dbfInfo>(SLOT_dbfInfo, w, uint16_t{5}, &q), 1);
        EXPECT_EQ(q.data.i32, e.recordAnswer);
        ASSERT_EQ(engine.close(w), 1);
    }

    // Unknown codes succeed and leave the VALUE alone.
    WORKAREA* w = openTable(path);
    VALUE untouched{};
    // The VALUE is filled with 0x5A so that any byte written by dbfInfo would show in the
    // comparison.
    std::memset(&untouched, 0x5A, sizeof untouched);
    VALUE copy = untouched;
    for (uint16_t code : {0, 6, 98, 100, 65535}) {
        EXPECT_EQ(engine.call<PFN_dbfInfo>(SLOT_dbfInfo, w, code, &untouched), 1);
        EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof copy), 0) << code;
    }
}

TEST_F(FrameTest, CloseGivesBackMemoryAndFiles) {
    const std::string path = makePriceTable("M.DBF", 3);
    const std::size_t files = openFileCount();
    WORKAREA* a = openTable(path, false, false, "A");
    // Both areas open the same file in the same mode, so the open-file count rises by one. It
    // falls back only after the second close.
    WORKAREA* b = openTable(path, false, false, "B"); // same mode: the same file, used twice
    EXPECT_EQ(openFileCount(), files + 1);
    EXPECT_GT(engine.outstandingBlocks(), 0);
    ASSERT_EQ(engine.close(a), 1);
    EXPECT_EQ(openFileCount(), files + 1);
    ASSERT_EQ(engine.close(b), 1);
    EXPECT_EQ(openFileCount(), files);
    EXPECT_EQ(engine.outstandingBlocks(), 0);
    // Closing clears the area's dbf, so later calls treat the area as listed but holding no table.
    EXPECT_EQ(a->dbf, nullptr);
    // A closed area is "not open" to every entry point.
    engine.clearReports();
    EXPECT_EQ(engine.go(a, 1), 0);
    EXPECT_EQ(engine.lastCode(), E_WORKAREA);
}

TEST_F(FrameTest, OutOfEngineMemoryFailsWithoutLeaks) {
    const std::string path = makePriceTable("O.DBF", 3);
    for (long budget = 0; budget < 4; ++budget) {
        SCOPED_TRACE(budget);
        // Engine allocations after the first `budget` fail until the limit is reset to −1.
        engine.failAllocationsAfter(budget);
        WORKAREA* wa = engine.newArea();
        const DBSTATUS st = engine.open(wa, path, ("X" + std::to_string(budget)).c_str());
        engine.failAllocationsAfter(-1);
        // Whether or not the open succeeds within the budget, no engine block may remain
        // outstanding once the area is closed or the open has failed.
        if (st) {
            ASSERT_EQ(engine.close(wa), 1);
        } else {
            EXPECT_EQ(wa->dbf, nullptr);
        }
        EXPECT_EQ(engine.outstandingBlocks(), 0);
    }
}

TEST_F(FrameTest, ProductionIndexIsOfferedWhenACdxExists) {
    const std::string path = makePriceTable("P.DBF", 1);
    WORKAREA* wa = openTable(path);
    EXPECT_EQ(engine.productionIndexRequests(), 0);
    ASSERT_EQ(engine.close(wa), 1);
    // Once a .CDX file of the table's name exists beside it, opening the table requests a
    // production index once. Setting noProductionIndex stops further requests, so the count stays
    // at 1.
    writeBytes(dir.path("P.CDX"), std::vector<uint8_t>(512, 0));
    wa = openTable(path);
    EXPECT_EQ(engine.productionIndexRequests(), 1);
    ASSERT_EQ(engine.close(wa), 1);
    engine.state().noProductionIndex = 1;
    wa = openTable(path);
    EXPECT_EQ(engine.productionIndexRequests(), 1);
}

}  // namespace
}  // namespace vcdx::test
