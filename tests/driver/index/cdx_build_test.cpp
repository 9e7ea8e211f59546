// Building trees and whole index files from sorted keys, read back by the
// reader and verified by the tree check; and the tree check itself finding
// damage in a good tree.
#include "index_file.h"
#include "index_writer.h"
#include "key_encoding.h"
#include "tree_builder.h"
#include "tree_check.h"
#include "tree_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vcdx::index {
namespace {

// One tag to build. `key` draws from the engine shared over all records of the tag; it is null
// only for the case with zero records, where it is never called.
struct TagCase {
    const char* name;
    KeyType type;
    std::size_t keyLength;
    std::size_t records;
    bool unique;
    std::function<std::string(std::mt19937&, std::size_t record)> key;
};

// The length is drawn from 0 to keyLength, and the letters come from the first `alphabet`
// capitals. With alphabet 2, only A and B appear, so keys repeat often. encodeText pads the result
// to keyLength.
std::string randomText(std::mt19937& random, std::size_t keyLength, std::size_t alphabet) {
    std::string key;
    const std::size_t used = random() % (keyLength + 1);
    for (std::size_t i = 0; i < used; ++i) key += static_cast<char>('A' + random() % alphabet);
    return encodeText(key, keyLength);
}

std::string numberKey(double value) {
    const auto bytes = encodeNumber(value);
    return std::string(bytes.begin(), bytes.end());
}

// The cases cover an empty tree, one key, many distinct keys, heavy duplicates, all-blank keys, a
// unique tag with few distinct keys, and 240-byte keys. AMOUNT uses integers from -10000 to 10000
// divided by 4, so values run from -2500 to 2500 in quarter steps. The remaining cases are date
// and logical keys.
const std::vector<TagCase>& tagCases() {
    static const std::vector<TagCase> cases = {
        {"EMPTY", KeyType::Character, 20, 0, false, nullptr},
        {"ONE", KeyType::Character, 10, 1, false, [](std::mt19937&, std::size_t) { return encodeText("ABBA", 10); }},
        {"TITLE", KeyType::Character, 40, 20000, false, [](std::mt19937& r, std::size_t) { return randomText(r, 40, 26); }},
        {"DUPS", KeyType::Character, 30, 5000, false, [](std::mt19937& r, std::size_t) { return randomText(r, 30, 2); }},
        {"BLANKS", KeyType::Character, 12, 3000, false, [](std::mt19937&, std::size_t) { return std::string(12, ' '); }},
        {"UNIQUE", KeyType::Character, 16, 8000, true, [](std::mt19937& r, std::size_t) { return randomText(r, 3, 4) + std::string(13, ' '); }},
        {"LONGKEY", KeyType::Character, 240, 3000, false, [](std::mt19937& r, std::size_t) { return randomText(r, 240, 3); }},
        {"AMOUNT", KeyType::Numeric, 8, 30000, false,
         [](std::mt19937& r, std::size_t) { return numberKey(static_cast<double>(static_cast<int>(r() % 20001) - 10000) / 4); }},
        {"RELEASED", KeyType::Date, 8, 2000, false,
         [](std::mt19937& r, std::size_t) { const auto k = encodeDate(2440588 + r() % 20000); return std::string(k.begin(), k.end()); }},
        {"OWNED", KeyType::Logical, 1, 5000, false, [](std::mt19937& r, std::size_t) { return std::string(1, r() % 2 ? 'T' : 'F'); }},
    };
    return cases;
}

std::vector<LeafKey> makeKeys(const TagCase& c) {
    // The seed depends only on the case, so calling makeKeys again yields the same keys. The tests
    // rely on this when they build the expected list afresh.
    std::mt19937 random(static_cast<unsigned>(c.records * 31 + c.keyLength));
    std::vector<LeafKey> keys;
    for (std::size_t record = 1; record <= c.records; ++record)
        keys.push_back(LeafKey{static_cast<uint32_t>(record), c.key(random, record)});
    // The sort is stable and compares keys only, so records with equal keys stay in ascending
    // record order, the order the tree must hold.
    std::stable_sort(keys.begin(), keys.end(), [](const LeafKey& a, const LeafKey& b) { return a.key < b.key; });
    return keys;
}

// For a unique tag only the first entry of each key survives; after the stable sort that is its
// lowest record number.
std::vector<LeafKey> expectedKeys(const TagCase& c, const std::vector<LeafKey>& sorted) {
    if (!c.unique) return sorted;
    std::vector<LeafKey> kept;
    for (const LeafKey& key : sorted)
        if (kept.empty() || kept.back().key != key.key) kept.push_back(key);
    return kept;
}

uint32_t buildTree(PageStore& store, const TagCase& c, const std::vector<LeafKey>& keys) {
    // The leaf widths are sized from key length and record count. The pad byte depends on the key
    // type, so trailing pad compresses the same way in builder and checker.
    TreeBuilder builder(store, c.keyLength, padByte(c.type), leafWidthsFor(c.keyLength, c.records), c.unique);
    for (const LeafKey& key : keys) EXPECT_TRUE(builder.add(reinterpret_cast<const uint8_t*>(key.key.data()), key.record));
    uint32_t root = kNoPage;
    EXPECT_TRUE(builder.finish(root));
    return root;
}

TagHeader headerFor(const TagCase& c, uint32_t root, bool compound) {
    TagHeader header;
    header.root = root;
    header.keyLength = static_cast<uint16_t>(c.keyLength);
    header.options = static_cast<uint8_t>(kOptionCompact | (compound ? kOptionCompound : 0) | (c.unique ? kOptionUnique : 0));
    header.keyExpression = c.name;
    return header;
}

void expectSameKeys(const std::vector<LeafKey>& got, const std::vector<LeafKey>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].key, want[i].key) << i;
        ASSERT_EQ(got[i].record, want[i].record) << i;
    }
}

