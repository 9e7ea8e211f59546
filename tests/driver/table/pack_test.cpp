// dbfPack and dbfZap through the function table: which records survive and
// in what order, the bytes of the new files, memo compaction, refusals that
// leave the table as it was, progress reports, and the finishing of a
// replacement that a crash interrupted after its commit.
#include "memo_fixture.h"

#include "file_layer.h"

#include "vcdx/codes.h"

#include <filesystem>
#include <set>

namespace vcdx::test {
namespace {

namespace fs = std::filesystem;

// Drives dbfPack and dbfZap through the engine's function table on price tables and memo tables
// from the fixtures. Each test checks the result in two ways: what the work area reports
// afterwards (record count, position, field 1 values, memo block numbers), and the raw bytes of
// the table, memo and index files read back from disk. The helpers give every test the same steps:
// pack and zap wrap the table calls, deleteRecords marks records one by one, firstFields walks
// natural order and trims field 1, and stagedLeftovers lists the files in the fixture directory
// whose extension starts with .$$. Many tests close or reopen the table before checking, so what
// they check is what reached disk.
class PackTest : public MemoTest {
protected:
    DBSTATUS pack(WORKAREA* area) { return engine.call<PFN_dbfPack>(SLOT_dbfPack, area); }
    DBSTATUS zap(WORKAREA* area) { return engine.call<PFN_dbfZap>(SLOT_dbfZap, area); }

    // Records are visited in ascending order because std::set keeps them sorted, and an empty set
    // deletes nothing. An ASSERT failing here returns from this helper only; the test goes on but
    // is marked failed.
    void deleteRecords(WORKAREA* area, const std::set<int>& records) {
        for (int r : records) {
            ASSERT_EQ(engine.go(area, r), 1);
            ASSERT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, area), 1);
        }
    }
    // Field 1 of every record in natural order.
    std::vector<std::string> firstFields(WORKAREA* area) {
        std::vector<std::string> out;
        // The count is read once, before the walk starts. A failed go is reported through EXPECT,
        // so the loop still visits the remaining records.
        const uint32_t count = engine.recCount(area);
        for (uint32_t r = 1; r <= count; ++r) {
            EXPECT_EQ(engine.go(area, static_cast<int32_t>(r)), 1);
            std::string v = engine.getText(area, 1);
            // Character fields come back padded to their width. An all-blank value makes
            // find_last_not_of return npos, and npos + 1 wraps to 0, which erases the whole
            // string.
            v.erase(v.find_last_not_of(' ') + 1);
            out.push_back(v);
        }
        return out;
    }
    std::vector<std::string> stagedLeftovers() {
        std::vector<std::string> out;
        // rfind with position 0 tests only the prefix, so any extension that begins with .$$ is
        // listed, such as the .$$$, .$$R and .$$T names of the crash test.
        for (const auto& entry : fs::directory_iterator(dir.root()))
            if (entry.path().extension().string().rfind(".$$", 0) == 0) out.push_back(entry.path().filename().string());
        return out;
    }
};

// Price table: header of 32 + 2 x 32 + 1 bytes, records of 1 + 20 + 8.
constexpr uint64_t kPriceHeader = 97;
// Together with the 0x1A end byte, a file of n records is 97 + 29n + 1 bytes long; for example, 4
// records make 214 bytes.
constexpr uint64_t kPriceRecord = 29;

