// Locks between processes: helper programs (lock_worker) open the table
// this test holds, and several of them append to and update one shared
// table at once; afterwards every record must be there exactly once,
// untorn, with no increment lost and the header count right.
#include "lock_spawn.h"
#include "table_fixture.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <utility>

namespace vcdx::test {
namespace {

class ProcessLocks : public TableTest {
protected:
    // Starts lock_worker and blocks until it ends, answering its exit code as lock_worker.cpp
    // defines it.
    int run(const std::vector<std::string>& args) { return waitProcess(startProcess(LOCK_WORKER, args)); }

    // Answers the result field dbfLock leaves in the info, not dbfLock's status.
    int32_t lockAnswer(WORKAREA* wa, uint16_t method, uint32_t record) {
        DBLOCKINFO info{};
        info.method = method;
        info.recno = record;
        engine.call<PFN_dbfLock>(SLOT_dbfLock, wa, &info);
        return info.result;
    }
};

TEST_F(ProcessLocks, OpenModesBetweenProcesses) {
    const std::string path = makePriceTable("M.DBF", 1);
    struct Case {
        const char* name;
        bool ourShared;
        const char* theirMode;
        int exitCode; // 0 opened, 3 refused with 1800
    } cases[] = {{"shared beside shared", true, "shared", 0},
                 {"exclusive beside shared", true, "exclusive", 3},
                 {"shared beside exclusive", false, "shared", 3},
                 {"exclusive beside exclusive", false, "exclusive", 3}};
    // This process keeps its handle open while the worker tries; exit code 3 is the worker's
    // failed open with E_FILE_OPEN, so only shared beside shared opens.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WORKAREA* wa = openTable(path, c.ourShared);
        EXPECT_EQ(run({"open", path, c.theirMode}), c.exitCode);
        ASSERT_EQ(engine.close(wa), 1);
    }
    // Nobody holds it any more: an exclusive open elsewhere succeeds.
    EXPECT_EQ(run({"open", path, "exclusive"}), 0);
}

TEST_F(ProcessLocks, RecordAndFileLocksStopTheOtherProcess) {
    const std::string path = makePriceTable("P.DBF", 3);
    WORKAREA* wa = openTable(path, true);
    struct Case {
        const char* name;
        uint16_t method;    // what this process locks
        uint32_t record;
        uint32_t probed;    // what the other process asks for
        int exitCode;       // 10 x query + lock answer (2 = timed out)
    } cases[] = {{"record held, same record", 2, 2, 2, 12},
                 {"record held, other record", 2, 2, 3, 1},
                 {"file held, any record", 1, 0, 1, 12},
                 {"header held, records free", 2, 0, 3, 1}};
    // Expected codes are 10 × query + lock: a query of 1 marks the record held, and 2 is a lock
    // that timed out after the worker's one-second retry. So 12 means held and timed out, 1 free
    // and locked. A file lock covers record 1, while a header lock (record 0) leaves record 3
    // free.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(lockAnswer(wa, c.method, c.record), 1);
        EXPECT_EQ(run({"probe", path, std::to_string(c.probed)}), c.exitCode);
        // Unlocking record 0 gives back every lock of the area, so each case starts clear.
        ASSERT_EQ(engine.call<PFN_dbfUnlock>(SLOT_dbfUnlock, wa, uint32_t{0}), 1);
    }
    // Once given back, the other process gets what it asks for.
    EXPECT_EQ(run({"probe", path, "2"}), 1);
    ASSERT_EQ(engine.close(wa), 1);
}

