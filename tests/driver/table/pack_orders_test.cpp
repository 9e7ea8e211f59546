// The orders pack rebuilds: orders whose old trees hold exactly the keys of
// the records kept are loaded from those trees without a sort, and must
// come out byte for byte as a rebuild from the packed records writes them;
// old trees that are stale or damaged (a key changed behind the order, a
// key missing, of another record, out of order) must be left for the sort,
// so that pack still repairs them.
#include "table_fixture.h"

#include "index_file.h"
#include "key_encoding.h"
#include "order_rebuild.h"
#include "tree_check.h"
#include "tree_node.h"

#include "vcdx/codes.h"

#include <functional>
#include <set>

namespace vcdx::test {
namespace {

using index::KeyType;

// Albums: TITLE C 20, PRICE N 8,2, RELEASED D, OWNED L.
const std::vector<FieldDef> kAlbumFields = {
    {"TITLE", FT_CHARACTER, 20}, {"PRICE", FT_NUMERIC, 8, 2}, {"RELEASED", FT_DATE, 8}, {"OWNED", FT_LOGICAL, 1}};
constexpr uint64_t kAlbumHeader = 32 + 4 * 32 + 1;
constexpr uint64_t kAlbumRecord = 1 + 20 + 8 + 8 + 1;
constexpr uint64_t kOwnedAt = 1 + 20 + 8 + 8;  // in a record

std::string titleOf(int r) { return "Song " + std::to_string(r * 37 % 700); }
constexpr bool ownedAt(int r) { return r % 3 == 0; }
constexpr bool goneAt(int r) { return r % 10 == 4 || (r > 500 && r <= 530); }

struct Tag {
    const char* bag;  // file name without extension; null: the production index
    const char* tag;  // null: a single index file
    const char* key;
    const char* forText;
    uint16_t options;
};

class PackOrdersTest : public TableTest {
protected:
    void makeAlbums(int records, const std::vector<Tag>& tags) {
        path = dir.path("ALBUMS.DBF");
        wa = engine.newArea();
        ASSERT_EQ(engine.create(wa, path, kAlbumFields), 1);
        for (int r = 1; r <= records; ++r) {
            ASSERT_EQ(engine.append(wa), 1);
            ASSERT_EQ(engine.putText(wa, 1, titleOf(r).c_str()), 1);
            ASSERT_EQ(engine.putDouble(wa, 2, (r * 53 % 400) * 1.25), 1);
            ASSERT_EQ(engine.putDay(wa, 3, 2440000 + r * 17 % 900), 1);
            ASSERT_EQ(engine.putLogical(wa, 4, ownedAt(r)), 1);
        }
        for (const Tag& t : tags) {
            const std::string bag = t.bag ? dir.path(t.bag) : std::string();
            DBORDERCREATEINFO info{t.bag ? bag.c_str() : nullptr, t.tag, t.key, t.forText, t.options, 0};
            ASSERT_EQ(engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &info), 1)
                << t.key << " " << engine.lastCode();
        }
        for (int r = 1; r <= records; ++r) {
            if (!goneAt(r)) continue;
            ASSERT_EQ(engine.go(wa, r), 1);
            ASSERT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa), 1);
        }
    }
    std::string indexPath(const Tag& t) const {
        return t.bag ? dir.path(t.bag) + (t.tag ? ".CDX" : ".IDX") : path.substr(0, path.size() - 4) + ".CDX";
    }
    std::set<std::string> indexFiles(const std::vector<Tag>& tags) const {
        std::set<std::string> files;
        for (const Tag& t : tags) files.insert(indexPath(t));
        return files;
    }
    void reopen(const std::vector<Tag>& tags) {
        wa = openTable(path);
        std::set<std::string> added;
        for (const Tag& t : tags) {
            if (!added.insert(indexPath(t)).second) continue;
            ASSERT_EQ(engine.orderAdd(wa, t.bag ? indexPath(t).c_str() : nullptr), 1) << engine.lastCode();
        }
    }
    // Packs, then checks every index file: sound trees, and the same bytes
    // as the rebuild from the packed records writes (the change counter
    // aside). Returns the orders pack carried over.
    uint64_t packAndCompare(const std::vector<Tag>& tags) {
        const uint64_t before = ordersCarriedOver();
        EXPECT_EQ(engine.call<PFN_dbfPack>(SLOT_dbfPack, wa), 1) << engine.lastCode();
        const uint64_t carried = ordersCarriedOver() - before;
        std::vector<std::vector<uint8_t>> packed;
        for (const std::string& file : indexFiles(tags)) {
            packed.push_back(readBytes(file));
            checkTrees(file);
        }
        EXPECT_EQ(engine.call<PFN_dbfOrderListRebuild>(SLOT_dbfOrderListRebuild, wa), 1) << engine.lastCode();
        std::size_t i = 0;
        for (const std::string& file : indexFiles(tags)) {
            SCOPED_TRACE(file);
            std::vector<uint8_t> rebuilt = readBytes(file);
            std::vector<uint8_t>& mine = packed[i++];
            EXPECT_GT(mine.size(), 1024u);
            EXPECT_EQ(mine.size(), rebuilt.size());
            if (mine.size() != rebuilt.size() || mine.size() < 12) continue;
            std::fill(mine.begin() + 8, mine.begin() + 12, 0);
            std::fill(rebuilt.begin() + 8, rebuilt.begin() + 12, 0);
            EXPECT_TRUE(mine == rebuilt);
        }
        return carried;
    }
    void checkTrees(const std::string& file) {
        index::MemoryPageSource source(readBytes(file));
        index::IndexFileReader reader(source);
        ASSERT_TRUE(reader.open().isOk()) << file;
        for (const index::TagInfo& t : reader.tags()) {
            SCOPED_TRACE(file + " " + t.name);
            const bool character = t.header.keyExpression.find("TITLE") != std::string::npos;
            const index::TreeReport report = index::checkTree(source, t.header, character ? ' ' : 0,
                                                              (t.header.options & index::kOptionUnique) != 0);
            EXPECT_TRUE(report.problems.empty()) << report.problems.front();
        }
    }

    std::string path;
    WORKAREA* wa = nullptr;
};

