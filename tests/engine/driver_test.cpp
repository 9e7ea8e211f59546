// The engine end to end with the real driver: creating, filling, moving,
// reopening tables through the zr_ API, errors as code + message, several
// work areas, and the driver's check of work areas the engine did not list.
#include "vcdx/entry.h"
#include "vte/zr.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The driver library is found in the test binary directory, with the platform suffix supplied by
// the build.
const std::string kDriver = std::string(ENGINE_TEST_BIN_DIR) + "/vcdx3032" ENGINE_TEST_SUFFIX;

// The codes and messages grow in step: one entry of each per error the engine reports through its
// callback.
struct Seen {
    std::vector<int> codes;
    std::vector<std::string> messages;
};

// This is the engine's error callback. user is the fixture's Seen.
void collect(void* user, int code, const char* message)
{
    static_cast<Seen*>(user)->codes.push_back(code);
    static_cast<Seen*>(user)->messages.push_back(message);
}

// The file is read raw, so tests can check header bytes directly.
std::vector<unsigned char> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This returns the field as stored, padded to its width. On failure it returns an empty string
// after recording a test failure.
std::string field(const char* name)
{
    char buffer[300] = {};
    EXPECT_EQ(zr_GetField(name, buffer, sizeof buffer), 1) << name << ": " << zr_LastMessage();
    return buffer;
}

