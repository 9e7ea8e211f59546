// The repetition loop and the report line. Only Peer::run is inside the
// clock; preparation and checks happen between the timings.
#include "comparison.h"

#include "platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace bench {
namespace {

// The report's columns in print order; reportLine also looks up each peer by these names, so a
// peer with any other name gets no median column.
constexpr const char* kColumns[] = {"driver", "sqlite_fast", "sqlite_durable", "limit"};

// Returns the first peer of that name with at least one timing; one that never ran, or whose
// timings were cleared after a not-built check, counts as absent and prints "n/a".
const PeerResult* find(const OpResult& result, const char* name) {
    for (const PeerResult& p : result.peers) {
        if (std::string(p.peer->name()) == name && !p.millis.empty()) return &p;
    }
    return nullptr;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Takes the values by copy, so sorting leaves the caller's vector alone. With {4, 1, 3, 2},
// sorting gives {1, 2, 3, 4}, mid is 2, and the result is (2 + 3) / 2 = 2.5. With {3, 1, 2}, the
// result is values[1] = 2. An empty list gives 0.
double medianOf(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// A missing peer gives -1, which ratioText turns into "n/a".
double medianOr(const PeerResult* p) { return p ? p->median() : -1.0; }

// The faster of SQLite's two settings, for the operations whose target
// names it (W2); null when neither ran.
const PeerResult* fasterSqlite(const OpResult& result) {
    const PeerResult* fast = find(result, "sqlite_fast");
    const PeerResult* durable = find(result, "sqlite_durable");
    // When only one setting ran, that one is used; when neither did, the result is null.
    if (!fast || !durable) return fast ? fast : durable;
    // On equal medians the fast setting is chosen.
    return durable->median() < fast->median() ? durable : fast;
}

// The driver stopped at an entry point not built yet: "6230: ... [name]".
std::string notBuilt(const std::string& error) {
    // An error without the 6230 report gives an empty text, which callers treat as a real failure.
    // "6230: x [dbfPack]" gives "dbfPack", and a 6230 report without a bracketed name gives
    // "unsupported".
    const std::size_t at = error.find("6230:");
    if (at == std::string::npos) return {};
    const std::size_t open = error.find('[', at), close = error.find(']', at);
    return open != std::string::npos && close != std::string::npos && close > open
               ? error.substr(open + 1, close - open - 1)
               : "unsupported";
}

}  // namespace

const char* opName(Op op) {
    switch (op) {
    case Op::W1: return "W1";
    case Op::W2: return "W2";
    case Op::W3: return "W3";
    case Op::W4: return "W4";
    case Op::W5a: return "W5a";
    case Op::W5b: return "W5b";
    case Op::W6: return "W6";
    case Op::W7: return "W7";
    case Op::PK: return "PK";
    case Op::EX: return "EX";
    }
    return "?";
}

double clockMillis(bool cpuTime) {
    if (cpuTime) return processCpuMillis();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ratioText(double over, double under) {
    // A negative numerator marks a missing peer, and a zero denominator cannot divide, so both
    // cases print "n/a". For example, 30 over 20 gives "1.50".
    if (over < 0.0 || under <= 0.0) return "n/a";
    return fixed(over / under, 2);
}

double PeerResult::median() const { return medianOf(millis); }

// Gathers the part from every repetition's list, so a name that appears twice in one list counts
// twice.
double PeerResult::partMedian(const std::string& name) const {
    std::vector<double> values;
    for (const std::vector<Part>& list : parts) {
        for (const Part& part : list) {
            if (part.name == name) values.push_back(part.value);
        }
    }
    return values.empty() ? -1.0 : medianOf(values);
}

OpResult compare(Op op, const std::vector<Peer*>& peers, int reps, const Check& expected, bool cpuTime) {
    OpResult result;
    for (Peer* peer : peers) {
        if (peer->supports(op)) result.peers.push_back({peer, {}, {}, {}, {}});
    }
    const std::size_t count = result.peers.size();
    // With no supporting peers, count is 0 and the inner loop never runs, so the modulo below
    // never divides by zero.
    for (int rep = 0; rep < reps; ++rep) {
        for (std::size_t k = 0; k < count; ++k) {
            // The starting peer rotates. With three peers, rep 0 runs 0,1,2, rep 1 runs 1,2,0 and
            // rep 2 runs 2,0,1.
            PeerResult& slot = result.peers[(rep + k) % count];
            if (!slot.missing.empty()) continue;
            const std::string name = slot.peer->name();
            std::string error;
            if (!slot.peer->prepare(op, error)) {
                slot.missing = notBuilt(error);
                if (!slot.missing.empty()) continue;
                // Any other failure ends the whole comparison at once, keeping the timings
                // gathered so far.
                result.error = name + " could not prepare " + opName(op) + ": " + error;
                return result;
            }
            const double start = clockMillis(cpuTime);
            const bool ok = slot.peer->run(op, error);
            const double stop = clockMillis(cpuTime);
            if (!ok) {
                slot.missing = notBuilt(error);
                if (!slot.missing.empty()) continue;
                result.error = name + " failed " + opName(op) + ": " + error;
                return result;
            }
            // Timings and parts are stored before the check, so a check that later reports not
            // built must drop them again.
            slot.millis.push_back(stop - start);
            slot.parts.push_back(slot.peer->parts(op));
            if (!slot.peer->check(op, slot.check, error)) {
                slot.missing = notBuilt(error);
                if (!slot.missing.empty()) {
                    // This also drops the timings of earlier repetitions, so find treats the peer
                    // as absent everywhere in the report.
                    slot.millis.clear();
                    slot.parts.clear();
                    continue;
                }
                result.error = name + " check of " + opName(op) + " failed: " + error;
                return result;
            }
            if (!(slot.check == expected)) {
                result.error = name + " did different work in " + opName(op) + ": check " + slot.check.text() +
                               ", expected " + expected.text();
                return result;
            }
        }
    }
    return result;
}

std::string reportLine(Op op, const OpResult& result, const Check& expected) {
    std::string line = opName(op);
    for (const char* column : kColumns) {
        const PeerResult* p = find(result, column);
        line += std::string(" ") + column + "=" + (p ? fixed(p->median(), 1) : "n/a");
    }
    const PeerResult* driver = find(result, "driver");
    // For W2 the driver is compared with the faster SQLite setting; for every other operation it
    // is compared with sqlite_fast.
    const PeerResult* fast = op == Op::W2 ? fasterSqlite(result) : find(result, "sqlite_fast");
    line += " vs_fast=" + ratioText(medianOr(driver), medianOr(fast));
    if (op == Op::W7 || op == Op::PK || op == Op::EX) {
        line += " vs_durable=" + ratioText(medianOr(driver), medianOr(find(result, "sqlite_durable")));
    }
    line += " vs_limit=" + ratioText(medianOr(driver), medianOr(find(result, "limit")));

    // The parts of each peer, then, for W2, each build against its peers.
    std::vector<std::string> partNames;
    // Part names are collected in first-seen order without duplicates, which keeps the part
    // columns in a stable order.
    for (const PeerResult& p : result.peers) {
        for (const std::vector<Part>& list : p.parts) {
            for (const Part& part : list) {
                if (std::find(partNames.begin(), partNames.end(), part.name) == partNames.end()) {
                    partNames.push_back(part.name);
                }
            }
        }
    }
    for (const std::string& part : partNames) {
        for (const char* column : kColumns) {
            const PeerResult* p = find(result, column);
            if (p && p->partMedian(part) >= 0.0) line += std::string(" ") + column + "_" + part + "=" + fixed(p->partMedian(part), 1);
        }
        if (op == Op::W2 && driver && driver->partMedian(part) >= 0.0 && fast && fast->partMedian(part) >= 0.0) {
            line += " " + part + "_vs_fast=" + ratioText(driver->partMedian(part), fast->partMedian(part));
            const PeerResult* limit = find(result, "limit");
            // A limit peer without this part has partMedian -1, so the ratio prints "n/a".
            if (limit) line += " " + part + "_vs_limit=" + ratioText(driver->partMedian(part), limit->partMedian(part));
        }
    }
    for (const PeerResult& p : result.peers) {
        if (!p.missing.empty()) line += std::string(" ") + p.peer->name() + "_not_built=" + p.missing;
    }
    // Any error shows "MISMATCH", including a failed peer whose checks never differed.
    line += " check=" + (result.error.empty() ? expected.text() : "MISMATCH");
    return line;
}

}  // namespace bench
