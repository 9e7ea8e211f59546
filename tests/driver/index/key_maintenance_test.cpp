// Orders kept in step with record writes through the driver's entry
// points: random appends, changes, deletions and recalls on a table with
// orders of every key type, unique, FOR and custom orders, compared after
// every batch with the keys the records give. A plain order that lacks a
// record's old key reports 4650.
#include "index_file.h"
#include "key_encoding.h"
#include "temp_dir.h"
#include "test_engine.h"
#include "tree_check.h"
#include "tree_fixture.h"

#include "vcdx/entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace vcdx::test {
namespace {

using namespace vcdx::index;
namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so an index the driver has closed can be parsed or edited in
// memory.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The test's own model of one record, updated alongside every driver write so the expected keys
// can be computed without the driver; deleted mirrors the record's delete flag.
struct Row {
    std::string artist;
    double year = 0;
    double price = 0;
    int32_t released = 0;  // Julian day, 0 = blank
    bool marked = false;
    bool deleted = false;
};

// Field numbers follow the order in which SetUp creates the fields, counting from 1.
enum Field : uint16_t { kArtist = 1, kYear, kPrice, kReleased, kMarked };

using Key = std::pair<std::string, uint32_t>;

// Spells each key byte as two uppercase hex digits, so failure messages show pad and binary bytes;
// "A " gives "4120".
std::string hex(const std::string& key) {
    std::string out;
    char b[4];
    for (unsigned char c : key) {
        std::snprintf(b, sizeof b, "%02X", c);
        out += b;
    }
    return out;
}

// Copies the number encoding into a string so it compares byte for byte with the keys read from
// the leaves.
std::string numberKey(double v) {
    const auto k = encodeNumber(v);
    return std::string(k.begin(), k.end());
}

// One order under test: what goes to dbfOrderCreate, plus keyOf and passes, which rebuild from a
// Row the key bytes and FOR result the order must hold.
struct TagCase {
    const char* tag;
    const char* key;
    const char* forText;   // null: none
    uint16_t options;
    KeyType type;
    std::function<std::string(const Row&)> keyOf;
    std::function<bool(const Row&)> passes;  // null: every record
};

// MARKART and LIVE share ARTIST's key but filter it; LIVE filters on the delete flag, so deletes
// and recalls alone move records in and out of it.
const std::vector<TagCase>& tagCases() {
    static const std::vector<TagCase> cases = {
        {"ARTIST", "ARTIST", nullptr, 0, KeyType::Character, [](const Row& r) { return encodeText(r.artist, 12); }, nullptr},
        {"YEAR", "YEAR", nullptr, OC_UNIQUE, KeyType::Numeric, [](const Row& r) { return numberKey(r.year); }, nullptr},
        {"PRICE", "PRICE", nullptr, OC_DESCENDING, KeyType::Numeric, [](const Row& r) { return numberKey(r.price); }, nullptr},
        {"RELEASED", "RELEASED", nullptr, 0, KeyType::Date,
         [](const Row& r) {
             const auto k = encodeDate(r.released);
             return std::string(k.begin(), k.end());
         },
         nullptr},
        {"MARKED", "MARKED", nullptr, 0, KeyType::Logical, [](const Row& r) { return std::string(1, r.marked ? 'T' : 'F'); }, nullptr},
        {"MARKART", "ARTIST", "MARKED", 0, KeyType::Character, [](const Row& r) { return encodeText(r.artist, 12); },
         [](const Row& r) { return r.marked; }},
        {"LIVE", "UPPER(ARTIST)", "!DELETED()", 0, KeyType::Character,
         [](const Row& r) {
             // Upper-cases byte by byte as the key expression does, so "Abba" and "abba" give one
             // key in this order.
             std::string up = r.artist;
             for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return encodeText(up, 12);
         },
         [](const Row& r) { return !r.deleted; }},
        {"HANDMADE", "ARTIST", nullptr, OC_CUSTOM, KeyType::Character, [](const Row& r) { return encodeText(r.artist, 12); }, nullptr},
    };
    return cases;
}

class KeyMaintenance : public ::testing::Test {
protected:
    // Twenty records exist before any order is created, so each tag is first built from existing
    // records; every later key comes from maintenance during writes.
    void SetUp() override {
        path = dir.path("music.dbf");
        wa = engine.newArea();
        ASSERT_EQ(engine.create(wa, path,
                                {{"ARTIST", FT_CHARACTER, 12},
                                 {"YEAR", FT_NUMERIC, 4},
                                 {"PRICE", FT_NUMERIC, 7, 2},
                                 {"RELEASED", FT_DATE, 8},
                                 {"MARKED", FT_LOGICAL, 1}},
                                "MUSIC"),
                  1);
        for (int i = 0; i < 20; ++i) appendRow();
        for (const TagCase& t : tagCases()) {
            DBORDERCREATEINFO info{};
            info.tagName = t.tag;
            info.keyExpression = t.key;
            info.forExpression = t.forText;
            info.options = t.options;
            ASSERT_EQ(engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &info), 1) << t.tag << " " << engine.lastCode();
        }
    }

