// Sharing and the file layer as tables see it: deny modes between opens of
// one process, counts that follow the file in shared mode, and the block
// cache written back at dbfInfo 99 and at close.
#include "table_fixture.h"

#include "os/file.h"

#include <ctime>

namespace vcdx::test {
namespace {

using Sharing = TableTest;

// Appends one record the way another program would: straight to the file.
void appendBehindTheDriversBack(const std::string& path, const std::string& name) {
    // Opens the table file directly, without the driver, in shared mode like the shared areas the
    // tests keep open on it.
    auto f = os::File::open(path, os::Disposition::OpenExisting, os::Share::Shared, false);
    ASSERT_NE(f, nullptr);
    const uint64_t size = f->size().value();
    // A record is 29 bytes: the deletion flag (a space for a live record), NAME padded to 20
    // bytes, then the 8-byte PRICE.
    std::string record = " " + name;
    record.resize(21, ' ');
    record += "    9.99";
    // 0x1A marks the new end of the file.
    record += '\x1A';
    // Writing at size - 1 overwrites the old 0x1A marker, so the file grows by exactly one 29-byte
    // record and the header count is left as it was for the driver to notice.
    ASSERT_TRUE(f->writeAt(size - 1, record.data(), record.size()));
}

TEST_F(Sharing, OpenModesBetweenAreasOfOneProcess) {
    const std::string path = makePriceTable("S.DBF", 1);
    // Each case opens the same file in two areas: only two shared opens are expected to coexist,
    // and an exclusive open on either side makes the second open fail.
    struct Case {
        const char* name;
        bool firstShared;
        bool secondShared;
        bool secondOpens;
    } cases[] = {{"shared, shared", true, true, true},
                 {"exclusive, shared", false, true, false},
                 {"shared, exclusive", true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reports are cleared per case so the size check below counts only this case's refusal.
        engine.clearReports();
        WORKAREA* a = engine.newArea();
        ASSERT_EQ(engine.open(a, path, "A", c.firstShared), 1);
        WORKAREA* b = engine.newArea();
        EXPECT_EQ(engine.open(b, path, "B", c.secondShared), c.secondOpens ? 1 : 0);
        if (!c.secondOpens) {
            // A refused open reports exactly once, E_FILE_OPEN with the file's path as its text.
            ASSERT_EQ(engine.reports().size(), 1u);
            EXPECT_EQ(engine.reports()[0].code, E_FILE_OPEN);
            EXPECT_EQ(engine.reports()[0].text, path);
        } else {
            ASSERT_EQ(engine.close(b), 1);
        }
        // Closing the first area at the end of every case leaves no handle to deny the next case's
        // opens.
        ASSERT_EQ(engine.close(a), 1);
    }
}

TEST_F(Sharing, SharedCountFollowsTheFile) {
    const std::string path = makePriceTable("C.DBF", 2);
    WORKAREA* wa = openTable(path, true);
    EXPECT_EQ(engine.recCount(wa), 2u);
    appendBehindTheDriversBack(path, "Other");
    // In shared mode the count follows the file, so the record written outside the driver shows up
    // as the third.
    EXPECT_EQ(engine.recCount(wa), 3u);
    ASSERT_EQ(engine.go(wa, 3), 1);
    EXPECT_EQ(engine.getText(wa, 1).substr(0, 5), "Other");
    // An append of ours lands after the other program's record.
    ASSERT_EQ(engine.append(wa), 1);
    // Record number 4 shows the append went after the file's three records, not after the two seen
    // at open.
    EXPECT_EQ(engine.recno(wa), 4u);
    ASSERT_EQ(engine.putText(wa, 1, "Mine"), 1);
    ASSERT_EQ(engine.close(wa), 1);
    const auto bytes = readBytes(path);
    // 97 header bytes for two fields, four 29-byte records and the 0x1A marker: 214 bytes.
    EXPECT_EQ(bytes.size(), 97u + 4 * 29 + 1);
    // Byte 4 is the low byte of the header's record count.
    EXPECT_EQ(bytes[4], 4);
    // Offset 97 + 3 * 29 + 1 = 185 skips the header, three records and record 4's deletion flag,
    // landing on its NAME.
    EXPECT_EQ(std::string(bytes.begin() + 97 + 3 * 29 + 1, bytes.begin() + 97 + 3 * 29 + 5), "Mine");
}

TEST_F(Sharing, CloseDoesNotHideOthersAppends) {
    const std::string path = makePriceTable("K.DBF", 2);
    WORKAREA* wa = openTable(path, true);
    ASSERT_EQ(engine.putText(wa, 1, "Edited"), 1);
    ASSERT_EQ(engine.go(wa, 2), 1);
    appendBehindTheDriversBack(path, "Third");
    appendBehindTheDriversBack(path, "Fourth");
    ASSERT_EQ(engine.close(wa), 1);
    const auto bytes = readBytes(path);
    EXPECT_EQ(bytes[4], 4) << "the header counts the records the file holds";
    // Bytes 98 to 103 are record 1's NAME (97 header bytes plus its deletion flag), so the edit
    // survives next to the two outside records.
    EXPECT_EQ(std::string(bytes.begin() + 98, bytes.begin() + 104), "Edited");
}

TEST_F(Sharing, ExclusiveTableKeepsItsCount) {
    const std::string path = makePriceTable("X.DBF", 2);
    WORKAREA* wa = openTable(path, true);
    ASSERT_EQ(engine.close(wa), 1);
    // With the local-drive option a shared table on a local disk acts
    // exclusive: cached, and its count no longer follows the file.
    engine.state().localDrive = 1;
    // Opened shared, yet with localDrive set it behaves as exclusive.
    wa = openTable(path, true);
    EXPECT_EQ(engine.recCount(wa), 2u);
    ASSERT_EQ(engine.append(wa), 1);
    ASSERT_EQ(engine.putText(wa, 1, "Cached"), 1);
    EXPECT_EQ(readBytes(path).size(), 97u + 2 * 29 + 1) << "the append waits in the cache";
    ASSERT_EQ(engine.close(wa), 1);
    // Only the close writes the cached record: 97 + 3 * 29 + 1 = 185 bytes.
    EXPECT_EQ(readBytes(path).size(), 97u + 3 * 29 + 1);
}

TEST_F(Sharing, CacheIsWrittenBackByInfo99AndByClose) {
    const std::string path = makePriceTable("W.DBF", 1);
    const auto original = readBytes(path);
    // Opened exclusive (the default), so the appends below wait in the block cache.
    WORKAREA* wa = openTable(path);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(engine.append(wa), 1);
        ASSERT_EQ(engine.putText(wa, 1, ("R" + std::to_string(i)).c_str()), 1);
    }
    ASSERT_EQ(engine.go(wa, 1), 1); // writes the hot record into the cache
    EXPECT_EQ(readBytes(path), original) << "nothing reaches the disk before a flush";
    VALUE v{};
    // dbfInfo with code 99 writes the cache back without closing the area.
    ASSERT_EQ(engine.call<PFN_dbfInfo>(SLOT_dbfInfo, wa, uint16_t{99}, &v), 1);
    auto flushed = readBytes(path);
    // 51 records, the one made by makePriceTable and the 50 appended: 97 + 51 * 29 + 1 = 1577
    // bytes.
    ASSERT_EQ(flushed.size(), 97u + 51 * 29 + 1);
    EXPECT_EQ(flushed[4], 51);
    // Record 51's NAME starts at 97 + 50 * 29 + 1 = 1548 and holds the last value put, R49.
    EXPECT_EQ(std::string(flushed.begin() + 97 + 50 * 29 + 1, flushed.begin() + 97 + 50 * 29 + 4), "R49");
    EXPECT_EQ(flushed.back(), 0x1A);
    // After the cache was emptied reads come from the disk again.
    ASSERT_EQ(engine.go(wa, 51), 1);
    EXPECT_EQ(engine.getText(wa, 1).substr(0, 3), "R49");
    ASSERT_EQ(engine.putText(wa, 1, "Last"), 1);
    ASSERT_EQ(engine.close(wa), 1);
    flushed = readBytes(path);
    // The edit made after the flush reaches the file at close, at the same offset 1548.
    EXPECT_EQ(std::string(flushed.begin() + 97 + 50 * 29 + 1, flushed.begin() + 97 + 50 * 29 + 5), "Last");
}

TEST_F(Sharing, HeaderDateIsStampedWhenTheTableChanges) {
    const std::string path = makePriceTable("D.DBF", 1);
    // Header bytes 1 to 3 hold year since 1900, month and day; 80, 1, 1 is far from today, so any
    // restamp is visible.
    patchByte(path, 1, 80);
    patchByte(path, 2, 1);
    patchByte(path, 3, 1);
    WORKAREA* wa = openTable(path);
    ASSERT_EQ(engine.close(wa), 1);
    EXPECT_EQ(readBytes(path)[1], 80) << "an untouched table keeps its date";
    wa = openTable(path);
    ASSERT_EQ(engine.putText(wa, 1, "Changed"), 1);
    ASSERT_EQ(engine.close(wa), 1);
    const auto bytes = readBytes(path);
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    // The year byte is compared with tm_year, which also counts years since 1900.
    EXPECT_EQ(bytes[1], local->tm_year);
    // tm_mon counts from 0, the header month from 1.
    EXPECT_EQ(bytes[2], local->tm_mon + 1);
}

}  // namespace
}  // namespace vcdx::test