TEST_F(PackTest, KeepsTheLiveRecordsInOrderWhereverTheDeletedOnesAre) {
    struct Case {
        const char* name;
        std::set<int> deleted; // of records 1..6
    };
    // The cases cover no change, an empty result, a deleted record at each end, gaps in the middle
    // and a single survivor.
    const Case cases[] = {
        {"none", {}},          {"all", {1, 2, 3, 4, 5, 6}}, {"first", {1}},
        {"last", {6}},         {"two and four", {2, 4}},    {"all but one", {1, 2, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, named after the case, so no case starts from what an
        // earlier pack left behind.
        const std::string file = makePriceTable(std::string(c.name) + ".DBF", 6);
        WORKAREA* area = openTable(file, false, false, "P");
        deleteRecords(area, c.deleted);
        ASSERT_EQ(pack(area), 1) << "code " << engine.lastCode();

        std::vector<std::string> expected;
        for (int r = 1; r <= 6; ++r)
            if (!c.deleted.count(r)) expected.push_back("N" + std::to_string(r));
        EXPECT_EQ(engine.recCount(area), expected.size());
        // A pack that leaves no records sets both eof and bof; otherwise the area sits on record
        // 1.
        if (expected.empty()) {
            EXPECT_TRUE(engine.eof(area));
            EXPECT_TRUE(engine.bof(area));
        } else {
            EXPECT_EQ(engine.recno(area), 1u);
            EXPECT_FALSE(engine.eof(area));
        }
        EXPECT_EQ(firstFields(area), expected);
        ASSERT_EQ(engine.close(area), 1);

        const std::vector<uint8_t> bytes = readBytes(file);
        ASSERT_EQ(bytes.size(), kPriceHeader + expected.size() * kPriceRecord + 1);
        EXPECT_EQ(bytes.back(), 0x1A);
        // Bytes 4 to 7 of the header hold the record count in little-endian order; here they are
        // assembled and compared with the number of survivors.
        EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24, static_cast<int>(expected.size()));
        area = openTable(file, false, false, "P");
        EXPECT_EQ(firstFields(area), expected);
        ASSERT_EQ(engine.close(area), 1);
        // This runs inside each case, so a staged file left behind by a pack is caught in the case
        // that made it.
        EXPECT_TRUE(stagedLeftovers().empty());
    }
    // Across all six packs no report was raised, and every file the engine opened has been closed
    // again.
    EXPECT_TRUE(engine.reports().empty());
    EXPECT_EQ(vcdx::openFileCount(), 0u);
}

TEST_F(PackTest, StatusBytesOtherThanDeletedSurvive) {
    // " " and "E" are live, "*" and "D" deleted; a byte of another program
    // reads as live everywhere, so pack must not drop that record either.
    const std::string file = makePriceTable("STATUS.DBF", 5);
    // Byte i is written over the status byte of record i + 1, at offset 97 + 29i. Records 3 and 4
    // become deleted, and record 5 carries an X.
    const char status[] = {' ', 'E', '*', 'D', 'X'};
    for (int i = 0; i < 5; ++i) patchByte(file, kPriceHeader + i * kPriceRecord, static_cast<uint8_t>(status[i]));
    WORKAREA* area = openTable(file);
    ASSERT_EQ(pack(area), 1);
    EXPECT_EQ(firstFields(area), (std::vector<std::string>{"N1", "N2", "N5"}));
    ASSERT_EQ(engine.close(area), 1);
    const std::vector<uint8_t> bytes = readBytes(file);
    // The survivors keep their own status bytes: the new record 2 (offset 97 + 29) still reads E,
    // and the new record 3 still reads X.
    EXPECT_EQ(bytes[kPriceHeader + kPriceRecord], 'E');
    EXPECT_EQ(bytes[kPriceHeader + 2 * kPriceRecord], 'X');
}

TEST_F(PackTest, AnEmptyTableIsLeftAlone) {
    const std::string file = makePriceTable("EMPTY.DBF", 0);
    const std::vector<uint8_t> before = readBytes(file);
    WORKAREA* area = openTable(file);
    ASSERT_EQ(pack(area), 1);
    EXPECT_EQ(engine.recCount(area), 0u);
    ASSERT_EQ(engine.close(area), 1);
    // With no records to drop, the file comes out byte for byte as it was before the open.
    EXPECT_EQ(readBytes(file), before);
}

TEST_F(PackTest, AChangeNotYetWrittenIsPackedWithTheRecord) {
    const std::string file = makePriceTable("HOT.DBF", 3);
    WORKAREA* area = openTable(file);
    ASSERT_EQ(engine.go(area, 3), 1);
    ASSERT_EQ(engine.putText(area, 1, "CHANGED"), 1);
    deleteRecords(area, {1});
    ASSERT_EQ(engine.go(area, 3), 1);
    ASSERT_EQ(engine.putText(area, 1, "LAST"), 1); // hot when pack starts
    ASSERT_EQ(pack(area), 1);
    // Record 1 is gone. LAST, which was not yet written when pack started, replaces CHANGED in the
    // old record 3, which is now record 2.
    EXPECT_EQ(firstFields(area), (std::vector<std::string>{"N2", "LAST"}));
}

TEST_F(PackTest, RefusesWhatItMayNotChange) {
    struct Case {
        const char* name;
        bool shared;
        bool readOnly;
        bool secondArea; // the same file open in another work area of this program
        int16_t code;
    };
    // Each case expects both pack and zap to return 0 with the given code. A read-only open
    // refuses with E_READ_ONLY; a shared open, or the same file open in a second area, refuses
    // with E_NEED_EXCLUSIVE.
    const Case cases[] = {
        {"read-only", false, true, false, E_READ_ONLY},
        {"shared", true, false, false, E_NEED_EXCLUSIVE},
        {"open twice", false, false, true, E_NEED_EXCLUSIVE},
    };
    // All six runs share one file. This works because each refused call must leave the four
    // records in place, and each run recalls record 2 before closing.
    const std::string file = makePriceTable("KEEP.DBF", 4);
    for (bool zapping : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (zapping ? " zap" : " pack"));
            WORKAREA* area = openTable(file, c.shared, c.readOnly, "K");
            WORKAREA* other = c.secondArea ? openTable(file, false, false, "K2") : nullptr;
            ASSERT_EQ(engine.go(area, 2), 1);
            // A read-only area cannot delete either, so the delete returns 0 there and record 2
            // stays live.
            ASSERT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, area), c.readOnly ? 0 : 1);
            engine.clearReports();
            const std::vector<uint8_t> before = readBytes(file);
            EXPECT_EQ(zapping ? zap(area) : pack(area), 0);
            EXPECT_EQ(engine.lastCode(), c.code);
            EXPECT_EQ(engine.recCount(area), 4u);
            if (other) {
                ASSERT_EQ(engine.close(other), 1);
            }
            // The recall undoes the delete so the next run starts with four live records. It
            // returns 0 on a read-only area, where nothing was deleted.
            ASSERT_EQ(engine.call<PFN_dbfRecall>(SLOT_dbfRecall, area), c.readOnly ? 0 : 1);
            ASSERT_EQ(engine.close(area), 1);
            // before was read after the delete, and the recall then changes record 2's status byte
            // back, so only the size can be compared.
            EXPECT_EQ(readBytes(file).size(), before.size());
            EXPECT_TRUE(stagedLeftovers().empty());
        }
    }
}

