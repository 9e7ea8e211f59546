// Random inserts and removals on a live tree, compared after every batch
// with a sorted set of (key, record): the structure check, walks in both
// directions, key counts, seeks and finds, and every page of the file
// either in the tree or on the free list.
#include "tree_check.h"
#include "tree_cursor.h"
#include "tree_fixture.h"
#include "key_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vcdx::index {
namespace {

using test::FreeListAllocator;
using Model = std::set<std::pair<std::string, uint32_t>>;

struct ModelCase {
    const char* name;
    uint16_t keyLength;
    uint8_t pad;
    bool unique;
    std::size_t target;        // keys the tree grows to
    std::size_t minLevels;     // depth the tree must have reached
    std::function<std::string(std::mt19937&)> key;
};

// Gives gtest the case name to print in place of the bytes of the struct, which include a
// std::function.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

// Draws a length from 0 to length letters from alphabet and pads the rest with spaces. For
// example, length 40 and 3 letters used gives "ABC" followed by 37 spaces, and a draw of 0 gives
// an all-blank key.
std::string textKey(std::mt19937& random, std::size_t length, const char* alphabet, std::size_t letters) {
    // Short words from a few letters: long shared prefixes, many equal
    // keys, trailing pad of every length.
    std::string key;
    const std::size_t used = random() % (length + 1);
    for (std::size_t i = 0; i < used; ++i) key += alphabet[random() % letters];
    key.resize(length, ' ');
    return key;
}

std::string numberKey(std::mt19937& random) {
    // random() % 600 minus 300 spans -300..299, and dividing by 4 gives -75.0..74.75 in quarter
    // steps. That is only 600 distinct keys, so thousands of inserts repeat keys often.
    const auto k = encodeNumber(static_cast<double>(static_cast<int>(random() % 600) - 300) / 4);
    return std::string(k.begin(), k.end());
}

std::vector<ModelCase> cases() {
    return {
        {"text40", 40, ' ', false, 3000, 3, [](std::mt19937& r) { return textKey(r, 40, "AB C", 4); }},
        {"text40unique", 40, ' ', true, 2500, 3, [](std::mt19937& r) { return textKey(r, 40, "ABCDEFGH", 8); }},
        {"text120deep", 120, ' ', false, 1200, 4, [](std::mt19937& r) { return textKey(r, 120, "XY", 2); }},
        // Two entries an interior node, leaves of one or two keys.
        {"text240", 240, ' ', false, 300, 5, [](std::mt19937& r) { return textKey(r, 240, "PQ", 2); }},
        {"number8", 8, 0, false, 4000, 2, numberKey},
        {"number8unique", 8, 0, true, 600, 1, numberKey},
        {"logical1", 1, 0, false, 9000, 2, [](std::mt19937& r) { return std::string(1, r() % 2 ? 'T' : 'F'); }},
    };
}

// Every node of the tree, level by level.
std::vector<uint32_t> treePages(PageStore& store, const TagHeader& tag) {
    // Walks breadth first from the root, collecting each level's children before descending. A
    // failed read returns the pages gathered so far, so the page count check below then fails
    // instead of this walk looping.
    std::vector<uint32_t> all, level{tag.root};
    while (!level.empty()) {
        std::vector<uint32_t> below;
        for (uint32_t offset : level) {
            all.push_back(offset);
            Page page{};
            if (!store.read(offset, page)) return all;
            const NodeHeader header = readNodeHeader(page);
            if (header.isLeaf()) continue;
            for (std::size_t i = 0; i < header.keyCount; ++i)
                below.push_back(readInteriorEntry(page, tag.keyLength, i).child);
        }
        level = std::move(below);
    }
    return all;
}

class TreeModel : public ::testing::TestWithParam<ModelCase> {
protected:
    void verify(const Model& model) {
        ASSERT_TRUE(m_cache.flush().isOk());
        if (m_random() % 3 == 0) m_cache.drop();  // read back from the file now and then
        const TreeReport report = checkTree(m_store, m_tag, m_case.pad, m_case.unique);
        // gtest builds the streamed message only on failure, so front() is reached only when
        // problems is not empty.
        ASSERT_TRUE(report.problems.empty()) << report.problems.front();
        m_levels = std::max(m_levels, report.levels);
        // The model orders by key, then record, so equal keys must come out of the tree in
        // ascending record order.
        std::vector<std::pair<std::string, uint32_t>> expected(model.begin(), model.end());
        std::vector<std::pair<std::string, uint32_t>> found;
        for (const LeafKey& k : report.keys) found.emplace_back(k.key, k.record);
        ASSERT_EQ(found, expected);

        TreeCursor cursor(m_cache, m_shape);
        std::vector<std::pair<std::string, uint32_t>> walked;
        bool on = false;
        ASSERT_TRUE(cursor.first(on).isOk());
        while (on) {
            // key() points at exactly keyLength bytes with no terminator, so the string is built
            // with an explicit length.
            walked.emplace_back(std::string(reinterpret_cast<const char*>(cursor.key()), m_case.keyLength), cursor.record());
            ASSERT_TRUE(cursor.next(on).isOk());
        }
        ASSERT_EQ(walked, expected);
        walked.clear();
        ASSERT_TRUE(cursor.last(on).isOk());
        while (on) {
            walked.emplace_back(std::string(reinterpret_cast<const char*>(cursor.key()), m_case.keyLength), cursor.record());
            ASSERT_TRUE(cursor.previous(on).isOk());
        }
        // The backward walk collects entries in descending order, so reversing it lets it be
        // compared with the same expected vector.
        std::reverse(walked.begin(), walked.end());
        ASSERT_EQ(walked, expected);

        uint64_t count = 0;
        ASSERT_TRUE(cursor.count(count).isOk());
        ASSERT_EQ(count, model.size());

        for (int probe = 0; probe < 20; ++probe) {
            const std::string key = m_case.key(m_random);
            // Seeks use a prefix of 1..keyLength bytes. The expected hit is the first model entry
            // whose leading length bytes compare at or above the prefix, which is the lowest
            // record among equal keys.
            const std::size_t length = 1 + m_random() % m_case.keyLength;
            const auto expect = std::find_if(model.begin(), model.end(), [&](const auto& e) {
                return e.first.compare(0, length, key, 0, length) >= 0;
            });
            bool positioned = false;
            ASSERT_TRUE(cursor.seek(reinterpret_cast<const uint8_t*>(key.data()), length, positioned).isOk());
            ASSERT_EQ(positioned, expect != model.end());
            if (positioned) {
                EXPECT_EQ(cursor.record(), expect->second);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(cursor.key()), m_case.keyLength), expect->first);
            }
        }
        if (!model.empty()) {
            auto pick = model.begin();
            std::advance(pick, m_random() % model.size());
            bool hit = false;
            ASSERT_TRUE(cursor.find(reinterpret_cast<const uint8_t*>(pick->first.data()), pick->second, hit).isOk());
            ASSERT_TRUE(hit);
            EXPECT_EQ(cursor.record(), pick->second);
            // Records handed out stay far below 0xFFFFFF, so an existing key paired with this
            // record must not be found.
            ASSERT_TRUE(cursor.find(reinterpret_cast<const uint8_t*>(pick->first.data()), 0xFFFFFF, hit).isOk());
            EXPECT_FALSE(hit);
        }

