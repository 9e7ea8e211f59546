// Runs the python3-dbf peer script and reads its timings back. The script's
// own counts are compared with what our reader finds in the file it wrote,
// which also shows that both programs agree on the format.
#include "python_peer.h"

#include "../workload/table_image.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

// Wraps a shell argument in double quotes so a path with spaces stays one argument; the text goes
// between the quotes unchanged.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string opList(const std::vector<Op>& ops) {
    std::string list;
    // Joins op names with commas and no leading comma: W1 then W6 gives "W1,W6".
    for (Op op : ops) list += std::string(list.empty() ? "" : ",") + opName(op);
    return list;
}

bool readTimings(const std::string& path, PythonOutcome& outcome) {
    std::ifstream in(path);
    std::string name;
    // One timing is reused for each line; every field is overwritten by the stream before it is
    // stored.
    PythonTiming timing{Op::W1, 0.0, {}};
    // Each line holds a name, milliseconds, a record count and cents, separated by whitespace;
    // reading stops at end of file or at the first field that does not parse, without an error.
    while (in >> name >> timing.millis >> timing.check.records >> timing.check.priceCents) {
        // Any name other than W1 or W6 fails the whole read.
        if (name != "W1" && name != "W6") {
            outcome.error = "unexpected line in " + path + ": " + name;
            return false;
        }
        timing.op = name == "W1" ? Op::W1 : Op::W6;
        outcome.timings.push_back(timing);
    }
    return true;
}

}  // namespace

bool writeRecordsTsv(const Workload& workload, const std::string& path, std::string& error) {
    std::ofstream out(path, std::ios::binary);
    // Zero-filled buffer reused for each record's date digits.
    char digits[9] = {};
    // The loop stops once the stream fails; the failure is reported after close.
    for (std::size_t i = 0; i < workload.size() && out; ++i) {
        const Record& r = workload[i];
        formatDateDigits(r.day, digits);
        out << workload.title(r) << '\t' << workload.artist(r) << '\t' << workload.category(r) << '\t'
            << r.priceCents << '\t' << digits << '\t' << (r.marked ? 1 : 0) << '\n';
    }
    // Closing flushes, so an error that only shows at the flush still sets the fail state tested
    // below.
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

PythonOutcome runPythonDbf(const std::string& python, const std::string& script, const Workload& workload,
                           const std::string& dir, const std::vector<Op>& ops) {
    PythonOutcome outcome;
    // A nonzero exit from importing dbf marks the peer as skipped, not failed, whether the
    // interpreter or the module is missing.
    if (std::system((quoted(python) + " -c \"import dbf\"").c_str()) != 0) {
        outcome.skipped = true;
        return outcome;
    }
    const std::string tsv = dir + "/records.tsv";
    const std::string result = dir + "/python_dbf.txt";
    // writeRecordsTsv fills outcome.error itself, so the outcome is returned as it stands.
    if (!writeRecordsTsv(workload, tsv, outcome.error)) return outcome;
    const std::string command =
        quoted(python) + " " + quoted(script) + " " + quoted(tsv) + " " + quoted(dir) + " " + quoted(result) + " " +
        opList(ops);
    if (std::system(command.c_str()) != 0) {
        outcome.error = "the python3-dbf peer failed: " + command;
        return outcome;
    }
    if (!readTimings(result, outcome)) return outcome;
    // One timing line is expected per requested op; fewer means the script stopped partway.
    if (outcome.timings.size() != ops.size()) {
        outcome.error = "the python3-dbf peer reported " + std::to_string(outcome.timings.size()) + " of " +
                        std::to_string(ops.size()) + " operations";
        return outcome;
    }
    // The script's table is read back with our own summariser, so a file our reader cannot parse
    // also fails the run.
    const TableSummary summary = summariseTableFile(dir + "/python_dbf.dbf");
    if (!summary.error.empty()) {
        outcome.error = "the python3-dbf table: " + summary.error;
        return outcome;
    }
    for (const PythonTiming& timing : outcome.timings) {
        // Every timing's counts must equal the file's; the first mismatch names the op and both
        // counts, and an outcome where all match keeps an empty error.
        if (timing.check.records != summary.records || timing.check.priceCents != summary.priceCents) {
            outcome.error = std::string("python3-dbf ") + opName(timing.op) + " counted " + timing.check.text() +
                            " but its file holds " + std::to_string(summary.records) + ":" +
                            std::to_string(summary.priceCents);
            return outcome;
        }
    }
    return outcome;
}

}  // namespace bench
