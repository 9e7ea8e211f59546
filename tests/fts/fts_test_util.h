// Helpers of the full-text API tests: an index built from texts, and the
// candidates of a search as a list.
#pragma once

#include "fts/fts.h"

#include <string>
#include <vector>

namespace fts_test {

// A handle that is closed when it goes out of scope.
class Handle {
public:
    explicit Handle(int handle) : m_handle(handle) {}
    ~Handle() { if (m_handle > 0) FtsClose(m_handle); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int get() const { return m_handle; }
    // Closes now; the close's result.
    int close();

private:
    int m_handle;
};

// Creates `path` and adds `texts` in order (record i + 1 is texts[i]).
int createWith(const std::string& path, const std::vector<std::string>& texts);

// FtsSet's result and the record numbers FtsNextRec then returns.
struct Found {
    int setResult = 0;
    std::vector<long> records;
};
Found search(int handle, const std::string& text);

// Runs SQL statements on an index file directly (to damage or age it).
void runSql(const std::string& path, const char* sql);

// The whole content of a file, for "the file was not changed" checks.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace fts_test