TEST_F(PackTest, OrdersFollowTheNewRecordNumbers) {
    const std::string file = makePriceTable("ORDERED.DBF", 6);
    WORKAREA* area = openTable(file, false, false, "O");
    // This order is descending on PRICE, so a walk from the top visits the highest price first.
    DBORDERCREATEINFO order{nullptr, "PRICE", "PRICE", nullptr, OC_DESCENDING, 0};
    ASSERT_EQ(engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, area, &order), 1) << engine.lastCode();
    deleteRecords(area, {2, 5});
    // The walk collects (recno, trimmed field 1) pairs from the top of order 1. The cap of 10
    // stops a walk that never reaches eof.
    auto walk = [&] {
        std::vector<std::pair<uint32_t, std::string>> seen;
        DBORDERINFO focus{};
        focus.order = 1;
        EXPECT_EQ(engine.call<PFN_dbfOrderListFocus>(SLOT_dbfOrderListFocus, area, &focus), 1);
        EXPECT_EQ(engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, area), 1);
        while (!engine.eof(area) && seen.size() < 10) {
            std::string name = engine.getText(area, 1);
            name.erase(name.find_last_not_of(' ') + 1);
            seen.emplace_back(engine.recno(area), name);
            EXPECT_EQ(engine.skip(area, 1), 1);
        }
        return seen;
    };
    ASSERT_EQ(pack(area), 1) << "code " << engine.lastCode();
    // Descending prices: the packed records 4, 3, 2, 1 hold N6, N4, N3, N1.
    using Seen = std::vector<std::pair<uint32_t, std::string>>;
    EXPECT_EQ(walk(), (Seen{{4, "N6"}, {3, "N4"}, {2, "N3"}, {1, "N1"}}));
    // Zap must leave the order empty as well. A record appended after it enters the order as
    // record 1.
    ASSERT_EQ(zap(area), 1) << "code " << engine.lastCode();
    EXPECT_EQ(walk(), Seen{});
    ASSERT_EQ(engine.append(area), 1);
    ASSERT_EQ(engine.putText(area, 1, "NEW"), 1);
    ASSERT_EQ(engine.putDouble(area, 2, 3), 1);
    EXPECT_EQ(walk(), (Seen{{1, "NEW"}}));
    ASSERT_EQ(engine.close(area), 1);
}