// Each tag's header page is allocated before its tree, so every tag's pages follow its own header
// in the shared store.
TEST(IndexBuild, CompoundFileWithTagsOfEveryKind) {
    MemoryPageStore store;
    ASSERT_TRUE(writeEmptyCompound(store).isOk());
    for (const TagCase& c : tagCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<LeafKey> keys = makeKeys(c);
        const uint32_t header = allocateTagHeader(store);
        ASSERT_NE(header, kNoPage);
        const uint32_t root = buildTree(store, c, keys);
        const IndexError error = finishCompoundTag(store, header, c.name, headerFor(c, root, true));
        ASSERT_TRUE(error.isOk()) << error.text;
    }
    IndexFileReader reader(store);
    ASSERT_TRUE(reader.open().isOk());
    ASSERT_EQ(reader.tags().size(), tagCases().size());
    EXPECT_EQ(reader.fileHeader().options, 0xE0);
    EXPECT_EQ(reader.fileHeader().root, 1024u);   // the directory still fits its first leaf
    for (const TagCase& c : tagCases()) {
        SCOPED_TRACE(c.name);
        const auto tag = std::find_if(reader.tags().begin(), reader.tags().end(),
                                      [&](const TagInfo& t) { return t.name == c.name; });
        ASSERT_NE(tag, reader.tags().end());
        EXPECT_EQ(tag->header.keyExpression, c.name);
        const TreeReport report = checkTree(store, tag->header, padByte(c.type), c.unique);
        for (const std::string& p : report.problems) ADD_FAILURE() << p;
        expectSameKeys(report.keys, expectedKeys(c, makeKeys(c)));
        // Only TITLE and AMOUNT exceed 10000 records, so the three-level check applies to them
        // alone.
        if (c.records > 10000) {
            EXPECT_GE(report.levels, 3u);
        }
    }
    // The directory is a tree like any other.
    const TreeReport directory = checkTree(store, reader.fileHeader(), ' ', true);
    EXPECT_TRUE(directory.problems.empty());
}

