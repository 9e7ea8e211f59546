// Orders made, opened, chosen and rebuilt through the driver's entry points
// as the engine calls them: every kind of order, the failures that must
// leave the order list as it was, progress reports, and rebuilds that give
// the same bytes as a fresh build.
#include "index_file.h"
#include "key_encoding.h"
#include "temp_dir.h"
#include "test_engine.h"
#include "tree_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vcdx::test {
namespace {

using namespace vcdx::index;
namespace fs = std::filesystem;

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Row {
    const char* artist;
    const char* title;
    double year;
    bool marked;
};

const Row kRows[] = {
    {"Nina Simone", "Feeling Good", 1965, true},  {"abba", "Waterloo", 1974, false},
    {"Miles Davis", "So What", 1959, true},       {"Nina Simone", "Sinnerman", 1965, false},
    {"Zappa", "Peaches en Regalia", 1969, true},
};

class OrderEntry : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.path("music.dbf");
        wa = engine.newArea();
        ASSERT_EQ(engine.create(wa, path,
                                {{"ARTIST", FT_CHARACTER, 20},
                                 {"TITLE", FT_CHARACTER, 30},
                                 {"YEAR", FT_NUMERIC, 4},
                                 {"MARKED", FT_LOGICAL, 1}},
                                "MUSIC"),
                  1);
        for (const Row& r : kRows) addRow(r);
        previousDir = fs::current_path();
        // The sort's work file may fall back to the current directory; it
        // must never stay behind there either.
        fs::current_path(dir.root());
    }
    void TearDown() override { fs::current_path(previousDir); }

    void addRow(const Row& r) {
        ASSERT_EQ(engine.append(wa), 1);
        ASSERT_EQ(engine.putText(wa, 1, r.artist), 1);
        ASSERT_EQ(engine.putText(wa, 2, r.title), 1);
        ASSERT_EQ(engine.putDouble(wa, 3, r.year), 1);
        ASSERT_EQ(engine.putLogical(wa, 4, r.marked), 1);
    }

    DBSTATUS create(const char* tag, const char* key, const char* forText = nullptr, uint16_t options = 0,
                    const char* bag = nullptr, uint16_t* number = nullptr) {
        DBORDERCREATEINFO info{};
        info.bagName = bag;
        info.tagName = tag;
        info.keyExpression = key;
        info.forExpression = forText;
        info.options = options;
        const DBSTATUS st = engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &info);
        if (number) *number = info.order;
        return st;
    }
    DBSTATUS add(const char* bag, uint16_t* number = nullptr) { return engine.orderAdd(wa, bag, number); }
    DBSTATUS focus(uint16_t n, uint16_t* previous = nullptr) { return engine.orderFocus(wa, n, previous); }
    // dbfOrderInfo as text ("" when the call failed), number or flag.
    std::string infoText(uint16_t code, const char* tag = nullptr) {
        char buffer[300] = {};
        DBORDERINFO info{};
        info.tagName = tag;
        info.result.data.text = buffer;
        if (!engine.call<PFN_dbfOrderInfo>(SLOT_dbfOrderInfo, wa, code, &info)) return "<failed>";
        return info.result.type == VT_CHAR ? std::string(buffer, info.result.length)
                                           : std::to_string(info.result.data.i32);
    }
    // Tag names of the open orders in order-list order.
    std::vector<std::string> orderNames() {
        std::vector<std::string> names;
        for (uint16_t n = 1; n <= wa->orderCount; ++n) {
            uint16_t previous = 0;
            focus(n, &previous);
            names.push_back(infoText(8));
            focus(previous);
        }
        return names;
    }
    // Every key of a tag in leaf order as "record:key".
    std::vector<std::string> keysOf(const std::string& file, const std::string& tag, KeyType type) {
        MemoryPageSource source(fileBytes(file));
        IndexFileReader reader(source);
        EXPECT_TRUE(reader.open().isOk());
        std::vector<std::string> out;
        for (const TagInfo& t : reader.tags()) {
            if (t.name != tag) continue;
            const TreeReport report = checkTree(source, t.header, padByte(type), (t.header.options & kOptionUnique) != 0);
            EXPECT_TRUE(report.problems.empty()) << report.problems.front();
            for (const LeafKey& k : report.keys) out.push_back(std::to_string(k.record) + ":" + keyText(type, k.key));
        }
        return out;
    }
    // Files the sort or a failed build could leave in the table's folder.
    std::vector<std::string> strayFiles() {
        std::vector<std::string> stray;
        for (const auto& entry : fs::directory_iterator(dir.root())) {
            const std::string name = entry.path().filename().string();
            if ((name.size() == 8 && name.rfind("66", 0) == 0) || name.back() == '~') stray.push_back(name);
        }
        return stray;
    }

    TestEngine engine;
    TempDir dir;
    std::string path;
    WORKAREA* wa = nullptr;
    fs::path previousDir;
};

