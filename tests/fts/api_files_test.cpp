// Files that are not good indexes: missing, empty, foreign, cut short,
// from a newer version, read-only, already open. Each is refused with its
// code and left byte for byte as it was.
#include "fts_test_util.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <algorithm>
#include <functional>

namespace {

using fts_test::Handle;
namespace fs = std::filesystem;

using fts_test::runSql;

// Builds an index of 3000 records and closes it, checked, so the file on disk is complete before a
// case alters it.
void makeIndex(const std::string& path) {
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) texts.push_back("Record number " + std::to_string(i) + " of the Beatles catalog");
    Handle h(fts_test::createWith(path, texts));
    ASSERT_GT(h.get(), 0);
    ASSERT_EQ(h.close(), 0);
}

// Cuts the file to size bytes, dropping its tail.
void truncateTo(const std::string& path, std::uintmax_t size) { fs::resize_file(path, size); }

// One refused file: make builds it at the given path, and openResult is the code FtsOpen must give
// for it.
struct BadFile {
    const char* name;
    std::function<void(const std::string&)> make;  // writes the file at the path
    int openResult;
};

// Cases after the first five start from a real index and change one thing through SQL or by
// truncation; for example, a count of 5000 when only 3000 numbers were given out must read as
// damage.
const BadFile kBadFiles[] = {
    {"empty file", [](const std::string& p) { fts_test::writeFile(p, ""); }, FTS_E_NOT_INDEX},
    {"text file", [](const std::string& p) { fts_test::writeFile(p, "Beatles, Abbey Road\n"); }, FTS_E_NOT_INDEX},
    {"a page of noise", [](const std::string& p) { fts_test::writeFile(p, std::string(4096, '\x5A')); }, FTS_E_NOT_INDEX},
    {"other SQLite database", [](const std::string& p) { runSql(p, "CREATE TABLE t(x); INSERT INTO t VALUES(1);"); },
     FTS_E_NOT_INDEX},
    {"our header, no tables", [](const std::string& p) { runSql(p, "PRAGMA application_id = 1447449683; CREATE TABLE t(x);"); },
     FTS_E_NOT_INDEX},
    {"wrong format tag",
     [](const std::string& p) { makeIndex(p); runSql(p, "UPDATE fts_meta SET value = 'other' WHERE key = 'format'"); },
     FTS_E_NOT_INDEX},
    {"newer version",
     [](const std::string& p) { makeIndex(p); runSql(p, "UPDATE fts_meta SET value = 3 WHERE key = 'version'"); },
     FTS_E_VERSION},
    {"next number zero",
     [](const std::string& p) { makeIndex(p); runSql(p, "UPDATE fts_meta SET value = 0 WHERE key = 'next'"); },
     FTS_E_DAMAGED},
    {"count beyond numbers",
     [](const std::string& p) { makeIndex(p); runSql(p, "UPDATE fts_meta SET value = 5000 WHERE key = 'count'"); },
     FTS_E_DAMAGED},
    {"cut to half", [](const std::string& p) { makeIndex(p); truncateTo(p, fs::file_size(p) / 2); }, FTS_E_DAMAGED},
    {"cut inside the header", [](const std::string& p) { makeIndex(p); truncateTo(p, 50); }, FTS_E_DAMAGED},
    {"cut by one page", [](const std::string& p) { makeIndex(p); truncateTo(p, fs::file_size(p) - 4096); }, FTS_E_DAMAGED},
};

TEST(FtsFiles, BadFilesAreRefusedAndUnchanged) {
    for (const BadFile& c : kBadFiles) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh directory, so one bad file cannot affect the next.
        vcdx::test::TempDir dir;
        const std::string path = dir.path("bad.ia");
        c.make(path);
        const std::string before = fts_test::readFile(path);
        EXPECT_EQ(FtsOpen(path.c_str(), 20, 1), c.openResult);
        // FtsCreate refuses each of these existing files whatever its content, and the bytes read
        // before both calls must match after them, so neither call writes.
        EXPECT_EQ(FtsCreate(path.c_str(), 20, 2, 1, 1), FTS_E_EXISTS);
        EXPECT_EQ(fts_test::readFile(path), before);
    }
}

