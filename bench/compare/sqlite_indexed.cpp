// The SQLite peer's indexes: W2 builds two with CREATE INDEX, a copy with
// all three serves the look-ups (W3), the ordered walk (W4), the counts
// (W5) and the updates (W7). The query plans are checked before each run:
// every one of these must use its index.
#include "sqlite_peer.h"

#include "plan.h"
#include "sqlite_util.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace bench {

using namespace sqlite;

namespace {

// The title index serves W3, W4, the W7 check and W2.
constexpr const char* kIndexTitle = "CREATE INDEX ix_title ON t(title)";
// An expression index, so only a query written with upper(artist) can use it.
constexpr const char* kIndexArtist = "CREATE INDEX ix_artist ON t(upper(artist))";
// Built only in the indexed copy, for the W5 counts.
constexpr const char* kIndexCategory = "CREATE INDEX ix_category ON t(category)";
// LIMIT 1 takes the first row with the title, so a duplicated title counts once.
constexpr const char* kLookUp = "SELECT price FROM t WHERE title = ?1 LIMIT 1";
// Through ix_title the rows come out in index order with no sort; checkPlan rejects a plan with a
// TEMP B-TREE.
constexpr const char* kWalk = "SELECT title, price FROM t ORDER BY title";
constexpr const char* kCountCategory = "SELECT count(*) FROM t WHERE category = ?1";
// price is the stored REAL in whole units; only the category condition can use the index.
constexpr const char* kCountBoth = "SELECT count(*) FROM t WHERE category = ?1 AND price > 50";
// The rowid is the workload index plus one, as load inserted them.
constexpr const char* kUpdate = "UPDATE t SET title = ?1 WHERE rowid = ?2";

struct PlanRule {
    const char* sql;
    const char* index;  // the plan must name it
};

// Gives the SQL whose plan is checked and the text that plan must contain; prepare calls this only
// for W3, W4, W5a, W5b and W7, so the default serves W7, whose rowid look-up shows as INTEGER
// PRIMARY KEY.
PlanRule ruleFor(Op op) {
    switch (op) {
    case Op::W3: return {kLookUp, "ix_title"};
    case Op::W4: return {kWalk, "ix_title"};
    case Op::W5a: return {kCountCategory, "ix_category"};
    case Op::W5b: return {kCountBoth, "ix_category"};
    default: return {kUpdate, "INTEGER PRIMARY KEY"};
    }
}

// A missing file or other error gives 0 instead of throwing.
uint64_t fileSize(const std::string& path) {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : size;
}

bool countRows(sqlite3* db, const std::string& sql, uint64_t& rows, std::string& error) {
    Statement stmt;
    if (!prepareStatement(db, sql.c_str(), stmt, error)) return false;
    // count(*) always yields one row, so having none means the step failed.
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) {
        error = sql + ": " + sqlite3_errmsg(db);
        return false;
    }
    rows = static_cast<uint64_t>(sqlite3_column_int64(stmt.get(), 0));
    return true;
}

}  // namespace

bool SqlitePeer::buildTwo(std::string& error) {
    const std::string path = m_context.dir + "/" + name() + "_w2.sqlite";
    const bool fast = m_setting == Setting::Fast;
    const double start = clockMillis(m_context.cpuTime);
    sqlite3* raw = nullptr;
    if (!openSet(path, fast, raw, error)) return false;
    Db db(raw);
    if (!exec(db.get(), kIndexTitle, error)) return false;
    // The artist part covers its index, the commit and the close.
    const double title = clockMillis(m_context.cpuTime);
    if (!exec(db.get(), kIndexArtist, error) || (fast && !exec(db.get(), "COMMIT", error)) ||
        !closeDb(db, path, error)) {
        return false;
    }
    const double artist = clockMillis(m_context.cpuTime);
    // With start 0, title 120 and artist 300 the parts are title 120 ms and artist 180 ms.
    m_parts = {{"title", title - start}, {"artist", artist - title}};
    return true;
}