TEST_F(OrderEntry, EveryKindOfOrderHoldsTheKeysOfItsRecords) {
    struct Case {
        const char* tag;
        const char* key;
        const char* forText;
        uint16_t options;
        const char* bag;       // null: the production index
        const char* file;      // where the order lands
        KeyType type;
        uint8_t headerOptions;
        int kind;              // dbfOrderInfo code 5
        std::vector<std::string> keys;
    } const cases[] = {
        {"ARTIST", "UPPER(ARTIST)", nullptr, 0, nullptr, "music.cdx", KeyType::Character, 0x60, 1,
         {"2:ABBA", "3:MILES DAVIS", "1:NINA SIMONE", "4:NINA SIMONE", "5:ZAPPA"}},
        {"YEARS", "YEAR", nullptr, OC_UNIQUE, nullptr, "music.cdx", KeyType::Numeric, 0x61, 2,
         {"3:1959", "1:1965", "5:1969", "2:1974"}},
        {"MARKEDT", "TITLE", "MARKED", OC_DESCENDING, "other", "other.CDX", KeyType::Character, 0x68, 3,
         {"1:Feeling Good", "5:Peaches en Regalia", "3:So What"}},
        {"FLAG", "MARKED", "YEAR > 1960", OC_UNIQUE, "other", "other.CDX", KeyType::Logical, 0x69, 4,
         {"2:F", "1:T"}},
        {nullptr, "ARTIST+TITLE", nullptr, 0, "single", "single.IDX", KeyType::Character, 0x20, 1,
         {"3:Miles Davis         So What", "1:Nina Simone         Feeling Good",
          "4:Nina Simone         Sinnerman", "5:Zappa               Peaches en Regalia",
          "2:abba                Waterloo"}},
        {"HANDMADE", "TITLE", nullptr, OC_CUSTOM, nullptr, "music.cdx", KeyType::Character, 0x64, 1, {}},
    };
    uint16_t expectedCount = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag ? c.tag : "(single)") + " " + c.key);
        uint16_t number = 0;
        ASSERT_EQ(create(c.tag, c.key, c.forText, c.options, c.bag, &number), 1) << engine.lastCode();
        ++expectedCount;
        EXPECT_EQ(wa->orderCount, expectedCount);
        ASSERT_GE(number, 1);
        ASSERT_EQ(focus(number), 1);
        EXPECT_EQ(infoText(2), c.key);
        EXPECT_EQ(infoText(11), c.forText ? c.forText : "");
        EXPECT_EQ(infoText(5), std::to_string(c.kind));
        EXPECT_EQ(infoText(8), c.tag ? c.tag : "");
        EXPECT_EQ(fs::path(infoText(3)).filename(), c.file);

        const std::string file = dir.path(c.file);
        MemoryPageSource source(fileBytes(file));
        IndexFileReader reader(source);
        ASSERT_TRUE(reader.open().isOk());
        const std::string name = c.tag ? c.tag : "";
        bool seen = false;
        for (const TagInfo& t : reader.tags()) {
            if (t.name != name) continue;
            seen = true;
            EXPECT_EQ(t.header.options, c.headerOptions);
            EXPECT_EQ(t.header.descending, (c.options & OC_DESCENDING) != 0);
        }
        EXPECT_TRUE(seen);
        EXPECT_EQ(keysOf(file, name, c.type), c.keys);
    }
    EXPECT_TRUE(engine.reports().empty());
    EXPECT_TRUE(strayFiles().empty());
    // After a build the work area stands at the top of the controlling
    // order: the single index file's, where Miles Davis comes first.
    EXPECT_EQ(engine.recno(wa), 3u);
}

