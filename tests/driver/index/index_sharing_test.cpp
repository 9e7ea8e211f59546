// Two programs sharing a table and its compound index: a worker appends
// records and changes keys while this program walks and seeks. Seeks of
// records the worker never re-keys always find them; every round the worker
// finishes is visible here at once (the index's change counter moved, so
// cached pages are dropped); at the end the trees are sound and both
// orders hold exactly the records of the table.
#include "index_file.h"
#include "lock_spawn.h"
#include "navigation_fixture.h"
#include "tree_check.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace vcdx::test {
namespace {

using namespace vcdx::index;

constexpr int kRounds = 8;

class IndexSharing : public NavigationTest {
protected:
    int32_t keyCount() {
        DBORDERINFO q{};
        EXPECT_EQ(engine.call<PFN_dbfOrderInfo>(SLOT_dbfOrderInfo, wa, uint16_t{4}, &q), 1) << engine.lastCode();
        return q.result.data.i32;
    }
};

TEST_F(IndexSharing, ReaderFollowsTheWriter) {
    for (int i = 1; i <= 50; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "B%02d", i);
        add(name, i);
    }
    order("N", "PRICE");
    order("NAME", "NAME");
    ASSERT_EQ(engine.close(wa), 1);
    wa = engine.newArea();
    ASSERT_EQ(engine.open(wa, path, "PEOPLE", true), 1);
    engine.state().lockRetrySeconds = 30;

    const ProcessId worker = startProcess(INDEX_SHARING_WORKER, {path, std::to_string(kRounds)});
    ASSERT_NE(worker, 0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int seeks = 0;
    for (int r = 1; r <= kRounds; ++r) {
        const std::string done = path + ".done" + std::to_string(r);
        if (r == kRounds) {
            // A key count taken before the last round is counted again
            // after it, though this program did nothing in between.
            focusTag("N");
            EXPECT_EQ(keyCount(), 50 + 20 * (kRounds - 1));
            std::ofstream(path + ".go") << 1;
            while (!std::filesystem::exists(done)) {
                ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "worker stalled in the last round";
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_EQ(keyCount(), 50 + 20 * kRounds);
        }
        // While the worker writes: the records it never re-keys are always found.
        while (!std::filesystem::exists(done)) {
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "worker stalled in round " << r;
            focusTag("NAME");
            const int k = 1 + seeks % 50;
            char name[8];
            std::snprintf(name, sizeof name, "B%02d", k);
            ASSERT_EQ(seek(name), 1) << engine.lastCode();
            ASSERT_TRUE(found()) << name;
            ASSERT_EQ(engine.recno(wa), static_cast<uint32_t>(k));
            ASSERT_EQ(engine.skip(wa, 1), 1) << engine.lastCode();
            ++seeks;
        }
        // The round's appends are there, under both orders.
        focusTag("N");
        EXPECT_GE(keyCount(), 50 + 20 * r);
        for (int i = 0; i < 20; i += 7) {
            const std::string key = std::to_string(1000 + 20 * r + i);
            SCOPED_TRACE("round " + std::to_string(r) + " key " + key);
            ASSERT_EQ(seek(key.c_str()), 1) << engine.lastCode();
            EXPECT_TRUE(found());
            const std::string name = "R" + std::to_string(r) + "." + std::to_string(i);
            EXPECT_EQ(engine.getText(wa, 1).substr(0, name.size()), name);
        }
    }
    ASSERT_EQ(waitProcess(worker), 0);
    EXPECT_GT(seeks, 0);
    EXPECT_TRUE(engine.reports().empty()) << engine.lastCode();

    // Everything the worker wrote, in key order, with sound trees.
    const uint32_t count = engine.recCount(wa);
    ASSERT_EQ(count, 50u + 20u * kRounds);
    focusTag("N");
    std::vector<std::pair<double, uint32_t>> expected;
    for (uint32_t r = 1; r <= count; ++r) {
        ASSERT_EQ(engine.go(wa, static_cast<int32_t>(r)), 1);
        expected.emplace_back(engine.getDouble(wa, 2), r);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<uint32_t> records;
    for (const auto& e : expected) records.push_back(e.second);
    std::vector<uint32_t> walked;
    ASSERT_EQ(top(), 1);
    while (!engine.eof(wa)) {
        walked.push_back(engine.recno(wa));
        ASSERT_EQ(engine.skip(wa, 1), 1);
    }
    EXPECT_EQ(walked, records);
    ASSERT_EQ(engine.close(wa), 1);

    std::ifstream in(dir.path("people.cdx"), std::ios::binary);
    MemoryPageSource source(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    IndexFileReader reader(source);
    ASSERT_TRUE(reader.open().isOk());
    for (const TagInfo& tag : reader.tags()) {
        const TreeReport report = checkTree(source, tag.header, tag.name == "NAME" ? ' ' : 0, false);
        EXPECT_TRUE(report.problems.empty()) << tag.name << ": " << report.problems.front();
        EXPECT_EQ(report.keys.size(), count) << tag.name;
    }
}

}  // namespace
}  // namespace vcdx::test