bool SqlitePeer::checkBuilt(Check& result, std::string& error) {
    Db db;
    uint64_t title = 0, artist = 0;
    // INDEXED BY makes each count go through its index and fails when the index is missing or
    // unusable; the >= '' condition matches every non-null text value and lets the index serve it.
    if (!openDb(m_context.dir + "/" + name() + "_w2.sqlite", db, error) ||
        !countRows(db.get(), "SELECT count(*) FROM t INDEXED BY ix_title WHERE title >= ''", title, error) ||
        !countRows(db.get(), "SELECT count(*) FROM t INDEXED BY ix_artist WHERE upper(artist) >= ''", artist, error)) {
        return false;
    }
    // The two index entry counts summed, price 0: a 1000-row table with no NULL titles or artists
    // gives 2000.
    result = {title + artist, 0};
    return true;
}

// The pristine copy with three indexes, made once; W8 reads what the
// indexes added to the file.
bool SqlitePeer::makeIndexedCopy(std::string& error) {
    const std::string pristine = m_context.dir + "/" + name() + "_ix0.sqlite";
    // Starts from the plain table, whose size before indexing is kept.
    if (!copyDatabase(m_path, pristine, error)) return false;
    const uint64_t before = fileSize(pristine);
    sqlite3* raw = nullptr;
    if (!openSet(pristine, true, raw, error)) return false;
    Db db(raw);
    if (!exec(db.get(), kIndexTitle, error) || !exec(db.get(), kIndexArtist, error) ||
        !exec(db.get(), kIndexCategory, error) || !exec(db.get(), "COMMIT", error) ||
        !closeDb(db, pristine, error)) {
        return false;
    }
    // The growth from the three indexes: 4,000,000 bytes before and 6,500,000 after gives
    // 2,500,000.
    m_indexBytes = fileSize(pristine) - before;
    m_indexedReady = true;
    // The working copy below is fresh, so it is not dirty.
    m_indexedDirty = false;
    return copyDatabase(pristine, m_indexedPath, error);
}

bool SqlitePeer::indexBytes(uint64_t& bytes, std::string& error) {
    // Builds the table and the indexed copy on demand, the way prepare does, so the size can be
    // asked for before any run.
    if (!m_tableReady && !(removeFiles(m_path, error) && load(error))) return false;
    if (!m_indexedReady && !makeIndexedCopy(error)) return false;
    bytes = m_indexBytes;
    return true;
}

bool SqlitePeer::checkPlan(Op op, std::string& error) {
    const PlanRule rule = ruleFor(op);
    Db db;
    std::string details;
    if (!openDb(m_indexedPath, db, error) || !queryPlan(db.get(), rule.sql, details, error)) return false;
    // The plan must name the index and show no TEMP B-TREE, the temporary structure SQLite builds
    // for a sort it cannot take from an index.
    if (details.find(rule.index) == std::string::npos || details.find("TEMP B-TREE") != std::string::npos) {
        error = std::string("the plan of ") + rule.sql + " does not use " + rule.index + ": " + details;
        return false;
    }
    return true;
}

bool SqlitePeer::lookUp(std::string& error) {
    sqlite3* raw = nullptr;
    // Each run is one transaction: openSet begins it and COMMIT ends it.
    if (!openSet(m_indexedPath, true, raw, error)) return false;
    Db db(raw);
    Statement stmt;
    if (!prepareStatement(db.get(), kLookUp, stmt, error)) return false;
    const Workload& w = *m_context.workload;
    Check found;
    // lookups holds workload indexes; each found title adds one record and its price.
    for (uint32_t wanted : m_context.plan->lookups) {
        const Record& r = w[wanted];
        // SQLITE_STATIC binds the workload's own text without a copy, so it must stay unchanged
        // until the step is done.
        sqlite3_bind_text(stmt.get(), 1, w.title(r), r.titleLength, SQLITE_STATIC);
        if (sqlite3_step(stmt.get()) == SQLITE_ROW) {
            ++found.records;
            // REAL price back to cents, rounded: 12.99 * 100 gives 1298.999..., rounded to 1299.
            found.priceCents += std::llround(sqlite3_column_double(stmt.get(), 0) * 100.0);
        }
        sqlite3_reset(stmt.get());
    }
    stmt.reset();
    m_result = found;
    return exec(db.get(), "COMMIT", error) && closeDb(db, m_indexedPath, error);
}