        std::vector<uint32_t> pages = treePages(m_store, m_tag);
        pages.insert(pages.end(), m_allocator.freePages().begin(), m_allocator.freePages().end());
        std::sort(pages.begin(), pages.end());
        ASSERT_TRUE(std::adjacent_find(pages.begin(), pages.end()) == pages.end()) << "a free page is in the tree";
        // The two header pages at offsets 0 and kPageSize are neither tree nodes nor free. Every
        // other page of the store must be one or the other, with no duplicates, as checked just
        // above.
        ASSERT_EQ(pages.size() + 2, m_store.size() / kPageSize) << "pages neither in the tree nor free";
        // Lets the cache exceed its capacity by fewer than 20 pages at a flush point.
        EXPECT_LT(m_cache.size(), m_cache.capacity() + 20);
    }

    // Members initialise in declaration order: m_tag needs m_store and m_case, and m_shape needs
    // m_tag, so reordering these lines breaks construction.
    ModelCase m_case = GetParam();
    MemoryPageStore m_store;
    TagHeader m_tag = test::makeEmptyTree(m_store, m_case.keyLength, m_case.pad);
    TreeShape m_shape = test::shapeOf(m_tag, m_case.pad, m_case.unique);
    // Small, so that trims (of changed pages too) happen between updates.
    PageCache m_cache{m_store, 40};
    FreeListAllocator m_allocator{m_store};
    // A fixed seed makes every run draw the same keys and operations.
    std::mt19937 m_random{7};
    std::size_t m_levels = 0;
};

