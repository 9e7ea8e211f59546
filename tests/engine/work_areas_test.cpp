// Work-area slots, their listing in the task state and alias choice.
#include "work_areas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vte {
namespace {

TEST(WorkAreas, DefaultAliasFromThePath)
{
    // The cases fix the rules: take the name after the last '/', '\\' or drive colon, drop its
    // final extension unless the name starts with it (".dbf" gives "_DBF"), upper-case it, turn
    // each byte that is not an ASCII letter or digit into '_', and cut to ten characters, so
    // "my-disc list" gives "MY_DISC_LI"; an empty name gives "_".
    const struct {
        const char* path;
        const char* alias;
    } cases[] = {
        {"/data/tracks.dbf", "TRACKS"},
        {"tracks", "TRACKS"},
        {"C:\\cat\\my-disc list.DBF", "MY_DISC_LI"},
        {"D:disc~1.dbf", "DISC_1"},
        {"/x/a.b.dbf", "A_B"},
        {"/x/abcdefghijkl.dbf", "ABCDEFGHIJ"},
        {"/x/\xc3\xa9t\xc3\xa9.dbf", "__T__"}, // UTF-8 bytes are not alias characters
        {"/x/.dbf", "_DBF"},
        {"/x/", "_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(defaultAlias(c.path), c.alias);
    }
}

TEST(WorkAreas, AttachListsTheWorkareaForTheDriverAndDetachUnlists)
{
    TaskState task;
    WorkAreas areas(task);
    EXPECT_EQ(areas.firstFree(), 1);
    Area& area = areas.attach(3);
    // Area numbers start at 1, so area 3 sits in slot index 2 of the task state, which holds both
    // the number and the area's workarea pointer.
    const VCDX_AREASLOT& slot = task.get().areas[2];
    EXPECT_EQ(slot.area, 3);
    EXPECT_EQ(slot.workarea, area.workarea());
    EXPECT_EQ(areas.at(3), &area);
    // firstFree gives the lowest unused number, which stays 1 after attaching 3.
    EXPECT_EQ(areas.firstFree(), 1);
    EXPECT_TRUE(areas.anyOpen());

    task.setCurrentArea(3);
    EXPECT_EQ(areas.current(), &area);

    areas.detach(3);
    // Detach clears both fields of the slot, and current() gives null although the task still
    // names area 3.
    EXPECT_EQ(task.get().areas[2].workarea, nullptr);
    EXPECT_EQ(task.get().areas[2].area, 0);
    EXPECT_EQ(areas.current(), nullptr);
    EXPECT_FALSE(areas.anyOpen());
}

TEST(WorkAreas, OutOfRangeNumbersHaveNoArea)
{
    TaskState task;
    WorkAreas areas(task);
    areas.attach(1);
    // 0 and the negatives lie below the 1-based range and 251 and 65535 above it.
    for (int n : {0, -1, 251, 65535}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(areas.at(n), nullptr);
    }
}

TEST(WorkAreas, AliasLookupIgnoresCaseAndFreeAliasesGetANumber)
{
    TaskState task;
    WorkAreas areas(task);
    areas.attach(1).setAlias("TRACKS");
    EXPECT_EQ(areas.findAlias("tracks"), 1);
    // Lookup compares whole aliases ignoring case and gives 0 when none matches, so the prefix
    // "TRACK" finds nothing.
    EXPECT_EQ(areas.findAlias("TRACK"), 0);
    EXPECT_EQ(areas.freeAliasFor("/b/tracks.dbf"), "TRACKS_1");
    areas.attach(2).setAlias("TRACKS_1");
    EXPECT_EQ(areas.freeAliasFor("/c/Tracks.DBF"), "TRACKS_2");

    areas.attach(3).setAlias("LONGTABLEN");
    // With "LONGTABLEN" taken, the base is cut to eight characters to make room for "_1", keeping
    // the alias at ten.
    EXPECT_EQ(areas.freeAliasFor("/x/longtablename.dbf"), "LONGTABL_1");
    EXPECT_EQ(areas.freeAliasFor("/x/other.dbf"), "OTHER");
}

TEST(WorkAreas, AliasesStayWithinTenCharactersPastNineDuplicates)
{
    TaskState task;
    WorkAreas areas(task);
    areas.attach(1).setAlias("LONGTABLEN");
    // Eleven more aliases push the suffix past "_9", so the base must shrink again; checking each
    // alias unused before attaching it would catch a repeat.
    for (int n = 2; n <= 12; ++n) {
        const std::string alias = areas.freeAliasFor("/x/longtablename.dbf");
        SCOPED_TRACE(alias);
        EXPECT_LE(alias.size(), 10u);
        EXPECT_EQ(areas.findAlias(alias), 0);
        areas.attach(n).setAlias(alias);
    }
}

TEST(WorkAreas, FieldsAreFoundByNumberOrNameInAnyCase)
{
    Area area(1);
    std::vector<FieldInfo> fields(2);
    std::strcpy(fields[0].name, "TITLE");
    fields[0].letter = 'C';
    fields[0].width = 10;
    fields[0].offset = 1;
    std::strcpy(fields[1].name, "PRICE");
    fields[1].letter = 'N';
    fields[1].width = 8;
    fields[1].offset = 11;
    // Offsets start at 1, and the record length is 1 + 10 + 8 = 19.
    area.setLayout(fields, 19);
    EXPECT_EQ(area.fieldNumber("price"), 2);
    // Name lookup ignores case and trailing blanks but not a missing letter; fields are numbered 1
    // and 2 here, so 0 and 3 give null.
    EXPECT_EQ(area.fieldNumber("TITLE  "), 1);
    EXPECT_EQ(area.fieldNumber("TITL"), 0);
    EXPECT_EQ(area.field(0), nullptr);
    EXPECT_EQ(area.field(3), nullptr);
    ASSERT_NE(area.field(2), nullptr);
    EXPECT_EQ(area.field(2)->offset, 11);
    // Two record images and the text room never overlap.
    EXPECT_GE(area.secondImage() - area.image(), 20);
    // 20 is one more than the 19-byte record length given to setLayout.
    EXPECT_GE(area.text() - area.secondImage(), 20);
}

} // namespace
} // namespace vte
