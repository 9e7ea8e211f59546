// vcdx-engine-bench: what the table engine adds to the driver. W3 (exact
// look-ups through the TITLE order) and W4 (the walk in TITLE order reading
// TITLE and PRICE) run through the engine's zr_ calls and through the
// driver's function table directly. The driver keeps one service table per
// process, so each run is a process of its own (this program started again
// with --side); the sides alternate, and the medians are reported:
//
//   W3 engine=… table=… vs_table=… check=…
//
// Exit status: 0 done, 1 a side failed or the sides did different work, 2 usage.
#include "compare/comparison.h"
#include "compare/driver_peer.h"
#include "compare/plan.h"
#include "zr_side.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {
namespace {

namespace fs = std::filesystem;

struct Settings {
    std::size_t records = 100000;
    std::size_t lookups = 100000;
    int reps = 5;
    std::string dir;  // empty: a temporary folder, removed at the end
    std::string driverPath = BENCH_DRIVER_PATH;
    bool cpuTime = false;
    // A child's part: "setup", "table" or "engine", with the operation and
    // the file that receives "millis check".
    std::string side;
    std::string op = "W3";
    std::string out;
};

const char* kUsage =
    "usage: vcdx-engine-bench [--n N] [--lookups L] [--reps R] [--dir DIR] [--driver PATH] [--cpu]\n";

bool parseSize(const char* text, std::size_t low, std::size_t& value) {
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && at == end && value >= low;
}

bool parse(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--cpu") {
            s.cpuTime = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        std::size_t number = 0;
        if (arg == "--n" && parseSize(value, 1, number)) s.records = number;
        else if (arg == "--lookups" && parseSize(value, 0, number)) s.lookups = number;
        else if (arg == "--reps" && parseSize(value, 1, number) && number <= 1000) s.reps = static_cast<int>(number);
        else if (arg == "--dir") s.dir = value;
        else if (arg == "--driver") s.driverPath = value;
        else if (arg == "--side") s.side = value;
        else if (arg == "--op" && (std::string(value) == "W3" || std::string(value) == "W4")) s.op = value;
        else if (arg == "--out") s.out = value;
        else return false;
    }
    return true;
}

// "NAME" of a driver entry point not built yet (6230), else empty.
std::string notBuilt(const std::string& error) {
    if (error.find("6230") == std::string::npos) return {};
    const std::size_t open = error.find('['), close = error.find(']');
    return open != std::string::npos && close > open ? error.substr(open + 1, close - open - 1) : "unsupported";
}

bool writeOut(const Settings& s, const std::string& line) {
    std::ofstream out(s.out);
    out << line << '\n';
    return static_cast<bool>(out);
}

// A failure that only says the driver lacks an entry point yet is written
// to the out file as "notbuilt NAME"; the run itself succeeded.
int sideFailed(const Settings& s, const std::string& what, const std::string& error) {
    const std::string missing = notBuilt(error);
    if (!missing.empty()) return writeOut(s, "notbuilt " + missing) ? 0 : 1;
    std::fprintf(stderr, "vcdx-engine-bench: %s: %s\n", what.c_str(), error.c_str());
    return 1;
}

