// Memo throughput: N records each with a 1 KB text memo written through the
// driver and read back, beside SQLite inserting the same texts into a TEXT
// column (one transaction, fast and durable settings) and reading them back.
// Prints records per second; every read is checked against what was
// written. A benchmark, never a test.
//
//   bench-memo [--n 100000] [--dir DIR] [--driver PATH] [--block 64]
#include "driver_host.h"
#include "workload/prng.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Every memo is exactly this many bytes. Both read checks compare this length.
constexpr std::size_t kTextLength = 1024;
constexpr char kAlias[] = "MEMOS";

// Record i's text: words of letters from a generator seeded by i, so that
// every peer stores the same bytes and every read can be checked.
std::string textFor(uint32_t i) {
    // The seed is a fixed base plus i, so every call for record i gives the same text. The reads
    // call it again rather than keeping the written texts.
    bench::Prng prng(0x6D656D6F0000ull + i);
    std::string text;
    text.reserve(kTextLength);
    // Words of 2 to 9 letters separated by single spaces, cut off at kTextLength. The text may end
    // mid-word or in a space.
    while (text.size() < kTextLength) {
        const uint32_t word = prng.between(2, 9);
        for (uint32_t k = 0; k < word && text.size() < kTextLength; ++k)
            text += static_cast<char>('a' + prng.below(26));
        if (text.size() < kTextLength) text += ' ';
    }
    return text;
}