TEST_F(PackTest, ZapLeavesAnEmptyTableAndMemoFile) {
    makeTable(64, 3);
    for (int r = 1; r <= 3; ++r) {
        ASSERT_EQ(engine.go(wa, r), 1);
        ASSERT_EQ(putMemo(2, std::string(300, static_cast<char>('a' + r))), 1);
    }
    ASSERT_EQ(engine.go(wa, 2), 1);
    // The change to record 2 is still unwritten when zap runs.
    ASSERT_EQ(engine.putText(wa, 1, "UNWRITTEN"), 1);
    ASSERT_EQ(zap(wa), 1) << "code " << engine.lastCode();
    EXPECT_EQ(engine.recCount(wa), 0u);
    EXPECT_TRUE(engine.eof(wa));
    EXPECT_TRUE(engine.bof(wa));
    // The emptied table reports recno 1 with both eof and bof set.
    EXPECT_EQ(engine.recno(wa), 1u);
    const std::vector<uint8_t> table = readBytes(path);
    // Bytes 8 and 9 hold the header length in little-endian order. An emptied table is exactly
    // that header plus the 0x1A end byte.
    const uint16_t headerLength = static_cast<uint16_t>(table[8] | table[9] << 8);
    ASSERT_EQ(table.size(), headerLength + 1u);
    EXPECT_EQ(table.back(), 0x1A);
    // A nonzero byte anywhere in the count field makes the OR nonzero.
    EXPECT_EQ(table[4] | table[5] | table[6] | table[7], 0);
    const std::vector<uint8_t> memo = memoBytes();
    // The memo file shrinks to its 512-byte header. That header reads, big-endian, next free block
    // 8 and block size 64; since 8 × 64 = 512, new memos go right at the end.
    ASSERT_EQ(memo.size(), 512u);
    EXPECT_EQ(be32At(memo, 0), 8u);
    EXPECT_EQ(be32At(memo, 4), 64u);

    // The table goes on working on the new files.
    ASSERT_EQ(engine.append(wa), 1);
    ASSERT_EQ(engine.putText(wa, 1, "AFTER"), 1);
    ASSERT_EQ(putMemo(2, "new text"), 1);
    // The first memo written after the zap lands in block 8, the first free block.
    EXPECT_EQ(block(2), 8u);
    // Reopening shows that a fresh open uses the new table and memo files.
    reopen();
    EXPECT_EQ(engine.recCount(wa), 1u);
    EXPECT_EQ(text(2), "new text");
    EXPECT_TRUE(stagedLeftovers().empty());
}

