// The engine's lock calls with the real driver: two work areas of this
// program share one table and must keep each other out exactly as two
// programs would; failures come back as 1700 with the area still usable.
#include "vte/zr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// The driver path comes from build-time macros, so the tests load the driver binary built next to
// them in the test output directory.
const std::string kDriver = std::string(ENGINE_TEST_BIN_DIR) + "/vcdx3032" ENGINE_TEST_SUFFIX;

class EngineLocks : public testing::Test {
protected:
    void SetUp() override
    {
        zr_ErrorLevel(0);
        // Every area is closed before the driver loads, so an area left open by an earlier test
        // cannot hold locks on this test's table.
        zr_CloseAll();
        ASSERT_EQ(zr_LoadDriver(kDriver.c_str()), 1) << zr_LastMessage();
        zr_SetLockTimeout(0); // one second, the shortest wait
        // Adding the test name and a random number makes it unlikely that two tests or two runs
        // share a directory and so a table.
        m_dir = fs::temp_directory_path() /
            (std::string("vte_locks_") + testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
             std::to_string(std::random_device{}()));
        // Removing first leaves the directory empty even if the random name repeats one already on
        // disk.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const ZR_FIELDDEF fields[] = {{"NAME", 'C', 20, 0}};
        m_table = (m_dir / "shared.dbf").string();
        ASSERT_EQ(zr_Create(m_table.c_str(), fields, 1), 1) << zr_LastMessage();
        // The rows are added with the table opened exclusively and then closed at the end of
        // SetUp, so each test opens it fresh with three records.
        const int area = zr_Use(m_table.c_str(), "SETUP", ZR_EXCLUSIVE, ZR_DRIVER_CDX);
        ASSERT_NE(area, 0);
        for (int i = 1; i <= 3; ++i) {
            ASSERT_EQ(zr_AppendBlank(), 1);
            ASSERT_EQ(zr_Replace("NAME", ("row " + std::to_string(i)).c_str()), 1);
        }
        ASSERT_EQ(zr_Close(), 1);
    }
    void TearDown() override
    {
        zr_CloseAll();
        // The scheme goes back to 0 here too, so the next test starts from 0 even when an
        // assertion stopped this one inside its loop.
        zr_SetLockScheme(0);
        fs::remove_all(m_dir);
    }

    // EXPECT_NE does not stop the test, so a failed open logs the engine's message and returns 0,
    // and the later checks then fail on that area.
    int use(const char* alias, int mode = ZR_SHARED)
    {
        const int area = zr_Use(m_table.c_str(), alias, mode, ZR_DRIVER_CDX);
        EXPECT_NE(area, 0) << zr_LastMessage();
        return area;
    }

    fs::path m_dir;
    std::string m_table;
};

TEST_F(EngineLocks, TwoAreasKeepEachOtherOut)
{
    // Every step runs under both lock schemes; the only result expected to differ is the record
    // count at the end.
    for (int scheme : {0, 1}) {
        SCOPED_TRACE(scheme);
        zr_SetLockScheme(scheme);
        const int a = use("A");
        const int b = use("B");
        // Record 0 means the header for zr_Rlock and the whole table for zr_Locked and zr_Unlock,
        // as the rows that use it show.
        struct Step {
            const char* name;
            int area;
            int (*call)(long);
            long record;
            int answer;
            int error; // zr_LastError after the call
        } steps[] = {
            {"a locks record 2", a, zr_Rlock, 2, 1, 0},
            {"b sees it locked", b, zr_Locked, 2, 1, 0},
            {"b sees record 3 free", b, zr_Locked, 3, 0, 0},
            {"b cannot lock it", b, zr_Rlock, 2, 0, 1700},
            {"b locks record 3", b, zr_Rlock, 3, 1, 0},
            {"a sees the table partly locked", a, zr_Locked, 0, 1, 0},
            {"a gives everything back", a, zr_Unlock, 0, 1, 0},
            {"b now locks record 2", b, zr_Rlock, 2, 1, 0},
            {"b gives back record 2 only", b, zr_Unlock, 2, 1, 0},
            {"a sees record 2 free", a, zr_Locked, 2, 0, 0},
            {"a sees record 3 held", a, zr_Locked, 3, 1, 0},
            {"b gives everything back", b, zr_Unlock, 0, 1, 0},
            {"a sees the table free", a, zr_Locked, 0, 0, 0},
            {"a locks the header", a, zr_Rlock, 0, 1, 0},
        };
        // The rows depend on their order: "b now locks record 2" succeeds only because a gave
        // everything back two rows earlier.
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            zr_Select(s.area);
            EXPECT_EQ(s.call(s.record), s.answer);
            // The error is checked after successful calls too, so a 1700 left by a refused lock
            // must not survive the next successful call.
            EXPECT_EQ(zr_LastError(), s.error);
        }
        // An append needs the header lock a holds.
        zr_Select(b);
        // b's append is refused while a holds the header lock, and the same call succeeds once a
        // unlocks at the next select.
        EXPECT_EQ(zr_AppendBlank(), 0);
        EXPECT_EQ(zr_LastError(), 1700);
        zr_Select(a);
        ASSERT_EQ(zr_Unlock(0), 1);
        zr_Select(b);
        ASSERT_EQ(zr_AppendBlank(), 1);
        ASSERT_EQ(zr_Replace("NAME", "appended"), 1);
        ASSERT_EQ(zr_Commit(), 1);
        // The file lock keeps every record and the other area's file lock out.
        ASSERT_EQ(zr_Flock(), 1);
        zr_Select(a);
        // While b holds the file lock, a sees record 1 as locked even though no one locked that
        // record by itself.
        EXPECT_EQ(zr_Locked(1), 1);
        EXPECT_EQ(zr_Flock(), 0);
        EXPECT_EQ(zr_LastError(), 1700);
        zr_Select(b);
        ASSERT_EQ(zr_Close(), 1);
        zr_Select(a);
        EXPECT_EQ(zr_Flock(), 1) << "closing gave the file lock back";
        // Three SetUp rows plus b's append make 4; under scheme 1 the test expects 5.
        EXPECT_EQ(zr_RecCount(), 4 + (scheme == 1 ? 1 : 0));
        // Closing a gives back its file lock before the next scheme's pass opens the table again.
        ASSERT_EQ(zr_Close(), 1);
    }
}

TEST_F(EngineLocks, ExclusiveTablesAreAlwaysLockedAndBadRecordsRefused)
{
    // The area is exclusive, so the lock calls below succeed and zr_Locked reports record 3 as
    // locked without any record lock taken.
    use("X", ZR_EXCLUSIVE);
    EXPECT_EQ(zr_Rlock(2), 1);
    EXPECT_EQ(zr_Flock(), 1);
    EXPECT_EQ(zr_Locked(3), 1);
    EXPECT_EQ(zr_Unlock(0), 1);
    // A negative record is refused with 3100, unlike record 0, which stands for the header.
    EXPECT_EQ(zr_Rlock(-1), 0);
    EXPECT_EQ(zr_LastError(), 3100);
    // While the exclusive area is open, schemes -1 and 1 are refused with 0.
    EXPECT_EQ(zr_SetLockScheme(-1), 0);
    EXPECT_EQ(zr_SetLockScheme(1), 0);
    EXPECT_EQ(zr_SetLockScheme(-5), 1) << "a negative scheme only asks";
    ASSERT_EQ(zr_Close(), 1);
    // After zr_Close the current area holds no table, so the lock call must fail instead of acting
    // on the closed one.
    EXPECT_EQ(zr_Rlock(1), 0) << "no table in the current area";
}

} // namespace
