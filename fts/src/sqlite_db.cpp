// SQLite connection and statement wrappers.
#include "sqlite_db.h"

#include "fts/fts.h"

namespace fts {

// The mask keeps the primary result code in the low byte, so extended codes such as
// SQLITE_CORRUPT_VTAB map like their primary code. Any other failure, SQLITE_FULL included,
// becomes FTS_E_IO.
int errorFromSqlite(int sqliteCode) {
    switch (sqliteCode & 0xFF) {
        case SQLITE_CORRUPT: return FTS_E_DAMAGED;
        case SQLITE_NOTADB: return FTS_E_NOT_INDEX;
        case SQLITE_READONLY: return FTS_E_READ_ONLY;
        default: return FTS_E_IO;
    }
}

Statement::Statement(sqlite3* db, std::string_view sql) {
    // The result is kept, not returned, so callers check prepareCode(). The explicit size means
    // `sql` need not end in a NUL. Only the first statement in `sql` is compiled.
    m_prepareCode = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr);
}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this guard, self-assignment would finalize the statement it is about to keep.
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = other.m_stmt;
        m_prepareCode = other.m_prepareCode;
        other.m_stmt = nullptr;
    }
    return *this;
}

std::string Statement::columnText(int column) {
    // The byte count is read after the text, so it measures the text form, and embedded NULs are
    // kept. A NULL column gives an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
}

int Database::open(const std::string& path, int flags) {
    close();
    const int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    // sqlite3_open_v2 can hand back a connection even when it fails, and close() releases it.
    if (rc != SQLITE_OK) close();
    return rc;
}

int Database::close() {
    // Closing an unopened handle reports SQLITE_OK. The pointer is cleared whatever sqlite3_close
    // returns.
    const int rc = m_db ? sqlite3_close(m_db) : SQLITE_OK;
    m_db = nullptr;
    return rc;
}

int Database::exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

}  // namespace fts