// A missing file, a directory, an empty or null path and a folder that does not exist each get
// their own code.
TEST(FtsFiles, PathsThatAreNoFile) {
    vcdx::test::TempDir dir;
    EXPECT_EQ(FtsOpen(dir.path("missing.ia").c_str(), 20, 1), FTS_E_NOT_FOUND);
    EXPECT_FALSE(fs::exists(dir.path("missing.ia")));  // opening creates nothing
    EXPECT_EQ(FtsOpen(dir.root().string().c_str(), 20, 1), FTS_E_NOT_INDEX);
    EXPECT_EQ(FtsOpen("", 20, 1), FTS_E_ARGUMENT);
    EXPECT_EQ(FtsOpen(nullptr, 20, 1), FTS_E_ARGUMENT);
    EXPECT_EQ(FtsCreate(nullptr, 20, 2, 1, 1), FTS_E_ARGUMENT);
    EXPECT_EQ(FtsCreate(dir.path("no/such/folder/x.ia").c_str(), 20, 2, 1, 1), FTS_E_IO);
}

TEST(FtsFiles, DamageFoundWhileSearching) {
    // Pages overwritten: searching reports the damage (or finds what is
    // still readable), never crashes.
    vcdx::test::TempDir dir;
    const std::string path = dir.path("hole.ia");
    makeIndex(path);
    std::string bytes = fts_test::readFile(path);
    // The page headers of the second half: every lookup that reaches one of
    // those pages meets a page that is no B-tree page.
    constexpr std::size_t kPage = 4096;
    // Page indexes run from half the page count to the last page; with 10 pages that is pages 5 to
    // 9, each losing its first 12 bytes.
    for (std::size_t page = bytes.size() / kPage / 2; page < bytes.size() / kPage; ++page)
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page * kPage), 12, '\xA5');
    fts_test::writeFile(path, bytes);
    const int h = FtsOpen(path.c_str(), 20, 1);
    // The damage may already show on opening; then DAMAGED is the only code allowed, and the
    // search part is skipped.
    if (h < 0) {
        EXPECT_EQ(h, FTS_E_DAMAGED);
        return;
    }
    int damaged = 0;
    // Each search must give a count or DAMAGED, and at least one of them must reach an overwritten
    // page.
    for (const char* search : {"beatles", "record", "number 1", "of", "catalog"}) {
        const int rc = FtsSet(h, search);
        EXPECT_TRUE(rc >= 0 || rc == FTS_E_DAMAGED) << search << ' ' << rc;
        damaged += rc == FTS_E_DAMAGED;
    }
    EXPECT_GT(damaged, 0);
    FtsClose(h);
}