// On an empty store the first tag header lands at offset 0, which leaves no room for a directory.
TEST(IndexBuild, SingleIndexFilesHoldTheirTreeFrom1024) {
    for (const TagCase& c : tagCases()) {
        SCOPED_TRACE(c.name);
        MemoryPageStore store;
        ASSERT_EQ(allocateTagHeader(store), 0u);
        const uint32_t root = buildTree(store, c, makeKeys(c));
        ASSERT_TRUE(finishSingleIndex(store, headerFor(c, root, false)).isOk());
        IndexFileReader reader(store);
        ASSERT_TRUE(reader.open().isOk());
        EXPECT_FALSE(reader.compound());
        const TreeReport report = checkTree(store, reader.tags()[0].header, padByte(c.type), c.unique);
        EXPECT_TRUE(report.problems.empty());
        expectSameKeys(report.keys, expectedKeys(c, makeKeys(c)));
        // An empty tree still gets one root leaf at 1024; its attribute word and its free-space
        // field at offset 12 are read directly.
        if (c.records == 0) {
            EXPECT_EQ(root, 1024u);
            EXPECT_EQ(readLe16(&store.bytes()[1024]), 3);      // empty root leaf
            EXPECT_EQ(readLe16(&store.bytes()[1024 + 12]), 488);
        }
    }
}

TEST(IndexBuild, DirectoryGrowsBeyondOneLeafAndWideOffsets) {
    // 60 tags of key length 10 overflow one directory leaf; header offsets
    // beyond 65535 need record fields wider than 16 bits.
    MemoryPageStore store;
    ASSERT_TRUE(writeEmptyCompound(store).isOk());
    const TagCase c{"T", KeyType::Character, 10, 1, false, [](std::mt19937&, std::size_t) { return encodeText("X", 10); }};
    std::vector<std::string> names;
    for (int i = 0; i < 160; ++i) {
        const std::string name = "TAG" + std::to_string(1000 + i) + "_LONGNAME";  // cut to 10
        const uint32_t header = allocateTagHeader(store);
        const uint32_t root = buildTree(store, c, makeKeys(c));
        ASSERT_TRUE(finishCompoundTag(store, header, name, headerFor(c, root, true)).isOk());
        names.push_back(directoryKey(name));
    }
    IndexFileReader reader(store);
    ASSERT_TRUE(reader.open().isOk());
    ASSERT_EQ(reader.tags().size(), 160u);
    // 160 tags of one key each force the directory past a single leaf. Names are cut to 10
    // characters, so "TAG1000_LONGNAME" is stored as "TAG1000_LO".
    EXPECT_EQ(reader.tags()[0].name, "TAG1000_LO");
    EXPECT_GT(reader.tags().back().headerOffset, 65535u);
    const TreeReport directory = checkTree(store, reader.fileHeader(), ' ', true);
    EXPECT_TRUE(directory.problems.empty());
    EXPECT_GE(directory.levels, 2u);
}

// leafWidthsFor(4, 100) sizes record fields for numbers up to 100, so 1 << 20 (1048576) cannot be
// stored. The failed add also makes finish fail.
TEST(IndexBuild, RecordNumberBeyondTheLeafWidthFailsTheBuild) {
    MemoryPageStore store;
    ASSERT_EQ(allocateTagHeader(store), 0u);
    TreeBuilder builder(store, 4, ' ', leafWidthsFor(4, 100), false);
    EXPECT_TRUE(builder.add(reinterpret_cast<const uint8_t*>("AAAA"), 100));
    EXPECT_FALSE(builder.add(reinterpret_cast<const uint8_t*>("AAAB"), 1u << 20));
    uint32_t root = 0;
    EXPECT_FALSE(builder.finish(root));
}