bool SqlitePeer::walk(std::string& error) {
    sqlite3* raw = nullptr;
    if (!openSet(m_indexedPath, true, raw, error)) return false;
    Db db(raw);
    Statement stmt;
    if (!prepareStatement(db.get(), kWalk, stmt, error)) return false;
    Check walked;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        const auto* title = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
        ++walked.records;
        walked.priceCents += std::llround(sqlite3_column_double(stmt.get(), 1) * 100.0);
        // Each title is folded into the hash in walk order, so a different order gives a different
        // check.
        walked.orderHash = foldTitle(walked.orderHash, title, static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 0)));
    }
    stmt.reset();
    m_result = walked;
    return exec(db.get(), "COMMIT", error) && closeDb(db, m_indexedPath, error);
}

bool SqlitePeer::count(Op op, std::string& error) {
    sqlite3* raw = nullptr;
    if (!openSet(m_indexedPath, true, raw, error)) return false;
    Db db(raw);
    Statement stmt;
    if (!prepareStatement(db.get(), op == Op::W5a ? kCountCategory : kCountBoth, stmt, error)) return false;
    const std::string& category = m_context.plan->category;
    // The same plan category is bound for both counts.
    sqlite3_bind_text(stmt.get(), 1, category.data(), static_cast<int>(category.size()), SQLITE_STATIC);
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) {
        error = std::string("count: ") + sqlite3_errmsg(db.get());
        return false;
    }
    // A count only, with price 0.
    m_result = {static_cast<uint64_t>(sqlite3_column_int64(stmt.get(), 0)), 0};
    stmt.reset();
    return exec(db.get(), "COMMIT", error) && closeDb(db, m_indexedPath, error);
}

bool SqlitePeer::update(std::string& error) {
    sqlite3* raw = nullptr;
    if (!openSet(m_indexedPath, true, raw, error)) return false;
    Db db(raw);
    // Marked dirty before any change, so even a failed update makes the next prepare restore the
    // copy from _ix0.
    m_indexedDirty = true;
    Statement stmt;
    if (!prepareStatement(db.get(), kUpdate, stmt, error)) return false;
    const Workload& w = *m_context.workload;
    // Changes go in plan order; a record changed twice keeps the later title.
    for (const TitleChange& change : m_context.plan->changes) {
        const Record& source = w[change.source];
        sqlite3_bind_text(stmt.get(), 1, w.title(source), source.titleLength, SQLITE_STATIC);
        // Workload index plus one is the rowid.
        sqlite3_bind_int64(stmt.get(), 2, static_cast<sqlite3_int64>(change.record) + 1);
        if (sqlite3_step(stmt.get()) != SQLITE_DONE) {
            error = std::string("update: ") + sqlite3_errmsg(db.get());
            return false;
        }
        sqlite3_reset(stmt.get());
    }
    stmt.reset();
    return exec(db.get(), "COMMIT", error) && closeDb(db, m_indexedPath, error);
}

// As the driver's check: each changed row holds its last title, and the
// title index finds a row with that title.
bool SqlitePeer::checkUpdate(Check& result, std::string& error) {
    Db db;
    Statement row, byTitle;
    if (!openDb(m_indexedPath, db, error) ||
        !prepareStatement(db.get(), "SELECT title, price FROM t WHERE rowid = ?1", row, error) ||
        !prepareStatement(db.get(), kLookUp, byTitle, error)) {
        return false;
    }
    const Workload& w = *m_context.workload;
    Check seen;
    // Each changed record is checked against its last title.
    for (const TitleChange& f : m_context.plan->finalTitles()) {
        const Record& source = w[f.source];
        sqlite3_bind_int64(row.get(), 1, static_cast<sqlite3_int64>(f.record) + 1);
        sqlite3_bind_text(byTitle.get(), 1, w.title(source), source.titleLength, SQLITE_STATIC);
        // A record counts when its row holds the final title and the title query finds a row; the
        // price comes from the rowid query.
        if (sqlite3_step(row.get()) == SQLITE_ROW && sqlite3_step(byTitle.get()) == SQLITE_ROW &&
            std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(row.get(), 0)), w.title(source)) == 0) {
            ++seen.records;
            seen.priceCents += std::llround(sqlite3_column_double(row.get(), 1) * 100.0);
        }
        // Both statements are reset so they can be rebound for the next record.
        sqlite3_reset(row.get());
        sqlite3_reset(byTitle.get());
    }
    result = seen;
    return true;
}

}  // namespace bench
