// Runs one operation for every peer, side by side: in each repetition every
// peer runs once, the starting peer rotating, and the medians are kept.
#pragma once

#include "peer.h"

#include <string>
#include <vector>

namespace bench {

struct PeerResult {
    Peer* peer = nullptr;
    std::vector<double> millis;               // one per repetition
    std::vector<std::vector<Part>> parts;     // one list per repetition
    Check check;                              // of the last repetition
    std::string missing;                      // the driver entry point not built yet, if that stopped it
    double median() const;
    // Median of the part `name` over the repetitions; negative when absent.
    double partMedian(const std::string& name) const;
};

struct OpResult {
    std::vector<PeerResult> peers;  // in the order given
    std::string error;              // a failed peer or differing checks
};

// `expected` is what every peer's check must show.
// `cpuTime` measures the process's CPU time instead of elapsed time.
// A peer whose run ends in the driver's "not built" report (6230) is left
// out of the remaining repetitions and named in `missing`, not an error.
OpResult compare(Op op, const std::vector<Peer*>& peers, int reps, const Check& expected, bool cpuTime);

// A line such as "W1 driver=1.0 sqlite_fast=... check=..."; "n/a" for
// missing peers and ratios.
std::string reportLine(Op op, const OpResult& result, const Check& expected);

// "1.23", or "n/a" when either side is missing.
std::string ratioText(double over, double under);

}  // namespace bench
