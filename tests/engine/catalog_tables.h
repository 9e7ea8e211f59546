// The catalog's three tables as the program keeps them (entries, tracks,
// categories) with their tags, filled with a small collection, for the
// tests that drive the engine the way the catalog program does.
#pragma once

#include "engine_fixture.h"

namespace engine_test {

// Column order matters: SetUp writes each entry by position, so TITLE, ARTIST and CATEGORY must
// stay at 0 to 2, PRICE at 11 and MARKED at 12. TITLE is 100 wide, and the scoping test pads
// titles to that width.
inline const std::vector<ZR_FIELDDEF> kTitleFields = {
    {"TITLE", 'C', 100, 0},   {"ARTIST", 'C', 75, 0},   {"CATEGORY", 'C', 50, 0}, {"MEDIA", 'C', 30, 0},
    {"TRACKCNT", 'N', 4, 0},  {"RUNTIME", 'C', 8, 0},   {"DESC", 'C', 100, 0},    {"RECORDLAB", 'C', 50, 0},
    {"PRODUCER", 'C', 50, 0}, {"DATE", 'D', 8, 0},      {"ID", 'C', 30, 0},       {"PRICE", 'N', 8, 2},
    {"MARKED", 'L', 1, 0},    {"RATING", 'C', 30, 0},   {"COMMENT", 'C', 100, 0}, {"USER1", 'C', 50, 0},
    {"USER2", 'C', 50, 0},    {"USER3", 'C', 50, 0},    {"USER4", 'C', 50, 0},    {"TRKID", 'N', 6, 0},
    {"DISCID", 'C', 10, 0}};

// TITLE has the same width as in the title table, so an entry's padded TITLE can serve as a TITAG
// scope key. TRACKINFO must stay sixth, because the system-property test patches the descriptor
// found at 32 + 32 * 5.
inline const std::vector<ZR_FIELDDEF> kTrackFields = {{"TITLE", 'C', 100, 0}, {"TRACK", 'C', 100, 0},
                                                      {"TRACKNO", 'N', 3, 0},  {"LENGTH", 'C', 8, 0},
                                                      {"MARKED", 'L', 1, 0},   {"TRACKINFO", 'C', 100, 0}};

// Category rows get only the name. CATID stays blank.
inline const std::vector<ZR_FIELDDEF> kCategoryFields = {{"CATEGORY", 'C', 50, 0}, {"CATID", 'N', 6, 0}};

// TITLE, ARTIST, CATEGORY, PRICE, MARKED; the other fields stay blank.
struct Entry {
    const char* title;
    const char* artist;
    const char* category;
    // The price is text that the driver turns into the N 8.2 field, for example "12.50".
    const char* price;
    const char* marked;
};

// Record numbers follow this order. MARKED is true for records 1, 4 and 6, and "Rock" for 1, 3 and
// 5. With record 4 deleted and deleted records hidden, a MARKED query gives 2, and 3 once they are
// shown again.
inline const std::vector<Entry> kEntries = {
    {"Abbey Road", "The Beatles", "Rock", "12.50", "T"},       // 1
    {"Kind of Blue", "Miles Davis", "Jazz", "9.99", "F"},      // 2
    {"Abbey Road Sessions", "Various", "Rock", "20.00", "F"},  // 3: begins with another title
    {"Homogenic", "Bjork", "Electronic", "15.00", "T"},        // 4
    {"Tago Mago", "Can", "Rock", "11.00", "F"},                // 5
    {"Blue Train", "John Coltrane", "Jazz", "8.50", "T"},      // 6
};

// TITLE, TRACK, TRACKNO, LENGTH
struct Track {
    const char* title;
    const char* track;
    const char* number;
    const char* length;
};

// The tracks are kept out of title order on purpose, so TITAG order differs from record order.
// Abbey Road's three tracks are records 2, 4 and 7. Packing them away leaves 7 of the 10 tracks.
inline const std::vector<Track> kTracks = {
    {"Tago Mago", "Paperhouse", "1", "07:29"},   {"Abbey Road", "Come Together", "1", "04:20"},
    {"Kind of Blue", "So What", "1", "09:22"},   {"Abbey Road", "Something", "2", "03:03"},
    {"Abbey Road Sessions", "Take 1", "1", "02:10"}, {"Homogenic", "Joga", "3", "05:05"},
    {"Abbey Road", "Oh! Darling", "4", "03:27"}, {"Tago Mago", "Mushroom", "2", "04:08"},
    {"Homogenic", "Hunter", "1", "04:15"},       {"Blue Train", "Moment's Notice", "2", "09:10"},
};

// Classical belongs to no entry.
inline const std::vector<const char*> kCategories = {"Rock", "Jazz", "Electronic", "Classical"};

// The tags of each table (the index file numbers them in name order).
struct TagDef {
    const char* name;
    const char* key;
};
// The list order is only the order of creation. The file numbers the tags by name (ART 1, CAT 2,
// TITIT 3), as the tests check.
inline const std::vector<TagDef> kTitleTags = {{"TITIT", "TITLE"}, {"ART", "ARTIST"}, {"CAT", "CATEGORY"}};
inline const std::vector<TagDef> kTrackTags = {{"TITAG", "TITLE"}, {"TRKTAG", "TRACK"}, {"RUNTIM", "LENGTH"}};
inline const std::vector<TagDef> kCategoryTags = {{"CAT", "CATEGORY"}};

class CatalogTest : public EngineTest {
protected:
    // The base SetUp runs first, because path and makeTable come from the base fixture. Each test
    // then gets freshly written tables and tags.
    void SetUp() override
    {
        EngineTest::SetUp();
        m_titles = path("TITLES.DBF");
        m_tracks = path("TRACKS.DBF");
        m_cats = path("CATS.DBF");
        std::vector<Row> rows;
        for (const Entry& e : kEntries) {
            Row row(kTitleFields.size());
            row[0] = e.title, row[1] = e.artist, row[2] = e.category, row[11] = e.price, row[12] = e.marked;
            rows.push_back(row);
        }
        makeTable(m_titles, kTitleFields, rows);
        rows.clear();
        for (const Track& t : kTracks)
            rows.push_back({t.title, t.track, t.number, t.length, "F", ""});
        makeTable(m_tracks, kTrackFields, rows);
        rows.clear();
        for (const char* c : kCategories)
            rows.push_back({c, ""});
        makeTable(m_cats, kCategoryFields, rows);
        // The tags are built only after all three tables are written. makeTags needs each table
        // free to open exclusively.
        makeTags(m_titles, kTitleTags);
        makeTags(m_tracks, kTrackTags);
        makeTags(m_cats, kCategoryTags);
        // The program's settings.
        zr_SetDeleted(1);
        zr_SetSoftSeek(1);
        ASSERT_EQ(zr_SetDateFormat("MM/DD/YY"), 1);
        ASSERT_EQ(zr_SetEpoch(1900), 1);
        zr_SetLockTimeout(1);
        ASSERT_EQ(zr_SetMemoBlockSize(64), 1);
    }