// One side's run in this process: writes "ok millis check" to the out file.
int runSide(const Settings& s) {
    const Workload workload(s.records);
    const Plan plan(workload, s.lookups, 0);
    const PeerContext context{&workload, s.dir, &plan, s.cpuTime};
    const Op op = s.op == "W3" ? Op::W3 : Op::W4;
    std::string error;
    Check result;
    double millis = 0.0;
    if (s.side == "engine") {
        DriverHost unused;  // never loaded: the engine loads the driver
        DriverPeer paths(context, unused);
        if (!loadEngineDriver(s.driverPath, error)) {
            std::fprintf(stderr, "vcdx-engine-bench: %s\n", error.c_str());
            return 1;
        }
        const double start = clockMillis(s.cpuTime);
        const bool ok = runThroughEngine(op, context, paths.indexedTablePath(), paths.indexedBagPath(), result, error);
        millis = clockMillis(s.cpuTime) - start;
        if (!ok) return sideFailed(s, "engine " + s.op, error);
    } else {
        DriverHost host;
        if (!host.load(s.driverPath, error)) {
            std::fprintf(stderr, "vcdx-engine-bench: %s\n", error.c_str());
            return 1;
        }
        DriverPeer peer(context, host);
        if (s.side != "setup") peer.adoptPreparedFiles();
        if (!peer.prepare(op, error)) return sideFailed(s, "preparing the table", error);
        if (s.side == "setup") return writeOut(s, "ok 0 0") ? 0 : 1;
        const double start = clockMillis(s.cpuTime);
        const bool ok = peer.run(op, error);
        millis = clockMillis(s.cpuTime) - start;
        if (!ok || !peer.check(op, result, error)) return sideFailed(s, "table " + s.op, error);
    }
    return writeOut(s, "ok " + std::to_string(millis) + " " + result.text()) ? 0 : 1;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

struct SideResult {
    bool ran = false;      // the process ran and wrote its figures
    std::string missing;   // the driver entry point not built yet, if that stopped it
    double millis = 0.0;
    std::string check;
};

// Starts this program again for one side; its figures come back in a file.
SideResult spawnSide(const std::string& self, const Settings& s, const std::string& side, const std::string& op) {
    const std::string out = (fs::path(s.dir) / ("side-" + side + ".txt")).string();
    std::error_code ignored;
    fs::remove(out, ignored);
    const std::string command = quoted(self) + " --side " + side + " --op " + op + " --out " + quoted(out) +
                                " --n " + std::to_string(s.records) + " --lookups " + std::to_string(s.lookups) +
                                " --dir " + quoted(s.dir) + " --driver " + quoted(s.driverPath) +
                                (s.cpuTime ? " --cpu" : "");
    SideResult result;
    if (std::system(command.c_str()) != 0) return result;
    std::ifstream in(out);
    std::string word;
    if (!(in >> word)) return result;
    if (word == "notbuilt") {
        result.ran = static_cast<bool>(in >> result.missing);
        return result;
    }
    result.ran = word == "ok" && static_cast<bool>(in >> result.millis >> result.check);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

int runParent(const std::string& self, Settings s) {
    bool owned = false;
    if (s.dir.empty()) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        s.dir = (fs::temp_directory_path() / ("vcdx-engine-bench-" + std::to_string(stamp))).string();
        owned = true;
    }
    std::error_code ignored;
    fs::create_directories(s.dir, ignored);
    int status = 0;
    const SideResult setup = spawnSide(self, s, "setup", "W3");
    if (!setup.ran) {
        std::fprintf(stderr, "vcdx-engine-bench: the table and its orders could not be made\n");
        status = 1;
    }
    const Workload workload(s.records);
    const Plan plan(workload, s.lookups, 0);
    for (const char* op : {"W3", "W4"}) {
        if (status != 0) break;
        if (!setup.missing.empty()) {
            std::printf("%s engine=n/a table=n/a vs_table=n/a driver_not_built=%s\n", op, setup.missing.c_str());
            continue;
        }
        const std::string expected = plan.expected(std::string(op) == "W3" ? Op::W3 : Op::W4).text();
        std::vector<double> engine, table;
        std::string missing;
        for (int rep = 0; rep < s.reps && status == 0 && missing.empty(); ++rep) {
            for (int k = 0; k < 2; ++k) {
                const bool engineSide = (rep + k) % 2 == 0;
                const SideResult side = spawnSide(self, s, engineSide ? "engine" : "table", op);
                if (side.ran && !side.missing.empty()) {
                    missing = side.missing;
                    break;
                }
                if (!side.ran || side.check != expected) {
                    std::fprintf(stderr, "vcdx-engine-bench: %s through the %s failed or gave %s (expected %s)\n", op,
                                 engineSide ? "engine" : "function table", side.check.c_str(), expected.c_str());
                    status = 1;
                    break;
                }
                (engineSide ? engine : table).push_back(side.millis);
            }
        }
        if (status != 0) break;
        if (!missing.empty()) {
            std::printf("%s engine=n/a table=n/a vs_table=n/a driver_not_built=%s\n", op, missing.c_str());
            continue;
        }
        std::printf("%s engine=%.1f table=%.1f vs_table=%s check=%s\n", op, median(engine), median(table),
                    ratioText(median(engine), median(table)).c_str(), expected.c_str());
        std::fflush(stdout);
    }
    if (owned) fs::remove_all(s.dir, ignored);
    return status;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    bench::Settings settings;
    if (!bench::parse(argc, argv, settings)) {
        std::fprintf(stderr, "%s", bench::kUsage);
        return 2;
    }
    if (!settings.side.empty()) return bench::runSide(settings);
    return bench::runParent(argv[0], settings);
}