    // Nine names, including a case pair and an empty one, sometimes followed by a number, give
    // repeated keys and shared prefixes. Price runs from -500 to 499.75 in quarters (0 gives -2000
    // / 4 = -500), and released is blank for about one row in five.
    Row randomRow() {
        static const char* names[] = {"Abba", "abba", "Miles", "Nina", "Zappa", "Ella", "", "Bjork", "Cohen"};
        Row r;
        r.artist = names[random() % 9];
        if (random() % 3 == 0) r.artist += std::to_string(random() % 50);
        r.year = 1950 + static_cast<double>(random() % 60);
        r.price = static_cast<double>(static_cast<int>(random() % 4000) - 2000) / 4;
        r.released = random() % 5 ? 2430000 + static_cast<int32_t>(random() % 20000) : 0;
        r.marked = random() % 2;
        return r;
    }

    void writeFields(const Row& r) {
        ASSERT_EQ(engine.putText(wa, kArtist, r.artist.c_str()), 1);
        ASSERT_EQ(engine.putDouble(wa, kYear, r.year), 1);
        ASSERT_EQ(engine.putDouble(wa, kPrice, r.price), 1);
        // A blank date is not written, so the field keeps its earlier value; callers modelling a
        // change must keep the old released.
        if (r.released) {
            ASSERT_EQ(engine.putDay(wa, kReleased, r.released), 1);
        }
        ASSERT_EQ(engine.putLogical(wa, kMarked, r.marked), 1);
    }

    void appendRow() {
        const Row r = randomRow();
        ASSERT_EQ(engine.append(wa), 1);
        writeFields(r);
        rows.push_back(r);
    }

    // The custom order's key routine, as the engine calls it.
    DBSTATUS customKey(const char* tag, bool add) {
        // Calls the engine's key routine on the current record with no key text; expectedKeys then
        // expects the order to hold that record's ARTIST key.
        auto routine = reinterpret_cast<PFN_customOrderKey>(engine.table()[SLOT_CUSTOM_KEY]);
        return routine(wa, tag, add ? 1 : 0, nullptr);
    }