TEST_F(ProcessLocks, ConcurrentAppendsAndUpdatesLoseNothing) {
    constexpr int kWorkers = 4;
    constexpr int kRows = 600;
    constexpr int kCounters = 5;
    const std::string path = dir.path("STRESS.DBF");
    WORKAREA* wa = engine.newArea();
    ASSERT_EQ(engine.create(wa, path,
                            {{"W", FT_NUMERIC, 2}, {"I", FT_NUMERIC, 6}, {"TXT", FT_CHARACTER, 60},
                             {"CNT", FT_NUMERIC, 8}}),
              1);
    for (int k = 1; k <= kCounters; ++k) {
        ASSERT_EQ(engine.append(wa), 1);
        ASSERT_EQ(engine.putDouble(wa, 2, k), 1);
        ASSERT_EQ(engine.putDouble(wa, 4, 0), 1);
    }
    ASSERT_EQ(engine.close(wa), 1);

    std::vector<ProcessId> workers;
    for (int w = 1; w <= kWorkers; ++w) {
        workers.push_back(startProcess(
            LOCK_WORKER, {"work", path, std::to_string(w), std::to_string(kRows), std::to_string(kCounters)}));
        // A worker that failed to start has id 0, which waitProcess cannot wait for.
        ASSERT_NE(workers.back(), 0);
    }
    // Each worker polls for PATH.go before its first append; creating it only after all have
    // started makes them begin together.
    std::ofstream(path + ".go").put('\n');
    for (ProcessId p : workers) EXPECT_EQ(waitProcess(p), 0);

    // 5 + 4 × 600 = 2405 records.
    const uint32_t total = kCounters + kWorkers * kRows;
    const auto bytes = readBytes(path);
    // bytes[7] is widened first so that a high byte does not shift into the sign bit of an int.
    const uint32_t headerCount = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
    const uint16_t headerLength = static_cast<uint16_t>(bytes[8] | bytes[9] << 8);
    const uint16_t recordLength = static_cast<uint16_t>(bytes[10] | bytes[11] << 8);
    EXPECT_EQ(headerCount, total);
    // The header, every record and one end byte, which must be 0x1A.
    EXPECT_EQ(bytes.size(), headerLength + static_cast<size_t>(total) * recordLength + 1);
    EXPECT_EQ(bytes.back(), 0x1A);

    wa = openTable(path);
    ASSERT_EQ(engine.recCount(wa), total);
    std::map<std::pair<int, int>, int> seen;
    double increments = 0;
    int switches = 0; // appended rows whose writer differs from the row before
    int lastWorker = 0;
    for (uint32_t r = 1; r <= total; ++r) {
        ASSERT_EQ(engine.go(wa, static_cast<int32_t>(r)), 1);
        SCOPED_TRACE("record " + std::to_string(r));
        EXPECT_FALSE(engine.deleted(wa));
        const int worker = static_cast<int>(engine.getDouble(wa, 1));
        const int row = static_cast<int>(engine.getDouble(wa, 2));
        if (r <= kCounters) {
            EXPECT_EQ(worker, 0);
            EXPECT_EQ(row, static_cast<int>(r));
            increments += engine.getDouble(wa, 4);
            continue;
        }
        std::string text = "w" + std::to_string(worker) + " r" + std::to_string(row) + " ";
        // Rebuilds the worker's rowText; a record mixed from two writes differs in its prefix or
        // its fill letter.
        text.resize(60, static_cast<char>('A' + (worker * 7 + row) % 26));
        EXPECT_EQ(engine.getText(wa, 3), text);
        ++seen[{worker, row}];
        if (lastWorker != 0 && worker != lastWorker) ++switches;
        lastWorker = worker;
    }
    // Each worker adds 1 to one counter per row, so the counters must total 4 × 600 = 2400.
    EXPECT_EQ(increments, kWorkers * kRows) << "an update was lost";
    // Otherwise the workers ran one after another and proved nothing.
    EXPECT_GT(switches, kWorkers) << "the workers did not run at the same time";
    std::printf("[ stress   ] %d changes of writer among %d appended rows\n", switches, kWorkers * kRows);
    // 2400 distinct (worker, row) pairs, each seen once, mean no row was lost, doubled or
    // overwritten.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kWorkers * kRows)) << "rows lost or torn";
    for (const auto& [key, times] : seen) EXPECT_EQ(times, 1) << "worker " << key.first << " row " << key.second;
    ASSERT_EQ(engine.close(wa), 1);
}

}  // namespace
}  // namespace vcdx::test
