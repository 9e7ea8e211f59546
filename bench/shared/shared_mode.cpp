// vcdx-shared-bench: what sharing a table costs. W1 (bulk load) and W7
// (TITLE of random records changed, no indexes) run with the table opened
// exclusive and opened shared; the ratio of the two is the price of the
// locks, direct writes and header updates a shared table takes per record.
// SQLite's durable setting (WAL, full sync) runs the same work beside them,
// in one transaction per operation and, for W7, one transaction per update.
// Not a test: it prints figures, one line per operation.
#include "driver_host.h"
#include "workload/prng.h"
#include "workload/table_image.h"
#include "workload/workload.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Filled by parse from the command line, each flag replacing one default; parse rejects a records
// count of zero. updates may exceed records, since targets are drawn with repetition.
struct Options {
    std::size_t records = 100000;  // N of W1, and the table W7 changes
    std::size_t updates = 100000;  // changes of W7
    std::size_t each = 1000;       // SQLite updates timed one transaction each
    int reps = 3;                  // medians over this many runs
    std::string dir;               // working folder; a temporary one when empty
    std::string driver = BENCH_DRIVER_PATH;
};

// The fields are added in this order, so driver field numbers 1 to 6 follow it and dbfPutValue's
// field 1 is TITLE. With the status byte, the widths add up to kRecordLength (243), which
// summariseTableFile demands of the file it checks.
const DBFIELDINFO kDefinitions[] = {
    {"TITLE", FT_CHARACTER, 0, 100, 0}, {"ARTIST", FT_CHARACTER, 0, 75, 0}, {"CATEGORY", FT_CHARACTER, 0, 50, 0},
    {"PRICE", FT_NUMERIC, 0, 8, 2},     {"DATE", FT_DATE, 0, 8, 0},         {"MARKED", FT_LOGICAL, 0, 1, 0},
};
constexpr uint64_t kUpdateSeed = 7;  // W7's record choice, the same for every peer

// The W7 title of update i.
std::string newTitle(std::size_t i) { return "changed title number " + std::to_string(i); }

// Each target is 1 + below(records), a record number from 1 to records (1 to 100000 by default),
// which fits both dbfGo's 1-based numbers and SQLite's rowids. Numbers can repeat. The fixed seed
// gives both driver runs and SQLite the same sequence, which lets the exclusive and shared tables
// end byte for byte alike.
std::vector<uint32_t> updateTargets(const Options& o) {
    Prng prng(kUpdateSeed);
    std::vector<uint32_t> targets(o.updates);
    for (uint32_t& t : targets) t = 1 + prng.below(static_cast<uint32_t>(o.records));
    return targets;
}

// Drives the loaded driver through the host's single work area, so both references must outlive
// this object. Each method opens and closes the table itself, so calls must not overlap. A failure
// closes the table through fail, so the next call starts from a closed work area.
class DriverRuns {
public:
    DriverRuns(DriverHost& host, const Workload& workload) : m_host(host), m_workload(workload) {}

    // W1: a new table, filled; opened shared for the appends when `shared`.
    bool load(const std::string& path, bool shared, std::string& error) {
        const DriverCalls& c = m_host.calls();
        WORKAREA* wa = m_host.workArea();
        std::error_code ignored;
        // Removes the previous rep's table so that dbfNew starts afresh; a missing file, as on the
        // first rep, is not an error.
        fs::remove(path, ignored);
        DBOPENINFO info{DriverHost::kArea, path.c_str(), "BENCH", 0, 0};
        if (!c.dbfNew(wa, &info) || !c.dbfSetFieldExtent(wa, 6)) return fail("dbfNew", error);
        // dbfAddField reports success as zero, unlike the other driver calls here, which report it
        // as true.
        for (DBFIELDINFO f : kDefinitions)
            if (c.dbfAddField(wa, &f) != 0) return fail("dbfAddField", error);
        if (!c.dbfCreate(wa)) return fail("dbfCreate", error);
        // The table is always created exclusive. For a shared run it is closed and reopened with
        // the shared member set, so only the appends and puts run shared, while creating the table
        // is timed in both modes.
        if (shared) {
            info.shared = 1;
            if (!c.dbfClose(wa) || !c.dbfOpen(wa, &info)) return fail("reopen shared", error);
        }
        for (std::size_t i = 0; i < m_workload.size(); ++i) {
            const Record& r = m_workload[i];
            // The puts below write into the record just appended, with field f+1 taking v[f].
            if (!c.dbfAppend(wa, 0)) return fail("dbfAppend", error);
            VALUE v[6] = {};
            v[0].type = v[1].type = v[2].type = VT_CHAR;
            v[0].data.text = const_cast<char*>(m_workload.title(r));
            v[1].data.text = const_cast<char*>(m_workload.artist(r).c_str());
            v[2].data.text = const_cast<char*>(m_workload.category(r).c_str());
            v[3].type = VT_DOUBLE;
            // Cents become a decimal value for the N(8,2) field, e.g. 1999 cents as 19.99.
            v[3].data.dbl = r.priceCents / 100.0;
            v[4].type = VT_DATE;
            v[4].data.day = r.day;
            v[5].type = VT_LOGICAL;
            v[5].data.logical = r.marked ? 1 : 0;
            for (uint16_t f = 0; f < 6; ++f)
                if (!c.dbfPutValue(wa, static_cast<uint16_t>(f + 1), &v[f])) return fail("dbfPutValue", error);
        }
        // The close is part of the timed run, and a failed close fails the run.
        return c.dbfClose(wa) ? true : fail("dbfClose", error);
    }

