// The SQLite peer's whole-table operations: the plan's rows deleted and
// the file vacuumed (beside the driver's pack), and every row written as
// delimited text the way SQLite's own CSV output writes it (texts quoted,
// numbers as SQLite prints them; the workload's texts hold no quotes).
#include "sqlite_peer.h"

#include "plan.h"
#include "platform.h"
#include "sqlite_util.h"

#include <vector>

namespace bench {

using namespace sqlite;

namespace {

// 64 KiB of text is gathered before each write call.
constexpr std::size_t kBuffer = 64 * 1024;

}  // namespace

// The pack's input: the table with indexes on title and upper(artist),
// copied afresh for every run.
bool SqlitePeer::makePackCopy(std::string& error) {
    // The _pk0 file is the indexed template; m_packPath gets a fresh copy of it on every run,
    // since pack deletes and vacuums in place.
    const std::string pristine = m_context.dir + "/" + name() + "_pk0.sqlite";
    // The template is built once per table; load clears m_packReady, so a new table rebuilds it.
    if (!m_packReady) {
        if (!copyDatabase(m_path, pristine, error)) return false;
        sqlite3* raw = nullptr;
        if (!openSet(pristine, true, raw, error)) return false;
        Db db(raw);
        // openSet began a transaction, so the index builds are committed before closeDb.
        if (!exec(db.get(), "CREATE INDEX ix_title ON t(title)", error) ||
            !exec(db.get(), "CREATE INDEX ix_artist ON t(upper(artist))", error) ||
            !exec(db.get(), "COMMIT", error) || !closeDb(db, pristine, error)) {
            return false;
        }
        m_packReady = true;
    }
    // The copy is made on every call, whether or not the template was just built.
    return copyDatabase(pristine, m_packPath, error);
}

bool SqlitePeer::pack(std::string& error) {
    sqlite3* raw = nullptr;
    if (!openSet(m_packPath, true, raw, error)) return false;
    Db db(raw);
    Statement stmt;
    if (!prepareStatement(db.get(), "DELETE FROM t WHERE rowid = ?1", stmt, error)) return false;
    // One flag per workload record; flag i is rowid i + 1 because load inserted the records in
    // order into an empty table, whose rowids start at 1. So deleted[0] removes rowid 1.
    const std::vector<uint8_t>& deleted = m_context.plan->deleted;
    for (std::size_t i = 0; i < deleted.size(); ++i) {
        if (!deleted[i]) continue;
        sqlite3_bind_int64(stmt.get(), 1, static_cast<sqlite3_int64>(i) + 1);
        if (sqlite3_step(stmt.get()) != SQLITE_DONE) {
            error = std::string("delete: ") + sqlite3_errmsg(db.get());
            return false;
        }
        // Reset lets the one prepared statement be rebound for the next row.
        sqlite3_reset(stmt.get());
    }
    // The statement is finalised first because VACUUM fails while statements are in progress.
    stmt.reset();
    // VACUUM cannot run inside a transaction, so COMMIT comes first; it then rewrites the file
    // without the freed pages.
    return exec(db.get(), "COMMIT", error) && exec(db.get(), "VACUUM", error) && closeDb(db, m_packPath, error);
}

bool SqlitePeer::exportText(std::string& error) {
    // Only the fast setting wraps the read in a transaction (openSet's begin flag), so COMMIT is
    // issued only then.
    const bool fast = m_setting == Setting::Fast;
    sqlite3* raw = nullptr;
    if (!openSet(m_path, fast, raw, error)) return false;
    Db db(raw);
    Statement stmt;
    if (!prepareStatement(db.get(), "SELECT title, artist, category, price, date, marked FROM t", stmt, error)) {
        return false;
    }
    RawFile out;
    if (!out.create(m_textPath, error)) return false;
    std::vector<char> buffer(kBuffer);
    std::size_t used = 0;
    auto put = [&](const char* text, std::size_t length) {
        // When the next piece does not fit, the buffered text is written out first and the buffer
        // starts again at 0.
        if (used + length > buffer.size()) {
            if (!out.writeAll(buffer.data(), used)) return false;
            used = 0;
        }
        std::copy(text, text + length, buffer.data() + used);
        used += length;
        return true;
    };
    bool ok = true;
    while (ok && sqlite3_step(stmt.get()) == SQLITE_ROW) {
        for (int column = 0; ok && column < 6; ++column) {
            // A NULL column gives a null pointer and length 0, written as an empty field.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), column));
            const auto length = static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), column));
            // Title, artist and category are quoted; price, date and marked go out as SQLite's
            // text for them, so a REAL price 12.5 prints as 12.5.
            const bool quoted = column < 3;
            ok = (column == 0 || put(",", 1)) && (!quoted || put("\"", 1)) && put(text ? text : "", length) &&
                 (!quoted || put("\"", 1));
        }
        // Each row ends with CRLF.
        ok = ok && put("\r\n", 2);
    }
    // A failed write stops the row loop; whatever is left in the buffer is written last.
    if (!ok || (used > 0 && !out.writeAll(buffer.data(), used))) {
        error = "write failed on " + m_textPath;
        return false;
    }
    // Finalised before COMMIT and close.
    stmt.reset();
    return (!fast || exec(db.get(), "COMMIT", error)) && closeDb(db, m_path, error);
}

}  // namespace bench
