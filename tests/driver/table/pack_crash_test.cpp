// Pack killed at random moments: a helper program packs a table with memos
// and an order and is killed part way; afterwards the table must open and
// hold either every original record or exactly the packed ones, each with
// its memo, and its index file must be whole at every moment: its order
// lists them in key order, or, when the kill came between the new table and
// the rebuilt order, comes right when rebuilt. The file checker of the vcdx
// tool must find nothing wrong with the index file after any kill, nor with
// the table's orders once rebuilt.
#include "pack_kill.h"
#include "table_fixture.h"

#include "vcdx/codes.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

namespace vcdx::test {
namespace {

constexpr int kRecords = 10000;

bool deletedAtStart(int i) { return i % 3 == 0 || (i >= 4000 && i < 4100); }
bool hasMemo(int i) { return i % 7 != 0; }
std::string nameOf(int i) { return "R" + std::to_string(i); }
std::string memoOf(int i) {
    std::string text = "memo of " + nameOf(i) + " ";
    text.resize(20 + (i * 37) % 400, static_cast<char>('a' + i % 26));
    return text;
}

class PackCrashTest : public TableTest {
protected:
    std::string makeTable() {
        const std::string path = dir.path("CRASH.DBF");
        WORKAREA* wa = engine.newArea();
        EXPECT_EQ(engine.create(wa, path, {{"NAME", FT_CHARACTER, 12}, {"NOTES", FT_MEMO, 10}}), 1);
        for (int i = 1; i <= kRecords; ++i) {
            EXPECT_EQ(engine.append(wa), 1);
            EXPECT_EQ(engine.putText(wa, 1, nameOf(i).c_str()), 1);
            if (hasMemo(i)) {
                VALUE v{};
                v.type = VT_MEMO;
                const std::string text = memoOf(i);
                v.data.text = const_cast<char*>(text.c_str());
                EXPECT_EQ(engine.call<PFN_dbfPutValue>(SLOT_dbfPutValue, wa, uint16_t{2}, &v), 1);
            }
            if (deletedAtStart(i)) {
                EXPECT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa), 1);
            }
        }
        DBORDERCREATEINFO order{nullptr, "NAME", "NAME", nullptr, 0, 0};
        EXPECT_EQ(engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &order), 1) << engine.lastCode();
        EXPECT_EQ(engine.close(wa), 1);
        return path;
    }

    // The names in the order NAME, from top to end; empty when the order
    // cannot be walked.
    std::vector<std::string> namesInOrder(WORKAREA* wa) {
        std::vector<std::string> names;
        DBORDERINFO focus{};
        focus.order = 1;
        if (engine.call<PFN_dbfOrderListFocus>(SLOT_dbfOrderListFocus, wa, &focus) != 1) return {};
        if (engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, wa) != 1) return {};
        while (!engine.eof(wa) && names.size() <= kRecords) {
            std::string name = engine.getText(wa, 1);
            name.erase(name.find_last_not_of(' ') + 1);
            names.push_back(name);
            if (engine.skip(wa, 1) != 1) return {};
        }
        focus.order = 0;
        engine.call<PFN_dbfOrderListFocus>(SLOT_dbfOrderListFocus, wa, &focus);
        return names;
    }

    std::string memoText(WORKAREA* wa) {
        VALUE v{};
        v.type = VT_MEMO;
        if (engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{2}, &v) != 1) return "<read failed>";
        if (!v.data.ptr) return {};
        std::string text(static_cast<const char*>(v.data.ptr), v.extra);
        reinterpret_cast<VCDX_SVC_FREE>(engine.services().slot[SVC_FREE])(v.data.ptr);
        return text;
    }

    // Opens the table as a program would after the crash and checks it
    // record by record. True when it was packed.
    bool checkTable(const std::string& path) {
        WORKAREA* wa = engine.newArea();
        EXPECT_EQ(engine.open(wa, path, "T"), 1) << "code " << engine.lastCode();
        const uint32_t count = engine.recCount(wa);
        int live = 0;
        for (int i = 1; i <= kRecords; ++i) live += deletedAtStart(i) ? 0 : 1;
        const bool packed = count == static_cast<uint32_t>(live);
        EXPECT_TRUE(packed || count == kRecords) << count << " records";
        uint32_t r = 0;
        for (int i = 1; i <= kRecords && !::testing::Test::HasFailure(); ++i) {
            if (packed && deletedAtStart(i)) continue;
            ++r;
            EXPECT_EQ(engine.go(wa, static_cast<int32_t>(r)), 1);
            std::string name = engine.getText(wa, 1);
            name.erase(name.find_last_not_of(' ') + 1);
            EXPECT_EQ(name, nameOf(i)) << "record " << r;
            EXPECT_EQ(engine.deleted(wa), !packed && deletedAtStart(i)) << "record " << r;
            EXPECT_EQ(memoText(wa), hasMemo(i) ? memoOf(i) : std::string()) << "record " << r;
        }
        std::vector<std::string> expected;
        for (int i = 1; i <= kRecords; ++i)
            if (!packed || !deletedAtStart(i)) expected.push_back(nameOf(i));
        std::sort(expected.begin(), expected.end());
        if (namesInOrder(wa) != expected) {
            // Only a packed table may meet an order not yet rebuilt for it
            // (the kill came during the rebuild that follows the new table);
            // its index file, old or new, is whole and a rebuild mends it.
            EXPECT_TRUE(packed) << "the order of the old table is damaged";
            ++m_stale;
            DBORDERINFO focus{};
            focus.order = 1;
            EXPECT_EQ(engine.call<PFN_dbfOrderListFocus>(SLOT_dbfOrderListFocus, wa, &focus), 1)
                << "the index file no longer opens";
            EXPECT_EQ(engine.call<PFN_dbfOrderListRebuild>(SLOT_dbfOrderListRebuild, wa), 1) << engine.lastCode();
            EXPECT_EQ(namesInOrder(wa), expected) << "the rebuilt order";
        }
        EXPECT_EQ(engine.close(wa), 1);
        EXPECT_EQ(runTool({"check", path}), 0) << "vcdx check of the table";
        return packed;
    }

    // Exit code of the vcdx tool run with `args`.
    static int runTool(const std::vector<std::string>& args) {
        const ProcessId tool = startProcess(VCDX_EXE, args);
        return tool == 0 ? -1 : waitProcess(tool);
    }

    int m_stale = 0; // checks that found the order not matching the packed table
};

