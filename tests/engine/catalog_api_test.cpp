// The engine driven as the catalog program drives it: the three tables
// opened with their compound indexes, tags chosen by name, moves in tag
// order, a track table scoped on its entry's title, queries and their
// counts, query bits, locate, seeks, pack and a re-index with progress.
#include "catalog_tables.h"

#include <algorithm>
#include <fstream>

namespace {

using engine_test::CatalogTest;

std::string padded(const std::string& text, size_t width)
{
    return text + std::string(width - text.size(), ' ');
}

// Tags are found by name in any case and numbered as the file lists them;
// each orders its table by its field, and the record stays current when
// the order changes.
TEST_F(CatalogTest, TablesOpenWithTheirTags)
{
    ASSERT_GT(open(m_titles, nullptr), 0);
    EXPECT_EQ(zr_SysProp(65002, zr_WorkArea(nullptr)), 1);
    for (size_t i = 0; i < engine_test::kTitleTags.size(); ++i) {
        const char* name = engine_test::kTitleTags[i].name;
        SCOPED_TRACE(name);
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
        const int order = zr_TagArea(lower.c_str());
        ASSERT_GT(order, 0) << zr_LastMessage();
        char tag[16] = {};
        ASSERT_EQ(zr_TagName(order, tag, sizeof tag), 1);
        EXPECT_STREQ(tag, name);
    }
    EXPECT_EQ(zr_TagArea("NOSUCH"), 0);
    EXPECT_EQ(zr_LastError(), 5700);
    char tag[16] = "junk";
    EXPECT_EQ(zr_TagName(9, tag, sizeof tag), 0);
    EXPECT_EQ(zr_LastError(), 5700);

    ASSERT_EQ(zr_Go(5), 1); // Tago Mago
    EXPECT_EQ(zr_SetOrder(zr_TagArea("TITIT")), 0);
    EXPECT_EQ(zr_RecNo(), 5);
    char key[64] = {};
    ASSERT_EQ(zr_IndexKey(key, sizeof key), 1);
    EXPECT_STREQ(key, "TITLE");
    EXPECT_EQ(column("TITLE"), (std::vector<std::string>{"Abbey Road", "Abbey Road Sessions", "Blue Train", "Homogenic",
                                                         "Kind of Blue", "Tago Mago"}));
    EXPECT_EQ(zr_SetOrder(zr_TagArea("ART")), zr_TagArea("TITIT"));
    EXPECT_EQ(column("ARTIST"), (std::vector<std::string>{"Bjork", "Can", "John Coltrane", "Miles Davis", "The Beatles",
                                                          "Various"}));
    EXPECT_EQ(zr_SetOrder(0), zr_TagArea("ART"));
    ASSERT_EQ(zr_IndexKey(key, sizeof key), 1);
    EXPECT_STREQ(key, "");
    EXPECT_EQ(zr_SetOrder(7), -1);
    EXPECT_EQ(zr_LastError(), 5700);
    EXPECT_EQ(column("TITLE").front(), "Abbey Road"); // record order
}

// The master-detail link: the track table's TITAG limited to the entry's
// title as the program evaluates it (the whole padded field), so a title
// that begins another one shows only its own tracks.
TEST_F(CatalogTest, TracksScopedOnTheirEntrysTitle)
{
    const int titles = open(m_titles, "TITIT");
    const int tracks = open(m_tracks, "TITAG");
    struct Case {
        const char* title;
        std::vector<std::string> tracks;
    };
    const Case cases[] = {
        {"Abbey Road", {"Come Together", "Something", "Oh! Darling"}},
        {"Abbey Road Sessions", {"Take 1"}},
        {"Tago Mago", {"Paperhouse", "Mushroom"}},
        {"Homogenic", {"Joga", "Hunter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        zr_Select(titles);
        ASSERT_EQ(zr_Seek(c.title), 1);
        char key[128] = {};
        ASSERT_EQ(zr_EvalString("TITLE", key, sizeof key), 1);
        EXPECT_EQ(std::string(key), padded(c.title, 100));
        zr_Select(tracks);
        ASSERT_EQ(zr_SetScope(key, key), 1) << zr_LastMessage();
        EXPECT_EQ(column("TRACK"), c.tracks);
        EXPECT_EQ(zr_Count(), static_cast<long>(c.tracks.size()));
    }
    // A title with no tracks shows none.
    zr_Select(tracks);
    const std::string none = padded("No Such Title", 100);
    ASSERT_EQ(zr_SetScope(none.c_str(), none.c_str()), 1);
    EXPECT_EQ(zr_Eof(), 1);
    EXPECT_EQ(zr_Count(), 0);
    // A low bound alone keeps the keys that begin with it.
    ASSERT_EQ(zr_SetScope("Abbey Road", nullptr), 1);
    EXPECT_EQ(column("TRACK"), (std::vector<std::string>{"Come Together", "Something", "Oh! Darling", "Take 1"}));
    // Removing the link shows every track again and keeps the record.
    ASSERT_EQ(zr_SetScope(nullptr, nullptr), 1);
    EXPECT_EQ(zr_Count(), static_cast<long>(engine_test::kTracks.size()));
    EXPECT_EQ(zr_RecCount(), static_cast<long>(engine_test::kTracks.size()));
}

// Queries as the program sets them: MARKED, a field compared with a quoted
// text, the field name that lets every record pass, and "". Each answers
// the count and goes to the first record passing; a bad one leaves the view.
TEST_F(CatalogTest, QueriesAndTheirCounts)
{
    ASSERT_GT(open(m_titles, "TITIT"), 0);
    ASSERT_EQ(zr_Go(4), 1);
    ASSERT_EQ(zr_Delete(), 1); // Homogenic, marked
    struct Case {
        const char* query;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"MARKED", {"Abbey Road", "Blue Train"}},
        {"CATEGORY = \"Rock\"", {"Abbey Road", "Abbey Road Sessions", "Tago Mago"}},
        {"TITLE = \"Kind of Blue\"", {"Kind of Blue"}},
        {"TITLE = \"Nothing\"", {}},
        {"TITLE", {"Abbey Road", "Abbey Road Sessions", "Blue Train", "Kind of Blue", "Tago Mago"}},
        {"MARKED .AND. PRICE > 10", {"Abbey Road"}},
        {"", {"Abbey Road", "Abbey Road Sessions", "Blue Train", "Kind of Blue", "Tago Mago"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const long count = zr_Query(c.query);
        ASSERT_EQ(count, static_cast<long>(c.titles.size())) << zr_LastMessage();
        if (count > 0)
            EXPECT_EQ(field("TITLE"), c.titles.front());
        else
            EXPECT_EQ(zr_Eof(), 1);
        EXPECT_EQ(zr_QueryRecCount(), count);
        EXPECT_EQ(zr_Count(), count);
        EXPECT_EQ(column("TITLE"), c.titles);
    }

    ASSERT_EQ(zr_Query("MARKED"), 2);
    for (const char* bad : {"MARKED .AND.", "PRICE", "NOSUCH = 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(zr_Query(bad), -1);
        EXPECT_NE(zr_LastError(), 0);
        EXPECT_EQ(zr_Count(), 2);
    }
    zr_SetDeleted(0);
    EXPECT_EQ(zr_Query("MARKED"), 3);
}

// The query settings reach the driver: with the additive one on, a second
// query adds its records to the view (the engine keeps the view it has),
// "" still shows every record; field match and the second pass change no
// result. Each setter answers the previous setting.
TEST_F(CatalogTest, QuerySettingsFromTheEngine)
{
    ASSERT_GT(open(m_titles, "TITIT"), 0);
    const long rock = zr_Query("CATEGORY = \"Rock\"");
    const std::vector<std::string> rockTitles = column("TITLE");
    ASSERT_EQ(zr_Query("TITLE = \"Kind of Blue\""), 1);
    ASSERT_GT(rock, 0);

    EXPECT_EQ(zr_SetAdditiveQuery(1), 0);
    EXPECT_EQ(zr_SetAdditiveQuery(1), 1);
    ASSERT_EQ(zr_Query("CATEGORY = \"Rock\""), rock + 1) << zr_LastMessage();
    std::vector<std::string> both = rockTitles;
    both.push_back("Kind of Blue");
    std::sort(both.begin(), both.end());
    EXPECT_EQ(column("TITLE"), both);
    EXPECT_EQ(zr_Query(""), zr_RecCount());
    EXPECT_EQ(zr_SetAdditiveQuery(0), 1);
    EXPECT_EQ(zr_Query("TITLE = \"Kind of Blue\""), 1);

    for (auto setter : {&zr_SetQueryFieldMatch, &zr_SetQuerySecondPass}) {
        EXPECT_EQ(setter(1), 0);
        EXPECT_EQ(zr_Query("CATEGORY = \"Rock\""), rock);
        EXPECT_EQ(column("TITLE"), rockTitles);
        EXPECT_EQ(setter(0), 1);
    }
}

// The search result: no query, then the records found put in one by one;
// the view holds only them and the current record does not move.
TEST_F(CatalogTest, QueryBitsMakeTheView)
{
    ASSERT_GT(open(m_titles, "TITIT"), 0);
    ASSERT_EQ(zr_Query(""), 6);
    ASSERT_EQ(zr_Go(3), 1);
    for (long record : {5L, 2L}) {
        ASSERT_EQ(zr_SetQueryBit(record, 1), 1) << zr_LastMessage();
        EXPECT_EQ(zr_RecNo(), 3);
    }
    EXPECT_EQ(zr_Count(), 2);
    EXPECT_EQ(column("TITLE"), (std::vector<std::string>{"Kind of Blue", "Tago Mago"}));
    ASSERT_EQ(zr_SetQueryBit(5, 0), 1);
    EXPECT_EQ(column("TITLE"), (std::vector<std::string>{"Kind of Blue"}));
    EXPECT_EQ(zr_SetQueryBit(0, 1), 0);
    EXPECT_EQ(zr_LastError(), 3100);
    EXPECT_EQ(zr_SetQueryBit(7, 1), 0);
    EXPECT_EQ(zr_LastError(), 3100);
}

TEST_F(CatalogTest, LocateFindsFirstAndNext)
{
    ASSERT_GT(open(m_titles, "TITIT"), 0);
    ASSERT_EQ(zr_Locate("CATEGORY = \"Jazz\"", 0, 0), 1) << zr_LastMessage();
    EXPECT_EQ(field("TITLE"), "Blue Train");
    ASSERT_EQ(zr_Locate(nullptr, 0, 1), 1) << zr_LastMessage();
    EXPECT_EQ(field("TITLE"), "Kind of Blue");
    EXPECT_EQ(zr_Locate(nullptr, 0, 1), 0);
    EXPECT_EQ(zr_LastError(), 0);
    ASSERT_EQ(zr_Locate("CATEGORY = \"Jazz\"", 1, 0), 1);
    EXPECT_EQ(field("TITLE"), "Kind of Blue");
    EXPECT_EQ(zr_Locate("DISCID = \"12345678\"", 0, 0), 0);
    EXPECT_EQ(zr_Locate("CATEGORY = ", 0, 0), -1);
    EXPECT_NE(zr_LastError(), 0);
}

// Seeks under the program's soft seek and the exact setting.
TEST_F(CatalogTest, SeeksFollowSoftSeekAndExact)
{
    ASSERT_GT(open(m_titles, "TITIT"), 0);
    struct Case {
        const char* key;
        int soft;
        int exact;
        int found;
        const char* stays; // title of the record reached, "" at the end
    };
    const Case cases[] = {
        {"Kind of Blue", 1, 0, 1, "Kind of Blue"},
        {"Abbey", 1, 0, 1, "Abbey Road"},          // a shorter key matches the keys it begins
        {"Abbey", 0, 1, 0, ""},                    // unless exact is on without soft seek
        {"Bz", 1, 0, 0, "Homogenic"},              // soft seek: the next greater key
        {"Bz", 0, 0, 0, ""},
        {"Zz", 1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " soft " + std::to_string(c.soft) + " exact " + std::to_string(c.exact));
        zr_SetSoftSeek(c.soft);
        zr_SetExact(c.exact);
        EXPECT_EQ(zr_Seek(c.key), c.found) << zr_LastMessage();
        EXPECT_EQ(zr_Found(), c.found);
        if (*c.stays)
            EXPECT_EQ(field("TITLE"), c.stays);
        else
            EXPECT_EQ(zr_Eof(), 1);
    }
    ASSERT_EQ(zr_SetOrder(0), zr_TagArea("TITIT"));
    EXPECT_EQ(zr_Seek("Abbey"), -1);
    EXPECT_EQ(zr_LastError(), 5700);
}

} // namespace

namespace {

struct Progress {
    void* window = nullptr;      // the handle that is a window
    std::vector<int> codes;      // key codes delivered, in order
    int dispatches = 0;
};

int isWindow(void* user, void* handle)
{
    return handle == static_cast<Progress*>(user)->window;
}

void dispatch(void* user)
{
    ++static_cast<Progress*>(user)->dispatches;
}

void keyDown(void* user, void* handle, int code)
{
    auto* p = static_cast<Progress*>(user);
    EXPECT_EQ(handle, p->window);
    p->codes.push_back(code);
}

// A re-index reports to the program's window as the maintenance command
// shows it: negative even percentages, rising to -100 in each build, each
// one once, with the program's events dispatched before each; the orders
// are right afterwards and the record has not moved.
TEST_F(CatalogTest, ReindexReportsProgressToTheProgramsWindow)
{
    ASSERT_GT(open(m_tracks, "TITAG"), 0);
    ASSERT_EQ(zr_Go(6), 1);
    Progress progress;
    int window = 0;
    progress.window = &window;
    zr_SetWindowCallbacks(&isWindow, &dispatch, &keyDown, &progress);
    EXPECT_EQ(zr_SetGaugeHook(&window), nullptr);
    ASSERT_EQ(zr_Reindex(), 1) << zr_LastMessage();
    EXPECT_EQ(zr_RecNo(), 6);

    ASSERT_FALSE(progress.codes.empty());
    EXPECT_EQ(progress.codes.back(), -100);
    EXPECT_GE(progress.dispatches, 1);
    int previous = 0;
    for (int code : progress.codes) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(code >= -100 && code <= -1);
        EXPECT_EQ(code % 2, 0);
        EXPECT_NE(static_cast<uint16_t>(code) & 0x7000, 0); // how the program tells progress from keys
        if (previous != -100) {
            EXPECT_LT(code, previous); // rising percentages within one build
        }
        previous = code;
    }
    EXPECT_EQ(column("TITLE").front(), "Abbey Road");
    EXPECT_EQ(zr_SetOrder(zr_TagArea("TRKTAG")), zr_TagArea("TITAG"));
    EXPECT_EQ(column("TRACK").front(), "Come Together");

    // The hook removed, nothing more arrives.
    EXPECT_EQ(zr_SetGaugeHook(nullptr), &window);
    progress.codes.clear();
    ASSERT_EQ(zr_Reindex(), 1);
    EXPECT_TRUE(progress.codes.empty());

    // Without the program's callbacks no handle is a window: nothing is
    // delivered.
    zr_SetWindowCallbacks(nullptr, nullptr, nullptr, nullptr);
    zr_SetGaugeHook(&window);
    ASSERT_EQ(zr_Reindex(), 1);
    EXPECT_TRUE(progress.codes.empty());
}

// Deleting an entry's tracks and packing: the records are gone and
// renumbered, every tag follows, also after the table is opened again.
TEST_F(CatalogTest, PackRemovesDeletedTracksFromEveryTag)
{
    ASSERT_GT(open(m_tracks, "TITAG"), 0);
    const std::string abbey = padded("Abbey Road", 100);
    ASSERT_EQ(zr_SetScope(abbey.c_str(), abbey.c_str()), 1);
    for (int guard = 0; !zr_Eof() && guard < 10; ++guard) {
        ASSERT_EQ(zr_Delete(), 1);
        ASSERT_EQ(zr_Skip(1), 1);
    }
    ASSERT_EQ(zr_SetScope(nullptr, nullptr), 1);
    ASSERT_EQ(zr_Pack(), 1) << zr_LastMessage();
    EXPECT_EQ(zr_RecCount(), 7);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(zr_SetOrder(zr_TagArea("TRKTAG")), zr_TagArea("TITAG"));
        EXPECT_EQ(column("TRACK"), (std::vector<std::string>{"Hunter", "Joga", "Moment's Notice", "Mushroom",
                                                             "Paperhouse", "So What", "Take 1"}));
        ASSERT_EQ(zr_SetOrder(zr_TagArea("TITAG")), zr_TagArea("TRKTAG"));
        ASSERT_EQ(zr_SetScope(abbey.c_str(), abbey.c_str()), 1);
        EXPECT_EQ(zr_Count(), 0);
        ASSERT_EQ(zr_SetScope(nullptr, nullptr), 1);
        ASSERT_EQ(zr_SetOrder(0), zr_TagArea("TITAG"));
        EXPECT_EQ(column("TRACK").front(), "Paperhouse");
        ASSERT_EQ(zr_Close(), 1);
        ASSERT_GT(open(m_tracks, "TITAG"), 0);
    }
}

TEST_F(CatalogTest, ZapEmptiesTableAndTags)
{
    ASSERT_GT(open(m_cats, "CAT"), 0);
    ASSERT_EQ(zr_Zap(), 1) << zr_LastMessage();
    EXPECT_EQ(zr_RecCount(), 0);
    EXPECT_EQ(zr_Eof(), 1);
    EXPECT_EQ(zr_Count(), 0);
    ASSERT_EQ(zr_AppendBlank(), 1);
    ASSERT_EQ(zr_Replace("CATEGORY", "Blues"), 1);
    ASSERT_EQ(zr_Commit(), 1);
    EXPECT_EQ(zr_Seek("Blues"), 1);
    EXPECT_EQ(column("CATEGORY"), (std::vector<std::string>{"Blues"}));
}

// Further index files beside the production index: a single index file
// made for the table opens as the next order and becomes controlling.
TEST_F(CatalogTest, FurtherIndexFilesOpenAsMoreOrders)
{
    const std::string idx = path("PRICE.IDX");
    ASSERT_GT(open(m_titles, nullptr), 0);
    const int made = zr_TagCreate(idx.c_str(), nullptr, "PRICE", nullptr, ZR_TAG_DESCENDING);
    ASSERT_EQ(made, 4) << zr_LastMessage();
    ASSERT_EQ(zr_Close(), 1);

    ASSERT_GT(open(m_titles, "TITIT"), 0);
    EXPECT_EQ(zr_IndexOpen(path("NONE.IDX").c_str()), 0);
    EXPECT_NE(zr_LastError(), 0);
    EXPECT_EQ(zr_IndexOpen(idx.c_str()), 4) << zr_LastMessage();
    char key[32] = {};
    ASSERT_EQ(zr_IndexKey(key, sizeof key), 1);
    EXPECT_STREQ(key, "PRICE");
    EXPECT_EQ(column("TITLE"), (std::vector<std::string>{"Abbey Road Sessions", "Homogenic", "Abbey Road", "Tago Mago",
                                                         "Kind of Blue", "Blue Train"}));
    EXPECT_EQ(zr_TagArea("TITIT"), 3); // tags are numbered in name order: ART, CAT, TITIT
}

// An index made with a FOR condition while a query is set: the query's
// records stand for the condition unless ZR_TAG_REEVALUATE asks for it too,
// and the query is gone once the index is made.
TEST_F(CatalogTest, IndexWithAConditionTakesTheQuerysRecords)
{
    ASSERT_GT(open(m_titles, "TITIT"), 0);
    struct Case {
        const char* file;
        int options;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"ROCK.IDX", 0, {"Abbey Road", "Abbey Road Sessions", "Tago Mago"}},
        {"DEAR.IDX", ZR_TAG_REEVALUATE, {"Abbey Road", "Abbey Road Sessions"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(zr_Query("CATEGORY = \"Rock\""), 3);
        ASSERT_GT(zr_TagCreate(path(c.file).c_str(), nullptr, "TITLE", "PRICE > 12", c.options), 0) << zr_LastMessage();
        EXPECT_EQ(column("TITLE"), c.titles);
    }
    EXPECT_EQ(zr_TagCreate(path("BAD.IDX").c_str(), nullptr, "TITLE", "PRICE > 12", 8), 0);
}

TEST_F(CatalogTest, ReindexAndPackNeedTheTableExclusive)
{
    ASSERT_GT(open(m_tracks, "TITAG", ZR_SHARED), 0);
    EXPECT_EQ(zr_Reindex(), 0);
    EXPECT_EQ(zr_LastError(), 750);
    EXPECT_EQ(zr_Pack(), 0);
    EXPECT_EQ(zr_LastError(), 750);
    EXPECT_EQ(zr_Zap(), 0);
    EXPECT_EQ(zr_LastError(), 750);
    EXPECT_EQ(zr_RecCount(), static_cast<long>(engine_test::kTracks.size()));
}

// What the program asks of zr_SysProp: areas in use, raw-byte character
// fields (marked in the stored layout), the record image, the buffer size,
// and the shutdown that closes every table.
TEST_F(CatalogTest, SystemProperties)
{
    // Mark TRACKINFO (field 6) as raw bytes in the stored layout.
    {
        std::fstream file(m_tracks, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(32 + 32 * 5 + 18);
        file.put(static_cast<char>(0x04));
    }
    const int titles = open(m_titles, nullptr);
    const int tracks = open(m_tracks, nullptr);
    EXPECT_EQ(zr_SysProp(65002, titles), 1);
    EXPECT_EQ(zr_SysProp(65002, tracks), 1);
    EXPECT_EQ(zr_SysProp(65002, tracks + 1), 0);
    EXPECT_EQ(zr_SysProp(65002, 0), 0);
    for (int f = 1; f <= 6; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(zr_SysProp(65012, f), f == 6 ? 1 : 0);
    }
    EXPECT_EQ(zr_SysProp(65012, 7), 0);
    EXPECT_EQ(zr_LastError(), 1500);

    ASSERT_EQ(zr_Go(2), 1);
    std::vector<char> record(static_cast<size_t>(zr_RecSize()));
    ASSERT_EQ(zr_GetRecord(record.data()), 1);
    const auto* image = reinterpret_cast<const char*>(zr_SysProp(65000, 0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(image, record.size()), std::string(record.data(), record.size()));
    EXPECT_GT(zr_SysProp(65010, 0), zr_RecSize());

    EXPECT_EQ(zr_SysProp(12345, 0), 0);
    EXPECT_EQ(zr_LastError(), 960);
    EXPECT_EQ(zr_SysProp(65005, 0), 1);
    EXPECT_EQ(zr_SysProp(65002, titles), 0);
    EXPECT_EQ(zr_SysProp(65002, tracks), 0);
}

// A compound index that cannot be read keeps the table from being opened
// for changes, which would leave the index behind; reading goes on.
TEST_F(CatalogTest, DamagedCompoundIndexRefusesChanges)
{
    const std::string cdx = m_cats.substr(0, m_cats.size() - 4) + ".CDX";
    {
        std::fstream file(cdx, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.good());
        file.seekp(0);
        const std::string junk(512, '\x5A');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    for (int mode : {ZR_EXCLUSIVE, ZR_SHARED}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(zr_Use(m_cats.c_str(), nullptr, mode, ZR_DRIVER_CDX), 0);
        EXPECT_NE(zr_LastError(), 0);
        EXPECT_EQ(zr_SysProp(65002, 1), 0);
    }
    ASSERT_GT(zr_Use(m_cats.c_str(), nullptr, ZR_READONLY, ZR_DRIVER_CDX), 0) << zr_LastMessage();
    EXPECT_EQ(column("CATEGORY").size(), engine_test::kCategories.size());
    EXPECT_EQ(zr_TagArea("CAT"), 0);
}

} // namespace