TEST_P(TreeModel, RandomInsertsAndRemovalsKeepTheTreeEqualToTheModel) {
    TreeUpdate update(m_cache, m_shape, m_allocator);
    Model model;
    uint32_t nextRecord = 1;
    auto insert = [&] {
        const std::string key = m_case.key(m_random);
        // Record numbers are mostly new, sometimes far beyond the leaf
        // widths the tree started with.
        const uint32_t record = m_random() % 50 == 0 ? 70000 + nextRecord++ : nextRecord++;
        bool inserted = false;
        ASSERT_TRUE(update.insert(reinterpret_cast<const uint8_t*>(key.data()), record, inserted).isOk());
        const auto equal = model.lower_bound({key, 0});
        // Only unique trees refuse a key already present. A refused insert must not enter the
        // model.
        const bool present = m_case.unique && equal != model.end() && equal->first == key;
        ASSERT_EQ(inserted, !present);
        if (inserted) model.emplace(key, record);
    };
    auto remove = [&] {
        if (model.empty()) return;
        auto pick = model.begin();
        std::advance(pick, m_random() % model.size());
        bool found = false;
        ASSERT_TRUE(update.remove(reinterpret_cast<const uint8_t*>(pick->first.data()), pick->second, found).isOk());
        ASSERT_TRUE(found);
        model.erase(pick);
    };
    // For example, text240 has target 300, giving batch 25, so phase 0 runs about 300 operations,
    // 90% of them inserts. The floor of 20 keeps small targets from giving tiny batches.
    const std::size_t batch = std::max<std::size_t>(m_case.target / 12, 20);
    // Grow, churn, shrink to nothing, grow again from the free list.
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(phase);
        for (int round = 0; round < 12; ++round) {
            for (std::size_t i = 0; i < batch; ++i) {
                const unsigned dice = m_random() % 10;
                // Phases 0 and 3 insert 9 times in 10, phase 1 half the time, and phase 2 once in
                // 10.
                const bool grow = phase == 0 || phase == 3 ? dice < 9 : phase == 1 ? dice < 5 : dice < 1;
                if (grow) insert(); else remove();
                // The last two rounds of phase 2 add a removal per step to speed the shrinking.
                if (phase == 2 && round >= 10) remove();
                // An ASSERT inside the lambdas only returns from the lambda, so the test body
                // checks for a fatal failure and stops itself.
                if (HasFatalFailure()) return;
            }
            verify(model);
            if (HasFatalFailure()) return;
        }
        if (phase == 2) {
            while (!model.empty()) remove();
            verify(model);
            if (HasFatalFailure()) return;
            Page root{};
            ASSERT_TRUE(m_store.read(m_tag.root, root));
            EXPECT_TRUE(readNodeHeader(root).isLeaf()) << "an emptied tree is an empty root leaf";
        }
    }
    // Starts true so the check passes only if remove actually reports the key as not found.
    bool missing = true;
    const std::string absent(m_case.keyLength, '\x7F');
    ASSERT_TRUE(update.remove(reinterpret_cast<const uint8_t*>(absent.data()), 1, missing).isOk());
    EXPECT_FALSE(missing);
    // The tree must have reached the case's depth and must have both freed and reused pages over
    // the run.
    EXPECT_GE(m_levels, m_case.minLevels);
    EXPECT_GT(m_allocator.released(), 0u);
    EXPECT_GT(m_allocator.reused(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Trees, TreeModel, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ModelCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vcdx::index