    // The dice give appends for 0 to 2 and whenever there are no rows, a copy for 3, field changes
    // for 4 to 6, delete or recall for 7 and 8, and a custom key add or removal for 9.
    void randomStep() {
        const unsigned dice = random() % 10;
        if (dice < 3 || rows.empty()) {
            appendRow();
            return;
        }
        // Record numbers run from 1 to rows.size(), and record n is rows[n - 1].
        const uint32_t record = 1 + static_cast<uint32_t>(random() % rows.size());
        ASSERT_EQ(engine.go(wa, static_cast<int32_t>(record)), 1);
        Row& r = rows[record - 1];
        if (dice == 3) {
            // A copy of the record, written at once.
            Row copy = r;
            // The copy is modelled as not deleted, whatever the source record's flag.
            copy.deleted = false;
            ASSERT_EQ(engine.append(wa, 1), 1);
            rows.push_back(copy);
        } else if (dice < 7) {
            // Change one or all fields; most writes change a key.
            const Row changed = randomRow();
            // Half the time every field is written; otherwise only ARTIST, which changes the keys
            // of ARTIST, MARKART, LIVE and, when the record is held, HANDMADE.
            if (random() % 2) {
                writeFields(changed);
                const Row before = r;
                r = changed;
                // Writing fields leaves the delete flag as it was, so the model keeps it.
                r.deleted = before.deleted;
                if (!changed.released) r.released = before.released;  // a blank date is not written
            } else {
                r.artist = changed.artist;
                ASSERT_EQ(engine.putText(wa, kArtist, r.artist.c_str()), 1);
            }
        } else if (dice < 9) {
            // The model is flipped first, so the flag it now holds picks dbfDelete or dbfRecall;
            // both go through the same function type.
            r.deleted = !r.deleted;
            const int slot = r.deleted ? SLOT_dbfDelete : SLOT_dbfRecall;
            ASSERT_EQ(engine.call<PFN_dbfDelete>(slot, wa), 1);
        } else {
            // Adds in two cases of three. The set ignores a duplicate add, matching the order,
            // which holds a record once.
            const bool add = random() % 3 != 0;
            // The tag is named in lower case, while the order was created as HANDMADE.
            ASSERT_EQ(customKey("handmade", add), static_cast<DBSTATUS>(0xFFFF));
            if (add) handmade.insert(record); else handmade.erase(record);
        }
    }

    // The keys each tag must hold, from the rows.
    std::vector<Key> expectedKeys(const TagCase& t) {
        // Keys are sorted by bytes and then by record number, the order a walk of the leaves
        // gives.
        std::vector<Key> keys;
        for (uint32_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            if (t.passes && !t.passes(r)) continue;
            if ((t.options & OC_CUSTOM) && !handmade.count(i + 1)) continue;
            keys.emplace_back(t.keyOf(r), i + 1);
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // Closes the table (everything reaches the files), checks every tag,
    // opens it again with its production index.
    void verify() {
        // Closing is what makes every pending write reach the files before they are read.
        ASSERT_EQ(engine.close(wa), 1);
        const std::vector<uint8_t> bytes = fileBytes(dir.path("music.cdx"));
        MemoryPageSource source(bytes);
        IndexFileReader reader(source);
        ASSERT_TRUE(reader.open().isOk());
        for (const TagCase& t : tagCases()) {
            SCOPED_TRACE(t.tag);
            const auto info = std::find_if(reader.tags().begin(), reader.tags().end(),
                                           [&](const TagInfo& i) { return i.name == t.tag; });
            ASSERT_NE(info, reader.tags().end());
            const bool unique = (t.options & OC_UNIQUE) != 0;
            // checkTree gets the pad byte of the tag's key type and the unique flag, and returns
            // its problems, depth and leaf keys.
            const TreeReport report = checkTree(source, info->header, padByte(t.type), unique);
            ASSERT_TRUE(report.problems.empty()) << report.problems.front();
            // Keeps the deepest tree seen across every check, for the split check at the end of
            // the random test.
            levels = std::max(levels, report.levels);
            std::vector<Key> found;
            for (const LeafKey& k : report.keys) found.emplace_back(k.key, k.record);
            std::vector<Key> expected = expectedKeys(t);
            // For YEAR only membership is checked: each held pair must be a current record's key,
            // and the counts are not compared.
            if (unique) {
                // Each key held once, by a record that has it now; which
                // record depends on the order of the writes.
                for (const Key& k : found)
                    EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), k)) << k.second;
                continue;
            }
            // Sizes are asserted first because std::mismatch reads expected alongside found.
            ASSERT_EQ(found.size(), expected.size());
            const auto differ = std::mismatch(found.begin(), found.end(), expected.begin());
            if (differ.first != found.end())
                ADD_FAILURE() << "record " << differ.first->second << " key " << hex(differ.first->first)
                              << ", expected record " << differ.second->second << " key "
                              << hex(differ.second->first);
        }
        // Reopening restores the work area for the next batch; orderCount shows the production
        // index came back with every tag.
        ASSERT_EQ(engine.open(wa, path, "MUSIC"), 1);
        ASSERT_EQ(wa->orderCount, tagCases().size());
    }

    TestEngine engine;
    TempDir dir;
    std::string path;
    WORKAREA* wa = nullptr;
    std::vector<Row> rows;
    std::set<uint32_t> handmade;
    std::mt19937 random{3};
    std::size_t levels = 0;
};