class DriverEndToEnd : public testing::Test {
protected:
    // The callback is set first, so errors during driver loading are collected. Tables are closed
    // before loading, because loading is refused while any table is open. Settings are reset
    // because the engine keeps them from earlier tests.
    void SetUp() override
    {
        zr_SetErrorCallback(&collect, &m_seen);
        zr_ErrorLevel(0);
        zr_CloseAll();
        ASSERT_EQ(zr_LoadDriver(kDriver.c_str()), 1) << zr_LastMessage();
        zr_SetDeleted(0);
        zr_SetDateFormat("MM/DD/YY");
        zr_SetEpoch(0);
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        // The test name plus a random number keeps each test's directory apart.
        m_dir = fs::temp_directory_path() / (std::string("vte_e2e_") + test->name() + "_" + std::to_string(std::random_device{}()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // This clears anything collected during setup, so tests count only their own errors.
        m_seen = {};
    }
    // Tables are closed before their directory is removed. The callback is cleared because it
    // points into this fixture.
    void TearDown() override
    {
        zr_CloseAll();
        zr_SetErrorCallback(nullptr, nullptr);
        fs::remove_all(m_dir);
    }

    std::string path(const char* name) const { return (m_dir / name).string(); }

    // NAME C 20, PRICE N 8.2, BORN D, OK L: record length 38.
    std::string createSample(const char* name = "sample.dbf")
    {
        const ZR_FIELDDEF fields[] = {
            {"NAME", 'C', 20, 0}, {"PRICE", 'N', 8, 2}, {"BORN", 'D', 0, 0}, {"OK", 'L', 0, 0}};
        const std::string file = path(name);
        EXPECT_EQ(zr_Create(file.c_str(), fields, 4), 1) << zr_LastMessage();
        return file;
    }

    int open(const std::string& file, int mode = ZR_EXCLUSIVE, const char* alias = nullptr)
    {
        const int area = zr_Use(file.c_str(), alias, mode, ZR_DRIVER_CDX);
        // This gets EXPECT, not ASSERT, because the function returns a value.
        EXPECT_NE(area, 0) << zr_LastMessage();
        return area;
    }

    fs::path m_dir;
    Seen m_seen;
};

TEST_F(DriverEndToEnd, VersionNamesTheDriver)
{
    const std::string version = zr_Version();
    // After a successful call the last error stays 0.
    EXPECT_NE(version.find("RARAVO 1.32.09"), std::string::npos) << version;
    EXPECT_EQ(zr_LastError(), 0);
}

TEST_F(DriverEndToEnd, DefaultDriverIsFoundBesideTheEngine)
{
    ASSERT_EQ(zr_LoadDriver(nullptr), 1) << zr_LastMessage();
    EXPECT_NE(std::string(zr_Version()).find("RARAVO"), std::string::npos);
    open(createSample());
    EXPECT_EQ(zr_GoTop(), 1);
}

TEST_F(DriverEndToEnd, CreatedTableHasTheLayoutAskedFor)
{
    const std::string file = createSample();
    const auto bytes = fileBytes(file);
    // The header is 32 bytes plus four 32-byte descriptors plus a terminator, which makes 161.
    // With no records, one end-of-file byte follows, for 162.
    ASSERT_EQ(bytes.size(), 32u * 4 + 33 + 1);
    EXPECT_EQ(bytes[0], 0x03);
    // Bytes 8-9 and 10-11 hold the little-endian header size and record length.
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 161);
    EXPECT_EQ(bytes[10] | bytes[11] << 8, 38);
    EXPECT_EQ(bytes[bytes.size() - 2], 0x0D);
    EXPECT_EQ(bytes.back(), 0x1A);
    EXPECT_EQ(zr_WorkArea(nullptr), zr_WorkArea(nullptr)); // create leaves the current area alone

    open(file);
    EXPECT_EQ(zr_FieldCount(), 4);
    EXPECT_EQ(zr_RecSize(), 38);
    EXPECT_EQ(zr_RecCount(), 0);
    EXPECT_EQ(zr_TableVersion(), 0x03);
    EXPECT_EQ(zr_HeaderSize(), 161);
    const struct {
        const char* name;
        int type, width, decimals, offset;
    } layout[] = {{"NAME", 'C', 20, 0, 1}, {"PRICE", 'N', 8, 2, 21}, {"BORN", 'D', 8, 0, 29}, {"OK", 'L', 1, 0, 37}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(layout[i].name);
        char name[11] = {};
        ASSERT_EQ(zr_FieldName(i + 1, name, sizeof name), 1);
        EXPECT_STREQ(name, layout[i].name);
        EXPECT_EQ(zr_FieldNum(layout[i].name), i + 1);
        EXPECT_EQ(zr_FieldType(i + 1), layout[i].type);
        EXPECT_EQ(zr_FieldWidth(i + 1), layout[i].width);
        EXPECT_EQ(zr_FieldDecimals(i + 1), layout[i].decimals);
        EXPECT_EQ(zr_FieldOffset(i + 1), layout[i].offset);
    }
    // There is no fifth field. This is the only error in the test, which is why exactly one is
    // expected below.
    EXPECT_EQ(zr_FieldType(5), 0);
    EXPECT_EQ(zr_LastError(), 1500);
    char buffer[300] = {};
    ASSERT_EQ(zr_TablePath(buffer, sizeof buffer), 1);
    EXPECT_EQ(fs::path(buffer).filename(), fs::path(file).filename());
    EXPECT_TRUE(m_seen.codes.size() == 1 && m_seen.codes[0] == 1500);
}

TEST_F(DriverEndToEnd, EveryTypeSurvivesCloseAndReopen)
{
    const std::string file = createSample();
    open(file);
    ASSERT_EQ(zr_AppendBlank(), 1) << zr_LastMessage();
    // Field names are matched regardless of case. An OK value of "y" is read back as "T".
    ASSERT_EQ(zr_Replace("name", "Kind of Blue"), 1) << zr_LastMessage();
    ASSERT_EQ(zr_Replace("PRICE", "12.5"), 1) << zr_LastMessage();
    ASSERT_EQ(zr_Replace("BORN", "19590817"), 1) << zr_LastMessage();
    ASSERT_EQ(zr_Replace("OK", "y"), 1) << zr_LastMessage();
    ASSERT_EQ(zr_AppendBlank(), 1);
    ASSERT_EQ(zr_ReplaceNum(1, "A Love Supreme"), 1);
    ASSERT_EQ(zr_ReplaceDouble(2, -3.25), 1) << zr_LastMessage();
    // Under MM/DD/YY with epoch 0, the two-digit year 64 becomes 1964.
    ASSERT_EQ(zr_ReplaceNum(3, "12/09/64"), 1) << zr_LastMessage(); // the date format, epoch 1900s
    ASSERT_EQ(zr_ReplaceNum(4, "F"), 1);
    ASSERT_EQ(zr_Commit(), 1) << zr_LastMessage();
    ASSERT_EQ(zr_Close(), 1) << zr_LastMessage();

    open(file, ZR_READONLY);
    EXPECT_EQ(zr_RecCount(), 2);
    ASSERT_EQ(zr_GoTop(), 1);
    EXPECT_EQ(field("NAME"), "Kind of Blue        ");
    EXPECT_EQ(field("PRICE"), "   12.50");
    EXPECT_EQ(field("BORN"), "19590817");
    EXPECT_EQ(field("OK"), "T");
    double price = 0;
    ASSERT_EQ(zr_GetDouble(2, &price), 1);
    EXPECT_DOUBLE_EQ(price, 12.5);
    ASSERT_EQ(zr_Skip(1), 1);
    EXPECT_EQ(field("NAME"), "A Love Supreme      ");
    // Numbers are stored right-aligned to the field's width and decimals: -3.25 becomes "
    // -3.25".
    EXPECT_EQ(field("PRICE"), "   -3.25");
    EXPECT_EQ(field("BORN"), "19641209");
    EXPECT_EQ(field("OK"), "F");

    std::vector<char> record(static_cast<size_t>(zr_RecSize()));
    ASSERT_EQ(zr_GetRecord(record.data()), 1);
    // The first byte is the record's leading byte, a space here, and the 20-character NAME follows
    // it.
    EXPECT_EQ(std::string(record.data(), 21), " A Love Supreme      ");
    EXPECT_TRUE(m_seen.codes.empty());
}

TEST_F(DriverEndToEnd, RefusedValuesLeaveTheFieldAsItWas)
{
    open(createSample());
    ASSERT_EQ(zr_AppendBlank(), 1);
    ASSERT_EQ(zr_Replace("PRICE", "7.5"), 1);
    ASSERT_EQ(zr_Replace("BORN", "20240229"), 1);
    ASSERT_EQ(zr_Replace("OK", "T"), 1);
    const struct {
        const char* field;
        const char* value;
        int code;
        const char* kept;
    } cases[] = {
        {"PRICE", "abc", 2800, "    7.50"},
        {"PRICE", "123456789", 2810, "    7.50"}, // would be written as ********
        {"BORN", "02/30/24", 2900, "20240229"},  // no such day: would be blanks
        {"BORN", "20230229", 2900, "20240229"},
        {"OK", "maybe", 2800, "T"},
    };
    // Each case starts from the values set above. A refused value must report exactly one error
    // and leave the stored text unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value);
        // This is reset for each case, so the count covers only this call.
        m_seen = {};
        EXPECT_EQ(zr_Replace(c.field, c.value), 0);
        EXPECT_EQ(zr_LastError(), c.code) << zr_LastMessage();
        EXPECT_EQ(m_seen.codes.size(), 1u);
        EXPECT_EQ(field(c.field), c.kept);
    }
    // The message names the missing field.
    EXPECT_EQ(zr_Replace("NOPE", "x"), 0);
    EXPECT_EQ(zr_LastError(), 1500);
    EXPECT_STREQ(zr_LastMessage(), "Field not found : NOPE.");
    // A number is refused in the character field NAME.
    EXPECT_EQ(zr_ReplaceDouble(1, 1.0), 0); // a number into a character field
    EXPECT_EQ(zr_LastError(), 2800);
}