TEST_F(PackOrdersTest, SoundOrdersAreCarriedOverAndMatchARebuild) {
    // Every kind of key, a FOR condition, a descending order, a second
    // compound file and a single index file; the unique order is sorted
    // (the first record of a key may be one that goes).
    const std::vector<Tag> tags = {
        {nullptr, "TITLE", "UPPER(TITLE)", nullptr, 0},
        {nullptr, "PRICE", "PRICE", nullptr, 0},
        {nullptr, "RELEASED", "RELEASED", nullptr, OC_DESCENDING},
        {nullptr, "OWNEDT", "TITLE", "OWNED", 0},
        {nullptr, "FIRSTS", "TITLE", nullptr, OC_UNIQUE},
        {"EXTRA", "BYDAY", "DTOS(RELEASED) + TITLE", nullptr, 0},
        {"EXTRA", "NONE", "TITLE", "PRICE < 0", 0},
        {"SINGLE", nullptr, "STR(PRICE, 8, 2) + TITLE", nullptr, 0},
    };
    makeAlbums(3000, tags);
    EXPECT_EQ(packAndCompare(tags), 7u);
    EXPECT_EQ(engine.recCount(wa), 3000u - 300u - 27u);
    ASSERT_EQ(engine.close(wa), 1);
}

// The first leaf of a tag taken apart, changed by `edit` and written back
// with its own widths and links.
void editFirstLeaf(const std::string& file, const std::string& tag, uint8_t pad,
                   const std::function<void(index::LeafNode&, std::size_t keyLength)>& edit) {
    std::vector<uint8_t> bytes = readBytes(file);
    index::MemoryPageSource source(bytes);
    index::IndexFileReader reader(source);
    ASSERT_TRUE(reader.open().isOk());
    const index::TagInfo* info = nullptr;
    for (const index::TagInfo& t : reader.tags())
        if (t.name == tag) info = &t;
    ASSERT_NE(info, nullptr);
    const std::size_t keyLength = info->header.keyLength;
    index::Page page{};
    uint32_t at = info->header.root;
    for (;;) {
        ASSERT_TRUE(source.read(at, page));
        if (index::readNodeHeader(page).isLeaf()) break;
        at = index::readInteriorEntry(page, keyLength, 0).child;
    }
    index::LeafNode node;
    std::string why;
    ASSERT_TRUE(index::decodeLeafNode(page, keyLength, pad, node, why)) << why;
    ASSERT_GT(node.count(), 4u);
    edit(node, keyLength);
    index::Page out{};
    ASSERT_TRUE(index::encodeLeafKeys(node, 0, node.count(), keyLength, pad, index::leafWidthsOf(page),
                                      node.header.attributes, node.header.left, node.header.right, out));
    std::copy(out.begin(), out.end(), bytes.begin() + at);
    writeBytes(file, bytes);
}

