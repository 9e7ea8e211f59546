// Small RAII helpers over SQLite's C API shared by the SQLite peer's files.
#pragma once

#include <memory>
#include <sqlite3.h>
#include <string>

namespace bench::sqlite {

// Deleter for Db. The result of sqlite3_close is ignored here, so a close that fails goes
// unreported; use closeDb where that failure matters.
struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// Runs one or more statements with no row callback. On failure `error` names the SQL and the
// message from sqlite3_exec, or sqlite3_errmsg when none came back. sqlite3_free accepts null.
inline bool exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = std::string(sql) + ": " + (message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

// Compiles only the first statement of `sql`; -1 reads it up to its terminator. On failure `stmt`
// keeps whatever it held before.
inline bool prepareStatement(sqlite3* db, const char* sql, Statement& stmt, std::string& error) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        error = std::string(sql) + ": " + sqlite3_errmsg(db);
        return false;
    }
    stmt.reset(raw);
    return true;
}

// sqlite3_open can return a handle even when it fails. Adopting it into `db` before the check lets
// the deleter close it, and lets the error use that handle's message.
inline bool openDb(const std::string& path, Db& db, std::string& error) {
    sqlite3* raw = nullptr;
    const bool ok = sqlite3_open(path.c_str(), &raw) == SQLITE_OK;
    db.reset(raw);
    if (!ok) error = path + ": " + (raw ? sqlite3_errmsg(raw) : "cannot open");
    return ok;
}

// Closes `db`, reporting a failure (a close that cannot finish its writes).
inline bool closeDb(Db& db, const std::string& path, std::string& error) {
    // release() takes the handle out of `db` first, so the deleter never closes it a second time,
    // whatever the close returns.
    if (sqlite3_close(db.release()) == SQLITE_OK) return true;
    error = "close failed on " + path;
    return false;
}

// The plan of `sql`, its details joined by "; ".
inline bool queryPlan(sqlite3* db, const std::string& sql, std::string& details, std::string& error) {
    Statement plan;
    if (!prepareStatement(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), plan, error)) return false;
    details.clear();
    while (sqlite3_step(plan.get()) == SQLITE_ROW) {
        // Column 3 of an EXPLAIN QUERY PLAN row is its detail text. Two rows "SCAN a" and "SEARCH
        // b" give "SCAN a; SEARCH b". Stepping stops at the first result that is not a row, with
        // no error reported.
        const auto* detail = reinterpret_cast<const char*>(sqlite3_column_text(plan.get(), 3));
        details += std::string(details.empty() ? "" : "; ") + (detail ? detail : "");
    }
    return true;
}

}  // namespace bench::sqlite