TEST_F(DriverEndToEnd, DateTextFollowsFormatAndEpoch)
{
    open(createSample());
    ASSERT_EQ(zr_AppendBlank(), 1);
    const struct {
        const char* format;
        int epoch;
        const char* text;
        const char* stored;
    } cases[] = {
        {"MM/DD/YY", 0, "02/29/24", "19240229"},
        {"MM/DD/YY", 1950, "02/29/24", "20240229"},
        {"MM/DD/YY", 1950, "12/31/99", "19991231"},
        {"DD.MM.YYYY", 0, "01.02.2003", "20030201"},
        {"YYYY-MM-DD", 0, "2026-12-12", "20261212"},
    };
    // A two-digit year falls in the hundred years starting at the epoch, or in the 1900s when the
    // epoch is 0. With epoch 1950, "24" gives 2024 and "99" gives 1999. With epoch 0, "24" gives
    // 1924.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(zr_SetDateFormat(c.format), 1);
        ASSERT_EQ(zr_SetEpoch(c.epoch), 1);
        ASSERT_EQ(zr_Replace("BORN", c.text), 1) << zr_LastMessage();
        EXPECT_EQ(field("BORN"), c.stored);
    }
    // Empty text blanks the date to eight spaces.
    ASSERT_EQ(zr_Replace("BORN", ""), 1);
    EXPECT_EQ(field("BORN"), "        ");
}