// The first two entries of a leaf whose records pack keeps.
std::pair<std::size_t, std::size_t> keptEntries(const index::LeafNode& node) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < node.count() && found.size() < 2; ++i)
        if (!goneAt(static_cast<int>(node.records[i]))) found.push_back(i);
    EXPECT_EQ(found.size(), 2u);
    return {found[0], found[1]};
}

// Two neighbouring entries of records pack keeps whose keys differ in their
// last text byte alone: swapped, they take the same room in the leaf.
std::pair<std::size_t, std::size_t> swappableEntries(const index::LeafNode& node, std::size_t length) {
    for (std::size_t i = 0; i + 1 < node.count(); ++i) {
        const uint8_t* a = node.key(i, length);
        const uint8_t* b = node.key(i + 1, length);
        const std::size_t textLength = length - index::trailingPad(a, length, ' ');
        if (goneAt(static_cast<int>(node.records[i])) || goneAt(static_cast<int>(node.records[i + 1])) ||
            textLength != length - index::trailingPad(b, length, ' ') || textLength == 0)
            continue;
        if (index::sharedPrefix(a, b, length) == textLength - 1) return {i, i + 1};
    }
    ADD_FAILURE() << "no neighbouring keys that differ in their last byte";
    return {0, 1};
}

TEST_F(PackOrdersTest, StaleOrDamagedOrdersAreRebuiltFromTheRecords) {
    const std::vector<Tag> tags = {
        {nullptr, "TITLE", "UPPER(TITLE)", nullptr, 0},
        {nullptr, "OWNED", "PRICE", "OWNED", 0},
        {nullptr, "PRICE", "PRICE", nullptr, 0},
    };
    constexpr int kRecords = 600;
    // A record pack keeps, and one that is not owned.
    constexpr int kChanged = 13;
    const std::string cdx = dir.path("ALBUMS.CDX");
    struct Case {
        const char* name;
        std::function<void(const std::string& table)> damage;  // the files, closed
    };
    const Case cases[] = {
        {"a key changed behind the order",
         [](const std::string& table) {
             patchByte(table, kAlbumHeader + (kChanged - 1) * kAlbumRecord + 1, 'Z');
         }},
        {"a record now passing the FOR condition",
         [](const std::string& table) {
             patchByte(table, kAlbumHeader + (kChanged - 1) * kAlbumRecord + kOwnedAt, 'T');
         }},
        {"a key missing",
         [&](const std::string&) {
             editFirstLeaf(cdx, "TITLE", ' ', [](index::LeafNode& node, std::size_t length) {
                 const std::size_t i = keptEntries(node).first;
                 node.keys.erase(node.keys.begin() + static_cast<long>(i * length),
                                 node.keys.begin() + static_cast<long>((i + 1) * length));
                 node.records.erase(node.records.begin() + static_cast<long>(i));
             });
         }},
        {"the key of another record",
         [&](const std::string&) {
             editFirstLeaf(cdx, "TITLE", ' ', [](index::LeafNode& node, std::size_t) {
                 const auto [first, second] = keptEntries(node);
                 node.records[first] = node.records[second];
             });
         }},
        {"keys out of order",
         [&](const std::string&) {
             editFirstLeaf(cdx, "TITLE", ' ', [](index::LeafNode& node, std::size_t length) {
                 const auto [first, second] = swappableEntries(node, length);
                 std::swap_ranges(node.keys.begin() + static_cast<long>(first * length),
                                  node.keys.begin() + static_cast<long>((first + 1) * length),
                                  node.keys.begin() + static_cast<long>(second * length));
                 std::swap(node.records[first], node.records[second]);
             });
         }},
    };
    static_assert(!goneAt(kChanged) && !ownedAt(kChanged));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeAlbums(kRecords, tags);
        ASSERT_EQ(engine.close(wa), 1);
        c.damage(path);
        reopen(tags);
        // The damaged order is sorted from the records; the others are
        // carried over.
        EXPECT_EQ(packAndCompare(tags), 2u);
        ASSERT_EQ(engine.close(wa), 1);
        std::filesystem::remove(path);
        std::filesystem::remove(cdx);
    }
}

}  // namespace
}  // namespace vcdx::test
