// Reading whole index files: the real files of other xBase programs, and
// good files with one field damaged, which must give an error code and
// never a crash, an overrun or an endless walk.
#include "index_file.h"
#include "key_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace vcdx::index {
namespace {

// Nothing here checks that the file opened, so a missing fixture gives an empty vector, and the
// failure only shows when the reader is opened on it.
std::vector<uint8_t> loadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Fixture names are relative paths joined to VCDX_FIXTURES_DIR with a slash, so
// "rooms-cdx/rooms.cdx" resolves inside that directory.
std::string fixture(const std::string& name) { return std::string(VCDX_FIXTURES_DIR) + "/" + name; }

// Checks that every tag of a file walks without error, with keys in
// ascending byte order, and returns the key count of each tag.
std::vector<std::size_t> walkAll(IndexFileReader& reader) {
    std::vector<std::size_t> counts;
    // Tags are walked in the order reader.tags() gives, so the returned counts line up index by
    // index with that list.
    for (const TagInfo& tag : reader.tags()) {
        SCOPED_TRACE(tag.name);
        std::vector<LeafKey> keys;
        // Every tag is read with a space as the third argument, whatever its key type.
        const IndexError error = reader.readAll(tag.header, ' ', keys);
        EXPECT_TRUE(error.isOk()) << error.code << " " << error.text;
        // The count is pushed even when the walk failed, so the result always has exactly one
        // entry per tag.
        counts.push_back(keys.size());
    }
    return counts;
}

// Key counts and end keys as another xBase reader reports them for the
// same files (record numbers and key bytes agreed for every tag).
TEST(RealIndexFiles, TagsReadAsOtherReadersSeeThem) {
    // Only a null firstKey or a zero record skips a check. An empty firstKey, as for ROOMNAME, is
    // still compared, against a key that prints as nothing. The key count is checked for every
    // case except idx-cn/tmp.IDX.
    struct Case {
        const char* file;
        const char* tag;      // "" for a single index file
        std::size_t keys;
        uint32_t firstRecord;
        const char* firstKey; // without trailing spaces
        uint32_t lastRecord;
    } const cases[] = {
        {"rooms-cdx/rooms.cdx", "ROOMNAME", 42, 42, "", 25},
        {"rooms-cdx/rooms.cdx", "AUDIO", 13, 23, "ADR-Foley", 25},
        {"rooms-cdx/rooms.cdx", "FILM", 6, 36, "BullPen", 0},
        {"vfp-app-cn/hanzi.cdx", "GBK", 12804, 0, nullptr, 0},   // many leaves, widths vary
        {"vfp-app-cn/Mast.CDX", "SO_ID", 10, 0, nullptr, 0},     // stale: 10 keys, 9 records
        {"vfp-app-cn/TmpPackBom.CDX", "SO_ID", 0, 0, nullptr, 0},
        {"vfp-collate-cn/syspara.CDX", "VARNAME", 273, 154, nullptr, 0},
        {"vfp-foxprodb/calls.CDX", "CALL_ID", 16, 1, nullptr, 16},
        {"idx-cn/tmp.IDX", "", 0, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.tag);
        MemoryPageSource source(loadFile(fixture(c.file)));
        IndexFileReader reader(source);
        const IndexError error = reader.open();
        ASSERT_TRUE(error.isOk()) << error.code << " " << error.text;
        const TagInfo* tag = nullptr;
        for (const TagInfo& t : reader.tags())
            if (t.name == c.tag) tag = &t;
        // An ASSERT inside the loop ends the whole test at the first missing tag, so later cases
        // are not run.
        ASSERT_NE(tag, nullptr);
        std::vector<LeafKey> keys;
        const IndexError walked = reader.readAll(tag->header, ' ', keys);
        ASSERT_TRUE(walked.isOk()) << walked.code << " " << walked.text;
        // This file is only required to yield more than 1000 keys; its exact count and end keys
        // are not pinned.
        if (std::string(c.file) == "idx-cn/tmp.IDX") {
            EXPECT_GT(keys.size(), 1000u);
            continue;
        }
        // TmpPackBom has 0 keys and a zero or null value in every later check, so front() and
        // back() are never reached on an empty vector.
        ASSERT_EQ(keys.size(), c.keys);
        if (c.firstRecord) {
            EXPECT_EQ(keys.front().record, c.firstRecord);
        }
        if (c.firstKey) {
            EXPECT_EQ(keyText(KeyType::Character, keys.front().key), c.firstKey);
        }
        if (c.lastRecord) {
            EXPECT_EQ(keys.back().record, c.lastRecord);
        }
    }
}

TEST(RealIndexFiles, EveryTagOfEveryCompactFileWalks) {
    const char* files[] = {
        "rooms-cdx/rooms.cdx",          "vfp-foxprodb/calls.CDX",   "vfp-foxprodb/contacts.CDX",
        "vfp-foxprodb/setup.CDX",       "vfp-foxprodb/types.CDX",   "vfp-xsource/employees.cdx",
        "vfp-xsource/foxref_ref.cdx",   "vfp-xsource/payments.cdx", "vfp-for-notdeleted/issue115.cdx",
        "vfp-app-cn/Mast.CDX",          "vfp-app-cn/TmpPackBom.CDX", "vfp-app-cn/dtl.CDX",
        "vfp-app-cn/hanzi.cdx",         "vfp-app-cn/tblAddress.CDX", "vfp-collate-cn/setpath.CDX",
        "vfp-collate-cn/syspara.CDX",   "idx-cn/tmp.IDX",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        MemoryPageSource source(loadFile(fixture(file)));
        IndexFileReader reader(source);
        const IndexError error = reader.open();
        ASSERT_TRUE(error.isOk()) << error.code << " " << error.text;
        // Every file must list at least one tag, the single index file included.
        EXPECT_FALSE(reader.tags().empty());
        // The counts are discarded; this test only relies on the EXPECT inside walkAll for each
        // tag.
        walkAll(reader);
    }
}

TEST(RealIndexFiles, NonCompactSingleIndexIsRefusedAsFormat) {
    for (const char* file : {"idx-cn/xx.IDX", "idx-cn/_tmp_ath.IDX"}) {
        SCOPED_TRACE(file);
        MemoryPageSource source(loadFile(fixture(file)));
        IndexFileReader reader(source);
        // open() gives 800 for these files, while the test below reads the same files with
        // openAny().
        EXPECT_EQ(reader.open().code, 800);
    }
}

// The older single index files with full keys read for inspection (the
// record numbers and keys another reader gives), and their damage found.
TEST(RealIndexFiles, FullKeySingleIndexFilesReadForInspection) {
    struct Case {
        const char* file;
        std::size_t keys;
        uint32_t firstRecord, secondRecord;
        const char* secondKey;
        const char* expression;
    } const cases[] = {
        {"idx-cn/xx.IDX", 41, 3, 5, "D", "group2"},
        {"idx-cn/_tmp_ath.IDX", 74, 45, 28, "Account", "Setpath.company"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> good = loadFile(fixture(c.file));
        MemoryPageSource source(good);
        IndexFileReader reader(source);
        // openAny() accepts the full-key files that open() refuses, and reports them as one tag.
        ASSERT_TRUE(reader.openAny().isOk());
        ASSERT_EQ(reader.tags().size(), 1u);
        // rfind with position 0 can only match at the start, so this checks that the key
        // expression begins with the given text.
        EXPECT_EQ(reader.tags()[0].header.keyExpression.rfind(c.expression, 0), 0u);
        std::vector<LeafKey> keys;
        ASSERT_TRUE(reader.readAll(reader.tags()[0].header, ' ', keys).isOk());
        ASSERT_EQ(keys.size(), c.keys);
        EXPECT_EQ(keys[0].record, c.firstRecord);
        EXPECT_EQ(keys[1].record, c.secondRecord);
        EXPECT_EQ(keyText(KeyType::Character, keys[1].key), c.secondKey);

        // The root offset is read from the first four bytes of the undamaged file, so the "key
        // count over the node" damage lands at byte 2 of the root node.
        const uint32_t root = readLe32(good.data());
        struct Damage {
            const char* name;
            std::size_t at;
            uint16_t value;
            int16_t openCode, walkCode;
        } const damages[] = {
            {"key length 0", 12, 0, 2101, 0},
            {"key count over the node", root + 2, 0x7FFF, 0, 2102},
            {"root not a page offset", 0, 0x0201, 0, 2102},
        };
        for (const Damage& d : damages) {
            SCOPED_TRACE(d.name);
            std::vector<uint8_t> bytes = good;
            // Each damage changes one 16-bit field of a fresh copy, so the cases never add up.
            writeLe16(&bytes[d.at], d.value);
            MemoryPageSource damaged(bytes);
            IndexFileReader r(damaged);
            const IndexError opened = r.openAny();
            EXPECT_EQ(opened.code, d.openCode);
            if (!opened.isOk()) continue;
            // Only the error code is compared. keys still holds the good walk's result and is
            // reused here.
            EXPECT_EQ(r.readAll(r.tags()[0].header, ' ', keys).code, d.walkCode);
        }
    }
}

// The first leaf of a tag and the leaf right of it, found by descending.
std::pair<uint32_t, uint32_t> firstTwoLeaves(const std::vector<uint8_t>& bytes, const TagHeader& tag) {
    // Only the undamaged file is passed in, so the offsets followed come from a file the reader
    // has already opened without error.
    uint32_t offset = tag.root;
    Page page{};
    while (true) {
        // A whole page is copied from offset, so offset plus kPageSize must lie inside bytes.
        std::memcpy(page.data(), bytes.data() + offset, kPageSize);
        if (readNodeHeader(page).isLeaf()) return {offset, readNodeHeader(page).right};
        // Following entry 0's child at every level reaches the leftmost leaf, which is the tag's
        // first leaf.
        offset = readInteriorEntry(page, tag.keyLength, 0).child;
    }
}

// One field of a good file changed per case: the open or the walk gives
// the expected code, and nothing crashes or loops.
TEST(DamagedIndexFiles, EachDamageGivesItsCode) {
    // The first test notes that this file has many leaves, which gives leaf damage a second leaf
    // to point at.
    const std::vector<uint8_t> good = loadFile(fixture("vfp-app-cn/hanzi.cdx"));
    MemoryPageSource goodSource(good);
    IndexFileReader goodReader(goodSource);
    ASSERT_TRUE(goodReader.open().isOk());
    const TagInfo tag = goodReader.tags().at(0);
    const auto [leaf1, leaf2] = firstTwoLeaves(good, tag.header);
    // The link damages below need a right neighbour for the first leaf, so a single-leaf tag fails
    // here instead.
    ASSERT_NE(leaf2, kNoPage);

    // Little-endian writers for whole fields. The cases treat byte 8 of a node as its right link
    // (the field firstTwoLeaves follows) and byte 2 as its key count.
    auto le32 = [](std::vector<uint8_t>& b, std::size_t at, uint32_t v) { writeLe32(&b[at], v); };
    auto le16 = [](std::vector<uint8_t>& b, std::size_t at, uint16_t v) { writeLe16(&b[at], v); };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        // When openCode is non-zero, walkCode is never compared. The root and link damages all
        // expect open to pass and the walk to give 2102.
        int16_t openCode;
        int16_t walkCode;
    } const cases[] = {
        {"file shorter than a header", [](std::vector<uint8_t>& b) { b.resize(700); }, 2101, 0},
        {"not compact", [](std::vector<uint8_t>& b) { b[14] = 0x40; }, 800, 0},
        {"directory key length 0", [&](std::vector<uint8_t>& b) { le16(b, 12, 0); }, 2101, 0},
        {"tag key length 241", [&](std::vector<uint8_t>& b) { le16(b, tag.headerOffset + 12, 241); }, 2101, 0},
        {"directory root outside the file", [&](std::vector<uint8_t>& b) { le32(b, 0, 0x7FFFFE00); }, 2102, 0},
        {"tag root not a page offset", [&](std::vector<uint8_t>& b) { le32(b, tag.headerOffset, tag.header.root + 3); }, 0, 2102},
        {"tag root -1", [&](std::vector<uint8_t>& b) { le32(b, tag.headerOffset, kNoPage); }, 0, 2102},
        {"leaf links to itself", [&](std::vector<uint8_t>& b) { le32(b, leaf1 + 8, leaf1); }, 0, 2102},
        {"second leaf links back", [&](std::vector<uint8_t>& b) { le32(b, leaf2 + 8, leaf1); }, 0, 2102},
        {"leaf key count overflows", [&](std::vector<uint8_t>& b) { le16(b, leaf1 + 2, 0xFFFF); }, 0, 2102},
        {"leaf right link outside", [&](std::vector<uint8_t>& b) { le32(b, leaf1 + 8, 0x10000000); }, 0, 2102},
        {"interior root key count 0", [&](std::vector<uint8_t>& b) {
             // If the tag's root is itself the first leaf, there is no interior root to empty, so
             // the case falls back to an overflowing leaf key count, which expects the same 2102.
             if (tag.header.root != leaf1) le16(b, tag.header.root + 2, 0);
             else le16(b, leaf1 + 2, 0xFFFF);
         }, 0, 2102},
        {"interior node pointing at itself", [&](std::vector<uint8_t>& b) {
             // Entries start at byte 12 as key, record and then child, stored big-endian, so this
             // offset is entry 0's child. Pointing it at the root would send a plain descent round
             // the same node without end.
             writeBe32(&b[tag.header.root + 12 + tag.header.keyLength + 4], tag.header.root);
         }, 0, 2102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy of the good bytes, so no damage carries into the next
        // case.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        MemoryPageSource source(bytes);
        IndexFileReader reader(source);
        const IndexError opened = reader.open();
        EXPECT_EQ(opened.code, c.openCode) << opened.text;
        if (!opened.isOk()) continue;
        std::vector<LeafKey> keys;
        // The header is taken from the damaged file, so root damage reaches the walk through it.
        const TagInfo& damaged = reader.tags().at(0);
        EXPECT_EQ(reader.readAll(damaged.header, ' ', keys).code, c.walkCode);
    }
}

}  // namespace
}  // namespace vcdx::index