TEST_F(OrderEntry, TagNamesAreCutToTenCharacters) {
    uint16_t number = 0;
    ASSERT_EQ(create("Abcdefghijklm", "TITLE", nullptr, 0, nullptr, &number), 1);
    ASSERT_EQ(focus(number), 1);
    EXPECT_EQ(infoText(8), "ABCDEFGHIJ");
    EXPECT_EQ(keysOf(dir.path("music.cdx"), "ABCDEFGHIJ", KeyType::Character).size(), 5u);
    // The long name still finds the tag it made.
    ASSERT_EQ(focus(0), 1);
    EXPECT_NE(infoText(9, "abcdefghijklm"), "<failed>");
    EXPECT_EQ(infoText(8), "ABCDEFGHIJ");
}

TEST_F(OrderEntry, EveryFailureLeavesTheOrderListAsItWas) {
    ASSERT_EQ(create("ARTIST", "ARTIST"), 1);
    ASSERT_EQ(create(nullptr, "TITLE", nullptr, 0, "keep.idx"), 1);
    const std::vector<uint8_t> cdxBefore = fileBytes(dir.path("music.cdx"));
    const std::vector<uint8_t> idxBefore = fileBytes(dir.path("keep.idx"));
    // A file that is no compound index, under a compound name.
    fs::copy_file(dir.path("keep.idx"), dir.path("wrong.cdx"));
    {
        std::ofstream junk(dir.path("junk.cdx"), std::ios::binary);
        junk << std::string(2048, 'x');
    }

    struct Case {
        const char* what;
        const char* tag;
        const char* key;
        const char* forText;
        const char* bag;
        int16_t code;
    } const cases[] = {
        {"key of length zero", "EMPTY", "TRIM(ARTIST)", nullptr, nullptr, E_ORDER_KEY_ZERO},
        {"FOR that does not compile", "BADFOR", "ARTIST", "MARKED .AND.", nullptr, E_EXPR_EVAL},
        {"FOR that is not logical", "NUMFOR", "ARTIST", "YEAR", nullptr, 7800},
        {"key naming no field", "NOFIELD", "NOSUCHFIELD", nullptr, nullptr, 7400},
        {"single index file over an open one, bad key", nullptr, "TRIM(ARTIST)", nullptr, "keep.idx", E_ORDER_KEY_ZERO},
        {"compound name of a single index file", "T", "ARTIST", nullptr, "wrong.cdx", E_INDEX_FORMAT},
        {"compound file of junk", "T", "ARTIST", nullptr, "junk.cdx", E_READ_INDEX_HEADER},
        {"folder that does not exist", nullptr, "ARTIST", nullptr, "nowhere/x.idx", E_FILE_CREATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.clearReports();
        EXPECT_EQ(create(c.tag, c.key, c.forText, 0, c.bag), 0);
        ASSERT_FALSE(engine.reports().empty());
        EXPECT_EQ(engine.lastCode(), c.code);
        EXPECT_EQ(orderNames(), (std::vector<std::string>{"ARTIST", ""}));
        EXPECT_EQ(fileBytes(dir.path("music.cdx")), cdxBefore);
        EXPECT_EQ(fileBytes(dir.path("keep.idx")), idxBefore);
        EXPECT_TRUE(strayFiles().empty());
    }
}

TEST_F(OrderEntry, SharedTableRefusesProductionTagsAndCompoundRebuilds) {
    ASSERT_EQ(create("ARTIST", "ARTIST"), 1);
    ASSERT_EQ(engine.close(wa), 1);
    ASSERT_EQ(engine.open(wa, path, "MUSIC", true), 1);
    ASSERT_EQ(wa->orderCount, 1);
    const std::vector<uint8_t> before = fileBytes(dir.path("music.cdx"));

    EXPECT_EQ(create("TITLE", "TITLE"), 0);
    EXPECT_EQ(engine.lastCode(), E_NEED_EXCLUSIVE);
    EXPECT_EQ(engine.call<PFN_dbfOrderListRebuild>(SLOT_dbfOrderListRebuild, wa), 0);
    EXPECT_EQ(engine.lastCode(), E_NEED_EXCLUSIVE);
    EXPECT_EQ(wa->orderCount, 1);
    EXPECT_EQ(fileBytes(dir.path("music.cdx")), before);

    // Another compound file and a single index file may still be built.
    engine.clearReports();
    EXPECT_EQ(create("TITLE", "TITLE", nullptr, 0, "extra"), 1);
    EXPECT_EQ(create(nullptr, "YEAR", nullptr, 0, "years"), 1);
    EXPECT_TRUE(engine.reports().empty());
    EXPECT_EQ(wa->orderCount, 3);
}

TEST_F(OrderEntry, ProgressSendsEveryEvenPercentageOnce) {
    for (int i = 0; i < 995; ++i) addRow(kRows[i % 5]);
    int window = 0;
    engine.setProgressWindow(&window);
    std::vector<int32_t> expected;
    for (int p = 2; p <= 100; p += 2) expected.push_back(-p);

    ASSERT_EQ(create("ARTIST", "ARTIST"), 1);
    EXPECT_EQ(engine.keyDowns(), expected);
    EXPECT_EQ(engine.dispatches(), 50);

    engine.clearProgress();
    ASSERT_EQ(engine.call<PFN_dbfOrderListRebuild>(SLOT_dbfOrderListRebuild, wa), 1);
    EXPECT_EQ(engine.keyDowns(), expected);

    // No key at all: 50 when reading ends, then 100 at once.
    engine.clearProgress();
    ASSERT_EQ(create("NONE", "ARTIST", "YEAR > 3000"), 1);
    EXPECT_EQ(engine.keyDowns().back(), -100);
    EXPECT_EQ(std::count(engine.keyDowns().begin(), engine.keyDowns().end(), -100), 1);

    // Without a handle nothing is sent.
    engine.setProgressWindow(nullptr);
    engine.clearProgress();
    ASSERT_EQ(create("TITLE", "TITLE"), 1);
    EXPECT_TRUE(engine.keyDowns().empty());
    EXPECT_EQ(engine.dispatches(), 0);
}

TEST_F(OrderEntry, RebuildWritesWhatAFreshBuildWrites) {
    ASSERT_EQ(create("ARTIST", "UPPER(ARTIST)"), 1);
    ASSERT_EQ(create("YEARS", "YEAR", "MARKED", OC_UNIQUE), 1);
    ASSERT_EQ(create(nullptr, "TITLE", nullptr, OC_DESCENDING, "titles"), 1);
    ASSERT_EQ(engine.close(wa), 1);

    // Records added while the orders are closed: only a rebuild brings
    // them in.
    engine.state().noProductionIndex = 1;
    ASSERT_EQ(engine.open(wa, path, "MUSIC"), 1);
    for (int i = 0; i < 700; ++i) addRow(kRows[(i * 3) % 5]);
    ASSERT_EQ(engine.close(wa), 1);
    fs::copy_file(path, dir.path("fresh.dbf"));
    engine.state().noProductionIndex = 0;

    ASSERT_EQ(engine.open(wa, path, "MUSIC"), 1);
    ASSERT_EQ(wa->orderCount, 2);
    ASSERT_EQ(add("titles.IDX"), 1);
    ASSERT_EQ(focus(2), 1);
    ASSERT_EQ(engine.call<PFN_dbfOrderListRebuild>(SLOT_dbfOrderListRebuild, wa), 1);
    EXPECT_EQ(wa->currentOrder, 2);
    EXPECT_EQ(orderNames(), (std::vector<std::string>{"ARTIST", "YEARS", ""}));
    const uint32_t counterBefore = 2;  // two tags built, one rebuild
    ASSERT_EQ(engine.close(wa), 1);

    WORKAREA* other = engine.newArea();
    ASSERT_EQ(engine.open(other, dir.path("fresh.dbf"), "FRESH"), 1);
    std::swap(wa, other);
    ASSERT_EQ(create("ARTIST", "UPPER(ARTIST)"), 1);
    ASSERT_EQ(create("YEARS", "YEAR", "MARKED", OC_UNIQUE), 1);
    ASSERT_EQ(create(nullptr, "TITLE", nullptr, OC_DESCENDING, "fresh_titles"), 1);
    ASSERT_EQ(engine.close(wa), 1);

    std::vector<uint8_t> rebuilt = fileBytes(dir.path("music.cdx"));
    std::vector<uint8_t> fresh = fileBytes(dir.path("fresh.cdx"));
    ASSERT_GT(rebuilt.size(), 8u);
    EXPECT_EQ(readBe32(&rebuilt[8]), counterBefore + 1);
    // Only the change counters differ.
    std::fill(rebuilt.begin() + 8, rebuilt.begin() + 12, 0);
    std::fill(fresh.begin() + 8, fresh.begin() + 12, 0);
    EXPECT_EQ(rebuilt, fresh);
    std::vector<uint8_t> rebuiltIdx = fileBytes(dir.path("titles.IDX"));
    std::vector<uint8_t> freshIdx = fileBytes(dir.path("fresh_titles.IDX"));
    std::fill(rebuiltIdx.begin() + 8, rebuiltIdx.begin() + 12, 0);
    std::fill(freshIdx.begin() + 8, freshIdx.begin() + 12, 0);
    EXPECT_EQ(rebuiltIdx, freshIdx);
    EXPECT_EQ(keysOf(dir.path("music.cdx"), "ARTIST", KeyType::Character).size(), 705u);
}

TEST_F(OrderEntry, RebuildWithoutOrdersFailsQuietly) {
    EXPECT_EQ(engine.call<PFN_dbfOrderListRebuild>(SLOT_dbfOrderListRebuild, wa), 0);
    EXPECT_TRUE(engine.reports().empty());
}

}  // namespace
}  // namespace vcdx::test