TEST(FtsFiles, ReadOnlyFileSearchesButRefusesChanges) {
    vcdx::test::TempDir dir;
    const std::string path = dir.path("ro.ia");
    makeIndex(path);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = fts_test::readFile(path);
    {
        Handle h(FtsOpen(path.c_str(), 20, 1));
        ASSERT_GT(h.get(), 0);
        EXPECT_EQ(FtsSet(h.get(), "number 2999"), 1);
        EXPECT_EQ(FtsNumRecs(h.get()), 3000);
        // Searching and counting work, but each change is refused with READ_ONLY, and the refused
        // add leaves nothing to find.
        EXPECT_EQ(FtsAdd(h.get(), "new record"), FTS_E_READ_ONLY);
        EXPECT_EQ(FtsDelete(h.get(), 1), FTS_E_READ_ONLY);
        EXPECT_EQ(FtsSet(h.get(), "new record"), 0);
        EXPECT_EQ(h.close(), 0);
    }
    EXPECT_EQ(fts_test::readFile(path), before);
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

TEST(FtsFiles, OneHandlePerFile) {
    vcdx::test::TempDir dir;
    const std::string path = dir.path("once.ia");
    Handle first(FtsCreate(path.c_str(), 20, 2, 1, 1));
    ASSERT_GT(first.get(), 0);
    EXPECT_EQ(FtsOpen(path.c_str(), 20, 1), FTS_E_IN_USE);
    // The same file reached through a path with "." is refused too, so the check follows the file,
    // not the path text.
    EXPECT_EQ(FtsOpen((dir.root() / "." / "once.ia").string().c_str(), 20, 1), FTS_E_IN_USE);
    EXPECT_EQ(first.close(), 0);
    Handle again(FtsOpen(path.c_str(), 20, 1));
    EXPECT_GT(again.get(), 0);
}

TEST(FtsFiles, HandlesRunOutCleanly) {
    vcdx::test::TempDir dir;
    std::vector<int> handles;
    int rc = 0;
    // Creates until refused, expecting the limit to be reached before 200 handles.
    for (int i = 0; i < 200 && (rc = FtsCreate(dir.path(std::to_string(i) + ".ia").c_str(), 20, 2, 1, 1)) > 0; ++i)
        handles.push_back(rc);
    EXPECT_EQ(rc, FTS_E_TOO_MANY);
    EXPECT_FALSE(handles.empty());
    // The refused call used the next name: with 64 handles held, it was for "64.ia", which must
    // not exist.
    EXPECT_FALSE(fs::exists(dir.path(std::to_string(handles.size()) + ".ia")));  // refused before creating
    for (int h : handles) EXPECT_EQ(FtsClose(h), 0);
    // Closing all handles frees their places for a new one.
    Handle after(FtsCreate(dir.path("after.ia").c_str(), 20, 2, 1, 1));
    EXPECT_GT(after.get(), 0);
}

}  // namespace

namespace {

TEST(FtsFiles, FailedAddUsesUpItsNumber) {
    // Another program holds the file locked: the add fails after waiting,
    // and the records after it keep the numbers of their table records.
    vcdx::test::TempDir dir;
    const std::string path = dir.path("locked.ia");
    Handle h(fts_test::createWith(path, {"one", "two", "three"}));
    ASSERT_GT(h.get(), 0);
    ASSERT_EQ(FtsNumRecs(h.get()), 3);  // commits the adds
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The other connection's exclusive transaction blocks the write, so the add fails with IO.
    EXPECT_EQ(FtsAdd(h.get(), "four"), FTS_E_IO);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Number 4 is spent by the failed add, so "five" gets 5; the three earlier records plus "five"
    // make a count of 4, and "four" is not found.
    EXPECT_EQ(FtsAdd(h.get(), "five"), 5);
    EXPECT_EQ(FtsNumRecs(h.get()), 4);
    EXPECT_EQ(fts_test::search(h.get(), "five").records, std::vector<long>{5});
    EXPECT_EQ(FtsSet(h.get(), "four"), 0);
    ASSERT_EQ(h.close(), 0);
    Handle reopened(FtsOpen(path.c_str(), 20, 1));
    ASSERT_GT(reopened.get(), 0);
    // The spent number stays spent across reopening, so the next add is 6.
    EXPECT_EQ(FtsAdd(reopened.get(), "six"), 6);
}

}  // namespace

namespace {

TEST(FtsFiles, PathsInUtf8) {
    vcdx::test::TempDir dir;
    const std::string path = dir.path("Caf\xC3\xA9 \xC3\x9C" "ber.ia");
    {
        Handle h(fts_test::createWith(path, {"one"}));
        ASSERT_GT(h.get(), 0);
        // Even through a non-ASCII path, a second open of the held file is refused.
        EXPECT_EQ(FtsOpen(path.c_str(), 20, 1), FTS_E_IN_USE);
    }
    // The name on disk is the UTF-8 name, not its bytes read in a code page.
    EXPECT_TRUE(fs::exists(dir.root() / fs::path(u8"Caf\u00e9 \u00dcber.ia")));
    // Reopening by the same UTF-8 path finds the one record added.
    Handle h(FtsOpen(path.c_str(), 20, 1));
    ASSERT_GT(h.get(), 0);
    EXPECT_EQ(FtsNumRecs(h.get()), 1);
}

}  // namespace