TEST_F(PackTest, MemosOfLiveRecordsMoveIntoASmallerFileInRecordOrder) {
    makeTable(64, 5);
    const std::vector<uint8_t> blob = {'@', 0, 1, 2, 0xFF, 'x'};
    std::vector<std::string> notes(6);
    for (int r = 1; r <= 5; ++r) {
        ASSERT_EQ(engine.go(wa, r), 1);
        ASSERT_EQ(engine.putText(wa, 1, ("T" + std::to_string(r)).c_str()), 1);
        // Note r is 40r copies of one letter, so the survivors 2, 4 and 5 hold notes of 80, 160
        // and 200 bytes.
        notes[r] = std::string(40 * r, static_cast<char>('a' + r));
        // Rewritten memos leave dead blocks behind for pack to drop.
        ASSERT_EQ(putMemo(2, std::string(500, 'z')), 1);
        ASSERT_EQ(putMemo(2, notes[r]), 1);
    }
    ASSERT_EQ(engine.go(wa, 4), 1);
    engine.state().blobHeader = 1;
    ASSERT_EQ(putBlob(3, blob), 1);
    deleteRecords(wa, {1, 3});
    // Pending changes are written out first, so the size measured next is the real memo file size
    // before pack.
    flushFiles();
    const std::size_t before = memoBytes().size();

    ASSERT_EQ(pack(wa), 1) << "code " << engine.lastCode();
    EXPECT_EQ(firstFields(wa), (std::vector<std::string>{"T2", "T4", "T5"}));
    const std::vector<uint8_t> memo = memoBytes();
    EXPECT_LT(memo.size(), before);
    // T2's note (80 bytes, 2 blocks) at 8, T4's note (160, 3 blocks) at 10,
    // T4's blob at 13, T5's note (200, 4 blocks) at 14; the file ends with
    // the last memo's data.
    const uint32_t expectedBlocks[3][2] = {{8, 0}, {10, 13}, {14, 0}};
    // Each memo takes ceil((8 + length) / 64) blocks: 88 bytes need 2 and 168 need 3. So T4's note
    // starts at 8 + 2 = 10 and its blob at 10 + 3 = 13.
    const int records[3] = {2, 4, 5};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(records[i]);
        ASSERT_EQ(engine.go(wa, i + 1), 1);
        EXPECT_EQ(block(2), expectedBlocks[i][0]);
        EXPECT_EQ(block(3), expectedBlocks[i][1]);
        EXPECT_EQ(text(2), notes[records[i]]);
    }
    // The next free block is 14 + ceil(208 / 64) = 18. The file stops at 14 × 64 + 8 + 200 bytes
    // because the last memo is not padded out to a full block.
    EXPECT_EQ(be32At(memo, 0), 18u);
    EXPECT_EQ(memo.size(), 14u * 64 + 8 + 200);
    // At block 8 the memo starts with a big-endian 1 and then the length, 80, both ahead of the
    // data.
    EXPECT_EQ(be32At(memo, 8 * 64), 1u);
    EXPECT_EQ(be32At(memo, 8 * 64 + 4), 80u);
    // Between memos the unused rest of a block is zeros.
    EXPECT_EQ(memo[8 * 64 + 8 + 80], 0);
    ASSERT_EQ(engine.go(wa, 2), 1);
    // The blob moved with record 4, which is now record 2, byte for byte, including its zero and
    // 0xFF bytes.
    Got got = get(3, VT_BLOB_MEMORY);
    EXPECT_EQ(got.bytes, std::string(blob.begin(), blob.end()));

    reopen();
    // After the reopen, record 3 is the old record 5, so it carries notes[5].
    ASSERT_EQ(engine.go(wa, 3), 1);
    EXPECT_EQ(text(2), notes[5]);
    EXPECT_TRUE(stagedLeftovers().empty());
}

TEST_F(PackTest, MemoCompactionTakesTheBlockSizeSetNowAndMendsWhatReadersSee) {
    makeTable(64, 3);
    ASSERT_EQ(engine.go(wa, 1), 1);
    // The first note holds the byte 0x8D ahead of a newline; after the pack it must read back as
    // "one two".
    ASSERT_EQ(putMemo(2, "one\x8D\ntwo"), 1);
    ASSERT_EQ(engine.go(wa, 2), 1);
    ASSERT_EQ(putMemo(2, "lost"), 1);
    ASSERT_EQ(engine.go(wa, 3), 1);
    ASSERT_EQ(putMemo(2, "three"), 1);
    ASSERT_EQ(engine.close(wa), 1);
    // Record 2 now points far past the end of the memo file: no memo.
    const std::vector<uint8_t> table = readBytes(path);
    const uint16_t headerLength = static_cast<uint16_t>(table[8] | table[9] << 8);
    const uint16_t recordLength = static_cast<uint16_t>(table[10] | table[11] << 8);
    // Record 2's memo reference follows its status byte and the 10 bytes of field 1: the offset is
    // header length + one record length + 1 + 10.
    const uint64_t notes = headerLength + recordLength + 1 + 10;
    // This writes a 10-character block number far beyond the end of the memo file.
    for (int i = 0; i < 10; ++i) patchByte(path, notes + i, static_cast<uint8_t>("    999999"[i]));
    wa = openTable(path);

    // The new memo file takes the block size set in state just before pack, not the 64 it was made
    // with.
    engine.state().memoBlockSize = 32;
    ASSERT_EQ(pack(wa), 1) << "code " << engine.lastCode();
    const std::vector<uint8_t> memo = memoBytes();
    EXPECT_EQ(be32At(memo, 4), 32u);
    ASSERT_EQ(engine.go(wa, 1), 1);
    // With 32-byte blocks the 512-byte header spans 16 blocks, so the first memo lands at block
    // 16. "one two" plus its 8-byte header fits one block, so record 3's memo lands at 17.
    EXPECT_EQ(block(2), 16u);
    EXPECT_EQ(text(2), "one two");
    ASSERT_EQ(engine.go(wa, 2), 1);
    // A reference to a memo that does not exist is cleared to blanks rather than copied.
    EXPECT_EQ(reference(2), std::string(10, ' '));
    ASSERT_EQ(engine.go(wa, 3), 1);
    EXPECT_EQ(block(2), 17u);
    EXPECT_EQ(text(2), "three");
}