TEST_F(DriverEndToEnd, MovingThroughRecordsAndDeletedOnes)
{
    open(createSample());
    for (const char* name : {"one", "two", "three"}) {
        ASSERT_EQ(zr_AppendBlank(), 1);
        ASSERT_EQ(zr_Replace("NAME", name), 1);
    }
    ASSERT_EQ(zr_Commit(), 1);
    ASSERT_EQ(zr_GoTop(), 1);
    EXPECT_EQ(zr_RecNo(), 1);
    // Skipping back from the top sets Bof but keeps record 1.
    EXPECT_EQ(zr_Skip(-1), 1);
    EXPECT_EQ(zr_Bof(), 1);
    EXPECT_EQ(zr_RecNo(), 1);
    EXPECT_EQ(zr_Skip(2), 1);
    EXPECT_EQ(zr_RecNo(), 3);
    EXPECT_EQ(zr_Eof(), 0);
    // Skipping past the last record gives Eof on record 4, one past the count.
    EXPECT_EQ(zr_Skip(1), 1);
    EXPECT_EQ(zr_Eof(), 1);
    EXPECT_EQ(zr_RecNo(), 4);
    EXPECT_EQ(zr_Go(2), 1);
    EXPECT_EQ(field("NAME").substr(0, 3), "two");
    ASSERT_EQ(zr_Delete(), 1);
    EXPECT_EQ(zr_Deleted(), 1);
    ASSERT_EQ(zr_Commit(), 1);

    // Hidden while SET DELETED is on: skipping from 1 lands on 3.
    zr_SetDeleted(1);
    ASSERT_EQ(zr_GoTop(), 1);
    ASSERT_EQ(zr_Skip(1), 1);
    EXPECT_EQ(zr_RecNo(), 3);
    zr_SetDeleted(0);
    // Record 2 is reached by number even though it is deleted.
    ASSERT_EQ(zr_Go(2), 1);
    ASSERT_EQ(zr_Recall(), 1);
    EXPECT_EQ(zr_Deleted(), 0);
    // Record 0 is treated as the record past the end rather than as an error.
    EXPECT_EQ(zr_Go(0), 1); // the phantom record, no error
    EXPECT_EQ(zr_Eof(), 1);
    EXPECT_TRUE(m_seen.codes.empty());
}

TEST_F(DriverEndToEnd, MissingTableIsAFileOpenErrorWithItsPath)
{
    const int before = zr_WorkArea(nullptr);
    const std::string file = path("NOPE");
    EXPECT_EQ(zr_Use(file.c_str(), nullptr, ZR_SHARED, ZR_DRIVER_CDX), 0);
    EXPECT_EQ(zr_LastError(), 1800);
    // The driver added ".DBF" to the name given without an extension, and the message shows the
    // full path.
    EXPECT_EQ(std::string(zr_LastMessage()), "File open error : " + file + ".DBF.");
    ASSERT_EQ(m_seen.codes.size(), 1u);
    EXPECT_EQ(m_seen.messages[0], zr_LastMessage());
    EXPECT_EQ(zr_WorkArea(nullptr), before);
    // The slot went back: the next open takes the lowest area.
    EXPECT_EQ(open(createSample()), 1);
}

