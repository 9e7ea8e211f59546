// A second (third, ...) program for the multi-process lock tests, started by
// lock_stress_test.cpp. It drives the driver through the test engine:
//   lock_worker open PATH shared|exclusive
//       exit 0 when the table opened, 3 when the open failed with 1800
//   lock_worker probe PATH RECORD
//       exit 10 x (dbfLock query answer) + (record lock answer, 2 for -2)
//   lock_worker work PATH WORKER ROWS COUNTERS
//       waits for the file PATH.go, so that all workers start together, then
//       appends ROWS rows of its own and, after each, adds 1 to CNT of one
//       of the first COUNTERS records under a record lock; exit 0 when all
//       calls succeeded
#include "test_engine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using vcdx::test::TestEngine;

namespace {

// The rows' texts: a prefix naming the row and a letter repeated to the
// end, so that a record mixed from two writes shows.
std::string rowText(int worker, int row) {
    std::string text = "w" + std::to_string(worker) + " r" + std::to_string(row) + " ";
    text.resize(60, static_cast<char>('A' + (worker * 7 + row) % 26));
    return text;
}

int32_t lockAnswer(TestEngine& engine, WORKAREA* wa, uint16_t method, uint32_t record) {
    DBLOCKINFO info{};
    info.method = method;
    info.recno = record;
    engine.call<PFN_dbfLock>(SLOT_dbfLock, wa, &info);
    return info.result;
}

int fail(TestEngine& engine, const char* what, int row) {
    std::fprintf(stderr, "lock_worker: %s failed at row %d, code %d\n", what, row, engine.lastCode());
    return 1;
}

int work(TestEngine& engine, WORKAREA* wa, int worker, int rows, int counters) {
    unsigned seed = static_cast<unsigned>(worker) * 2654435761u;
    for (int row = 1; row <= rows; ++row) {
        if (engine.append(wa) != 1) return fail(engine, "append", row);
        if (engine.putDouble(wa, 1, worker) != 1 || engine.putDouble(wa, 2, row) != 1 ||
            engine.putText(wa, 3, rowText(worker, row).c_str()) != 1)
            return fail(engine, "fill", row);
        seed = seed * 1103515245u + 12345u;
        const uint32_t counter = 1 + (seed >> 16) % static_cast<unsigned>(counters);
        // Writing the new row first moves off it; the counter is then read
        // only once it is locked, so no other program's increment is lost.
        if (engine.go(wa, static_cast<int32_t>(counter)) != 1) return fail(engine, "go", row);
        if (lockAnswer(engine, wa, 2, counter) != 1) return fail(engine, "record lock", row);
        const double count = engine.getDouble(wa, 4);
        if (engine.putDouble(wa, 4, count + 1) != 1) return fail(engine, "count", row);
        if (engine.call<PFN_dbfUnlock>(SLOT_dbfUnlock, wa, counter) != 1) return fail(engine, "unlock", row);
    }
    return engine.close(wa) == 1 ? 0 : fail(engine, "close", rows);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 64;
    const std::string mode = argv[1];
    const std::string path = argv[2];
    TestEngine engine;
    engine.state().lockRetrySeconds = 1;
    WORKAREA* wa = engine.newArea();
    if (mode == "open" && argc == 4) {
        const bool shared = std::string(argv[3]) == "shared";
        if (engine.open(wa, path, "T", shared) == 1) return engine.close(wa) == 1 ? 0 : 1;
        return engine.lastCode() == E_FILE_OPEN ? 3 : 4;
    }
    if (engine.open(wa, path, "T", true) != 1) return fail(engine, "open", 0);
    if (mode == "probe" && argc == 4) {
        const auto record = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
        const int32_t query = lockAnswer(engine, wa, 3, record);
        const int32_t lock = lockAnswer(engine, wa, 2, record);
        engine.close(wa);
        return 10 * query + (lock == -2 ? 2 : lock);
    }
    if (mode == "work" && argc == 6) {
        // Long enough that a busy table never times a worker out.
        engine.state().lockRetrySeconds = 30;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(path + ".go")) {
            if (std::chrono::steady_clock::now() > giveUp) return fail(engine, "start signal", 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return work(engine, wa, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    return 64;
}