// Wall time of `body`, measured even when it fails; `ok` receives what it returned.
double seconds(const std::function<bool()>& body, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The rate is n / elapsed: 100000 records in 2.5 s prints 40000.
void report(const char* what, uint32_t n, double elapsed, bool ok) {
    if (!ok) {
        std::printf("%-28s failed\n", what);
        return;
    }
    std::printf("%-28s %10.0f records/s  (%.2f s)\n", what, n / elapsed, elapsed);
}

bool driverWrite(bench::DriverHost& host, const std::string& path, uint32_t n) {
    const bench::DriverCalls& c = host.calls();
    WORKAREA* wa = host.workArea();
    DBOPENINFO info{bench::DriverHost::kArea, path.c_str(), kAlias, 0, 0};
    DBFIELDINFO fields[] = {{"ID", FT_NUMERIC, 0, 8, 0}, {"NOTES", FT_MEMO, 0, 10, 0}};
    // The field count is set before the two fields are added. Any failure here returns before the
    // table exists.
    if (!c.dbfNew(wa, &info) || !c.dbfSetFieldExtent(wa, 2)) return false;
    for (DBFIELDINFO& f : fields)
        if (c.dbfAddField(wa, &f) != 0) return false;
    if (!c.dbfCreate(wa)) return false;
    // Each record is appended and then both fields are put. On any failure the table is closed
    // before returning, so the work area is free for the read.
    for (uint32_t i = 0; i < n; ++i) {
        const std::string text = textFor(i);
        VALUE id{};
        id.type = VT_INT32;
        id.data.i32 = static_cast<int32_t>(i);
        VALUE memo{};
        memo.type = VT_MEMO;
        // `text` stays alive until the end of this iteration, after both puts have returned.
        memo.data.text = const_cast<char*>(text.c_str());
        if (!c.dbfAppend(wa, 0) || !c.dbfPutValue(wa, 1, &id) || !c.dbfPutValue(wa, 2, &memo)) {
            c.dbfClose(wa);
            return false;
        }
    }
    // Only a close that returns exactly 1 counts as success.
    return c.dbfClose(wa) == 1;
}

bool driverRead(bench::DriverHost& host, const std::string& path, uint32_t n) {
    const bench::DriverCalls& c = host.calls();
    WORKAREA* wa = host.workArea();
    DBOPENINFO info{bench::DriverHost::kArea, path.c_str(), kAlias, 0, 1};
    // Records are read in the order dbfGoTop and dbfSkip visit them. Record `seen`, counting from
    // 0, is compared with textFor(seen), so the records must come back in written order.
    if (!c.dbfOpen(wa, &info) || !c.dbfGoTop(wa)) return false;
    uint32_t seen = 0;
    bool same = true;
    int16_t eof = 0;
    while (c.dbfEof(wa, &eof) && !eof) {
        VALUE memo{};
        memo.type = VT_MEMO;
        // The memo comes back as a buffer in data.ptr with its length in `extra`. This loop frees
        // the buffer.
        if (!c.dbfGetValue(wa, 2, &memo) || !memo.data.ptr) return false;
        const bool equal = memo.extra == kTextLength && std::memcmp(memo.data.ptr, textFor(seen).data(), kTextLength) == 0;
        std::free(memo.data.ptr); // the host's allocator is calloc
        // Only the first mismatch is printed. Later ones still clear `same`.
        if (!equal && same) std::fprintf(stderr, "  record %u reads back another text\n", seen + 1);
        same = same && equal;
        ++seen;
        if (!c.dbfSkip(wa, 1)) return false;
    }
    if (seen != n) std::fprintf(stderr, "  %u records read, %u written\n", seen, n);
    // The table is closed before the result is judged. Any mismatch, or a count other than n,
    // fails the read.
    return c.dbfClose(wa) == 1 && same && seen == n;
}

bool sqliteWrite(const std::string& path, uint32_t n, bool durable) {
    // Starting with no file means CREATE TABLE never meets the table left by the other setting.
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    const char* setup = durable ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                                : "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;";
    // Fast: no journal and no sync. Durable: WAL with full sync. In both, the CREATE script opens
    // one transaction that holds every insert until the COMMIT.
    bool ok = sqlite3_exec(db, setup, nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "CREATE TABLE memos(id INTEGER PRIMARY KEY, notes TEXT); BEGIN;", nullptr, nullptr,
                           nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO memos VALUES(?, ?)", -1, &insert, nullptr) == SQLITE_OK;
    for (uint32_t i = 0; ok && i < n; ++i) {
        const std::string text = textFor(i);
        sqlite3_bind_int(insert, 1, static_cast<int>(i));
        // SQLITE_TRANSIENT makes SQLite copy the text, which is destroyed at the end of the
        // iteration.
        sqlite3_bind_text(insert, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        // The reset after each step lets the one prepared insert be reused for the next record.
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    // The statement is finalized before COMMIT and close; sqlite3_close returns SQLITE_BUSY while
    // a statement is still open.
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    return sqlite3_close(db) == SQLITE_OK && ok;
}

bool sqliteRead(const std::string& path, uint32_t n) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    sqlite3_stmt* select = nullptr;
    // ORDER BY id returns ids 0 to n-1 in order, so row `seen` is matched with textFor(seen).
    bool ok = sqlite3_prepare_v2(db, "SELECT notes FROM memos ORDER BY id", -1, &select, nullptr) == SQLITE_OK;
    uint32_t seen = 0;
    while (ok && sqlite3_step(select) == SQLITE_ROW) {
        const void* text = sqlite3_column_text(select, 0);
        // The length is checked first, so memcmp never runs on a shorter or null value.
        ok = sqlite3_column_bytes(select, 0) == static_cast<int>(kTextLength) &&
             std::memcmp(text, textFor(seen).data(), kTextLength) == 0;
        ++seen;
    }
    sqlite3_finalize(select);
    return sqlite3_close(db) == SQLITE_OK && ok && seen == n;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t n = 100000;
    std::string dir = std::filesystem::temp_directory_path().string();
    std::string driver = BENCH_DRIVER_PATH;
    // Options are read in pairs; an option left without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        // A value that is not a number gives 0, which runs with no records.
        if (option == "--n") n = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (option == "--dir") dir = argv[i + 1];
        else if (option == "--driver") driver = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: bench-memo [--n N] [--dir DIR] [--driver PATH]\n");
            return 2;
        }
    }
    bench::DriverHost host;
    std::string error;
    if (!host.load(driver, error)) {
        std::fprintf(stderr, "bench-memo: %s\n", error.c_str());
        return 1;
    }
    const std::string table = (std::filesystem::path(dir) / "BENCHMEMO.DBF").string();
    const std::string sqlitePath = (std::filesystem::path(dir) / "benchmemo.sqlite").string();
    std::printf("%u records, one %zu-byte text memo each\n", n, kTextLength);
    bool ok = false;
    double t = seconds([&] { return driverWrite(host, table, n); }, ok);
    report("vcdx write", n, t, ok);
    if (!ok) std::fprintf(stderr, "  %s\n", host.takeReport().c_str());
    t = seconds([&] { return driverRead(host, table, n); }, ok);
    report("vcdx read", n, t, ok);
    if (!ok) std::fprintf(stderr, "  %s\n", host.takeReport().c_str());
    // Fast runs first, then durable. Each write removes the file first, then the same file is read
    // back.
    for (bool durable : {false, true}) {
        t = seconds([&] { return sqliteWrite(sqlitePath, n, durable); }, ok);
        report(durable ? "sqlite durable insert" : "sqlite fast insert", n, t, ok);
        t = seconds([&] { return sqliteRead(sqlitePath, n); }, ok);
        report(durable ? "sqlite durable read" : "sqlite fast read", n, t, ok);
    }
    std::filesystem::remove(table);
    // The memo file beside the table uses the .FPT extension. The -wal and -shm files are removed
    // too, since the durable setting uses WAL.
    std::filesystem::remove(std::filesystem::path(table).replace_extension(".FPT"));
    std::filesystem::remove(sqlitePath);
    std::filesystem::remove(sqlitePath + "-wal");
    std::filesystem::remove(sqlitePath + "-shm");
    return 0;
}
