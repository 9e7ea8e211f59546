// vcdx-compare: times the operations of the benchmark workload (bulk load,
// order builds, look-ups, ordered walk, counts, full scan, updates, pack,
// export) for the driver, SQLite "fast" and "durable" and the bare limit,
// one report line per operation; W8, the bytes of the index files;
// optionally the python3-dbf peer, and E1, the expression evaluations of
// the driver beside SQLite's.
// Exit status: 0 done, 1 a peer failed or peers did different work, 2 usage.
#include "comparison.h"
#include "driver_host.h"
#include "driver_peer.h"
#include "eval_pair.h"
#include "limit_peer.h"
#include "options.h"
#include "plan.h"
#include "platform.h"
#include "python_peer.h"
#include "sqlite_peer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace bench {
namespace {

namespace fs = std::filesystem;

// A temporary folder of our own unless --dir names one; ours goes at the end.
struct WorkFolder {
    std::string path;
    bool owned = false;
    bool keep = false;
    ~WorkFolder() {
        std::error_code ignored;
        if (owned && !keep) fs::remove_all(path, ignored);
    }
};

// With --dir the named folder is used, created with any missing parents, and never removed
// afterwards; otherwise a new folder under the system temp directory is named from the steady
// clock's tick count, such as vcdx-compare-123456789. A filesystem error becomes `error` and
// false.
bool makeFolder(const Options& options, WorkFolder& folder, std::string& error) {
    std::error_code failed;
    if (!options.dir.empty()) {
        folder.path = options.dir;
        fs::create_directories(folder.path, failed);
    } else {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder.path = (fs::temp_directory_path() / ("vcdx-compare-" + std::to_string(stamp))).string();
        // create_directories returns true only when it made the folder, so if a folder of that
        // name already existed, owned stays false and the destructor leaves it alone.
        folder.owned = fs::create_directories(folder.path, failed);
        folder.keep = options.keep;
    }
    // The error_code overloads report through `failed` instead of throwing; an existing --dir
    // folder is not an error.
    if (failed) error = "cannot make " + folder.path + ": " + failed.message();
    return !failed;
}

// The driver's table must hold exactly the bytes the limit formats, apart
// from the date of last update (header bytes 1 to 3).
bool sameTableBytes(const std::string& driverPath, const std::string& limitPath, std::string& error) {
    // Both files are read in 1 MiB blocks side by side. Bytes 1 to 3 are skipped by their absolute
    // offset, at + i, so only the first block skips anything.
    std::ifstream a(driverPath, std::ios::binary), b(limitPath, std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    uint64_t at = 0;
    for (;;) {
        a.read(x.data(), static_cast<std::streamsize>(x.size()));
        b.read(y.data(), static_cast<std::streamsize>(y.size()));
        const auto got = static_cast<std::size_t>(a.gcount());
        // Different counts in the same block mean the files end at different places.
        if (got != static_cast<std::size_t>(b.gcount())) {
            error = "the driver's table and the limit's differ in length";
            return false;
        }
        for (std::size_t i = 0; i < got; ++i) {
            const uint64_t offset = at + i;
            if (x[i] != y[i] && (offset < 1 || offset > 3)) {
                error = "the driver's table differs from the limit's first at byte " + std::to_string(offset);
                return false;
            }
        }
        at += got;
        // A short block ends both files at once, because the counts just matched. If both end
        // exactly on a block boundary, the next pass reads 0 bytes and returns here.
        if (got < x.size()) return true;
    }
}

// W8: the bytes of the index files holding the three orders, one figure
// per peer; a driver still without orders shows n/a.
int reportSizes(const std::vector<Peer*>& peers) {
    // The limit keeps no index files and is left out of the line. The driver's and sqlite_fast's
    // byte counts are kept for the vs_fast ratio; -1 marks a figure that was not obtained.
    std::string line = "W8";
    std::string notes;
    double driver = -1.0, fast = -1.0;
    int status = 0;
    for (Peer* peer : peers) {
        if (std::string(peer->name()) == "limit") continue;
        uint64_t bytes = 0;
        std::string error;
        if (peer->indexBytes(bytes, error)) {
            line += std::string(" ") + peer->name() + "=" + std::to_string(bytes);
            if (std::string(peer->name()) == "driver") driver = static_cast<double>(bytes);
            if (std::string(peer->name()) == "sqlite_fast") fast = static_cast<double>(bytes);
            continue;
        }
        line += std::string(" ") + peer->name() + "=n/a";
        // An error containing "6230:" is taken as orders not built: it becomes a note after the
        // ratio and does not fail the run. Any other error goes to stderr and sets status 1.
        if (error.find("6230:") != std::string::npos) {
            notes += std::string(" ") + peer->name() + "_not_built=dbfOrderCreate";
        } else {
            std::fprintf(stderr, "vcdx-compare: W8 %s: %s\n", peer->name(), error.c_str());
            status = 1;
        }
    }
    std::printf("%s vs_fast=%s%s\n", line.c_str(), ratioText(driver, fast).c_str(), notes.c_str());
    std::fflush(stdout);
    return status;
}

// The python3-dbf peer knows bulk load and full scan only.
int reportPython(const Options& options, const Workload& workload, const std::string& dir,
                 const std::vector<OpResult>& results) {
    // Only W1 and W6, in the order they were requested, go to the python script; if neither was
    // asked for, nothing runs or prints.
    std::vector<Op> ops;
    for (Op op : options.ops) {
        if (op == Op::W1 || op == Op::W6) ops.push_back(op);
    }
    if (ops.empty()) return 0;
    const PythonOutcome outcome = runPythonDbf(options.python, BENCH_SOURCE_DIR "/python_dbf_peer.py", workload,
                                               dir, ops);
    // A python that cannot import dbf gives a note line with status 0.
    if (outcome.skipped) {
        std::printf("python_dbf=skipped (%s cannot import dbf; install python3-dbf)\n", options.python.c_str());
        return 0;
    }
    if (!outcome.error.empty()) {
        std::fprintf(stderr, "vcdx-compare: %s\n", outcome.error.c_str());
        return 1;
    }
    for (std::size_t i = 0; i < outcome.timings.size(); ++i) {
        const PythonTiming& t = outcome.timings[i];
        double driver = 0.0;
        // Each timing is matched to its op's position in options.ops. run pushes one OpResult per
        // op in that same order, so the position also indexes `results`. When no driver result is
        // found, driver stays 0 and prints as n/a with no speedup.
        const std::size_t at = static_cast<std::size_t>(
            std::find(options.ops.begin(), options.ops.end(), t.op) - options.ops.begin());
        for (const PeerResult& p : results[at].peers) {
            if (std::string(p.peer->name()) == "driver") driver = p.median();
        }
        char driverText[32] = "n/a";
        if (driver > 0.0) std::snprintf(driverText, sizeof driverText, "%.1f", driver);
        std::printf("%s python_dbf=%.1f driver=%s speedup=%s check=%s\n", opName(t.op), t.millis, driverText,
                    driver > 0.0 ? ratioText(t.millis, driver).c_str() : "n/a", t.check.text().c_str());
    }
    return 0;
}

// Order matters here. The folder comes first, then the workload and plan shared by every peer,
// then the peers. Every requested op is compared across the peers before W8, E1 and the python
// peer run.
int run(const Options& options) {
    WorkFolder folder;
    std::string error;
    if (!makeFolder(options, folder, error)) {
        std::fprintf(stderr, "vcdx-compare: %s\n", error.c_str());
        return 1;
    }
    const Workload workload(options.records);
    const Plan plan(workload, options.lookups, options.updates);
    const PeerContext context{&workload, folder.path, &plan, options.cpuTime};

    DriverHost host;
    std::unique_ptr<DriverPeer> driver;
    // A driver library that fails to load only drops the driver, with a note on stderr; the other
    // peers still run and the exit status is unaffected.
    const bool driverWanted = std::find(options.peers.begin(), options.peers.end(), "driver") != options.peers.end();
    if (driverWanted && host.load(options.driverPath, error)) {
        driver = std::make_unique<DriverPeer>(context, host);
    } else if (driverWanted) {
        std::fprintf(stderr, "vcdx-compare: driver not measured: %s\n", error.c_str());
    }
    SqlitePeer fast(context, SqlitePeer::Setting::Fast);
    SqlitePeer durable(context, SqlitePeer::Setting::Durable);
    LimitPeer limit(context);
    std::vector<Peer*> peers;
    // Peers join in this fixed order, whatever the order of --peers; a null driver is skipped.
    for (Peer* peer : std::initializer_list<Peer*>{driver.get(), &fast, &durable, &limit}) {
        const auto& wanted = options.peers;
        if (peer && std::find(wanted.begin(), wanted.end(), peer->name()) != wanted.end()) peers.push_back(peer);
    }
    const bool limitRuns = std::find(peers.begin(), peers.end(), &limit) != peers.end();

    int status = 0;
    std::vector<OpResult> results;
    for (Op op : options.ops) {
        const Check expected = plan.expected(op);
        OpResult result = compare(op, peers, options.reps, expected, options.cpuTime);
        // After a W1 with no error, when both the driver and the limit ran, the driver's table
        // file must match the limit's byte for byte apart from the date. A mismatch turns the op
        // into a failure with a "W1: " prefix.
        if (result.error.empty() && op == Op::W1 && driver && limitRuns &&
            !sameTableBytes(driver->tablePath(), limit.tablePath(), result.error)) {
            result.error = "W1: " + result.error;
        }
        // The report line is printed and flushed before the error, so a failing op still shows its
        // figures.
        std::printf("%s\n", reportLine(op, result, expected).c_str());
        std::fflush(stdout);
        if (!result.error.empty()) {
            std::fprintf(stderr, "vcdx-compare: %s\n", result.error.c_str());
            status = 1;
        }
        results.push_back(std::move(result));
    }
    // A W8 failure raises the status but E1 still runs.
    if (options.w8 && reportSizes(peers) != 0) status = 1;
    if (options.e1) {
        const bool sqliteWanted = std::find(peers.begin(), peers.end(), &fast) != peers.end();
        const bool driverRuns = std::find(peers.begin(), peers.end(), driver.get()) != peers.end();
        // E1 gets the driver only if it is among the running peers, and SQLite only if sqlite_fast
        // is. The host is passed even when the driver did not load.
        if (!runEvalPair(context, options.reps, &host, driverRuns ? driver.get() : nullptr,
                         sqliteWanted ? &fast : nullptr, error)) {
            std::fprintf(stderr, "vcdx-compare: %s\n", error.c_str());
            status = 1;
        }
    }
    // The python peer runs only when everything before it succeeded.
    if (status == 0 && options.pythonDbf) status = reportPython(options, workload, folder.path, results);
    std::printf("peak_rss_mb=%.1f\n", peakResidentMb());
    return status;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    bench::Options options;
    // The build's driver path is set before parsing, so --driver can override it.
    options.driverPath = BENCH_DRIVER_PATH;
    std::string error;
    if (!bench::parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "vcdx-compare: %s\n", error.c_str());
        // Usage errors exit with 2, apart from failures of a run, which exit with 1.
        return 2;
    }
    return bench::run(options);
}
