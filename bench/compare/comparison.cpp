// The repetition loop and the report line. Only Peer::run is inside the
// clock; preparation and checks happen between the timings.
#include "comparison.h"

#include "platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace bench {
namespace {

constexpr const char* kColumns[] = {"driver", "sqlite_fast", "sqlite_durable", "limit"};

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

std::string ratio(const PeerResult* over, const PeerResult* under) {
    if (!over || !under || under->median() <= 0.0) return "n/a";
    return fixed(over->median() / under->median(), 2);
}

}  // namespace

const char* opName(Op op) { return op == Op::W1 ? "W1" : "W6"; }

double PeerResult::median() const {
    if (millis.empty()) return 0.0;
    std::vector<double> sorted = millis;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t mid = sorted.size() / 2;
    return sorted.size() % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2.0;
}

OpResult compare(Op op, const std::vector<Peer*>& peers, int reps, const Check& expected, bool cpuTime) {
    OpResult result;
    for (Peer* peer : peers) result.peers.push_back({peer, {}, {}});
    const std::size_t count = peers.size();
    for (int rep = 0; rep < reps; ++rep) {
        for (std::size_t k = 0; k < count; ++k) {
            PeerResult& slot = result.peers[(rep + k) % count];
            std::string error;
            if (!slot.peer->prepare(op, error)) {
                result.error = std::string(slot.peer->name()) + " could not prepare " + opName(op) + ": " + error;
                return result;
            }
            const double cpuStart = cpuTime ? processCpuMillis() : 0.0;
            const auto start = std::chrono::steady_clock::now();
            const bool ok = slot.peer->run(op, error);
            const auto stop = std::chrono::steady_clock::now();
            const double cpuStop = cpuTime ? processCpuMillis() : 0.0;
            if (!ok) {
                result.error = std::string(slot.peer->name()) + " failed " + opName(op) + ": " + error;
                return result;
            }
            slot.millis.push_back(cpuTime ? cpuStop - cpuStart
                                          : std::chrono::duration<double, std::milli>(stop - start).count());
            if (!slot.peer->check(op, slot.check, error)) {
                result.error = std::string(slot.peer->name()) + " check of " + opName(op) + " failed: " + error;
                return result;
            }
            if (!(slot.check == expected)) {
                result.error = std::string(slot.peer->name()) + " did different work in " + opName(op) + ": check " +
                               slot.check.text() + ", expected " + expected.text();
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
    line += " vs_fast=" + ratio(driver, find(result, "sqlite_fast"));
    line += " vs_limit=" + ratio(driver, find(result, "limit"));
    line += " check=" + (result.error.empty() ? expected.text() : "MISMATCH");
    return line;
}

}  // namespace bench
