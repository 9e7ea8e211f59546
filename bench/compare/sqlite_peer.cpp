// The SQLite peer: table t with the texts stored trimmed, PRICE as REAL,
// DATE as the Julian day number (an INTEGER, as a SQLite program would keep
// a date it already has as a number) and MARKED as 0 or 1. Dispatch, the
// plain table (W1, W6) and the files.
#include "sqlite_peer.h"

#include "delimited_text.h"
#include "sqlite_util.h"

#include <cmath>
#include <filesystem>

namespace bench {

using namespace sqlite;

namespace {

// The fast setting's cache: 2 GiB in KiB, larger than any benchmark table.
constexpr const char* kFastPragmas =
    "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE; "
    "PRAGMA cache_size=-2097152;";
// The durable setting: a write-ahead log and a full sync on commit.
constexpr const char* kDurablePragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;";
constexpr const char* kCreate =
    "CREATE TABLE t(title TEXT, artist TEXT, category TEXT, price REAL, date INTEGER, marked INTEGER)";
constexpr const char* kInsert = "INSERT INTO t(title, artist, category, price, date, marked) VALUES(?,?,?,?,?,?)";
// One pass for both counts; checkScanPlan requires its plan to be exactly "SCAN t".
constexpr const char* kSum = "SELECT count(*), sum(price) FROM t";

// Runs the count-and-sum query on an open database.
bool countAndSum(sqlite3* db, Check& result, std::string& error) {
    Statement stmt;
    if (!prepareStatement(db, kSum, stmt, error)) return false;
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) {
        error = std::string(kSum) + ": " + sqlite3_errmsg(db);
        return false;
    }
    result.records = static_cast<uint64_t>(sqlite3_column_int64(stmt.get(), 0));
    // Sum of REAL prices back to cents; an empty table sums to NULL, read as 0.0.
    result.priceCents = std::llround(sqlite3_column_double(stmt.get(), 1) * 100.0);
    return true;
}

}  // namespace

SqlitePeer::SqlitePeer(const PeerContext& context, Setting setting)
    : m_context(context), m_setting(setting) {
    // Each setting gets its own stem in the folder, so both peers can share it: dir "out" gives
    // out/fast.sqlite, out/fast_ix.sqlite, out/fast_pk.sqlite and out/fast.csv.
    const std::string stem = context.dir + (setting == Setting::Fast ? "/fast" : "/durable");
    m_path = stem + ".sqlite";
    m_indexedPath = stem + "_ix.sqlite";
    m_packPath = stem + "_pk.sqlite";
    m_textPath = stem + ".csv";
}

bool SqlitePeer::removeFiles(const std::string& path, std::string& error) {
    std::error_code failed;
    // The database and its WAL, shared-memory and rollback-journal files are all removed; a file
    // that does not exist is not an error.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::remove(path + suffix, failed);
        if (failed) {
            error = "cannot remove " + path + suffix + ": " + failed.message();
            return false;
        }
    }
    return true;
}

// A closed database is its one file: the WAL is folded in at the last close.
bool SqlitePeer::copyDatabase(const std::string& from, const std::string& to, std::string& error) {
    // The target's side files go too, so an old WAL cannot be applied to the new copy.
    if (!removeFiles(to, error)) return false;
    std::error_code failed;
    std::filesystem::copy_file(from, to, failed);
    if (failed) error = "cannot copy " + from + " to " + to + ": " + failed.message();
    return !failed;
}

bool SqlitePeer::openSet(const std::string& path, bool begin, sqlite3*& db, std::string& error) {
    Db handle;
    if (!openDb(path, handle, error)) return false;
    const bool fast = m_setting == Setting::Fast;
    if (!exec(handle.get(), fast ? kFastPragmas : kDurablePragmas, error)) return false;
    if (begin && !exec(handle.get(), "BEGIN", error)) return false;
    // Ownership passes to the caller, who wraps it in Db; on any earlier return, handle closes the
    // connection.
    db = handle.release();
    return true;
}

