// Leaf runs for bitmap building: neighbouring keys that agree on the leading
// bytes a comparison looks at come as one run, and a key that differs from
// the one before only past what the leaf stores (its pad, or bytes below the
// pad the key before had) starts a run of its own.
#include "query_leaf_runs.h"

#include "compact_leaf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vcdx::query {
namespace {

struct KeyRun {
    std::string prefix;
    std::vector<uint32_t> records;
    bool operator==(const KeyRun&) const = default;
};

std::vector<KeyRun> runsOf(const std::vector<std::string>& keys, std::size_t keyLength, std::size_t prefix,
                        std::size_t from = 0) {
    const uint8_t pad = ' ';
    index::LeafWriter writer(keyLength, pad, index::leafWidthsFor(keyLength, 1000));
    writer.reset(index::kAttributeLeaf, index::kNoPage, index::kNoPage);
    uint32_t record = 0;
    for (std::string key : keys) {
        key.resize(keyLength, ' ');
        EXPECT_TRUE(writer.add(reinterpret_cast<const uint8_t*>(key.data()), ++record));
    }
    LeafRuns leaf(keyLength, pad, prefix);
    std::vector<KeyRun> runs;
    bool stopped = false;
    std::string why;
    EXPECT_TRUE(leaf.scan(writer.page(), from,
                          [&](const uint8_t* lead, const uint32_t* records, std::size_t count) {
                              runs.push_back(KeyRun{std::string(reinterpret_cast<const char*>(lead), prefix),
                                                 std::vector<uint32_t>(records, records + count)});
                              return true;
                          },
                          stopped, why))
        << why;
    return runs;
}

TEST(LeafRuns, KeysThatAgreeOnTheLeadingBytesMakeOneRun) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;  // in key order, padded to 6 bytes with blanks
        std::size_t prefix;
        std::size_t from;
        std::vector<KeyRun> want;
    } const cases[] = {
        {"equal keys", {"ROCK", "ROCK", "ROCK", "SOUL"}, 6, 0, {{"ROCK  ", {1, 2, 3}}, {"SOUL  ", {4}}}},
        {"a byte below the pad, then the pad", {"A\x01", "A", "A", "B"}, 6, 0,
         {{std::string("A\x01    ", 6), {1}}, {"A     ", {2, 3}}, {"B     ", {4}}}},
        {"a shorter key after a longer one", {"AB\x01", "AB", "ABC", "ABC"}, 6, 0,
         {{std::string("AB\x01   ", 6), {1}}, {"AB    ", {2}}, {"ABC   ", {3, 4}}}},
        {"only the leading bytes count", {"AB1", "AB2", "AC"}, 2, 0, {{"AB", {1, 2}}, {"AC", {3}}}},
        {"from the middle", {"A", "A", "B", "B"}, 6, 1, {{"A     ", {2}}, {"B     ", {3, 4}}}},
        {"from past a change", {"A\x01", "A", "A"}, 6, 2, {{"A     ", {3}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runsOf(c.keys, 6, c.prefix, c.from), c.want);
    }
}

}  // namespace
}  // namespace vcdx::query
