// Table locks: where each lock lies, and that a lock another handle holds
// stops a shared append or write cleanly instead of corrupting the table.
#include "table_fixture.h"

#include "os/file.h"
#include "table_locks.h"

namespace vcdx::test {
namespace {

TEST(LockRanges, SchemesPlaceTheLockBytes) {
    struct Case {
        const char* name;
        TableLocks::Range got;
        uint64_t offset;
        uint64_t length;
    } cases[] = {
        {"A record 1", TableLocks::recordRange(0, 97, 29, 1), 0x40000061, 1},
        {"A record 3", TableLocks::recordRange(0, 97, 29, 3), 0x4000009B, 1},
        {"A header", TableLocks::headerRange(0), 0x40000000, 1},
        {"A file", TableLocks::fileRange(0, 29), 0x40000000, 0x3FFFFFFF},
        {"B record 1", TableLocks::recordRange(1, 97, 29, 1), 0x7FFFFFFD, 1},
        {"B header", TableLocks::headerRange(7), 0x7FFFFFFE, 1},
        {"B file", TableLocks::fileRange(1, 29), 0x7BBBBBBA, 0x4444444},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got.offset, c.offset);
        EXPECT_EQ(c.got.length, c.length);
    }
}

class SharedLocks : public TableTest {
protected:
    std::unique_ptr<os::File> otherProgram(const std::string& path) {
        return os::File::open(path, os::Disposition::OpenExisting, os::Share::Shared, false);
    }
};

TEST_F(SharedLocks, HeldHeaderLockStopsAnAppend) {
    const std::string path = makePriceTable("L.DBF", 2);
    const auto before = readBytes(path);
    WORKAREA* wa = openTable(path, true);
    auto other = otherProgram(path);
    ASSERT_NE(other, nullptr);
    const auto header = TableLocks::headerRange(0);
    ASSERT_EQ(other->lock(header.offset, header.length), os::LockResult::Locked);
    engine.clearReports();
    EXPECT_EQ(engine.append(wa), 0);
    EXPECT_EQ(engine.lastCode(), E_LOCK);
    EXPECT_EQ(readBytes(path), before);
    ASSERT_TRUE(other->unlock(header.offset, header.length));
    ASSERT_EQ(engine.append(wa), 1);
    EXPECT_EQ(engine.recno(wa), 3u);
    // The append left no lock behind: the other program can take both.
    EXPECT_EQ(other->lock(header.offset, header.length), os::LockResult::Locked);
    ASSERT_EQ(engine.close(wa), 1);
    EXPECT_EQ(readBytes(path).size(), 97u + 3 * 29 + 1);
}

TEST_F(SharedLocks, LockedRecordIsNotOverwritten) {
    const std::string path = makePriceTable("R.DBF", 3);
    WORKAREA* wa = openTable(path, true);
    auto other = otherProgram(path);
    ASSERT_NE(other, nullptr);
    const auto record2 = TableLocks::recordRange(0, 97, 29, 2);
    ASSERT_EQ(other->lock(record2.offset, record2.length), os::LockResult::Locked);
    const auto before = readBytes(path);
    ASSERT_EQ(engine.go(wa, 2), 1);
    ASSERT_EQ(engine.putText(wa, 1, "Changed"), 1);
    engine.clearReports();
    EXPECT_EQ(engine.go(wa, 1), 0) << "the move writes the record first, and that fails";
    EXPECT_EQ(engine.lastCode(), E_RECORD_LOCKED);
    EXPECT_EQ(readBytes(path), before);
    // Record 1 is not locked: writing it works.
    ASSERT_TRUE(other->unlock(record2.offset, record2.length));
    ASSERT_EQ(engine.go(wa, 1), 1);
    ASSERT_EQ(engine.close(wa), 1);
    const auto after = readBytes(path);
    EXPECT_EQ(std::string(after.begin() + 97 + 29 + 1, after.begin() + 97 + 29 + 8), "Changed");
}

}  // namespace
}  // namespace vcdx::test