    // W7: TITLE of each target record changed, in the order given.
    bool update(const std::string& path, bool shared, const std::vector<uint32_t>& targets, std::string& error) {
        const DriverCalls& c = m_host.calls();
        WORKAREA* wa = m_host.workArea();
        DBOPENINFO info{DriverHost::kArea, path.c_str(), "BENCH", shared ? 1 : 0, 0};
        if (!c.dbfOpen(wa, &info)) return fail("dbfOpen", error);
        for (std::size_t i = 0; i < targets.size(); ++i) {
            // The title depends on the position i, not on the record, so a record chosen twice
            // keeps the later title; SQLite gets the same titles.
            const std::string title = newTitle(i);
            VALUE v{};
            v.type = VT_CHAR;
            v.data.text = const_cast<char*>(title.c_str());
            // Moves to the target record, casting its 1-based number to dbfGo's signed type.
            if (!c.dbfGo(wa, static_cast<int32_t>(targets[i]))) return fail("dbfGo", error);
            if (!c.dbfPutValue(wa, 1, &v)) return fail("dbfPutValue", error);
        }
        return c.dbfClose(wa) ? true : fail("dbfClose", error);
    }

private:
    // Puts the step name and the host's report into error and closes the table when one is open,
    // freeing the work area for the next run. It returns false so callers can return its result
    // directly.
    bool fail(const char* step, std::string& error) {
        error = std::string(step) + " failed: " + m_host.takeReport();
        if (m_host.workArea()->dbf) m_host.calls().dbfClose(m_host.workArea());
        return false;
    }

    DriverHost& m_host;
    const Workload& m_workload;
};

// SQLite in the durable setting of the workload: WAL, full sync.
class SqliteRuns {
public:
    // m_db is null between operations; the destructor closes any connection that a failed call
    // left open.
    explicit SqliteRuns(const Workload& workload) : m_workload(workload) {}
    ~SqliteRuns() { sqlite3_close(m_db); }

    bool load(const std::string& path, std::string& error) {
        // Closes any connection left open by an earlier failed call, before open replaces m_db.
        close();
        std::error_code ignored;
        // Removes the database together with its WAL and shared-memory files, so no stale log from
        // an earlier rep is applied to the new database.
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix, ignored);
        // The table is created and filled inside one transaction, which is committed at the end.
        if (!open(path, error) || !exec("BEGIN", error) ||
            !exec("CREATE TABLE t(title TEXT, artist TEXT, category TEXT, price REAL, date INTEGER, "
                  "marked INTEGER)",
                  error))
            return false;
        sqlite3_stmt* insert = prepare("INSERT INTO t VALUES(?,?,?,?,?,?)", error);
        if (!insert) return false;
        for (std::size_t i = 0; i < m_workload.size(); ++i) {
            const Record& r = m_workload[i];
            // SQLITE_STATIC lets SQLite use the workload's text without copying it; that text
            // outlives each step.
            sqlite3_bind_text(insert, 1, m_workload.title(r), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, m_workload.artist(r).c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, m_workload.category(r).c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 4, r.priceCents / 100.0);
            sqlite3_bind_int(insert, 5, r.day);
            sqlite3_bind_int(insert, 6, r.marked ? 1 : 0);
            if (sqlite3_step(insert) != SQLITE_DONE) return failed(insert, error);
            // The reset lets the statement run again; the next record's binds replace these.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        return exec("COMMIT", error) && close();
    }

