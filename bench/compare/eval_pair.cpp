// E1 for the driver and SQLite. The driver's loop is what a program filtering
// a table does: evaluate the compiled form, move to the next record. What
// each side computed is summed (lengths of the texts, count of true
// conditions) and compared, so neither side can skip the work.
#include "eval_pair.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace bench {
namespace {

// One computation written twice, in the driver's expression language and in SQL. `logical` says
// whether the result is a condition to count or a text whose length is summed.
struct Expression {
    const char* xbase;
    const char* sql;
    bool logical;
};

// PRICE > 50 matches the `priceCents > 5000` count in runEvalPair, so a price of exactly 50.00 is
// false on all three.
const Expression kExpressions[] = {
    {"UPPER(ARTIST) + DTOS(DATE)", "SELECT upper(artist) || date FROM t", false},
    {"CATEGORY = 'Rock' .AND. PRICE > 50", "SELECT category = 'Rock' AND price > 50 FROM t", true},
};

struct Outcome {
    uint64_t evaluations = 0;
    // Only the logical sums are checked against the workload. Text sums differ between the sides,
    // because the driver pads its text, so each side's text sum is compared only with its own
    // other passes.
    uint64_t sum = 0;  // true conditions, or the texts' lengths (the driver's are padded)
};

using Clock = std::chrono::steady_clock;

// Compiles once, then evaluates the compiled block on each record in natural order. The block is
// closed, freed and reported on every path, success or failure.
bool driverPass(DriverHost& host, const std::string& path, const Expression& e, Outcome& out, std::string& error) {
    const DriverCalls& c = host.calls();
    WORKAREA* wa = host.workArea();
    DBOPENINFO info{DriverHost::kArea, path.c_str(), "BENCH", 0, 1};
    if (!c.dbfOpen(wa, &info)) {
        error = "dbfOpen: " + host.takeReport();
        return false;
    }
    bool ok = c.dbfCompile(wa, e.xbase) && wa->result.type == VT_COMPILED;
    // The compiled block is copied out of wa->result because each evaluation writes its own result
    // into that same slot.
    VALUE block = wa->result;
    wa->result = VALUE{};
    int16_t eof = 0;
    ok = ok && c.dbfGoTop(wa) && c.dbfEof(wa, &eof);
    while (ok && !eof) {
        // A fresh copy is handed over each time, so whatever the call writes into its argument
        // never reaches `block`.
        VALUE handed = block;
        if (!c.dbfEvalBlock(wa, &handed)) {
            ok = false;
            break;
        }
        ++out.evaluations;
        out.sum += e.logical ? (wa->result.data.logical ? 1 : 0) : wa->result.length;
        ok = c.dbfSkip(wa, 1) && c.dbfEof(wa, &eof);
    }
    if (!ok) error = std::string(e.xbase) + ": " + host.takeReport();
    DriverHost::freeBlock(block.data.ptr);
    c.dbfClose(wa);
    return ok;
}

// Opens read-only and steps the prepared SELECT once per row. Any end other than SQLITE_DONE is an
// error. sqlite3_finalize and sqlite3_close accept null, so the cleanup also runs when opening or
// preparing failed.
bool sqlitePass(const std::string& path, const Expression& e, Outcome& out, std::string& error) {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, e.sql, -1, &stmt, nullptr) == SQLITE_OK;
    int step = SQLITE_DONE;
    while (ok && (step = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++out.evaluations;
        // For the condition, a true row gives 1 and a false one 0; for the text, the byte length
        // is added.
        out.sum += e.logical ? static_cast<uint64_t>(sqlite3_column_int(stmt, 0))
                             : static_cast<uint64_t>(sqlite3_column_bytes(stmt, 0));
    }
    if (!ok || step != SQLITE_DONE) {
        error = std::string(e.sql) + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
        ok = false;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok;
}

// Median evaluations per second of `reps` passes; every pass must compute the same.
template <class Pass>
bool measure(int reps, Pass&& pass, double& perSecond, Outcome& outcome, std::string& error) {
    // The first pass sets the reference outcome, and each later pass must match it exactly. The
    // rates are sorted and the element at size/2 is taken: with 5 reps that is index 2, the
    // median; with 4 reps it is also index 2, the upper of the two middle values. A pass measured
    // as zero seconds counts as rate 0.
    std::vector<double> rates;
    for (int r = 0; r < reps; ++r) {
        Outcome one;
        const auto start = Clock::now();
        if (!pass(one, error)) return false;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (r > 0 && (one.evaluations != outcome.evaluations || one.sum != outcome.sum)) {
            error = "passes computed different results";
            return false;
        }
        outcome = one;
        rates.push_back(seconds > 0 ? static_cast<double>(one.evaluations) / seconds : 0.0);
    }
    std::sort(rates.begin(), rates.end());
    perSecond = rates[rates.size() / 2];
    return true;
}

}  // namespace

// The expected count of true conditions comes from the workload itself, independently of both
// sides: category "Rock" and more than 5000 cents. Preparing W6 makes sure each side's table holds
// this workload before any timing.
bool runEvalPair(const PeerContext& context, int reps, DriverHost* host, DriverPeer* driver, SqlitePeer* sqlite,
                 std::string& error) {
    const Workload& workload = *context.workload;
    uint64_t expectedTrue = 0;
    for (std::size_t i = 0; i < workload.size(); ++i) {
        const Record& r = workload[i];
        if (workload.category(r) == "Rock" && r.priceCents > 5000) ++expectedTrue;
    }
    if (driver && !driver->prepare(Op::W6, error)) return false;
    if (sqlite && !sqlite->prepare(Op::W6, error)) return false;

    for (const Expression& e : kExpressions) {
        double driverRate = 0.0, sqliteRate = 0.0;
        Outcome driverOut, sqliteOut;
        if (driver && !measure(reps, [&](Outcome& o, std::string& err) { return driverPass(*host, driver->tablePath(), e, o, err); },
                               driverRate, driverOut, error)) {
            error = "driver E1: " + error;
            return false;
        }
        if (sqlite && !measure(reps, [&](Outcome& o, std::string& err) { return sqlitePass(sqlite->databasePath(), e, o, err); },
                               sqliteRate, sqliteOut, error)) {
            error = "sqlite E1: " + error;
            return false;
        }
        // A null entry stands for a side that was not given and is skipped.
        for (const Outcome* o : {driver ? &driverOut : nullptr, sqlite ? &sqliteOut : nullptr}) {
            if (!o) continue;
            if (o->evaluations != workload.size() || (e.logical && o->sum != expectedTrue)) {
                error = std::string("E1 ") + e.xbase + ": " + std::to_string(o->evaluations) + " evaluations, " +
                        std::to_string(o->sum) + " true; expected " + std::to_string(workload.size()) + " and " +
                        std::to_string(expectedTrue);
                return false;
            }
        }
        // The ratio is driver rate over SQLite rate, and ns_per_eval is 1e9 / driver rate:
        // 2,000,000 per second gives 500.0. Each value is 0 when its divisor is 0.
        char line[256];
        std::snprintf(line, sizeof line, "E1 \"%s\" driver=%.0f/s sqlite_fast=%.0f/s ratio=%.2f ns_per_eval=%.1f",
                      e.xbase, driverRate, sqliteRate, sqliteRate > 0 ? driverRate / sqliteRate : 0.0,
                      driverRate > 0 ? 1e9 / driverRate : 0.0);
        // For the text expression the check prints the driver's summed length, which stays 0 when
        // there is no driver.
        std::printf("%s check=%llu:%llu\n", line, static_cast<unsigned long long>(workload.size()),
                    static_cast<unsigned long long>(e.logical ? expectedTrue : driverOut.sum));
        std::fflush(stdout);
    }
    return true;
}

}  // namespace bench