TEST_F(PackTest, AllDeletedLeavesAnEmptyMemoFile) {
    makeTable(64, 2);
    for (int r = 1; r <= 2; ++r) {
        ASSERT_EQ(engine.go(wa, r), 1);
        ASSERT_EQ(putMemo(2, std::string(200, 'q')), 1);
    }
    deleteRecords(wa, {1, 2});
    ASSERT_EQ(pack(wa), 1);
    EXPECT_EQ(engine.recCount(wa), 0u);
    // With no live records, the memo file keeps only its 512-byte header, and next free stays at 8
    // for 64-byte blocks.
    EXPECT_EQ(memoBytes().size(), 512u);
    EXPECT_EQ(nextFree(), 8u);
}

// Progress reports go to a handle of the program through the services.
struct ProgressLog {
    // The service slots take plain functions with no context, so the log lives in statics. Each
    // test resets keys and alive itself.
    static inline std::vector<int> keys;
    static inline bool alive = true;
    static inline int dispatches = 0;
    // Setting alive to false makes every handle fail the window check.
    static int32_t VCDX_API isWindow(void*) { return alive ? 1 : 0; }
    static void VCDX_API dispatch() { ++dispatches; }
    // Each reported code is appended to keys; the window argument is ignored.
    static void VCDX_API keyDown(void*, int32_t code) { keys.push_back(code); }
};

TEST_F(PackTest, ReportsProgressAsGrowingNegativePercentages) {
    // The three service slots are replaced by the logging functions, cast to the generic slot
    // type.
    engine.services().slot[SVC_IS_WINDOW] = reinterpret_cast<VCDX_PROC>(&ProgressLog::isWindow);
    engine.services().slot[SVC_DISPATCH] = reinterpret_cast<VCDX_PROC>(&ProgressLog::dispatch);
    engine.services().slot[SVC_KEY_DOWN] = reinterpret_cast<VCDX_PROC>(&ProgressLog::keyDown);
    // The address of handle serves only as a non-null progress window; isWindow never looks at it.
    int handle = 0;
    for (bool memos : {false, true}) {
        SCOPED_TRACE(memos ? "with memos" : "records only");
        ProgressLog::keys.clear();
        ProgressLog::alive = true;
        std::string table;
        WORKAREA* area = nullptr;
        if (memos) {
            makeTable(64, 300);
            // Every third record gets a short memo, so this pack copies memos as well as records.
            for (int r = 1; r <= 300; r += 3) {
                ASSERT_EQ(engine.go(wa, r), 1);
                ASSERT_EQ(putMemo(2, "note " + std::to_string(r)), 1);
            }
            area = wa;
        } else {
            // Enough records for several read steps of pack.
            table = makePriceTable("PROGRESS.DBF", 50000);
            area = openTable(table, false, false, "G");
        }
        deleteRecords(area, {2, 5});
        engine.state().progressWindow = &handle;
        ASSERT_EQ(pack(area), 1);
        ASSERT_FALSE(ProgressLog::keys.empty());
        // The last report must be -100, every report lies between -1 and -100, and each is
        // strictly below the one before, so no percentage repeats.
        EXPECT_EQ(ProgressLog::keys.back(), -100);
        for (std::size_t i = 0; i < ProgressLog::keys.size(); ++i) {
            EXPECT_LE(ProgressLog::keys[i], -1);
            EXPECT_GE(ProgressLog::keys[i], -100);
            if (i > 0) {
                EXPECT_LT(ProgressLog::keys[i], ProgressLog::keys[i - 1]) << "at " << i;
            }
        }
        if (memos) {
            EXPECT_GT(ProgressLog::keys.size(), 50u);
        }
        EXPECT_GT(ProgressLog::dispatches, 0);

        // A handle that is no longer a window is dropped, and nothing sent.
        ProgressLog::keys.clear();
        // With the window check failing, pack must clear progressWindow in state and send no
        // report.
        ProgressLog::alive = false;
        deleteRecords(area, {1});
        ASSERT_EQ(pack(area), 1);
        EXPECT_TRUE(ProgressLog::keys.empty());
        EXPECT_EQ(engine.state().progressWindow, nullptr);
        // Only the price table opened here is closed; the memo table is the fixture's own wa.
        if (!memos) {
            ASSERT_EQ(engine.close(area), 1);
        }
    }
}