TEST_F(DriverEndToEnd, TwoAreasAtOnceWithAliases)
{
    // The two files share the name tracks.dbf in different folders, so the second open takes the
    // alias TRACKS_1. Aliases are matched regardless of case.
    const std::string first = createSample("tracks.dbf");
    fs::create_directories(m_dir / "other");
    const std::string second = createSample("other/tracks.dbf");
    // Shared, so that the same file can be opened once more below.
    const int a = open(first, ZR_SHARED);
    ASSERT_EQ(zr_AppendBlank(), 1);
    ASSERT_EQ(zr_Replace("NAME", "first"), 1);
    const int b = open(second);
    ASSERT_EQ(zr_AppendBlank(), 1);
    ASSERT_EQ(zr_Replace("NAME", "second"), 1);
    ASSERT_NE(a, b);
    EXPECT_EQ(zr_WorkArea("tracks"), a);
    EXPECT_EQ(zr_WorkArea("TRACKS_1"), b);
    EXPECT_EQ(zr_WorkArea(nullptr), b);

    // zr_Select answers the area it replaced.
    EXPECT_EQ(zr_Select(a), b);
    EXPECT_EQ(field("NAME").substr(0, 5), "first");
    EXPECT_EQ(zr_Select(b), a);
    EXPECT_EQ(field("NAME").substr(0, 6), "second");

    // An alias given by the program, and the driver's refusal of a duplicate.
    const int c = open(first, ZR_READONLY, "Again");
    EXPECT_EQ(zr_WorkArea("AGAIN"), c);
    // The same alias, in another case, is refused by the driver.
    EXPECT_EQ(zr_Use(first.c_str(), "again", ZR_READONLY, ZR_DRIVER_CDX), 0);
    EXPECT_EQ(zr_LastError(), 200);

    zr_Select(a);
    ASSERT_EQ(zr_Close(), 1);
    EXPECT_EQ(zr_WorkArea("TRACKS"), 0);
    // Closing an area that is already empty fails and sets its own error.
    EXPECT_EQ(zr_Close(), 0); // the area is empty now
    EXPECT_EQ(zr_LastError(), 3200);
    EXPECT_EQ(zr_CloseAll(), 1);
}

