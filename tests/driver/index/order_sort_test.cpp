// The run sort: items come back in key order, equal keys in the order they
// were added, whether they fit one run or many; and the work file is gone
// afterwards, also when the consumer stops early or the sort fails.
#include "sort_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vcdx::index {
namespace {

namespace fs = std::filesystem;

class RunSort : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        m_dir = fs::temp_directory_path() / ("vcdx_sort_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::size_t filesLeft() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_dir), {})); }
    fs::path m_dir;
};

struct Item {
    std::string key;
    uint32_t record;
};

TEST_F(RunSort, SortsStablyInOneOrManyRuns) {
    struct Case {
        const char* name;
        std::size_t keyLength;
        std::size_t items;
        std::size_t runBytes;
        std::string_view letters;  // few letters: many equal keys
        std::size_t shared;    // leading bytes every key has in common
        std::size_t minRuns;
        int pad = -1;              // set: keys end in runs of it, which the work file leaves out
    } const cases[] = {
        {"empty", 10, 0, 1 << 20, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, 0},
        {"one run", 10, 1000, 1 << 20, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, 0},
        {"many runs", 12, 20000, 4096, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, 50},
        {"many runs, equal keys", 6, 20000, 8192, "AB", 0, 10},
        {"runs of the smallest size", 3, 500, 1, "ABC", 0, 20},
        // The first 8 bytes sort as one number: keys that differ only after
        // them, or only in the bytes around them, and bytes above 0x7F.
        {"differ only after 8 bytes, one run", 40, 5000, 1 << 20, "AB", 30, 0},
        {"differ only after 8 bytes, many runs", 40, 5000, 8192, "AB", 30, 5},
        {"differ around byte 8", 12, 5000, 1 << 20, "A\x01", 6, 0},
        {"high bytes", 9, 5000, 16384, "\x7f\x80\xff ", 0, 5},
        {"keys of one byte (items of 5)", 1, 3000, 1 << 20, std::string_view("\x00\x01\xfe\xff", 4), 0, 0},
        {"keys of one byte, many runs", 1, 3000, 256, std::string_view("\x00\x01\xfe\xff", 4), 0, 10},
        // Keys cut short and filled out with the pad, which the work file
        // drops and the merge restores; bytes below the pad must still sort
        // before it ("A\x01" before "A").
        {"padded keys, one run", 20, 5000, 1 << 20, "A\x01 B", 0, 0, ' '},
        {"padded keys, many runs", 20, 20000, 4096, "A\x01 B", 0, 20, ' '},
        {"padded keys of zero bytes", 8, 20000, 4096, std::string_view("\x00\x01\xff", 3), 0, 20, 0},
        {"padded keys over 255 bytes", 300, 3000, 65536, "AB ", 250, 5, ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(static_cast<unsigned>(c.items));
        const std::size_t letters = c.letters.size();
        std::vector<Item> items;
        RunSorter sorter(c.keyLength, c.runBytes, m_dir.string(), c.pad);
        for (std::size_t i = 0; i < c.items; ++i) {
            std::string key(c.keyLength, 'S');
            for (std::size_t b = c.shared; b < c.keyLength; ++b) key[b] = c.letters[random() % letters];
            if (c.pad >= 0) {
                const std::size_t cut = random() % (c.keyLength + 1);
                std::fill(key.begin() + static_cast<std::ptrdiff_t>(cut), key.end(), static_cast<char>(c.pad));
            }
            items.push_back(Item{key, static_cast<uint32_t>(i + 1)});
            ASSERT_TRUE(sorter.add(reinterpret_cast<const uint8_t*>(key.data()), static_cast<uint32_t>(i + 1)).isOk());
        }
        EXPECT_GE(sorter.runCount(), c.minRuns);
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
        std::vector<Item> got;
        const SortError error = sorter.finish([&](const uint8_t* key, uint32_t record) {
            got.push_back(Item{std::string(reinterpret_cast<const char*>(key), c.keyLength), record});
            return true;
        });
        ASSERT_TRUE(error.isOk()) << error.text;
        ASSERT_EQ(got.size(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            ASSERT_EQ(got[i].key, items[i].key) << i;
            ASSERT_EQ(got[i].record, items[i].record) << i;
        }
        EXPECT_EQ(filesLeft(), 0u);
    }
}

TEST_F(RunSort, WorkFileIsNamedByTheClockAndRemovedOnEveryPath) {
    const uint8_t key[4] = {'A', 'B', 'C', 'D'};
    {   // the consumer stops early
        RunSorter sorter(4, 64, m_dir.string());
        for (uint32_t r = 1; r <= 100; ++r) ASSERT_TRUE(sorter.add(key, r).isOk());
        ASSERT_GT(sorter.runCount(), 0u);
        const std::string name = fs::path(sorter.workPath()).filename().string();
        EXPECT_EQ(name.size(), 8u);
        EXPECT_EQ(name.substr(0, 2), "66");
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }));
        EXPECT_TRUE(sorter.finish([](const uint8_t*, uint32_t) { return false; }).isOk());
        EXPECT_EQ(filesLeft(), 0u);
    }
    {   // the sort is abandoned before finishing
        RunSorter sorter(4, 64, m_dir.string());
        for (uint32_t r = 1; r <= 100; ++r) ASSERT_TRUE(sorter.add(key, r).isOk());
        EXPECT_EQ(filesLeft(), 1u);
    }
    EXPECT_EQ(filesLeft(), 0u);
}

TEST_F(RunSort, FailuresGiveTheirCodes) {
    const uint8_t key[2] = {'A', 'B'};
    {   // no directory to create the work file in
        RunSorter sorter(2, 16, (m_dir / "missing").string());
        SortError error;
        for (uint32_t r = 1; r <= 100 && error.isOk(); ++r) error = sorter.add(key, r);
        EXPECT_EQ(error.code, 1600);
    }
    {   // more runs than the merge can track
        RunSorter sorter(2, 16, m_dir.string());
        SortError error;
        uint32_t r = 1;
        for (; r <= RunSorter::kMaxRuns * 16 + 32 && error.isOk(); ++r) error = sorter.add(key, r);
        EXPECT_EQ(error.code, 5800);
    }
    EXPECT_EQ(filesLeft(), 0u);
}

}  // namespace
}  // namespace vcdx::index
