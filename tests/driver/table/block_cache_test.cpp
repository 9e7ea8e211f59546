// The block cache against a model: random reads, writes and cuts through
// the cache must leave the same bytes as the model, in the cache and on
// disk after a flush, across growth, eviction and read-ahead.
#include "block_cache.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vcdx {
namespace {

using test::TempDir;

std::vector<uint8_t> fileBytes(os::File& f) {
    std::vector<uint8_t> out(f.size().value());
    EXPECT_EQ(f.readAt(0, out.data(), out.size()).value(), out.size());
    return out;
}

struct ModelCase {
    const char* name;
    uint64_t span;          // offsets drawn below this
    std::size_t maxLength;  // longest single transfer
    int cutEvery;           // a cut every n operations, 0 = never
    std::size_t initialSize = 3000; // bytes in the file before the cache opens it
    bool sequential = false; // each transfer starts where the last ended, wrapping at span
    int flushEvery = 0;      // 0 = one operation in ten at random, else only every n-th
    uint64_t budget = 0;     // bytes all caches may hold past their base (0 = the default)
};

// Sets the process-wide cache budget for one test and restores the default.
struct BudgetScope {
    explicit BudgetScope(uint64_t bytes) { BlockCache::setBudget(bytes); }
    ~BudgetScope() { BlockCache::setBudget(0); }
};

class BlockCacheModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(BlockCacheModel, MatchesAPlainByteArray) {
    const ModelCase& c = GetParam();
    BudgetScope budget(c.budget);
    TempDir dir;
    auto file = os::File::open(dir.path("f"), os::Disposition::CreateNew, os::Share::Exclusive, false);
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> initial(c.initialSize);
    for (std::size_t i = 0; i < initial.size(); ++i) initial[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(file->writeAt(0, initial.data(), initial.size()));
    std::vector<uint8_t> model = initial;
    BlockCache cache(model.size());
    std::mt19937 rng(42);
    uint64_t next = 0;
    for (int op = 0; op < 3000; ++op) {
        SCOPED_TRACE(op);
        uint64_t offset = rng() % c.span;
        const std::size_t length = 1 + rng() % c.maxLength;
        if (c.sequential) {
            offset = next + length <= c.span ? next : 0;
            next = offset + length;
        }
        int kind = static_cast<int>(rng() % 10);
        if (c.flushEvery) kind = op % c.flushEvery == c.flushEvery - 1 ? 9 : std::min(kind, 8);
        if (c.cutEvery && op % c.cutEvery == c.cutEvery - 1) {
            const uint64_t at = rng() % (model.size() + 1);
            ASSERT_TRUE(cache.truncate(*file, at));
            model.resize(at);
        } else if (kind < 5) {
            std::vector<uint8_t> data(length);
            for (auto& b : data) b = static_cast<uint8_t>(rng());
            ASSERT_TRUE(cache.write(*file, offset, data.data(), length));
            if (model.size() < offset + length) model.resize(offset + length, 0);
            std::copy(data.begin(), data.end(), model.begin() + offset);
        } else if (kind < 9) {
            std::vector<uint8_t> got(length, 0xEE);
            auto n = cache.read(*file, offset, got.data(), length);
            ASSERT_TRUE(n.has_value());
            const std::size_t expected = offset >= model.size() ? 0 : std::min<std::size_t>(length, model.size() - offset);
            ASSERT_EQ(*n, expected);
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + expected, model.begin() + offset));
        } else {
            ASSERT_TRUE(cache.flush(*file, rng() % 2 == 0));
            ASSERT_EQ(fileBytes(*file), model);
        }
        ASSERT_EQ(cache.size(), model.size());
    }
    ASSERT_TRUE(cache.flush(*file, true));
    EXPECT_EQ(fileBytes(*file), model);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BlockCacheModel,
                         ::testing::Values(ModelCase{"SmallFileSmallWrites", 4000, 300, 0},
                                           ModelCase{"RecordsAcrossBlocks", 60000, 1500, 0},
                                           ModelCase{"BeyondTheCacheSize", 6000000, 5000, 0},
                                           ModelCase{"WithCuts", 20000, 900, 97},
                                           // Passes over a file larger than a read-ahead, the
                                           // way scans and bulk loads go: misses evict
                                           // (clean and dirty) blocks instead of growing.
                                           ModelCase{"SequentialPasses", 500000, 700, 0, 0, true, 1000},
                                           ModelCase{"SequentialOverALargeFile", 1200000, 1200, 0, 900000, true, 1000},
                                           // Random misses in a file already on disk read
                                           // whole runs of blocks into empty slots, next
                                           // to blocks changed in the cache.
                                           ModelCase{"ColdRunsBesideChangedBlocks", 1500000, 3000, 0, 1500000},
                                           ModelCase{"ColdRunsWithCuts", 400000, 2000, 53, 400000},
                                           // The budget stops growth at the base size:
                                           // misses evict (clean and dirty) blocks.
                                           ModelCase{"PastTheBudget", 9000000, 4000, 0, 9000000, false, 0, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BlockCache, SequentialAppendsReachTheDiskOnlyAtFlush) {
    TempDir dir;
    auto file = os::File::open(dir.path("s"), os::Disposition::CreateNew, os::Share::Exclusive, false);
    ASSERT_NE(file, nullptr);
    BlockCache cache(0);
    std::vector<uint8_t> record(243, 'x');
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(cache.write(*file, i * 243ull, record.data(), record.size()));
    EXPECT_EQ(file->size().value(), 0u);
    ASSERT_TRUE(cache.flush(*file, false));
    EXPECT_EQ(file->size().value(), 24300u);
}

// A file read at random grows its cache while every cache of the process
// together stays within the budget; past the budget a file keeps its base
// size, and a small file never takes more than it needs.
TEST(BlockCache, GrowthStaysWithinTheProcessBudget) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    constexpr std::size_t kBase = BlockCache::kBaseSlots + 1;
    const uint64_t before = BlockCache::heldBytes();
    BudgetScope budget(before + 10 * kMiB);
    TempDir dir;
    std::vector<uint8_t> bytes(16 * kMiB);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + i / 1024);
    std::vector<std::unique_ptr<os::File>> files;
    for (const char* name : {"a", "b", "small"}) {
        files.push_back(os::File::open(dir.path(name), os::Disposition::CreateNew, os::Share::Exclusive, false));
        ASSERT_NE(files.back(), nullptr);
        const std::size_t size = std::string(name) == "small" ? 20000 : bytes.size();
        ASSERT_TRUE(files.back()->writeAt(0, bytes.data(), size));
    }
    const auto readAtRandom = [&](BlockCache& cache, os::File& file, uint64_t span) {
        std::mt19937 rng(5);
        for (int i = 0; i < 40000; ++i) {
            const uint64_t offset = rng() % (span - 300);
            uint8_t got[300];
            ASSERT_EQ(cache.read(file, offset, got, sizeof got).value(), sizeof got);
            ASSERT_TRUE(std::equal(got, got + sizeof got, bytes.begin() + static_cast<std::ptrdiff_t>(offset)));
        }
    };
    {
        BlockCache a(bytes.size()), b(bytes.size()), small(20000);
        readAtRandom(a, *files[0], bytes.size());
        EXPECT_EQ(a.slots(), 2 * kBase - 1) << "grown once past the base, as far as the budget allows";
        readAtRandom(b, *files[1], bytes.size());
        EXPECT_EQ(b.slots(), kBase) << "the budget is spent: only the base size";
        readAtRandom(small, *files[2], 20000);
        EXPECT_LE(small.slots(), 33u);
        EXPECT_LE(BlockCache::heldBytes(), before + 10 * kMiB + kBase * BlockCache::kBlockSize);
    }
    EXPECT_EQ(BlockCache::heldBytes(), before) << "closed caches give their bytes back";

    // One pass over scattered blocks, each met once (here from the end
    // back, so no read continues the last), evicts without ever asking for
    // a block again: the cache keeps its base size.
    BlockCache pass(bytes.size());
    for (uint64_t block = bytes.size() / 1024 - 1; block >= 3; block -= 3) {
        uint8_t got[300];
        ASSERT_EQ(pass.read(*files[0], block * 1024 + 100, got, sizeof got).value(), sizeof got);
        ASSERT_TRUE(std::equal(got, got + sizeof got, bytes.begin() + static_cast<std::ptrdiff_t>(block * 1024 + 100)));
    }
    EXPECT_EQ(pass.slots(), kBase);
}

}  // namespace
}  // namespace vcdx