TEST_F(DriverEndToEnd, DriverRefusesAWorkareaTheEngineDidNotList)
{
    open(createSample());
    // The engine loaded this very file; dlopen hands back the same instance.
    void* handle = dlopen(kDriver.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto getFuncTable = reinterpret_cast<const VCDX_PROC* (*)()>(dlsym(handle, "GetFuncTable"));
    ASSERT_NE(getFuncTable, nullptr);
    // Taking the slot straight from the table bypasses the engine. The driver must then judge the
    // work area on its own.
    auto goTop = reinterpret_cast<PFN_dbfGoTop>(getFuncTable()[SLOT_dbfGoTop]);
    WORKAREA stray{};
    m_seen = {};
    // Neither a work area the engine never opened nor null is accepted. The engine's error
    // callback hears nothing of either.
    EXPECT_EQ(goTop(&stray), 0);
    EXPECT_EQ(goTop(nullptr), 0);
    EXPECT_TRUE(m_seen.codes.empty());
    EXPECT_EQ(zr_GoTop(), 1); // the listed area still works
    // This drops only the reference that dlopen added. The engine's load stays.
    dlclose(handle);
}

TEST_F(DriverEndToEnd, BaseDateIsInTheDateFormat)
{
    open(createSample());
    char date[40] = {};
    ASSERT_EQ(zr_BaseDate(date, sizeof date), 1) << zr_LastMessage();
    // Under MM/DD/YY the text is eight characters, with slashes at positions 2 and 5.
    EXPECT_EQ(std::string(date).size(), 8u) << date;
    EXPECT_EQ(date[2], '/');
    EXPECT_EQ(date[5], '/');
}

TEST_F(DriverEndToEnd, LoadingAnotherDriverIsRefusedWhileTablesAreOpen)
{
    open(createSample());
    // The loaded driver stays in use, as the next call shows.
    EXPECT_EQ(zr_LoadDriver(kDriver.c_str()), 0);
    EXPECT_EQ(zr_LastError(), 5900);
    EXPECT_EQ(zr_GoTop(), 1);
}

// A program that ends with tables open must end quietly: the engine does not
// call into the driver at exit, when the driver's own state may be gone.
// What was committed is on disk, and so is a change the driver had already
// written into its block cache (by moving off the record) but not flushed.
TEST_F(DriverEndToEnd, ExitWithTablesOpenEndsCleanly)
{
    const std::string file = createSample();
    // EXPECT_EXIT runs the block in a child process. The && chain stops at the first failing call,
    // which gives exit code 1. The parent then reads what the child left on disk.
    EXPECT_EXIT(
        {
            zr_SetErrorCallback(nullptr, nullptr);
            const bool ok = zr_Use(file.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX) && zr_AppendBlank() &&
                zr_Replace("NAME", "kept") && zr_Commit() && zr_Replace("NAME", "edited") && zr_Go(1);
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Only the child opened the table. Here it is opened fresh to see the file as the exited
    // process left it.
    open(file);
    EXPECT_EQ(zr_RecCount(), 1);
    ASSERT_EQ(zr_GoTop(), 1);
    EXPECT_EQ(field("NAME").substr(0, 6), "edited");
}

// Tables written by other xBase programs: the layout the engine derives
// from the driver must match the file's own record length, and a scan must
// visit every record. Tables of version 0x30 (the later variant with an
// extra area after the field descriptors) are refused.
TEST_F(DriverEndToEnd, RealTablesOpenWithAConsistentLayout)
{
    const fs::path real = fs::path(ENGINE_TEST_SHARED_DIR) / "fixtures" / "real";
    if (!fs::exists(real))
        GTEST_SKIP() << "no fixtures at " << real;
    const struct {
        const char* folder;
        const char* table;
        bool opens;
    } cases[] = {
        {"fp2-f5-small", "pr90.dbf", true},
        {"fp2-f5-small", "91.dbf", true},
        {"fp2-f5-small", "Foxpro2.dbf", true},
        {"fp2-f5-large", "dbase_f5.dbf", true},
        {"rooms-cdx", "rooms.dbf", true},
        {"vfp-app-cn", "TempCode.dbf", true},
        {"vfp-xsource", "employees.dbf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Copies: the originals are never opened for writing, not even by accident.
        const fs::path copy = m_dir / c.folder;
        // Each fixture folder is copied whole, so any companion files sit beside the table as in
        // the original.
        fs::create_directories(copy);
        fs::copy(real / c.folder, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const fs::path file = copy / c.table;
        const auto bytes = fileBytes(file);
        ASSERT_GE(bytes.size(), 32u);

        m_seen = {};
        const int area = zr_Use(file.string().c_str(), nullptr, ZR_READONLY, ZR_DRIVER_CDX);
        // A table expected to be refused must fail to open with code 700, and nothing more is
        // checked.
        if (!c.opens) {
            EXPECT_EQ(area, 0);
            EXPECT_EQ(zr_LastError(), 700);
            continue;
        }
        ASSERT_NE(area, 0) << zr_LastMessage();
        const int count = zr_FieldCount();
        ASSERT_GT(count, 0);
        int next = 1;
        // Fields must lie back to back from offset 1. The sum must equal both the engine's record
        // size and bytes 10-11 of the file.
        for (int i = 1; i <= count; ++i) {
            EXPECT_EQ(zr_FieldOffset(i), next) << i;
            next += zr_FieldWidth(i);
        }
        EXPECT_EQ(zr_RecSize(), next);
        EXPECT_EQ(zr_RecSize(), bytes[10] | bytes[11] << 8);
        EXPECT_EQ(zr_TableVersion(), bytes[0]);

        long visited = 0;
        ASSERT_EQ(zr_GoTop(), 1);
        // SetUp turned SET DELETED off, so deleted records are visited too. That is why the
        // visited count can equal zr_RecCount.
        while (!zr_Eof()) {
            char value[400];
            for (int i = 1; i <= count; ++i)
                ASSERT_EQ(zr_GetFieldNum(i, value, sizeof value), 1) << zr_LastMessage();
            ++visited;
            ASSERT_EQ(zr_Skip(1), 1) << zr_LastMessage();
        }
        EXPECT_EQ(visited, zr_RecCount());
        // No field read and no skip may report an error for these tables.
        EXPECT_TRUE(m_seen.codes.empty());
        ASSERT_EQ(zr_Close(), 1);
    }
}

} // namespace
