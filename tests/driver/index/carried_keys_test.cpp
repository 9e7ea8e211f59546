// Keys carried over from an old tree into the rebuild of a table that lost
// some records: a sound old tree gives the very file the sort gives, and
// any tree that does not hold exactly the kept records' keys in sorted
// order (a key missing, twice, changed, of the wrong record, out of order,
// a broken leaf chain) is refused, so that the rebuild sorts instead.
#include "carried_keys.h"
#include "key_encoding.h"
#include "order_build.h"
#include "tree_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace vcdx::index {
namespace {

constexpr std::size_t kKeyLength = 12;
constexpr uint32_t kOldCount = 3000;

// The old table: record r's key (many shared by several records), whether
// it passes the FOR condition, and whether pack keeps it.
std::string keyOf(uint32_t r) { return encodeText("T" + std::to_string(r * 7919 % 450), kKeyLength); }
bool passes(uint32_t r) { return r % 11 != 5; }
bool kept(uint32_t r) { return r % 10 != 3 && !(r >= 1200 && r < 1260); }

struct Entry {
    std::string key;
    uint32_t record;
    bool operator<(const Entry& o) const { return key != o.key ? key < o.key : record < o.record; }
    bool operator==(const Entry& o) const { return key == o.key && record == o.record; }
};

// What the old tree holds when it is sound: every passing record's key,
// dropped records' included, sorted.
std::vector<Entry> soundEntries() {
    std::vector<Entry> entries;
    for (uint32_t r = 1; r <= kOldCount; ++r)
        if (passes(r)) entries.push_back(Entry{keyOf(r), r});
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A tree bulk-loaded from `entries` as they come, after the two pages of a
// single index file's header.
uint32_t loadTree(MemoryPageStore& store, const std::vector<Entry>& entries) {
    store.allocate();
    store.allocate();
    TreeBuilder builder(store, kKeyLength, ' ', leafWidthsFor(kKeyLength, kOldCount), false);
    for (const Entry& e : entries) EXPECT_TRUE(builder.add(reinterpret_cast<const uint8_t*>(e.key.data()), e.record));
    uint32_t root = kNoPage;
    EXPECT_TRUE(builder.finish(root));
    return root;
}

struct Carry {
    RecordRenumbering renumbering{kOldCount};
    CarriedKeys keys{kKeyLength, ' '};
    std::vector<Entry> expected;  // the kept keys, renumbered, sorted

    // Copies the kept records as pack does; `actualKey` gives each record's
    // key as the table now holds it.
    explicit Carry(const std::function<std::string(uint32_t)>& actualKey = keyOf) {
        uint32_t next = 0;
        for (uint32_t r = 1; r <= kOldCount; ++r) {
            if (!kept(r)) continue;
            renumbering.keep(r, ++next);
            const std::string key = actualKey(r);
            keys.add(next, passes(r) ? reinterpret_cast<const uint8_t*>(key.data()) : nullptr);
            if (passes(r)) expected.push_back(Entry{key, next});
        }
        std::sort(expected.begin(), expected.end());
    }
};

OrderDefinition definition() {
    OrderDefinition def;
    def.type = KeyType::Character;
    def.keyLength = kKeyLength;
    def.keyExpression = "TITLE";
    def.forExpression = "PASSES";
    def.recordCount = kOldCount;
    return def;
}

TEST(CarriedKeys, ASoundTreeGivesTheFileTheSortGives) {
    MemoryPageStore old;
    const uint32_t root = loadTree(old, soundEntries());
    Carry carry;
    ASSERT_TRUE(carry.keys.verify(old, root, carry.renumbering));

    std::vector<Entry> replayed;
    const SortError replay = carry.keys.replay(old, root, carry.renumbering, [&](const uint8_t* key, uint32_t record) {
        replayed.push_back(Entry{std::string(reinterpret_cast<const char*>(key), kKeyLength), record});
        return true;
    });
    ASSERT_TRUE(replay.isOk());
    EXPECT_EQ(replayed, carry.expected);

    OrderDefinition def = definition();
    def.recordCount = carry.renumbering.kept();
    OrderKeys sorted(def, ".", kDefaultRunBytes);
    // The sort takes the keys in record order, as a table is read.
    std::vector<Entry> byRecord = carry.expected;
    std::sort(byRecord.begin(), byRecord.end(), [](const Entry& a, const Entry& b) { return a.record < b.record; });
    for (const Entry& e : byRecord) ASSERT_TRUE(sorted.add(reinterpret_cast<const uint8_t*>(e.key.data()), e.record).isOk());
    OrderKeys carried(def, ".", kDefaultRunBytes);
    carried.takeKeysFrom([&](const KeyOut& out) { return carry.keys.replay(old, root, carry.renumbering, out); },
                         carry.keys.keys());
    MemoryPageStore fromSort, fromTree;
    ASSERT_TRUE(sorted.write(fromSort, false, nullptr).isOk());
    ASSERT_TRUE(carried.write(fromTree, false, nullptr).isOk());
    EXPECT_GT(fromSort.bytes().size(), 4u * kPageSize);
    EXPECT_EQ(fromTree.bytes(), fromSort.bytes());
}

// Sets the right link of the first leaf (the leftmost path's end).
void linkFirstLeaf(MemoryPageStore& store, uint32_t root, const std::function<uint32_t(uint32_t first)>& target) {
    Page page{};
    uint32_t at = root;
    for (;;) {
        ASSERT_TRUE(store.read(at, page));
        if (readNodeHeader(page).isLeaf()) break;
        at = readInteriorEntry(page, kKeyLength, 0).child;
    }
    NodeHeader header = readNodeHeader(page);
    header.right = target(at);
    writeNodeHeader(header, page);
    ASSERT_TRUE(store.write(at, page));
}

TEST(CarriedKeys, ATreeThatDoesNotHoldExactlyTheKeptKeysIsRefused) {
    // An entry of a kept record that passes, and one of the same key after it.
    const std::vector<Entry> sound = soundEntries();
    auto keptAt = [&](std::size_t from) {
        while (!kept(sound[from].record)) ++from;
        return from;
    };
    const std::size_t some = keptAt(100);
    std::size_t sameKey = some + 1;
    while (sound[sameKey].key != sound[some].key || !kept(sound[sameKey].record)) ++sameKey;
    const std::size_t other = keptAt(2000);
    ASSERT_NE(sound[some].key, sound[other].key);
    uint32_t failing = 1;
    while (!kept(failing) || passes(failing)) ++failing;

    struct Case {
        const char* name;
        std::function<void(std::vector<Entry>&)> damage;         // of the entries the tree is loaded from
        std::function<std::string(uint32_t)> actualKey;          // the keys the records hold now
        std::function<void(MemoryPageStore&, uint32_t&)> patch;  // of the tree's pages
    };
    const Case cases[] = {
        {"a key missing", [&](std::vector<Entry>& e) { e.erase(e.begin() + static_cast<long>(some)); }, keyOf, nullptr},
        {"a key twice", [&](std::vector<Entry>& e) { e.insert(e.begin() + static_cast<long>(some), e[some]); }, keyOf,
         nullptr},
        {"the key of another record", [&](std::vector<Entry>& e) { e[some].record = e[other].record; }, keyOf, nullptr},
        {"two records' keys swapped", [&](std::vector<Entry>& e) { std::swap(e[some].record, e[other].record); },
         keyOf, nullptr},
        {"a key changed in the record", nullptr,
         [&](uint32_t r) { return r == sound[some].record ? encodeText("CHANGED", kKeyLength) : keyOf(r); }, nullptr},
        {"keys out of order", [&](std::vector<Entry>& e) { std::swap(e[some], e[other]); }, keyOf, nullptr},
        {"equal keys out of record order", [&](std::vector<Entry>& e) { std::swap(e[some], e[sameKey]); }, keyOf,
         nullptr},
        {"a record that fails the FOR condition",
         [&](std::vector<Entry>& e) {
             e.push_back(Entry{keyOf(failing), failing});
             std::sort(e.begin(), e.end());
         },
         keyOf, nullptr},
        {"a record past the old table",
         [&](std::vector<Entry>& e) { e.push_back(Entry{std::string(kKeyLength, '~'), kOldCount + 1}); }, keyOf,
         nullptr},
        {"a leaf chain that loops", nullptr, keyOf,
         [](MemoryPageStore& s, uint32_t& root) { linkFirstLeaf(s, root, [](uint32_t first) { return first; }); }},
        {"a leaf chain that leaves the file", nullptr, keyOf,
         [](MemoryPageStore& s, uint32_t& root) {
             const uint32_t past = static_cast<uint32_t>(s.size());
             linkFirstLeaf(s, root, [past](uint32_t) { return past; });
         }},
        {"a leaf chain cut short", nullptr, keyOf,
         [](MemoryPageStore& s, uint32_t& root) { linkFirstLeaf(s, root, [](uint32_t) { return kNoPage; }); }},
        {"a root outside the file", nullptr, keyOf,
         [](MemoryPageStore& s, uint32_t& root) { root = static_cast<uint32_t>(s.size()) + kPageSize; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Entry> entries = sound;
        if (c.damage) c.damage(entries);
        MemoryPageStore old;
        uint32_t root = loadTree(old, entries);
        if (c.patch) c.patch(old, root);
        Carry carry(c.actualKey);
        EXPECT_FALSE(carry.keys.verify(old, root, carry.renumbering));
    }
}

TEST(CarriedKeys, RecordsGivenOutOfOrderAreRefused) {
    MemoryPageStore old;
    const uint32_t root = loadTree(old, soundEntries());
    struct Case {
        const char* name;
        bool renumberingBroken;  // else the keys come out of order
    } const cases[] = {{"renumbering", true}, {"keys", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordRenumbering renumbering(kOldCount);
        CarriedKeys keys(kKeyLength, ' ');
        uint32_t next = 0;
        for (uint32_t r = 1; r <= kOldCount; ++r) {
            if (!kept(r)) continue;
            ++next;
            // Record 10 is given a second time in place of record 11.
            renumbering.keep(c.renumberingBroken && r == 11 ? 10 : r, next);
            const std::string key = keyOf(r);
            keys.add(!c.renumberingBroken && next == 7 ? 9 : next,
                     passes(r) ? reinterpret_cast<const uint8_t*>(key.data()) : nullptr);
        }
        EXPECT_FALSE(keys.verify(old, root, renumbering));
    }
}

}  // namespace
}  // namespace vcdx::index