// The first verify checks the orders built in SetUp. The test then runs 12 batches of 150 steps.
// HasFatalFailure is needed because an ASSERT in a helper only returns from that helper.
TEST_F(KeyMaintenance, RandomWritesKeepEveryOrderEqualToTheRecords) {
    verify();
    for (int batch = 0; batch < 12; ++batch) {
        SCOPED_TRACE(batch);
        for (int i = 0; i < 150; ++i) {
            randomStep();
            if (HasFatalFailure()) return;
        }
        verify();
        if (HasFatalFailure()) return;
    }
    // levels of at least 2 shows at least one tree grew past a single level.
    EXPECT_TRUE(engine.reports().empty()) << engine.reports().front().code;
    EXPECT_GE(levels, 2u) << "the trees split";
    EXPECT_FALSE(handmade.empty());
}

// Record 3's key is removed from ARTIST outside the driver before record 3 is changed. putText
// still succeeds; the failure shows when go leaves the record, with the driver's delete-failure
// code.
TEST_F(KeyMaintenance, APlainOrderLackingTheOldKeyReportsDeleteFailure) {
    ASSERT_EQ(engine.close(wa), 1);
    // Record 3's key goes from the ARTIST tag behind the driver's back.
    std::vector<uint8_t> bytes = fileBytes(dir.path("music.cdx"));
    MemoryPageStore store(bytes);
    IndexFileReader reader(store);
    ASSERT_TRUE(reader.open().isOk());
    const auto info = std::find_if(reader.tags().begin(), reader.tags().end(),
                                   [](const TagInfo& i) { return i.name == "ARTIST"; });
    ASSERT_NE(info, reader.tags().end());
    PageCache cache(store);
    index::test::FreeListAllocator allocator(store);
    TreeUpdate update(cache, index::test::shapeOf(info->header, ' ', false), allocator);
    // rows[2] is record 3, so this is the exact key dbfOrderCreate stored for it.
    const std::string key = encodeText(rows[2].artist, 12);
    bool found = false;
    // found confirms the key was really there before the record was changed.
    ASSERT_TRUE(update.remove(reinterpret_cast<const uint8_t*>(key.data()), 3, found).isOk());
    ASSERT_TRUE(found);
    // Flushes the cache's pages into the memory store, then the whole store replaces the index
    // file.
    ASSERT_TRUE(cache.flush().isOk());
    {
        std::ofstream out(dir.path("music.cdx"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(store.bytes().data()), static_cast<std::streamsize>(store.bytes().size()));
    }
    ASSERT_EQ(engine.open(wa, path, "MUSIC"), 1);
    ASSERT_EQ(engine.go(wa, 3), 1);
    ASSERT_EQ(engine.putText(wa, kArtist, "Changed"), 1);
    engine.clearReports();
    EXPECT_EQ(engine.go(wa, 1), 0);
    EXPECT_EQ(engine.lastCode(), E_ORDER_KEY_DELETE);
}

// Non-custom and unknown tags give 0 and no report. The HANDMADE add returns the expected status
// twice, and verify's exact comparison then shows record 2 held once.
TEST_F(KeyMaintenance, TheKeyRoutineLeavesOrdersThatAreNotCustomAlone) {
    ASSERT_EQ(engine.go(wa, 2), 1);
    EXPECT_EQ(customKey("ARTIST", true), 0);
    EXPECT_EQ(customKey("NOSUCHTAG", true), 0);
    EXPECT_TRUE(engine.reports().empty());
    ASSERT_EQ(customKey("HANDMADE", true), static_cast<DBSTATUS>(0xFFFF));
    ASSERT_EQ(customKey("HANDMADE", true), static_cast<DBSTATUS>(0xFFFF)) << "added twice, held once";
    handmade.insert(2);
    verify();
}

TEST_F(KeyMaintenance, CallerKeysReplaceTheRecordsKeyAndIgnoreRecordWrites) {
    // An order of caller-supplied keys: custom, option 0x02 and a ZRCHAR key.
    DBORDERCREATEINFO info{};
    info.tagName = "PLACED";
    info.keyExpression = "ZRCHAR(8)";
    info.options = OC_CUSTOM;
    ASSERT_EQ(engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &info), 1) << engine.lastCode();
    ASSERT_EQ(engine.close(wa), 1);
    {
        std::vector<uint8_t> bytes = fileBytes(dir.path("music.cdx"));
        MemoryPageSource source(bytes);
        IndexFileReader reader(source);
        ASSERT_TRUE(reader.open().isOk());
        for (const TagInfo& t : reader.tags())
            if (t.name == "PLACED") bytes[t.headerOffset + 14] |= kOptionScanKey;
        std::ofstream out(dir.path("music.cdx"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_EQ(engine.open(wa, path, "MUSIC"), 1);
    // The key routine is fetched after reopening, from the engine's function table.
    auto routine = reinterpret_cast<PFN_customOrderKey>(engine.table()[SLOT_CUSTOM_KEY]);
    // Closes so every write reaches the file, lists PLACED's keys as "record:key" in tree order,
    // then reopens; the position is lost, so each step seeks its record first.
    auto keys = [&] {
        EXPECT_EQ(engine.close(wa), 1);
        const std::vector<uint8_t> bytes = fileBytes(dir.path("music.cdx"));
        MemoryPageSource source(bytes);
        IndexFileReader reader(source);
        EXPECT_TRUE(reader.open().isOk());
        std::vector<std::string> out;
        for (const TagInfo& t : reader.tags()) {
            if (t.name != "PLACED") continue;
            std::vector<LeafKey> all;
            EXPECT_TRUE(reader.readAll(t.header, ' ', all).isOk());
            for (const LeafKey& k : all) out.push_back(std::to_string(k.record) + ":" + k.key);
        }
        EXPECT_EQ(engine.open(wa, path, "MUSIC"), 1);
        return out;
    };
    struct Step {
        uint32_t record;
        const char* text;  // null: remove
        std::vector<std::string> expected;
    };
    // Keys are 8 bytes, padded with spaces: "HELLO" becomes "HELLO   " and the 11 letters are cut
    // to "ABCDEFGH", which sorts before it.
    const Step steps[] = {
        {2, "HELLO", {"2:HELLO   "}},
        {5, "ABCDEFGHIJK", {"5:ABCDEFGH", "2:HELLO   "}},  // cut to the key length
        {2, "WORLD", {"5:ABCDEFGH", "2:WORLD   "}},       // the record's old key goes
        {5, nullptr, {"2:WORLD   "}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.record);
        ASSERT_EQ(engine.go(wa, static_cast<int32_t>(step.record)), 1);
        // The text sits in a writable 32-byte buffer because the routine clears it; a removal
        // passes the buffer empty.
        char text[32] = {};
        if (step.text) std::snprintf(text, sizeof text, "%s", step.text);
        ASSERT_EQ(routine(wa, "placed", step.text ? 1 : 0, text), static_cast<DBSTATUS>(0xFFFF));
        EXPECT_EQ(text[0], '\0') << "the key text is cleared";
        EXPECT_EQ(keys(), step.expected);
    }
    // Writing the record leaves a placed key alone.
    ASSERT_EQ(engine.go(wa, 2), 1);
    // The ARTIST write is reflected in rows, but PLACED must still hold the key the caller put
    // there.
    ASSERT_EQ(engine.putText(wa, kArtist, "Someone"), 1);
    rows[1].artist = "Someone";
    EXPECT_EQ(keys(), std::vector<std::string>{"2:WORLD   "});
    EXPECT_TRUE(engine.reports().empty());
}

}  // namespace
}  // namespace vcdx::test