// The check is the oracle of the build tests and of vcdx check: it must
// see each kind of damage.
TEST(TreeCheck, FindsEachKindOfDamage) {
    // This starts from a tree that checks clean, so each case's problem comes from its damage
    // alone.
    const TagCase& c = tagCases()[2];  // TITLE: two levels or more
    MemoryPageStore good;
    ASSERT_EQ(allocateTagHeader(good), 0u);
    const uint32_t root = buildTree(good, c, makeKeys(c));
    const TagHeader header = headerFor(c, root, false);
    ASSERT_TRUE(finishSingleIndex(good, header).isOk());
    ASSERT_TRUE(checkTree(good, header, ' ', false).problems.empty());
    // The walk follows each interior node's first child down to the leftmost leaf. The child's
    // page number is read big-endian after the node's 12-byte header, the first key and its 4-byte
    // record field.
    uint32_t firstLeaf = root;
    while ((readLe16(&good.bytes()[firstLeaf]) & kAttributeLeaf) == 0)
        firstLeaf = readBe32(&good.bytes()[firstLeaf + 12 + c.keyLength + 4]);

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } const cases[] = {
        {"right link of a leaf", [&](std::vector<uint8_t>& b) { writeLe32(&b[firstLeaf + 8], kNoPage); }},
        {"left link of a leaf", [&](std::vector<uint8_t>& b) { writeLe32(&b[firstLeaf + 4], firstLeaf); }},
        {"parent key", [&](std::vector<uint8_t>& b) { b[root + 12] ^= 0x01; }},
        {"parent record", [&](std::vector<uint8_t>& b) { b[root + 12 + c.keyLength + 3] ^= 0x01; }},
        {"root attribute on a leaf", [&](std::vector<uint8_t>& b) { b[firstLeaf] |= kAttributeRoot; }},
        {"free space field", [&](std::vector<uint8_t>& b) { writeLe16(&b[firstLeaf + 12], readLe16(&b[firstLeaf + 12]) + 1); }},
        {"keys out of order", [&](std::vector<uint8_t>& b) {
             // Two different neighbouring keys of a leaf swapped, the leaf re-encoded.
             uint32_t leaf = firstLeaf;
             Page page{};
             std::vector<LeafKey> keys;
             std::string why;
             std::size_t i = 0;
             while (true) {
                 std::memcpy(page.data(), &b[leaf], kPageSize);
                 ASSERT_TRUE(decodeLeaf(page, c.keyLength, ' ', keys, why));
                 // This finds the first pair of neighbouring keys that differ. A leaf whose keys
                 // are all equal has none, and the loop then moves to the right sibling.
                 for (i = 0; i + 1 < keys.size() && keys[i].key == keys[i + 1].key;) ++i;
                 if (i + 1 < keys.size()) break;
                 leaf = readNodeHeader(page).right;
                 ASSERT_NE(leaf, kNoPage);
             }
             std::swap(keys[i], keys[i + 1]);
             // The leaf is re-encoded with its own field widths, so the swapped keys fit the page
             // exactly as before.
             LeafWriter writer(c.keyLength, ' ', leafWidthsOf(page));  // the leaf's own widths
             const NodeHeader node = readNodeHeader(page);
             writer.reset(node.attributes, node.left, node.right);
             for (const LeafKey& k : keys) ASSERT_TRUE(writer.add(reinterpret_cast<const uint8_t*>(k.key.data()), k.record));
             std::memcpy(&b[leaf], writer.page().data(), kPageSize);
         }},
        {"child loop", [&](std::vector<uint8_t>& b) { writeBe32(&b[root + 12 + c.keyLength + 4], root); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case damages a fresh copy of the good bytes, so damage never accumulates across
        // cases.
        std::vector<uint8_t> bytes = good.bytes();
        k.damage(bytes);
        MemoryPageStore damaged(bytes);
        EXPECT_FALSE(checkTree(damaged, header, ' ', false).problems.empty());
    }
}

}  // namespace
}  // namespace vcdx::index