bool SqlitePeer::prepare(Op op, std::string& error) {
    // Cleared so only an op that sets parts (buildTwo) reports them.
    m_parts.clear();
    if (op == Op::W1) {
        // W1 builds the table itself, so the old file goes and the flag stays false until load
        // succeeds.
        m_tableReady = false;
        return removeFiles(m_path, error);
    }
    // A database left in the folder by an earlier run may hold other data.
    if (!m_tableReady && !(removeFiles(m_path, error) && load(error))) return false;
    switch (op) {
    // W2 adds indexes, so it works on its own copy of the plain table.
    case Op::W2: return copyDatabase(m_path, m_context.dir + "/" + name() + "_w2.sqlite", error);
    case Op::W3:
    case Op::W4:
    case Op::W5a:
    case Op::W5b:
    case Op::W7:
        if (!m_indexedReady && !makeIndexedCopy(error)) return false;
        // After W7 changed titles the copy is restored from the _ix0 template, so each indexed run
        // sees the same data.
        if (m_indexedDirty) {
            if (!copyDatabase(m_context.dir + "/" + name() + "_ix0.sqlite", m_indexedPath, error)) return false;
            m_indexedDirty = false;
        }
        return checkPlan(op, error);
    case Op::PK: return makePackCopy(error);
    case Op::EX: return removeFiles(m_textPath, error);
    // W6: the scan's plan is checked.
    default: return checkScanPlan(error);
    }
}

bool SqlitePeer::run(Op op, std::string& error) {
    switch (op) {
    case Op::W1: return load(error);
    case Op::W2: return buildTwo(error);
    case Op::W3: return lookUp(error);
    case Op::W4: return walk(error);
    case Op::W5a:
    case Op::W5b: return count(op, error);
    case Op::W6: return scan(error);
    case Op::W7: return update(error);
    case Op::PK: return pack(error);
    case Op::EX: return exportText(error);
    }
    // Reached only for an op missing from the switch.
    return false;
}

bool SqlitePeer::check(Op op, Check& result, std::string& error) {
    Db db;
    switch (op) {
    // W1 and PK reread the file through a new connection.
    case Op::W1: return openDb(m_path, db, error) && countAndSum(db.get(), result, error);
    case Op::W2: return checkBuilt(result, error);
    case Op::W7: return checkUpdate(result, error);
    case Op::PK: return openDb(m_packPath, db, error) && countAndSum(db.get(), result, error);
    case Op::EX: {
        // The exported text is read back and its lines and prices summed.
        const TextSummary summary = summariseDelimitedText(m_textPath);
        if (!summary.error.empty()) {
            error = summary.error;
            return false;
        }
        result = {summary.lines, summary.priceCents};
        return true;
    }
    default:
        // W3, W4, W5a, W5b and W6 return what the run stored in m_result.
        result = m_result;
        return true;
    }
}

bool SqlitePeer::load(std::string& error) {
    sqlite3* raw = nullptr;
    // Loading always runs in one transaction, in both settings.
    if (!openSet(m_path, true, raw, error)) return false;
    Db db(raw);
    if (!exec(db.get(), kCreate, error)) return false;
    Statement insert;
    if (!prepareStatement(db.get(), kInsert, insert, error)) return false;
    const Workload& workload = *m_context.workload;
    sqlite3_stmt* stmt = insert.get();
    for (std::size_t i = 0; i < workload.size(); ++i) {
        const Record& r = workload[i];
        const std::string& artist = workload.artist(r);
        const std::string& category = workload.category(r);
        // The title is bound with its length, so it needs no terminator.
        sqlite3_bind_text(stmt, 1, workload.title(r), r.titleLength, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, artist.data(), static_cast<int>(artist.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, category.data(), static_cast<int>(category.size()), SQLITE_STATIC);
        // Cents to REAL: 1299 becomes 12.99.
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
    if (!exec(db.get(), "COMMIT", error) || !closeDb(db, m_path, error)) return false;
    // Copies made from an earlier table are stale now.
    m_tableReady = true;
    // The indexed and pack templates came from the old table, so they must be rebuilt.
    m_indexedReady = m_packReady = false;
    return true;
}

bool SqlitePeer::scan(std::string& error) {
    const bool fast = m_setting == Setting::Fast;
    sqlite3* raw = nullptr;
    if (!openSet(m_path, fast, raw, error)) return false;
    Db db(raw);
    if (!countAndSum(db.get(), m_result, error)) return false;
    // The durable scan has no BEGIN and so needs no COMMIT.
    return !fast || exec(db.get(), "COMMIT", error);
}

// The scan must be a plain table scan: no index may stand in for the table.
bool SqlitePeer::checkScanPlan(std::string& error) {
    Db db;
    std::string details;
    if (!openDb(m_path, db, error) || !queryPlan(db.get(), kSum, details, error)) return false;
    // Exact text: a plan that scans or searches through any index gives a different string and
    // fails.
    if (details != "SCAN t") {
        error = std::string("unexpected plan for ") + kSum + ": " + details;
        return false;
    }
    return true;
}

}  // namespace bench
