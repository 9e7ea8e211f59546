// Helpers of the full-text API tests.
#include "fts_test_util.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

namespace fts_test {

// The handle is zeroed after closing so the destructor, which closes only positive handles, does
// not close it a second time.
int Handle::close() {
    const int rc = FtsClose(m_handle);
    m_handle = 0;
    return rc;
}

void runSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    // ASSERT_EQ in a helper returns only from this function, not from the calling test.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Returns the open handle, or else the failing FtsCreate result or the failing FtsAdd record
// number cast to int. The handle is closed before an add failure is returned.
int createWith(const std::string& path, const std::vector<std::string>& texts) {
    const int handle = FtsCreate(path.c_str(), 20, 2, 1, 1);
    if (handle <= 0) return handle;
    for (const std::string& text : texts) {
        const long recno = FtsAdd(handle, text.c_str());
        if (recno <= 0) {
            FtsClose(handle);
            return static_cast<int>(recno);
        }
    }
    return handle;
}

Found search(int handle, const std::string& text) {
    Found found;
    found.setResult = FtsSet(handle, text.c_str());
    // When FtsSet returns zero or less, records stays empty and setResult carries the code.
    if (found.setResult <= 0) return found;
    // FtsNextRec is called until it returns zero or less, and only positive record numbers are
    // kept.
    for (long recno; (recno = FtsNextRec(handle)) > 0;) found.records.push_back(recno);
    return found;
}

std::string readFile(const std::string& path) {
    // Binary mode keeps the bytes exactly as stored, so content comparisons are exact.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fts_test
