// The writing program of the index sharing test (index_sharing_test.cpp):
//   index_sharing_worker PATH ROUNDS
// opens PATH shared with its production index and, in each round r,
// appends 20 records (N = 1000 + 20 r + i, NAME "Rr.i") and turns the N
// key of five of the first 50 records to its negative and back; after a
// round's writes are flushed it creates PATH.done<r>. The last round starts
// once PATH.go exists. Exit 0 when every call succeeded.
#include "test_engine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>

using vcdx::test::TestEngine;

namespace {

int fail(TestEngine& engine, const char* what, int round) {
    std::fprintf(stderr, "index_sharing_worker: %s failed in round %d, code %d\n", what, round, engine.lastCode());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    const std::string path = argv[1];
    const int rounds = std::atoi(argv[2]);
    TestEngine engine;
    engine.state().lockRetrySeconds = 30;
    WORKAREA* wa = engine.newArea();
    if (engine.open(wa, path, "T", true) != 1) return fail(engine, "open", 0);
    DBORDERINFO focus{};
    focus.order = 1;  // N
    if (engine.call<PFN_dbfOrderListFocus>(SLOT_dbfOrderListFocus, wa, &focus) != 1) return fail(engine, "focus", 0);
    for (int r = 1; r <= rounds; ++r) {
        if (r == rounds) {
            // The last round waits for PATH.go: the reader asks for the key
            // count first and sees it change without a seek of its own.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!std::filesystem::exists(path + ".go")) {
                if (std::chrono::steady_clock::now() > giveUp) return fail(engine, "go signal", r);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        for (int i = 0; i < 20; ++i) {
            const std::string name = "R" + std::to_string(r) + "." + std::to_string(i);
            if (engine.append(wa) != 1 || engine.putText(wa, 1, name.c_str()) != 1 ||
                engine.putDouble(wa, 2, 1000 + 20 * r + i) != 1)
                return fail(engine, "append", r);
            if (engine.call<PFN_dbfFlush>(SLOT_dbfFlush, wa) != 1) return fail(engine, "flush", r);
        }
        for (int k = 0; k < 5; ++k) {
            const int record = 1 + (r * 7 + k * 11) % 50;
            if (engine.go(wa, record) != 1) return fail(engine, "go", r);
            const double n = engine.getDouble(wa, 2);
            if (engine.putDouble(wa, 2, -n) != 1 || engine.call<PFN_dbfFlush>(SLOT_dbfFlush, wa) != 1)
                return fail(engine, "update", r);
        }
        if (engine.call<PFN_dbfUnlock>(SLOT_dbfUnlock, wa, 0u) != 1) return fail(engine, "unlock", r);
        std::ofstream(path + ".done" + std::to_string(r)) << r;
    }
    return engine.close(wa) == 1 ? 0 : fail(engine, "close", rounds);
}
