// One contender of the comparison (the driver, SQLite in a setting, the
// bare limit): an untimed preparation, the timed operation, and an untimed
// check of what the operation did, so that the clock sees only the work.
#pragma once

#include "../workload/workload.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Plan;

enum class Op {
    W1,   // bulk load
    W2,   // orders on TITLE and UPPER(ARTIST) built
    W3,   // exact look-ups of titles through the TITLE order
    W4,   // walk in TITLE order reading TITLE and PRICE
    W5a,  // count CATEGORY = one category (order on CATEGORY)
    W5b,  // count that category AND PRICE > 50 (no order on PRICE)
    W6,   // full scan summing PRICE
    W7,   // TITLE of random records changed, orders kept
    PK,   // pack of the table with 10% deleted and two orders
    EX,   // every record written to delimited text
};

const char* opName(Op op);

// What an operation produced, the same for every peer that did the work.
struct Check {
    uint64_t records = 0;    // records loaded, scanned, found or counted
    int64_t priceCents = 0;  // sum of PRICE over them, in cents
    uint64_t orderHash = 0;  // the sequence of titles of an ordered walk (W4), else 0

    bool operator==(const Check&) const = default;
    std::string text() const {
        std::string t = std::to_string(records) + ":" + std::to_string(priceCents);
        return orderHash ? t + ":" + std::to_string(orderHash % 1000000007u) : t;
    }
};

// Folds one title of an ordered walk into `hash`: its length and first
// bytes, so that a walk in another order gives another value. `title` may
// carry trailing blanks (they are not counted).
uint64_t foldTitle(uint64_t hash, const char* title, std::size_t length);

// A figure measured inside a run beside its time: a part of the operation
// ("title" build of W2, "set" of a query) in milliseconds, or another
// quantity named by its unit ("peak_mb").
struct Part {
    std::string name;
    double value = 0.0;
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

    // Whether the peer takes part in `op` at all (the bare limit has no pack).
    virtual bool supports(Op) const { return true; }

    // The parts of the last run, when the operation has any.
    virtual std::vector<Part> parts(Op) const { return {}; }

    // W8: bytes of the index files of the three orders (TITLE, UPPER(ARTIST),
    // CATEGORY) beside the table; false with `error` when the peer has none.
    virtual bool indexBytes(uint64_t& bytes, std::string& error) {
        (void)bytes;
        error = "no index files";
        return false;
    }
};

// Where every peer keeps its files and reads its data.
struct PeerContext {
    const Workload* workload = nullptr;
    std::string dir;            // existing folder for the peers' files
    const Plan* plan = nullptr; // look-ups, updates and deletions shared by all peers
    bool cpuTime = false;       // parts measured in CPU time, as the runs are
};

// Milliseconds on the clock the comparison uses (CPU or elapsed).
double clockMillis(bool cpuTime);

}  // namespace bench
