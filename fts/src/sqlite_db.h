// Thin RAII over the SQLite C API: a connection and prepared statements,
// with SQLite's result codes turned into our error codes in one place.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace fts {

// Our error code for a failed SQLite call (FTS_E_DAMAGED, FTS_E_NOT_INDEX,
// FTS_E_READ_ONLY or FTS_E_IO).
int errorFromSqlite(int sqliteCode);

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql);
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(Statement&& other) noexcept : m_stmt(other.m_stmt), m_prepareCode(other.m_prepareCode) { other.m_stmt = nullptr; }
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_OK when the statement was prepared.
    int prepareCode() const { return m_prepareCode; }
    void bind(int index, int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }
    void bind(int index, std::string_view text) {
        sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(m_stmt); }
    int64_t columnInt(int column) { return sqlite3_column_int64(m_stmt, column); }
    std::string columnText(int column);
    // Ready to run again with new bindings.
    void reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_prepareCode = SQLITE_MISUSE;
};

class Database {
public:
    Database() = default;
    ~Database() { close(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // sqlite3_open_v2 with our flags; SQLite result code.
    int open(const std::string& path, int flags);
    int close();
    sqlite3* handle() const { return m_db; }
    // Runs statements without results; SQLite result code.
    int exec(const char* sql);
    bool readOnly() const { return m_db && sqlite3_db_readonly(m_db, "main") == 1; }

private:
    sqlite3* m_db = nullptr;
};

}  // namespace fts
