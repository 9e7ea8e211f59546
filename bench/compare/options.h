// Command line of vcdx-compare.
#pragma once

#include "peer.h"

#include <string>
#include <vector>

namespace bench {

struct Options {
    std::size_t records = 100000;  // N
    std::vector<Op> ops{Op::W1, Op::W2, Op::W3, Op::W4, Op::W5a, Op::W5b, Op::W6, Op::W7, Op::PK, Op::EX};
    bool w8 = true;                // --ops W8: bytes of the index files
    bool e1 = false;               // --ops E1: expressions evaluated on every record (eval_pair.h)
    std::size_t lookups = 100000;  // W3
    std::size_t updates = 100000;  // W7
    int reps = 0;                  // 0 = 3 from a million records up, else 5
    std::string dir;               // empty = a fresh temporary folder, removed at the end
    std::string driverPath;        // the driver library to load
    bool pythonDbf = false;        // also run the python3-dbf peer
    std::string python = "/usr/bin/python3";
    bool keep = false;             // keep the files of a temporary folder
    bool cpuTime = false;          // measure process CPU time instead of elapsed time
    std::vector<std::string> peers{"driver", "sqlite_fast", "sqlite_durable", "limit"};  // those to run
};

// Parses argv; false with `error` set (or a usage text) when it cannot.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

const char* usage();

}  // namespace bench
