// Parses the command line of vcdx-compare.
#include "options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstring>

namespace bench {
namespace {

// from_chars must consume the whole text, so "12x", "" and " 12" fail, as does a number out of
// long long's range. The value must then lie in [low, high]; for example, --reps 0 fails against
// 1..1000.
bool parseCount(const char* text, long long low, long long high, long long& value) {
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && at == end && value >= low && value <= high;
}

// Each comma-separated name must be one of the four known peers. An empty name, as in
// "driver,,limit" or a trailing comma, fails. Duplicates are kept as given; run's membership test
// makes them harmless.
bool parsePeers(const std::string& text, std::vector<std::string>& peers) {
    static const std::string kKnown[] = {"driver", "sqlite_fast", "sqlite_durable", "limit"};
    peers.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown)) return false;
        peers.push_back(name);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// W5 expands to W5a then W5b. W8 and E1 set flags instead of adding ops, and ops keep the order
// and duplicates given. Resetting w8 means that any --ops drops the default W8 unless the list
// names it. "W8" alone is valid, with no ops.
bool parseOps(const std::string& text, std::vector<Op>& ops, bool& w8, bool& e1) {
    struct Name {
        const char* text;
        std::vector<Op> ops;
    };
    static const Name kNames[] = {
        {"W1", {Op::W1}}, {"W2", {Op::W2}}, {"W3", {Op::W3}}, {"W4", {Op::W4}}, {"W5", {Op::W5a, Op::W5b}},
        {"W6", {Op::W6}}, {"W7", {Op::W7}}, {"PK", {Op::PK}}, {"EX", {Op::EX}},
    };
    ops.clear();
    w8 = e1 = false;
    std::size_t start = 0;
    // Because start may equal the size, an empty text or a trailing comma yields an empty name,
    // which is rejected.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto known = std::find_if(std::begin(kNames), std::end(kNames), [&](const Name& n) { return name == n.text; });
        if (known != std::end(kNames)) {
            ops.insert(ops.end(), known->ops.begin(), known->ops.end());
        } else if (name == "W8") {
            w8 = true;
        } else if (name == "E1") {
            e1 = true;
        } else {
            return false;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !ops.empty() || w8 || e1;
}

}  // namespace

const char* usage() {
    return "usage: vcdx-compare [--n N] [--ops W1,W2,W3,W4,W5,W6,W7,W8,PK,EX,E1] [--reps R] [--dir DIR]\n"
           "                    [--driver PATH] [--lookups L] [--updates U]\n"
           "                    [--peers driver,sqlite_fast,sqlite_durable,limit]\n"
           "                    [--python-dbf] [--python PATH] [--keep] [--cpu]\n";
}

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last fails the hasValue tests and falls through
        // to the unknown-option error.
        const bool hasValue = i + 1 < argc;
        long long number = 0;
        if (arg == "--n" && hasValue) {
            // The header's record count is 32 bits and the title arena offsets are too.
            if (!parseCount(argv[++i], 1, 20000000, number)) {
                error = "--n wants a record count from 1 to 20000000";
                return false;
            }
            options.records = static_cast<std::size_t>(number);
        } else if (arg == "--ops" && hasValue) {
            if (!parseOps(argv[++i], options.ops, options.w8, options.e1)) {
                error = "--ops wants a list of W1 to W8, PK, EX and E1, e.g. W1,W6";
                return false;
            }
        } else if (arg == "--peers" && hasValue) {
            if (!parsePeers(argv[++i], options.peers)) {
                error = "--peers wants a list of driver, sqlite_fast, sqlite_durable and limit";
                return false;
            }
        } else if ((arg == "--lookups" || arg == "--updates") && hasValue) {
            if (!parseCount(argv[++i], 0, 100000000, number)) {
                error = arg + " wants a count from 0 to 100000000";
                return false;
            }
            (arg == "--lookups" ? options.lookups : options.updates) = static_cast<std::size_t>(number);
        } else if (arg == "--reps" && hasValue) {
            if (!parseCount(argv[++i], 1, 1000, number)) {
                error = "--reps wants a number from 1 to 1000";
                return false;
            }
            options.reps = static_cast<int>(number);
        } else if (arg == "--dir" && hasValue) {
            options.dir = argv[++i];
        } else if (arg == "--driver" && hasValue) {
            options.driverPath = argv[++i];
        } else if (arg == "--python" && hasValue) {
            options.python = argv[++i];
        } else if (arg == "--python-dbf") {
            options.pythonDbf = true;
        } else if (arg == "--cpu") {
            options.cpuTime = true;
        } else if (arg == "--keep") {
            options.keep = true;
        } else {
            error = "unknown or incomplete option " + arg + "\n" + usage();
            return false;
        }
    }
    // reps is still 0 only if --reps was not given. The default then follows the final --n,
    // wherever --n appeared: --n 1000000 gives 3, and the default 100000 gives 5.
    if (options.reps == 0) options.reps = options.records >= 1000000 ? 3 : 5;
    return true;
}

}  // namespace bench