    // W7 in one transaction (`each` false) or one transaction per update.
    bool update(const std::string& path, const std::vector<uint32_t>& targets, bool each, std::string& error) {
        if (!open(path, error)) return false;
        if (!each && !exec("BEGIN", error)) return false;
        sqlite3_stmt* stmt = prepare("UPDATE t SET title = ? WHERE rowid = ?", error);
        if (!stmt) return false;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const std::string title = newTitle(i);
            // SQLITE_TRANSIENT makes SQLite copy the title, which is destroyed at the end of the
            // iteration.
            sqlite3_bind_text(stmt, 1, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(stmt, 2, targets[i]);
            // An UPDATE of a rowid that does not exist still ends in SQLITE_DONE, so only a change
            // count of one proves the target record was there.
            if (sqlite3_step(stmt) != SQLITE_DONE || sqlite3_changes(m_db) != 1) return failed(stmt, error);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        return (each || exec("COMMIT", error)) && close();
    }

private:
    bool open(const std::string& path, std::string& error) {
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
            error = "sqlite3_open " + path;
            return false;
        }
        return exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", error);
    }
    // m_db is cleared whether or not the close succeeded, so the destructor does not close it a
    // second time.
    bool close() {
        const bool ok = sqlite3_close(m_db) == SQLITE_OK;
        m_db = nullptr;
        return ok;
    }
    bool exec(const char* sql, std::string& error) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        error = std::string(sql) + ": " + sqlite3_errmsg(m_db);
        return false;
    }
    // Returns null on failure with error set; callers check for null.
    sqlite3_stmt* prepare(const char* sql, std::string& error) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) error = sqlite3_errmsg(m_db);
        return stmt;
    }
    // Reads the message before finalizing, and returns false so callers can return its result
    // directly.
    bool failed(sqlite3_stmt* stmt, std::string& error) {
        error = sqlite3_errmsg(m_db);
        sqlite3_finalize(stmt);
        return false;
    }

    const Workload& m_workload;
    sqlite3* m_db = nullptr;
};

// Seconds of one timed call; negative when it failed.
double timed(const std::function<bool()>& body) {
    // steady_clock is used so that a change of the wall clock during a run does not count.
    const auto start = Clock::now();
    // A failed body returns -1 at once; run checks for a negative entry after each rep.
    if (!body()) return -1.0;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy to sort, leaving the series in the order of runs. An even count gives the upper
// middle value, e.g. {1, 2, 3, 4} gives 3, and an empty series gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Two table files hold the same records and fields (the date of last
// update, header bytes 1 to 3, may differ).
bool sameTable(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    // A file that cannot be opened reads as empty and fails the size check below.
    std::vector<char> p{std::istreambuf_iterator<char>(x), {}}, q{std::istreambuf_iterator<char>(y), {}};
    if (p.size() != q.size() || p.size() < 4) return false;
    // Bytes 1 to 3 are zeroed only in the in-memory copies; the files stay as they are.
    std::memset(p.data() + 1, 0, 3);
    std::memset(q.data() + 1, 0, 3);
    return p == q;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every flag needs the argument after it. A flag at the end, or any unknown argument,
        // makes parse return false, and main then prints the usage.
        const bool hasValue = i + 1 < argc;
        if (arg == "--n" && hasValue) o.records = std::stoul(argv[++i]);
        else if (arg == "--updates" && hasValue) o.updates = std::stoul(argv[++i]);
        else if (arg == "--each" && hasValue) o.each = std::stoul(argv[++i]);
        else if (arg == "--reps" && hasValue) o.reps = std::max(1, std::stoi(argv[++i]));
        else if (arg == "--dir" && hasValue) o.dir = argv[++i];
        else if (arg == "--driver" && hasValue) o.driver = argv[++i];
        else return false;
    }
    return o.records > 0;
}

