// Table locks: where each lock lies, that a lock another handle holds
// stops a shared append or write cleanly instead of corrupting the table,
// the methods of dbfLock and dbfUnlock, and waiting for a busy lock.
#include "table_fixture.h"

#include "os/file.h"
#include "table_locks.h"

#include <chrono>

namespace vcdx::test {
namespace {

// recordRange takes the scheme, header length, record length and record number. In scheme A a
// record's byte is 0x40000000 plus its file offset 97 + (n − 1) × 29, so record 3 gives 0x40000000
// + 155 = 0x4000009B. The file range starts at the header byte and spans 0x3FFFFFFF bytes. In
// scheme B records count down from the header byte 0x7FFFFFFE, putting record 1 at 0x7FFFFFFD, and
// the file range 0x7BBBBBBA + 0x4444444 ends right below that byte.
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
    // A second, independent shared handle on the file; the engine must respect its byte locks as
    // another program's.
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
    // The append needs the header byte, so it fails with E_LOCK and writes nothing.
    EXPECT_EQ(engine.append(wa), 0);
    EXPECT_EQ(engine.lastCode(), E_LOCK);
    EXPECT_EQ(readBytes(path), before);
    ASSERT_TRUE(other->unlock(header.offset, header.length));
    ASSERT_EQ(engine.append(wa), 1);
    EXPECT_EQ(engine.recno(wa), 3u);
    // The append left no lock behind: the other program can take both.
    EXPECT_EQ(other->lock(header.offset, header.length), os::LockResult::Locked);
    ASSERT_EQ(engine.close(wa), 1);
    // 97 + 3 × 29 + 1 = 185 bytes, one record more.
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
    // The change stays in the record buffer until the area leaves record 2.
    ASSERT_EQ(engine.putText(wa, 1, "Changed"), 1);
    engine.clearReports();
    EXPECT_EQ(engine.go(wa, 1), 0) << "the move writes the record first, and that fails";
    EXPECT_EQ(engine.lastCode(), E_RECORD_LOCKED);
    EXPECT_EQ(readBytes(path), before);
    // Record 1 is not locked: writing it works.
    ASSERT_TRUE(other->unlock(record2.offset, record2.length));
    // With the lock released, the move writes the buffered record 2 after all.
    ASSERT_EQ(engine.go(wa, 1), 1);
    ASSERT_EQ(engine.close(wa), 1);
    const auto after = readBytes(path);
    // 97 + 29 + 1 = 127 skips the header, record 1 and record 2's delete flag, landing on NAME.
    EXPECT_EQ(std::string(after.begin() + 97 + 29 + 1, after.begin() + 97 + 29 + 8), "Changed");
}

// Answers info.result; dbfLock's status and the filled info go back through the optional pointers,
// for the count and list checks.
int32_t lockCall(TestEngine& engine, WORKAREA* wa, uint16_t method, uint32_t record, DBSTATUS* returned = nullptr,
                 DBLOCKINFO* out = nullptr) {
    DBLOCKINFO info{};
    info.method = method;
    info.recno = record;
    const DBSTATUS st = engine.call<PFN_dbfLock>(SLOT_dbfLock, wa, &info);
    if (returned) *returned = st;
    if (out) *out = info;
    return info.result;
}

DBSTATUS unlock(TestEngine& engine, WORKAREA* wa, uint32_t record) {
    return engine.call<PFN_dbfUnlock>(SLOT_dbfUnlock, wa, record);
}

// The methods as exercised here: 1 file lock, 2 record lock, 3 query, 4 list, 5 count.
TEST_F(SharedLocks, LockMethodsOnASharedTable) {
    const std::string path = makePriceTable("M.DBF", 5);
    WORKAREA* wa = openTable(path, true);
    auto other = otherProgram(path);
    ASSERT_NE(other, nullptr);
    auto othersCanLock = [&](TableLocks::Range r) {
        if (other->lock(r.offset, r.length) != os::LockResult::Locked) return false;
        return other->unlock(r.offset, r.length);
    };
    const auto rec = [](uint32_t n) { return TableLocks::recordRange(0, 97, 29, n); };

    EXPECT_EQ(lockCall(engine, wa, 2, 2), 1);
    EXPECT_EQ(lockCall(engine, wa, 2, 4), 1);
    EXPECT_EQ(lockCall(engine, wa, 2, 2), 1) << "locking twice adds it once";
    DBLOCKINFO info{};
    // Method 5 writes the number of held record locks into count: 2, because record 2 is counted
    // once.
    lockCall(engine, wa, 5, 0, nullptr, &info);
    EXPECT_EQ(info.count, 2);
    uint32_t list[2] = {};
    // Method 4 fills the caller's list, with room given by count; the order here is ascending.
    info.method = 4;
    info.list = list;
    EXPECT_EQ(engine.call<PFN_dbfLock>(SLOT_dbfLock, wa, &info), 1);
    EXPECT_EQ(list[0], 2u);
    EXPECT_EQ(list[1], 4u);
    EXPECT_FALSE(othersCanLock(rec(2)));
    EXPECT_TRUE(othersCanLock(rec(3)));

    // Queries: own locks, free records, and a record another program holds.
    ASSERT_EQ(other->lock(rec(5).offset, 1), os::LockResult::Locked);
    struct Query {
        uint32_t record;
        int32_t answer;
    } queries[] = {{2, 1}, {4, 1}, {3, 0}, {5, 1}, {0, 1}, {0xFFFFFFFF, 1}};
    for (const auto& q : queries) {
        SCOPED_TRACE(q.record);
        EXPECT_EQ(lockCall(engine, wa, 3, q.record), q.answer);
    }
    ASSERT_TRUE(other->unlock(rec(5).offset, 1));
    EXPECT_EQ(lockCall(engine, wa, 3, 5), 0);

    // A list longer than the count the caller gave is refused, not overrun.
    info.count = 1;
    engine.clearReports();
    EXPECT_EQ(engine.call<PFN_dbfLock>(SLOT_dbfLock, wa, &info), 0);
    EXPECT_EQ(engine.lastCode(), E_BAD_ADDRESS);
    // A null list is refused as well, even when count is 0.
    info.list = nullptr;
    info.count = 0;
    EXPECT_EQ(engine.call<PFN_dbfLock>(SLOT_dbfLock, wa, &info), 0);
    EXPECT_EQ(engine.lastCode(), E_BAD_ADDRESS);
    EXPECT_EQ(lockCall(engine, wa, 9, 1), 0) << "an unknown method does nothing";

    // Unlocking one record frees only it; record 4 stays held.
    ASSERT_EQ(unlock(engine, wa, 2), 1);
    EXPECT_TRUE(othersCanLock(rec(2)));
    EXPECT_FALSE(othersCanLock(rec(4)));

    // The file lock gives back the records first and keeps others out of
    // every record; unlocking 0 gives back everything.
    EXPECT_EQ(lockCall(engine, wa, 1, 0), 1);
    lockCall(engine, wa, 5, 0, nullptr, &info);
    EXPECT_EQ(info.count, 0);
    EXPECT_FALSE(othersCanLock(rec(1)));
    EXPECT_FALSE(othersCanLock(TableLocks::headerRange(0)));
    ASSERT_EQ(unlock(engine, wa, 0), 1);
    EXPECT_TRUE(othersCanLock(TableLocks::fileRange(0, 29)));
    // This takes the header byte alone; the file range is free again after the unlock.
    EXPECT_EQ(lockCall(engine, wa, 2, 0), 1) << "record 0 is the header lock";
    EXPECT_FALSE(othersCanLock(TableLocks::headerRange(0)));
    EXPECT_EQ(lockCall(engine, wa, 2, 3), 1);
    // Unlocking 0 frees the header lock and record 3 together.
    ASSERT_EQ(unlock(engine, wa, 0), 1);
    EXPECT_TRUE(othersCanLock(TableLocks::fileRange(0, 29)));
    ASSERT_EQ(engine.close(wa), 1);
}

// On an exclusive table every method answers 1, even record 9 of a two-record table, and method 5
// lists nothing.
TEST_F(SharedLocks, LockMethodsOnAnExclusiveTable) {
    const std::string path = makePriceTable("E.DBF", 2);
    WORKAREA* wa = openTable(path);
    struct Case {
        uint16_t method;
        uint32_t record;
        int32_t result;
    } cases[] = {{1, 0, 1}, {2, 1, 1}, {2, 9, 1}, {3, 2, 1}, {5, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        DBLOCKINFO info{};
        EXPECT_EQ(lockCall(engine, wa, c.method, c.record, nullptr, &info), c.result);
        if (c.method == 5) {
            EXPECT_EQ(info.count, 0) << "nothing is listed on an exclusive table";
        }
    }
    EXPECT_EQ(unlock(engine, wa, 0), 1);
    ASSERT_EQ(engine.close(wa), 1);
}

TEST_F(SharedLocks, SchemeBPlacesTheLocksItAsksAbout) {
    const std::string path = makePriceTable("B.DBF", 3);
    WORKAREA* wa = openTable(path, true);
    // The area is switched to scheme B after opening, so every later lock uses B's bytes.
    wa->lockScheme = 1;
    auto other = otherProgram(path);
    ASSERT_NE(other, nullptr);
    const auto held = TableLocks::recordRange(1, 97, 29, 2);
    EXPECT_EQ(held.offset, 0x7FFFFFFEu - 2);
    ASSERT_EQ(other->lock(held.offset, held.length), os::LockResult::Locked);
    // Record 1 is free, so the query answers 0.
    EXPECT_EQ(lockCall(engine, wa, 3, 1), 0);
    EXPECT_EQ(lockCall(engine, wa, 3, 2), 1);
    EXPECT_EQ(lockCall(engine, wa, 3, 0), 1) << "a record lock lies inside the file region";
    ASSERT_TRUE(other->unlock(held.offset, held.length));
    EXPECT_EQ(lockCall(engine, wa, 2, 3), 1);
    // Record 3's byte in scheme B is 0x7FFFFFFE − 3, which the other handle now finds busy.
    EXPECT_EQ(other->lock(0x7FFFFFFE - 3, 1), os::LockResult::Busy);
    ASSERT_EQ(engine.close(wa), 1);
    EXPECT_EQ(other->lock(0x7FFFFFFE - 3, 1), os::LockResult::Locked) << "closing gives every lock back";
}

// Two work areas of one process on one file: a's record lock must stop b as another program's
// would.
TEST_F(SharedLocks, TwoAreasOfOneProgramExcludeEachOther) {
    const std::string path = makePriceTable("T.DBF", 3);
    WORKAREA* a = openTable(path, true, false, "A");
    WORKAREA* b = openTable(path, true, false, "B");
    ASSERT_EQ(lockCall(engine, a, 2, 2), 1);
    EXPECT_EQ(lockCall(engine, b, 3, 2), 1);
    EXPECT_EQ(lockCall(engine, b, 3, 3), 0);
    DBSTATUS returned = 0;
    // -2 answers a lock that stayed busy until b gave up.
    EXPECT_EQ(lockCall(engine, b, 2, 2, &returned), -2);
    EXPECT_EQ(returned, -2) << "dbfLock answers the low 16 bits of its result";
    EXPECT_EQ(lockCall(engine, b, 1, 0), -2) << "the file region covers a's record";
    // b's give-up must not have freed a's lock.
    EXPECT_EQ(lockCall(engine, b, 2, 2), -2);
    ASSERT_EQ(unlock(engine, a, 2), 1);
    EXPECT_EQ(lockCall(engine, b, 2, 2), 1);
    ASSERT_EQ(engine.close(b), 1);
    ASSERT_EQ(engine.close(a), 1);
}

TEST_F(SharedLocks, RecordLockRereadsWhatAnotherProgramWrote) {
    const std::string path = makePriceTable("N.DBF", 2);
    WORKAREA* wa = openTable(path, true);
    ASSERT_EQ(engine.go(wa, 2), 1);
    EXPECT_EQ(engine.getText(wa, 1).substr(0, 2), "N2");
    {
        auto other = otherProgram(path);
        ASSERT_TRUE(other->writeAt(97 + 29 + 1, "Theirs", 6));
    }
    // The other handle wrote record 2's NAME after the area had read it; taking the record lock
    // reads the record again, so the buffer shows Theirs.
    EXPECT_EQ(lockCall(engine, wa, 2, 2), 1);
    EXPECT_EQ(engine.getText(wa, 1).substr(0, 6), "Theirs");
    ASSERT_EQ(engine.close(wa), 1);
}

TEST_F(SharedLocks, LocalDriveTableTakesNoLocks) {
    const std::string path = makePriceTable("D.DBF", 1);
    // Set before the open, so the table is handled as local from the start.
    engine.state().localDrive = 1;
    WORKAREA* wa = openTable(path, true);
    auto other = otherProgram(path);
    ASSERT_NE(other, nullptr);
    const auto header = TableLocks::headerRange(0);
    ASSERT_EQ(other->lock(header.offset, header.length), os::LockResult::Locked);
    EXPECT_EQ(engine.append(wa), 1) << "a table handled as local ignores others' lock bytes";
    EXPECT_EQ(lockCall(engine, wa, 2, 1), 1);
    // Record 1's byte is still free to the other handle, so the engine's record lock took no byte.
    EXPECT_EQ(other->lock(TableLocks::recordRange(0, 97, 29, 1).offset, 1), os::LockResult::Locked);
    ASSERT_EQ(engine.close(wa), 1);
}

// Engine service 33 as a program's lock prompt: it counts the 6240 reports
// and, after a set number, either gives up or has the other program let go.
struct Prompt {
    // The area whose giveUp flag is set on the giveUpAfter-th report.
    WORKAREA* wa = nullptr;
    // The handle holding held, released on the releaseAfter-th report.
    os::File* other = nullptr;
    TableLocks::Range held{};
    // The number of E_LOCK_WAIT reports seen so far.
    int reports = 0;
    int giveUpAfter = 0;  // 0 = never
    int releaseAfter = 0; // 0 = never
};
// A global because the service is a bare function pointer with no context; when null, reports are
// only answered 1.
Prompt* g_prompt = nullptr;

// Only E_LOCK_WAIT reports are counted, and every report answers 1. Setting giveUp ends the wait
// with the lock not taken (-2), while unlocking lets the next retry take it.
int16_t VCDX_API promptService(int16_t code) {
    if (code != E_LOCK_WAIT || !g_prompt) return 1;
    Prompt& p = *g_prompt;
    ++p.reports;
    if (p.reports == p.giveUpAfter) p.wa->giveUp = 1;
    if (p.reports == p.releaseAfter) p.other->unlock(p.held.offset, p.held.length);
    return 1;
}

TEST_F(SharedLocks, BusyLockWaitsForTheRetryTimeThenPromptsOrGivesUp) {
    const std::string path = makePriceTable("Q.DBF", 2);
    // Installs promptService as the report service for the rest of the test.
    engine.services().slot[SVC_REPORT_CODE] = reinterpret_cast<VCDX_PROC>(&promptService);
    struct Case {
        const char* name;
        bool lockCall;        // dbfLock method 2, else a field write and dbfFlush
        uint32_t waitForLock;
        int giveUpAfter;
        int releaseAfter;
        int32_t result;       // dbfLock's answer, or 1 / 0 for the write
        int reports;          // 6240 reports
        int minSeconds;       // retry periods waited at the least
    } cases[] = {
        {"no prompt: gives up after one period", true, 0, 0, 0, -2, 0, 1},
        {"prompt, then the user gives up at once", true, 1, 1, 0, -2, 1, 1},
        {"prompt, then the other lets go", true, 1, 0, 1, 1, 1, 1},
        {"a write waits for the record as well", false, 1, 0, 1, 1, 1, 1},
        {"a write that gives up fails", false, 0, 0, 0, 0, 0, 1},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A distinct text each round, so a write left by an earlier round cannot satisfy this
        // round's check.
        const std::string mine = "Mine" + std::to_string(++round);
        WORKAREA* wa = openTable(path, true);
        auto other = otherProgram(path);
        ASSERT_NE(other, nullptr);
        Prompt prompt;
        prompt.wa = wa;
        prompt.other = other.get();
        prompt.held = TableLocks::recordRange(0, 97, 29, 2);
        prompt.giveUpAfter = c.giveUpAfter;
        prompt.releaseAfter = c.releaseAfter;
        g_prompt = &prompt;
        // With 0 the area gives up after one retry period without reporting; with 1 it reports
        // E_LOCK_WAIT after each period and keeps waiting.
        wa->waitForLock = c.waitForLock;
        // Only record 2's single byte is held.
        ASSERT_EQ(other->lock(prompt.held.offset, 1), os::LockResult::Locked);
        ASSERT_EQ(engine.go(wa, 2), 1);
        engine.clearReports();
        const auto start = std::chrono::steady_clock::now();
        int32_t result = 0;
        if (c.lockCall) {
            result = lockCall(engine, wa, 2, 2);
            EXPECT_TRUE(engine.reports().empty()) << "a lock answer is not an error report";
        } else {
            ASSERT_EQ(engine.putText(wa, 1, mine.c_str()), 1);
            // putText only buffers; the flush writes, and it must wait for record 2's byte just as
            // dbfLock does.
            result = engine.call<PFN_dbfFlush>(SLOT_dbfFlush, wa);
            if (result == 0) {
                EXPECT_EQ(engine.lastCode(), E_RECORD_LOCKED);
            }
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        g_prompt = nullptr;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(prompt.reports, c.reports);
        // Every case waits at least one period and must finish within two seconds more.
        EXPECT_GE(waited, std::chrono::seconds(c.minSeconds));
        EXPECT_LT(waited, std::chrono::seconds(c.minSeconds + 2));
        const auto bytes = readBytes(path);
        // Compares the 5 bytes at record 2's NAME with this round's text, e.g. Mine4; only a write
        // that succeeded may have put it there.
        const bool written = std::string(bytes.begin() + 97 + 29 + 1, bytes.begin() + 97 + 29 + 6) == mine;
        EXPECT_EQ(written, !c.lockCall && c.result == 1);
        // Clears a giveUp the prompt may have set before the area is closed.
        wa->giveUp = 0;
        // The other handle is closed first, so its byte lock is gone before the area closes.
        other.reset();
        ASSERT_EQ(engine.close(wa), 1);
    }
}

}  // namespace
}  // namespace vcdx::test
