// One contender of the comparison (the driver, SQLite in a setting, the
// bare limit): an untimed preparation, the timed operation, and an untimed
// check of what the operation did, so that the clock sees only the work.
#pragma once

#include "../workload/workload.h"

#include <cstdint>
#include <string>

namespace bench {

enum class Op { W1, W6 };  // bulk load; full scan summing PRICE

const char* opName(Op op);

// What an operation produced, the same for every peer that did the work.
struct Check {
    uint64_t records = 0;    // records loaded or scanned
    int64_t priceCents = 0;  // sum of PRICE over them, in cents

    bool operator==(const Check&) const = default;
    std::string text() const { return std::to_string(records) + ":" + std::to_string(priceCents); }
};

class Peer {
public:
    virtual ~Peer() = default;

    // The column name in the report line.
    virtual const char* name() const = 0;

    // Untimed: clears what an earlier run left and makes the inputs of `op`.
    virtual bool prepare(Op op, std::string& error) = 0;

    // Timed: the operation itself.
    virtual bool run(Op op, std::string& error) = 0;

    // Untimed: the check of the last run (W1 reads back what was loaded).
    virtual bool check(Op op, Check& result, std::string& error) = 0;
};

// Where every peer keeps its files and reads its data.
struct PeerContext {
    const Workload* workload = nullptr;
    std::string dir;  // existing folder for the peers' files
};

}  // namespace bench
