// A program for the crash test of pack (pack_crash_test.cpp), which kills it
// at a random moment:
//   pack_worker PATH
//       opens the table exclusively, packs it and closes it; exit 0 when
//       all three succeeded, else 1 with the code on stderr
#include "test_engine.h"

#include <cstdio>

using vcdx::test::TestEngine;

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    TestEngine engine;
    WORKAREA* wa = engine.newArea();
    if (engine.open(wa, argv[1], "T") != 1 || engine.call<PFN_dbfPack>(SLOT_dbfPack, wa) != 1 ||
        engine.close(wa) != 1) {
        std::fprintf(stderr, "pack_worker: failed with code %d\n", engine.lastCode());
        return 1;
    }
    return 0;
}