    // This opens the table exclusively, creates each tag in the table's own index (no file name),
    // then closes it. An ASSERT failure returns only from this helper, so SetUp carries on, and
    // the table is left open.
    static void makeTags(const std::string& table, const std::vector<TagDef>& tags)
    {
        ASSERT_GT(zr_Use(table.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX), 0) << zr_LastMessage();
        for (const TagDef& tag : tags)
            ASSERT_GT(zr_TagCreate(nullptr, tag.name, tag.key, nullptr, 0), 0) << tag.name << ": " << zr_LastMessage();
        ASSERT_EQ(zr_Close(), 1) << zr_LastMessage();
    }

    // Opens a table as the program does and selects a tag by name.
    static int open(const std::string& table, const char* tag, int mode = ZR_EXCLUSIVE)
    {
        // EXPECT is used rather than ASSERT because gtest's ASSERT needs a void function. A failed
        // open still returns the 0 area, which callers check.
        const int area = zr_Use(table.c_str(), nullptr, mode, ZR_DRIVER_CDX);
        EXPECT_GT(area, 0) << table << ": " << zr_LastMessage();
        if (tag) {
            const int order = zr_TagArea(tag);
            EXPECT_GT(order, 0) << tag << ": " << zr_LastMessage();
            // zr_SetOrder answers the order it replaced (0 for none), and -1 on error, so any
            // value of 0 or more is success.
            EXPECT_GE(zr_SetOrder(order), 0) << zr_LastMessage();
        }
        return area;
    }

    // These are full paths in the base fixture's directory, set again for each test.
    std::string m_titles;
    std::string m_tracks;
    std::string m_cats;
};

} // namespace engine_test
