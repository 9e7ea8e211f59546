// The SQLite peer: table t with the texts stored trimmed, PRICE as REAL,
// DATE as the Julian day number (an INTEGER, as a SQLite program would keep
// a date it already has as a number) and MARKED as 0 or 1.
#include "sqlite_peer.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <sqlite3.h>

namespace bench {
namespace {

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// The fast setting's cache: 2 GiB in KiB, larger than any benchmark table.
constexpr const char* kFastPragmas =
    "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE; "
    "PRAGMA cache_size=-2097152;";
constexpr const char* kDurablePragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;";
constexpr const char* kCreate =
    "CREATE TABLE t(title TEXT, artist TEXT, category TEXT, price REAL, date INTEGER, marked INTEGER)";
constexpr const char* kInsert = "INSERT INTO t(title, artist, category, price, date, marked) VALUES(?,?,?,?,?,?)";
constexpr const char* kSum = "SELECT count(*), sum(price) FROM t";

bool exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = std::string(sql) + ": " + (message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

bool prepareStatement(sqlite3* db, const char* sql, Statement& stmt, std::string& error) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        error = std::string(sql) + ": " + sqlite3_errmsg(db);
        return false;
    }
    stmt.reset(raw);
    return true;
}

// Runs the count-and-sum query on an open database.
bool countAndSum(sqlite3* db, Check& result, std::string& error) {
    Statement stmt;
    if (!prepareStatement(db, kSum, stmt, error)) return false;
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) {
        error = std::string(kSum) + ": " + sqlite3_errmsg(db);
        return false;
    }
    result.records = static_cast<uint64_t>(sqlite3_column_int64(stmt.get(), 0));
    result.priceCents = std::llround(sqlite3_column_double(stmt.get(), 1) * 100.0);
    return true;
}

}  // namespace

SqlitePeer::SqlitePeer(const PeerContext& context, Setting setting)
    : m_context(context),
      m_setting(setting),
      m_path(context.dir + (setting == Setting::Fast ? "/fast.sqlite" : "/durable.sqlite")) {}

bool SqlitePeer::removeFiles(std::string& error) {
    std::error_code failed;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::remove(m_path + suffix, failed);
        if (failed) {
            error = "cannot remove " + m_path + suffix + ": " + failed.message();
            return false;
        }
    }
    return true;
}

bool SqlitePeer::prepare(Op op, std::string& error) {
    if (op == Op::W1) {
        m_tableReady = false;
        return removeFiles(error);
    }
    // A database left in the folder by an earlier run may hold other data.
    if (!m_tableReady && !(removeFiles(error) && load(error))) return false;
    return checkScanPlan(error);
}

bool SqlitePeer::run(Op op, std::string& error) { return op == Op::W1 ? load(error) : scan(error); }

bool SqlitePeer::check(Op op, Check& result, std::string& error) {
    if (op == Op::W6) {
        result = m_scanned;
        return true;
    }
    sqlite3* raw = nullptr;
    if (!open(raw, error)) return false;
    Db db(raw);
    return countAndSum(db.get(), result, error);
}

bool SqlitePeer::open(sqlite3*& db, std::string& error) {
    if (sqlite3_open(m_path.c_str(), &db) != SQLITE_OK) {
        error = m_path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    return true;
}

bool SqlitePeer::load(std::string& error) {
    sqlite3* raw = nullptr;
    if (!open(raw, error)) return false;
    Db db(raw);
    const bool fast = m_setting == Setting::Fast;
    if (!exec(db.get(), fast ? kFastPragmas : kDurablePragmas, error)) return false;
    if (!exec(db.get(), "BEGIN", error) || !exec(db.get(), kCreate, error)) return false;
    Statement insert;
    if (!prepareStatement(db.get(), kInsert, insert, error)) return false;
    const Workload& workload = *m_context.workload;
    sqlite3_stmt* stmt = insert.get();
    for (std::size_t i = 0; i < workload.size(); ++i) {
        const Record& r = workload[i];
        const std::string& artist = workload.artist(r);
        const std::string& category = workload.category(r);
        sqlite3_bind_text(stmt, 1, workload.title(r), r.titleLength, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, artist.data(), static_cast<int>(artist.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, category.data(), static_cast<int>(category.size()), SQLITE_STATIC);
        sqlite3_bind_double(stmt, 4, r.priceCents / 100.0);
        sqlite3_bind_int(stmt, 5, r.day);
        sqlite3_bind_int(stmt, 6, r.marked ? 1 : 0);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            error = std::string("insert: ") + sqlite3_errmsg(db.get());
            return false;
        }
        sqlite3_reset(stmt);
    }
    insert.reset();
    if (!exec(db.get(), "COMMIT", error)) return false;
    if (sqlite3_close(db.release()) != SQLITE_OK) {
        error = "close failed on " + m_path;
        return false;
    }
    m_tableReady = true;
    return true;
}

bool SqlitePeer::scan(std::string& error) {
    sqlite3* raw = nullptr;
    if (!open(raw, error)) return false;
    Db db(raw);
    const bool fast = m_setting == Setting::Fast;
    if (!exec(db.get(), fast ? kFastPragmas : "PRAGMA synchronous=FULL;", error)) return false;
    if (fast && !exec(db.get(), "BEGIN", error)) return false;
    if (!countAndSum(db.get(), m_scanned, error)) return false;
    return !fast || exec(db.get(), "COMMIT", error);
}

// The scan must be a plain table scan: no index may stand in for the table.
bool SqlitePeer::checkScanPlan(std::string& error) {
    sqlite3* raw = nullptr;
    if (!open(raw, error)) return false;
    Db db(raw);
    Statement plan;
    if (!prepareStatement(db.get(), (std::string("EXPLAIN QUERY PLAN ") + kSum).c_str(), plan, error)) return false;
    std::string details;
    while (sqlite3_step(plan.get()) == SQLITE_ROW) {
        const auto* detail = reinterpret_cast<const char*>(sqlite3_column_text(plan.get(), 3));
        details += std::string(details.empty() ? "" : "; ") + (detail ? detail : "");
    }
    if (details != "SCAN t") {
        error = std::string("unexpected plan for ") + kSum + ": " + details;
        return false;
    }
    return true;
}

}  // namespace bench