namespace vcdx::test {
namespace {

void putBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   static_cast<std::streamsize>(bytes.size()));
}

// A rebuild that cannot finish a file leaves that file as it was, byte for
// byte, still open and in use; files rebuilt before it keep their new form.
TEST_F(OrderEntry, RebuildThatFailsLeavesTheOldFileWhole) {
    struct Case {
        const char* blocked;     // index file whose new version cannot be written
        bool compoundRebuilt;    // the compound file comes first in the list
    };
    const Case cases[] = {{"music.cdx", false}, {"titles.IDX", true}};
    ASSERT_EQ(create("ARTIST", "UPPER(ARTIST)"), 1);
    ASSERT_EQ(create(nullptr, "TITLE", nullptr, 0, "titles"), 1);
    ASSERT_EQ(engine.close(wa), 1);
    engine.state().noProductionIndex = 1;
    ASSERT_EQ(engine.open(wa, path, "MUSIC"), 1);
    for (int i = 0; i < 300; ++i) addRow(kRows[i % 5]);
    ASSERT_EQ(engine.close(wa), 1);
    engine.state().noProductionIndex = 0;
    const std::string cdx = dir.path("music.cdx");
    const std::string idx = dir.path("titles.IDX");
    const std::vector<uint8_t> oldCdx = fileBytes(cdx);
    const std::vector<uint8_t> oldIdx = fileBytes(idx);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        putBytes(cdx, oldCdx);
        putBytes(idx, oldIdx);
        ASSERT_EQ(engine.open(wa, path, "MUSIC"), 1);
        ASSERT_EQ(add("titles.IDX"), 1);
        // A folder of that name where the new file would be built.
        const std::string blocker = dir.path(std::string(c.blocked) + "~");
        fs::create_directory(blocker);
        std::ofstream(blocker + "/keep") << "x";
        EXPECT_EQ(engine.call<PFN_dbfOrderListRebuild>(SLOT_dbfOrderListRebuild, wa), 0);
        EXPECT_EQ(engine.lastCode(), E_FILE_CREATE);
        EXPECT_EQ(fileBytes(idx), oldIdx);
        EXPECT_EQ(fileBytes(cdx) == oldCdx, !c.compoundRebuilt);
        // The orders still work on whichever file each one has.
        ASSERT_EQ(focus(2), 1);
        ASSERT_EQ(engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, wa), 1);
        EXPECT_FALSE(engine.eof(wa));
        fs::remove_all(blocker);
        EXPECT_EQ(strayFiles(), std::vector<std::string>{});
        // Once the way is clear the rebuild takes in every record.
        ASSERT_EQ(engine.call<PFN_dbfOrderListRebuild>(SLOT_dbfOrderListRebuild, wa), 1) << engine.lastCode();
        ASSERT_EQ(engine.close(wa), 1);
        EXPECT_EQ(keysOf(cdx, "ARTIST", KeyType::Character).size(), 305u);
        EXPECT_EQ(strayFiles(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace vcdx::test

namespace vcdx::test {
namespace {

// A single index file of a shared table may be open in other programs too,
// so it is rewritten where it is rather than replaced; it still takes in
// records added while it was closed.
TEST_F(OrderEntry, RebuildOfASharedSingleIndexFileTakesInEveryRecord) {
    ASSERT_EQ(create(nullptr, "YEAR", nullptr, 0, "years"), 1);
    ASSERT_EQ(engine.close(wa), 1);
    ASSERT_EQ(engine.open(wa, path, "MUSIC", true), 1);
    for (int i = 0; i < 20; ++i) addRow(kRows[i % 5]);
    ASSERT_EQ(add("years.IDX"), 1);
    ASSERT_EQ(engine.call<PFN_dbfOrderListRebuild>(SLOT_dbfOrderListRebuild, wa), 1) << engine.lastCode();
    ASSERT_EQ(focus(1), 1);
    ASSERT_EQ(engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, wa), 1);
    int walked = 0;
    while (!engine.eof(wa) && walked <= 100) {
        ++walked;
        ASSERT_EQ(engine.skip(wa, 1), 1);
    }
    EXPECT_EQ(walked, 25);
    ASSERT_EQ(engine.close(wa), 1);
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vcdx::test

namespace vcdx::test {
namespace {

// A rebuild reads the table once for all of its orders. Every file must
// still come out byte for byte as building each order on its own makes it:
// orders of every kind in several files, keys that use the record number
// and FOR conditions that use the deleted flag, over plain and enciphered
// records.
TEST_F(OrderEntry, OneReadingRebuildsEachFileAsSeparateBuildsWould) {
    struct Wanted {
        const char* tag;
        const char* key;
        const char* forText;
        uint16_t options;
        const char* bag;  // null: the production index
    } const wanted[] = {
        // A compound file lists its tags by name, and a rebuild lays them
        // out in that order: so are they created here.
        {"ARTIST", "UPPER(ARTIST)", nullptr, 0, nullptr},
        {"HANDMADE", "TITLE", nullptr, OC_CUSTOM, nullptr},
        {"LIVE", "STR(RECNO(), 6)", "!DELETED()", 0, nullptr},
        {"YEARS", "YEAR", "MARKED", OC_UNIQUE, nullptr},
        {"NONE", "ARTIST", "YEAR > 3000", 0, "other"},
        {"TITLEDOWN", "TITLE", nullptr, OC_DESCENDING, "other"},
        {nullptr, "ARTIST+TITLE", nullptr, 0, "single"},
    };
    const char* files[] = {"music.cdx", "other.CDX", "single.IDX"};
    const std::string freshDir = dir.path("fresh");
    auto createAll = [&](const std::string& bagFolder) {
        for (const Wanted& s : wanted) {
            SCOPED_TRACE(s.key);
            const std::string bag = s.bag ? bagFolder + s.bag : std::string();
            ASSERT_EQ(create(s.tag, s.key, s.forText, s.options, s.bag ? bag.c_str() : nullptr), 1)
                << engine.lastCode();
        }
    };
    auto setPassword = [&](WORKAREA* area, bool on) {
        ASSERT_EQ(engine.call<PFN_dbfSetPassword>(SLOT_dbfSetPassword, area, on ? "tiger" : nullptr), 1);
    };

    ASSERT_EQ(engine.close(wa), 1);
    uint32_t records = 5, live = 5;
    for (const bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered ? "enciphered" : "plain");
        for (const char* f : files) fs::remove(dir.path(f));
        fs::remove_all(freshDir);
        fs::create_directory(freshDir);
        engine.state().noProductionIndex = 1;
        ASSERT_EQ(engine.open(wa, path, "MUSIC"), 1);
        setPassword(wa, enciphered);
        engine.state().noProductionIndex = 0;
        createAll("");
        ASSERT_EQ(engine.close(wa), 1);

        // Records added and deleted while the orders are closed: only the
        // rebuild takes them in.
        engine.state().noProductionIndex = 1;
        ASSERT_EQ(engine.open(wa, path, "MUSIC"), 1);
        setPassword(wa, enciphered);
        for (int i = 0; i < 300; ++i) {
            addRow(kRows[(i * 3) % 5]);
            ++records;
            ++live;
            if (i % 7 == 0) {
                ASSERT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa), 1);
                --live;
            }
        }
        if (enciphered) {
            ASSERT_EQ(engine.call<PFN_dbfEncryptDbf>(SLOT_dbfEncryptDbf, wa), 1);
        }
        ASSERT_EQ(engine.close(wa), 1);
        engine.state().noProductionIndex = 0;
        fs::copy_file(path, freshDir + "/music.dbf");

        ASSERT_EQ(engine.open(wa, path, "MUSIC"), 1);
        setPassword(wa, enciphered);
        ASSERT_EQ(add("other.CDX"), 1);
        ASSERT_EQ(add("single.IDX"), 1);
        ASSERT_EQ(wa->orderCount, 7);
        ASSERT_EQ(engine.call<PFN_dbfOrderListRebuild>(SLOT_dbfOrderListRebuild, wa), 1) << engine.lastCode();
        ASSERT_EQ(engine.close(wa), 1);

        WORKAREA* fresh = engine.newArea();
        engine.state().noProductionIndex = 1;
        ASSERT_EQ(engine.open(fresh, freshDir + "/music.dbf", "FRESH"), 1);
        engine.state().noProductionIndex = 0;
        setPassword(fresh, enciphered);
        std::swap(wa, fresh);
        createAll("fresh/");
        ASSERT_EQ(engine.close(wa), 1);
        std::swap(wa, fresh);

        for (const char* f : files) {
            SCOPED_TRACE(f);
            std::vector<uint8_t> rebuilt = fileBytes(dir.path(f));
            std::vector<uint8_t> separate = fileBytes(freshDir + "/" + f);
            ASSERT_GT(rebuilt.size(), 12u);
            ASSERT_GT(separate.size(), 12u);
            // Only the change counters differ.
            std::fill(rebuilt.begin() + 8, rebuilt.begin() + 12, 0);
            std::fill(separate.begin() + 8, separate.begin() + 12, 0);
            EXPECT_EQ(rebuilt, separate);
        }
        // Deciphered keys, one per live record in record order.
        const std::vector<std::string> liveKeys = keysOf(dir.path("music.cdx"), "LIVE", KeyType::Character);
        ASSERT_EQ(liveKeys.size(), live);
        EXPECT_EQ(liveKeys.front(), "1:     1");
        EXPECT_EQ(liveKeys.back(), std::to_string(records) + ":" + std::string(6 - std::to_string(records).size(), ' ') + std::to_string(records));
        EXPECT_EQ(keysOf(dir.path("music.cdx"), "ARTIST", KeyType::Character).front(), "2:ABBA");
        EXPECT_TRUE(strayFiles().empty());
    }
}

}  // namespace
}  // namespace vcdx::test