// A crash after the commit leaves the new table under its staged name; the
// next open puts it (and the new memo file) in place.
TEST_F(PackTest, AnOpenFinishesAReplacementCrashedAfterItsCommit) {
    // Each stage is a file layout a crash could leave. In BeforeMemoMoved the new memo is still
    // staged as .$$$ and the committed table sits as .$$R. In AfterMemoMoved the memo is already
    // in place and the table is still .$$R. In BeforeCommit the table exists only as .$$T.
    enum Stage { BeforeMemoMoved, AfterMemoMoved, BeforeCommit };
    for (Stage stage : {BeforeMemoMoved, AfterMemoMoved, BeforeCommit}) {
        SCOPED_TRACE(stage);
        makeTable(64, 4, "CRASH.DBF");
        for (int r = 1; r <= 4; ++r) {
            ASSERT_EQ(engine.go(wa, r), 1);
            ASSERT_EQ(engine.putText(wa, 1, ("R" + std::to_string(r)).c_str()), 1);
            ASSERT_EQ(putMemo(2, std::string(100, static_cast<char>('a' + r))), 1);
        }
        deleteRecords(wa, {1, 3});
        ASSERT_EQ(engine.close(wa), 1);
        // The four-character extension is cut off so the staged names share the table's stem.
        const std::string stem = path.substr(0, path.size() - 4);
        const auto oldTable = readBytes(path);
        const auto oldMemo = readBytes(memoPath);
        wa = openTable(path);
        // One real pack produces the bytes of a finished pack, and the crash layouts are built
        // from them.
        ASSERT_EQ(pack(wa), 1);
        ASSERT_EQ(engine.close(wa), 1);
        const auto newTable = readBytes(path);
        const auto newMemo = readBytes(memoPath);

        // Lay out the files as the crash left them.
        writeBytes(path, oldTable);
        switch (stage) {
        case BeforeMemoMoved:
            writeBytes(memoPath, oldMemo);
            writeBytes(stem + ".$$$", newMemo);
            writeBytes(stem + ".$$R", newTable);
            break;
        case AfterMemoMoved:
            writeBytes(memoPath, newMemo);
            writeBytes(stem + ".$$R", newTable);
            break;
        case BeforeCommit:
            writeBytes(memoPath, oldMemo);
            writeBytes(stem + ".$$$", newMemo);
            writeBytes(stem + ".$$T", newTable);
            break;
        }
        wa = openTable(path);
        // Only the .$$R layouts count as committed; a table staged as .$$T must not be taken in.
        const bool packed = stage != BeforeCommit;
        const std::vector<std::string> packedNames = {"R2", "R4"};
        const std::vector<std::string> oldNames = {"R1", "R2", "R3", "R4"};
        EXPECT_EQ(firstFields(wa), packed ? packedNames : oldNames);
        ASSERT_EQ(engine.go(wa, packed ? 2 : 4), 1);
        // R4 got 100 copies of 'a' + 4, that is 'e'. After a finished pack it is record 2;
        // otherwise it is still record 4.
        EXPECT_EQ(text(2), std::string(100, 'e'));
        ASSERT_EQ(engine.close(wa), 1);
        EXPECT_EQ(readBytes(memoPath), packed ? newMemo : oldMemo);
        // Whatever the stage, no .$$R file may remain after the open.
        EXPECT_EQ(fs::exists(stem + ".$$R"), false);
        // Leftovers of an attempt that never committed are overwritten by
        // the next pack.
        wa = openTable(path);
        ASSERT_EQ(pack(wa), 1);
        EXPECT_EQ(firstFields(wa), (std::vector<std::string>{"R2", "R4"}));
        ASSERT_EQ(engine.close(wa), 1);
        EXPECT_TRUE(stagedLeftovers().empty());
        fs::remove(path);
        fs::remove(memoPath);
    }
}

}  // namespace
}  // namespace vcdx::test

