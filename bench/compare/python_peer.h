// The python3-dbf peer: the records go to a TSV file, bench/python_dbf_peer.py
// loads and scans them with the dbf module under the given interpreter and
// times itself, once per operation (it is far slower than the others).
#pragma once

#include "peer.h"

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct PythonTiming {
    Op op;
    double millis = 0.0;
    Check check;
};

struct PythonOutcome {
    bool skipped = false;             // the interpreter or the dbf module is missing
    std::vector<PythonTiming> timings;
    std::string error;                // a failure that is not a skip
};

// Runs `script` for `ops` with the records of `workload`; files go to `dir`.
PythonOutcome runPythonDbf(const std::string& python, const std::string& script, const Workload& workload,
                           const std::string& dir, const std::vector<Op>& ops);

// Writes the records as the script reads them.
bool writeRecordsTsv(const Workload& workload, const std::string& path, std::string& error);

}  // namespace bench