int run(const Options& o) {
    // Without --dir the files go to a folder under the system's temporary folder, which is removed
    // after a successful run.
    const fs::path dir = o.dir.empty() ? fs::temp_directory_path() / "vcdx-shared-bench" : fs::path(o.dir);
    fs::create_directories(dir);
    const std::string exclusivePath = (dir / "exclusive.dbf").string();
    const std::string sharedPath = (dir / "shared.dbf").string();
    const std::string sqlitePath = (dir / "durable.db").string();
    // One workload feeds both peers, so the driver and SQLite write the same records.
    Workload workload(o.records);
    DriverHost host;
    std::string error;
    if (!host.load(o.driver, error)) {
        std::fprintf(stderr, "vcdx-shared-bench: %s\n", error.c_str());
        return 1;
    }
    DriverRuns driver(host, workload);
    SqliteRuns sqlite(workload);
    const std::vector<uint32_t> targets = updateTargets(o);
    // The per-transaction SQLite run takes only the first min(each, updates) targets, e.g. 1000 of
    // 100000 by default. Its figure is per update of that shorter list.
    const std::vector<uint32_t> fewTargets(targets.begin(), targets.begin() + std::min(o.each, targets.size()));

    // w1 holds exclusive, shared and SQLite seconds; w7 holds the same plus SQLite with one
    // transaction per update. Each series gets one entry per rep.
    std::vector<double> w1[3], w7[4];  // exclusive, shared, sqlite (W7: + sqlite each)
    for (int rep = 0; rep < o.reps; ++rep) {
        // Alternate which goes first, so a drift of the machine hits both.
        const bool sharedFirst = rep % 2 == 1;
        for (int k = 0; k < 2; ++k) {
            // In rep 0 sharedFirst is false, so k 0 gives exclusive and k 1 gives shared; rep 1
            // reverses this.
            const bool shared = (k == 0) == sharedFirst;
            // Each rep reloads both tables, so that rep's W7 changes freshly loaded tables.
            w1[shared ? 1 : 0].push_back(timed([&] { return driver.load(shared ? sharedPath : exclusivePath, shared, error); }));
        }
        w1[2].push_back(timed([&] { return sqlite.load(sqlitePath, error); }));
        for (int k = 0; k < 2; ++k) {
            const bool shared = (k == 0) == sharedFirst;
            w7[shared ? 1 : 0].push_back(
                timed([&] { return driver.update(shared ? sharedPath : exclusivePath, shared, targets, error); }));
        }
        w7[2].push_back(timed([&] { return sqlite.update(sqlitePath, targets, false, error); }));
        // This run changes the database that the single-transaction run has just updated.
        w7[3].push_back(timed([&] { return sqlite.update(sqlitePath, fewTargets, true, error); }));
        // The runs go on after a failure until this check, so error holds the message of the last
        // run that failed.
        for (auto* series : {&w1[0], &w1[1], &w1[2], &w7[0], &w7[1], &w7[2], &w7[3]}) {
            if (series->back() < 0) {
                std::fprintf(stderr, "vcdx-shared-bench: %s\n", error.c_str());
                return 1;
            }
        }
    }
    // Only the shared table of the last rep is summed; the exclusive table is compared with it
    // byte for byte, apart from the date.
    const TableSummary summary = summariseTableFile(sharedPath);
    if (!summary.error.empty() || summary.records != o.records || summary.priceCents != workload.priceCentsSum() ||
        !sameTable(exclusivePath, sharedPath)) {
        std::fprintf(stderr, "vcdx-shared-bench: the shared and exclusive tables differ or lost records\n");
        return 1;
    }

    // Microseconds per item, e.g. 2.5 seconds over 100000 records gives 25.
    const auto us = [](double seconds, std::size_t count) { return seconds * 1e6 / static_cast<double>(count); };
    const double n = static_cast<double>(o.records), u = static_cast<double>(o.updates);
    // lock_cost_us is the difference of the two medians per item, e.g. 3.0 and 2.5 seconds over
    // 100000 records give 5 microseconds a record.
    const double w1x = median(w1[0]), w1s = median(w1[1]), w7x = median(w7[0]), w7s = median(w7[1]);
    std::printf("W1 n=%zu exclusive_us=%.2f shared_us=%.2f shared_vs_exclusive=%.2f lock_cost_us=%.2f "
                "sqlite_durable_us=%.2f check=%zu:%lld\n",
                o.records, us(w1x, o.records), us(w1s, o.records), w1s / w1x, (w1s - w1x) * 1e6 / n,
                us(median(w1[2]), o.records), o.records, static_cast<long long>(summary.priceCents));
    std::printf("W7 updates=%zu exclusive_us=%.2f shared_us=%.2f shared_vs_exclusive=%.2f lock_cost_us=%.2f "
                "sqlite_durable_us=%.2f sqlite_durable_each_us=%.2f check=same_tables\n",
                o.updates, us(w7x, o.updates), us(w7s, o.updates), w7s / w7x, (w7s - w7x) * 1e6 / u,
                us(median(w7[2]), o.updates), us(median(w7[3]), fewTargets.size()));
    std::error_code ignored;
    // Only the default folder is removed; a folder given with --dir keeps its files.
    if (o.dir.empty()) fs::remove_all(dir, ignored);
    return 0;
}

}  // namespace
}  // namespace bench

// Exits with 2 on bad arguments, 1 when the run fails and 0 otherwise.
int main(int argc, char** argv) {
    bench::Options options;
    if (!bench::parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: vcdx-shared-bench [--n N] [--updates M] [--each K] [--reps R] [--dir DIR] "
                     "[--driver PATH]\n");
        return 2;
    }
    return bench::run(options);
}