namespace vcdx::test {
namespace {

// Pack hands each live record to the orders as it copies it (and its memos),
// so that the table is read once. The index file must come out as a rebuild
// of the packed table writes it: keys from record numbers and the deleted
// flag, enciphered records, and an order asking for the record count, which
// pack only knows at the end (rebuilt from the new table instead).
TEST_F(PackTest, OrdersTakenWhileCopyingMatchARebuildOfThePackedTable) {
    struct Case {
        const char* name;
        bool enciphered;
        bool countingOrder;
    } const cases[] = {
        {"PLAIN.DBF", false, false},
        {"SECRET.DBF", true, false},
        {"COUNTED.DBF", false, true},
    };
    struct Wanted {
        const char* tag;
        const char* key;
        const char* forText;
        uint16_t options;
    } const wanted[] = {
        {"TITLE", "UPPER(TITLE)", nullptr, 0},
        {"FIRSTS", "TITLE", nullptr, OC_UNIQUE | OC_DESCENDING},
        {"HANDMADE", "TITLE", nullptr, OC_CUSTOM},
        {"NUMBERED", "STR(RECNO(), 5)", "!DELETED()", 0},
    };
    // The nine deleted records include both ends (1 and 60) and runs such as 4-5, 30-31 and 59-60,
    // which leaves 51 records.
    const std::set<int> gone = {1, 4, 5, 9, 17, 30, 31, 59, 60};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeTable(64, 60, c.name);
        if (c.enciphered) {
            ASSERT_EQ(engine.call<PFN_dbfSetPassword>(SLOT_dbfSetPassword, wa, "tiger"), 1);
        }
        for (int r = 1; r <= 60; ++r) {
            ASSERT_EQ(engine.go(wa, r), 1);
            // r * 7 % 13 gives titles t0 to t12, which repeat (r = 1 gives t7, r = 2 gives t1), so
            // the unique order has duplicates to drop.
            ASSERT_EQ(engine.putText(wa, 1, ("t" + std::to_string(r * 7 % 13)).c_str()), 1);
            if (r % 3 == 0) {
                ASSERT_EQ(putMemo(2, "note " + std::to_string(r) + " of a record"), 1);
            }
        }
        if (c.enciphered) {
            ASSERT_EQ(engine.call<PFN_dbfEncryptDbf>(SLOT_dbfEncryptDbf, wa), 1);
        }
        if (c.countingOrder) {
            DBORDERCREATEINFO info{nullptr, "COUNTED", "STR(RECCOUNT(), 5) + TITLE", nullptr, 0, 0};
            ASSERT_EQ(engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &info), 1) << engine.lastCode();
        }
        uint16_t numbered = 0;
        for (const Wanted& s : wanted) {
            DBORDERCREATEINFO info{nullptr, s.tag, s.key, s.forText, s.options, 0};
            ASSERT_EQ(engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &info), 1) << s.tag << " " << engine.lastCode();
            // After the loop this holds the order number reported back for NUMBERED, the last
            // order created.
            numbered = info.order;
        }
        deleteRecords(wa, gone);

        ASSERT_EQ(pack(wa), 1) << engine.lastCode();
        const std::string cdx = path.substr(0, path.size() - 4) + ".CDX";
        std::vector<uint8_t> packed = readBytes(cdx);
        // Rebuilding the orders from the packed table writes the index that the packed one must
        // equal.
        ASSERT_EQ(engine.call<PFN_dbfOrderListRebuild>(SLOT_dbfOrderListRebuild, wa), 1) << engine.lastCode();
        std::vector<uint8_t> rebuilt = readBytes(cdx);
        ASSERT_GT(packed.size(), 1024u);
        ASSERT_EQ(packed.size(), rebuilt.size());
        // Only the change counter moves on.
        std::fill(packed.begin() + 8, packed.begin() + 12, 0);
        std::fill(rebuilt.begin() + 8, rebuilt.begin() + 12, 0);
        EXPECT_EQ(packed, rebuilt);

        // The record-number order holds every packed record, in order.
        ASSERT_EQ(engine.orderFocus(wa, numbered), 1);
        ASSERT_EQ(engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, wa), 1);
        uint32_t expected = 1;
        // The walk must see record numbers 1 upwards with no gap. The cap at 60 stops a walk that
        // never reaches eof.
        while (!engine.eof(wa) && expected <= 60) {
            EXPECT_EQ(engine.recno(wa), expected);
            ++expected;
            ASSERT_EQ(engine.skip(wa, 1), 1);
        }
        // 60 − 9 = 51 records must have been seen.
        EXPECT_EQ(expected - 1, 60u - gone.size());
        ASSERT_EQ(engine.close(wa), 1);
    }
}

}  // namespace
}  // namespace vcdx::test
