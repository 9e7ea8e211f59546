// Changes to trees in particular shapes: a full root leaf, a cursor whose
// key is removed under it, damaged trees that must give errors rather than
// hang or overrun, and the trees of index files written by other programs.
#include "index_file.h"
#include "tree_check.h"
#include "tree_cursor.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>

namespace vcdx::index {
namespace {

using test::FreeListAllocator;

std::string textKey(const std::string& text, std::size_t length) {
    std::string key = text;
    key.resize(length, ' ');
    return key;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct Tree {
    explicit Tree(uint16_t keyLength, bool unique = false)
        : tag(test::makeEmptyTree(store, keyLength, ' ')), shape(test::shapeOf(tag, ' ', unique)) {}
    IndexError insert(const std::string& key, uint32_t record) {
        bool inserted = false;
        return update.insert(bytes(key), record, inserted);
    }
    TreeReport check() {
        EXPECT_TRUE(cache.flush().isOk());
        return checkTree(store, tag, ' ', shape.unique);
    }

    MemoryPageStore store;
    TagHeader tag;
    TreeShape shape;
    PageCache cache{store};
    FreeListAllocator allocator{store};
    TreeUpdate update{cache, shape, allocator};
};

TEST(TreeEdit, AFullRootLeafSplitsUnderTheSameRootPage) {
    Tree tree(10);
    Page root{};
    std::size_t keys = 0;
    for (;; ++keys) {
        ASSERT_TRUE(tree.insert(textKey("K" + std::to_string(100000 + keys * 7), 10), static_cast<uint32_t>(keys + 1)).isOk());
        ASSERT_TRUE(tree.cache.flush().isOk());
        ASSERT_TRUE(tree.store.read(tree.tag.root, root));
        if (!readNodeHeader(root).isLeaf()) break;
    }
    const NodeHeader header = readNodeHeader(root);
    EXPECT_EQ(header.attributes, kAttributeRoot);
    EXPECT_EQ(header.keyCount, 2);
    EXPECT_EQ(header.left, kNoPage);
    EXPECT_EQ(header.right, kNoPage);
    const TreeReport report = tree.check();
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    EXPECT_EQ(report.keys.size(), keys + 1);
    EXPECT_EQ(report.levels, 2u);
}

TEST(TreeEdit, ACursorWhoseKeyWasRemovedGoesOnFromWhereItStood) {
    struct Case {
        const char* name;
        bool forward;
        const char* expected;  // key reached by the move
    };
    const Case cases[] = {{"next", true, "D"}, {"previous", false, "B"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree(4);
        for (const char* k : {"A", "B", "C", "D", "E"}) ASSERT_TRUE(tree.insert(textKey(k, 4), k[0]).isOk());
        TreeCursor cursor(tree.cache, tree.shape);
        bool on = false;
        ASSERT_TRUE(cursor.seek(bytes(textKey("C", 4)), 4, on).isOk());
        ASSERT_TRUE(on);
        bool found = false;
        ASSERT_TRUE(tree.update.remove(bytes(textKey("C", 4)), 'C', found).isOk());
        ASSERT_TRUE(found);
        bool moved = false;
        ASSERT_TRUE((c.forward ? cursor.next(moved) : cursor.previous(moved)).isOk());
        ASSERT_TRUE(moved);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(cursor.key()), 4), textKey(c.expected, 4));
    }
}

TEST(TreeEdit, InsertsAtTheEndFillTheirLeaves) {
    // Keys arriving in order (new records of a growing table) leave full
    // leaves behind instead of half-empty ones.
    Tree tree(8);
    for (uint32_t r = 1; r <= 2000; ++r) {
        char key[9];
        std::snprintf(key, sizeof key, "%08u", r);
        ASSERT_TRUE(tree.insert(key, r).isOk());
    }
    const TreeReport report = tree.check();
    ASSERT_TRUE(report.problems.empty()) << report.problems.front();
    const uint64_t pages = tree.store.size() / kPageSize;
    MemoryPageStore bulk;
    TreeBuilder builder(bulk, 8, ' ', leafWidthsFor(8, 0), false);
    for (const LeafKey& k : report.keys) builder.add(bytes(k.key), k.record);
    uint32_t root = 0;
    ASSERT_TRUE(builder.finish(root));
    // A bulk build gives each leaf the narrowest entries its keys allow (2
    // bytes here where the update path writes 3), so it needs up to a third
    // fewer leaves; half-empty leaves would still need twice as many.
    EXPECT_LE(pages, bulk.size() / kPageSize * 4 / 3 + 4) << "about as many pages as a bulk build";
}

TEST(TreeEdit, AFullLeafHandsItsUpperKeysToARightNeighbourWithRoom) {
    // Keys in order leave full leaves and a newest leaf holding one key; a
    // key then put into the first leaf that was split at the end splits it
    // again, and its right neighbour is the leaf that split gave it.
    struct Case {
        const char* name;
        int leafSplits;       // splits of full leaves at the end before the insert
        uint64_t newPages;    // pages the insert adds
    };
    const Case cases[] = {{"neighbour with room takes the upper keys", 1, 0},
                          {"full neighbour: a new leaf", 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree(10);
        auto key = [](uint32_t i) { return textKey("K" + std::to_string(100000 + i), 10); };
        uint32_t count = 0;
        uint32_t firstSplitAt = 0;  // keys when the first leaf split at the end
        int splits = -1;            // the root's split comes first
        uint64_t pages = tree.store.size() / kPageSize;
        while (splits < c.leafSplits) {
            ASSERT_TRUE(tree.insert(key(count), count + 1).isOk());
            ++count;
            const uint64_t now = tree.store.size() / kPageSize;
            if (now != pages && ++splits == 1) firstSplitAt = count;
            pages = now;
        }
        const uint32_t newest = static_cast<uint32_t>((pages - 1) * kPageSize);
        // Between the last two keys the split leaf kept.
        const std::string between = "K" + std::to_string(100000 + firstSplitAt - 3) + "5";
        ASSERT_TRUE(tree.insert(textKey(between, 10), count + 1).isOk());
        EXPECT_EQ(tree.store.size() / kPageSize - pages, c.newPages);
        const TreeReport report = tree.check();
        ASSERT_TRUE(report.problems.empty()) << report.problems.front();
        EXPECT_EQ(report.keys.size(), count + 1u);
        Page leaf{};
        ASSERT_TRUE(tree.store.read(newest, leaf));
        EXPECT_EQ(readNodeHeader(leaf).keyCount > 1, c.newPages == 0) << "keys in the newest leaf";
    }
}

// Damage written into a sound two-level tree.
struct Damage {
    const char* name;
    std::function<void(Page& root, Page& firstLeaf, uint32_t rootOffset)> apply;
};

TEST(TreeEdit, DamagedTreesGiveIndexPageErrors) {
    const std::vector<Damage> cases = {
        {"child is the root", [](Page& root, Page&, uint32_t r) { writeBe32(&root[kNodeHeaderSize + 10 + 4], r); }},
        {"child outside the file", [](Page& root, Page&, uint32_t) { writeBe32(&root[kNodeHeaderSize + 10 + 4], 0x7FFFFE00); }},
        {"child not on a page", [](Page& root, Page&, uint32_t) { writeBe32(&root[kNodeHeaderSize + 10 + 4], 1536 + 3); }},
        {"interior without keys", [](Page& root, Page&, uint32_t) { writeLe16(&root[2], 0); }},
        {"interior overfull", [](Page& root, Page&, uint32_t) { writeLe16(&root[2], 200); }},
        {"leaf entry width 0", [](Page&, Page& leaf, uint32_t) { leaf[23] = 0; }},
        {"leaf key count past the page", [](Page&, Page& leaf, uint32_t) { writeLe16(&leaf[2], 400); }},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        Tree tree(10);
        uint32_t r = 1;
        while (true) {
            ASSERT_TRUE(tree.insert(textKey("KEY" + std::to_string(r), 10), r).isOk());
            ++r;
            ASSERT_TRUE(tree.cache.flush().isOk());
            Page root{};
            tree.store.read(tree.tag.root, root);
            if (!readNodeHeader(root).isLeaf()) break;
        }
        Page root{}, leaf{};
        tree.store.read(tree.tag.root, root);
        const uint32_t leafOffset = readInteriorEntry(root, 10, 0).child;
        tree.store.read(leafOffset, leaf);
        d.apply(root, leaf, tree.tag.root);
        tree.store.write(tree.tag.root, root);
        tree.store.write(leafOffset, leaf);
        tree.cache.drop();

        TreeCursor cursor(tree.cache, tree.shape);
        bool on = false;
        IndexError error = cursor.first(on);
        if (error.isOk()) {  // damage past the first leaf shows on the walk
            for (int steps = 0; on && error.isOk() && steps < 100000; ++steps) error = cursor.next(on);
        }
        EXPECT_EQ(error.code, kIndexPageError);
        bool found = false;
        error = tree.update.remove(bytes(textKey("KEY1", 10)), 1, found);
        EXPECT_EQ(error.code, kIndexPageError);
    }
}

TEST(TreeEdit, ALeafChainLoopEndsTheCount) {
    Tree tree(10);
    for (uint32_t r = 1; r <= 300; ++r) ASSERT_TRUE(tree.insert(textKey("KEY" + std::to_string(r), 10), r).isOk());
    ASSERT_TRUE(tree.cache.flush().isOk());
    Page root{}, leaf{};
    tree.store.read(tree.tag.root, root);
    const uint32_t second = readInteriorEntry(root, 10, 1).child;
    tree.store.read(second, leaf);
    writeLe32(&leaf[8], readInteriorEntry(root, 10, 0).child);  // right link back to the first leaf
    tree.store.write(second, leaf);
    tree.cache.drop();
    TreeCursor cursor(tree.cache, tree.shape);
    uint64_t count = 0;
    EXPECT_EQ(cursor.count(count).code, kIndexPageError);
}

// Trees written by other programs: leaves of narrow and changing record
// widths, attribute bits beside root and leaf. Half of each tag's keys are
// removed and as many inserted with record numbers none of the leaves can
// hold; the tree must stay sound and hold exactly the expected keys.
TEST(TreeEdit, TreesOfOtherProgramsTakeChanges) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(VCDX_FIXTURES_DIR);
    std::size_t changedTags = 0;
    for (const char* name : {"vfp-app-cn/hanzi.cdx", "vfp-app-cn/TmpPackBom.CDX", "rooms-cdx/rooms.cdx",
                             "vfp-xsource/foxref_ref.cdx"}) {
        SCOPED_TRACE(name);
        std::ifstream in(dir / name, std::ios::binary);
        ASSERT_TRUE(in) << "fixture missing";
        std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MemoryPageStore store(image);
        IndexFileReader reader(store);
        ASSERT_TRUE(reader.open().isOk());
        for (const TagInfo& info : reader.tags()) {
            SCOPED_TRACE(info.name);
            const uint8_t pad = info.header.keyLength == 8 ? 0 : ' ';
            if (!checkTree(store, info.header, pad, false).problems.empty()) continue;  // not in byte order
            std::vector<LeafKey> keys;
            ASSERT_TRUE(reader.readAll(info.header, pad, keys).isOk());
            std::multiset<std::pair<std::string, uint32_t>> model;
            for (const LeafKey& k : keys) model.emplace(k.key, k.record);

            PageCache cache(store);
            FreeListAllocator allocator(store);
            TreeShape shape = test::shapeOf(info.header, pad, false);
            TreeUpdate update(cache, shape, allocator);
            for (std::size_t i = 0; i < keys.size(); i += 2) {
                bool found = false;
                ASSERT_TRUE(update.remove(bytes(keys[i].key), keys[i].record, found).isOk());
                ASSERT_TRUE(found);
                model.erase(model.find({keys[i].key, keys[i].record}));
                const uint32_t record = 1000000 + static_cast<uint32_t>(i);
                bool inserted = false;
                ASSERT_TRUE(update.insert(bytes(keys[(i * 7) % keys.size()].key), record, inserted).isOk());
                model.emplace(keys[(i * 7) % keys.size()].key, record);
            }
            for (uint32_t i = 0; i < 40; ++i) {  // empty tags too
                std::string key(info.header.keyLength, static_cast<char>(pad));
                key[0] = static_cast<char>('A' + i % 26);
                if (key.size() > 1) key[1] = static_cast<char>('a' + i / 26);
                bool inserted = false;
                ASSERT_TRUE(update.insert(bytes(key), 2000000 + i, inserted).isOk());
                model.emplace(key, 2000000 + i);
            }
            ASSERT_TRUE(cache.flush().isOk());
            const TreeReport report = checkTree(store, info.header, pad, false);
            ASSERT_TRUE(report.problems.empty()) << report.problems.front();
            std::vector<std::pair<std::string, uint32_t>> found;
            for (const LeafKey& k : report.keys) found.emplace_back(k.key, k.record);
            const std::vector<std::pair<std::string, uint32_t>> expected(model.begin(), model.end());
            ASSERT_EQ(found, expected);
            ++changedTags;
        }
    }
    EXPECT_GT(changedTags, 5u);
}

}  // namespace
}  // namespace vcdx::index