TEST_F(PackCrashTest, AKilledPackLeavesTheOldTableOrThePackedOne) {
    const std::string path = makeTable();
    const std::string memoPath = dir.path("CRASH.FPT");
    const std::vector<uint8_t> table = readBytes(path);
    const std::vector<uint8_t> memo = readBytes(memoPath);
    const std::string indexPath = dir.path("CRASH.CDX");
    const std::vector<uint8_t> index = readBytes(indexPath);

    // One pack run to the end gives the time span to kill within.
    const auto start = std::chrono::steady_clock::now();
    ProcessId worker = startProcess(PACK_WORKER, {path});
    ASSERT_NE(worker, 0);
    ASSERT_EQ(waitProcess(worker), 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(checkTable(path));
    ASSERT_EQ(m_stale, 0) << "a pack run to its end left its order stale";
    ASSERT_LT(readBytes(memoPath).size(), memo.size());

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delay(0, span.count() * 11 / 10);
    int packedRuns = 0;
    constexpr int kRuns = 10;
    for (int run = 0; run < kRuns && !HasFailure(); ++run) {
        writeBytes(path, table);
        writeBytes(memoPath, memo);
        writeBytes(indexPath, index);
        const long long after = delay(random);
        SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(after) + " us");
        worker = startProcess(PACK_WORKER, {path});
        ASSERT_NE(worker, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(after));
        killProcess(worker);
        (void)waitProcess(worker);
        EXPECT_EQ(runTool({"check", "--file", indexPath}), 0) << "vcdx check of the index file after the kill";
        packedRuns += checkTable(path) ? 1 : 0;
    }
    std::printf("%d of %d killed packs had finished their commit; %d left the order to rebuild\n", packedRuns, kRuns,
                m_stale);
}

}  // namespace
}  // namespace vcdx::test
