// The zr_ API when the driver cannot be had: missing, not a driver, a driver
// of the wrong make, an unloadable file. Each must end in a clear error and
// an unusable (empty) version, never a crash. Also the error channel itself.
#include "vte/zr.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Build folder that holds the engine, the driver and the helper libraries the bad-driver cases
// load.
const std::string kBin = ENGINE_TEST_BIN_DIR;

// Codes and messages kept in the order the error callback receives them.
struct Seen {
    std::vector<int> codes;
    std::vector<std::string> messages;
};

// Error callback for zr_SetErrorCallback; user must point to a Seen.
void collect(void* user, int code, const char* message)
{
    static_cast<Seen*>(user)->codes.push_back(code);
    static_cast<Seen*>(user)->messages.push_back(message);
}

// Each test starts with no callback and level 0, so stderr output and deliveries from one test
// cannot reach the next; no driver is loaded here.
class Loader : public testing::Test {
protected:
    void SetUp() override
    {
        // The random seed and the test name keep the folder apart from those of other tests and
        // runs.
        m_dir = fs::temp_directory_path() / ("vte_loader_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        zr_SetErrorCallback(nullptr, nullptr);
        zr_ErrorLevel(0);
    }
    void TearDown() override
    {
        zr_SetErrorCallback(nullptr, nullptr);
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

struct BadDriverCase {
    const char* name;
    std::string path;
    int code;
    const char* fragment; // besides the path, the message says this
};

TEST_F(Loader, BadDriverFilesFailClearly)
{
    // A text file given the shared-library suffix, so it is taken for a library and then fails to
    // load, which gives code 5900 rather than 6000.
    const fs::path garbage = m_dir / ("garbage" ENGINE_TEST_SUFFIX);
    std::ofstream(garbage) << "this is not a shared library\n";
    const BadDriverCase cases[] = {
        {"missing", (m_dir / ("vcdx3032" ENGINE_TEST_SUFFIX)).string(), 6000, "RDE DLL not found or incorrect version"},
        {"not a driver", kBin + "/engine_test_not_a_driver" ENGINE_TEST_SUFFIX, 6000, "LoadFuncTable"},
        {"wrong table", kBin + "/engine_test_broken_driver" ENGINE_TEST_SUFFIX, 6000, "function table incomplete"},
        {"unloadable", garbage.string(), 5900, "RDE DLL load error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        // A fresh Seen per case; exactly one delivery must arrive, and its text must equal
        // zr_LastMessage.
        zr_SetErrorCallback(&collect, &seen);
        EXPECT_EQ(zr_LoadDriver(c.path.c_str()), 0);
        EXPECT_EQ(zr_LastError(), c.code);
        const std::string message = zr_LastMessage();
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
        ASSERT_EQ(seen.codes.size(), 1u);
        EXPECT_EQ(seen.messages[0], message);

        // Later calls that need the driver try the same file again and fail
        // the same way; the program sees an unusable engine.
        EXPECT_STREQ(zr_Version(), "");
        EXPECT_EQ(zr_LastError(), c.code);
        // zr_Use and zr_Create fail with the same code as the load, and zr_Create leaves no file
        // behind.
        EXPECT_EQ(zr_Use((m_dir / "T.DBF").string().c_str(), nullptr, ZR_SHARED, ZR_DRIVER_CDX), 0);
        EXPECT_EQ(zr_LastError(), c.code);
        const ZR_FIELDDEF field{"NAME", 'C', 10, 0};
        EXPECT_EQ(zr_Create((m_dir / "T.DBF").string().c_str(), &field, 1), 0);
        EXPECT_EQ(zr_LastError(), c.code);
        EXPECT_FALSE(fs::exists(m_dir / "T.DBF"));
    }
}

// The default driver is looked for in the engine library's own folder: a
// copy of the engine in a folder without a driver names that folder.
TEST_F(Loader, DefaultDriverIsLookedForBesideTheEngine)
{
    // A second copy of the engine, opened with RTLD_LOCAL so it keeps its own state, lives in a
    // folder that has no driver.
    const fs::path engine = m_dir / ("vte3032" ENGINE_TEST_SUFFIX);
    fs::copy_file(kBin + "/vte3032" ENGINE_TEST_SUFFIX, engine);
    void* copy = dlopen(engine.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(copy, nullptr) << dlerror();
    auto load = reinterpret_cast<int (*)(const char*)>(dlsym(copy, "zr_LoadDriver"));
    auto lastError = reinterpret_cast<int (*)()>(dlsym(copy, "zr_LastError"));
    auto lastMessage = reinterpret_cast<const char* (*)()>(dlsym(copy, "zr_LastMessage"));
    ASSERT_TRUE(load && lastError && lastMessage);
    // A null path asks for the default driver; the message must name the driver path beside the
    // copy, not beside the build folder.
    EXPECT_EQ(load(nullptr), 0);
    EXPECT_EQ(lastError(), 6000);
    const std::string expected = (m_dir / ("vcdx3032" ENGINE_TEST_SUFFIX)).string();
    EXPECT_NE(std::string(lastMessage()).find(expected), std::string::npos) << lastMessage();
    // Left loaded: the engine lives as long as the process that loaded it.
}

TEST_F(Loader, TableOperationsWithoutATableReportInvalidWorkArea)
{
    // The load fails on a missing file; what is checked is that each call below reports 3200 with
    // "Invalid work area".
    zr_LoadDriver((m_dir / "none.so").string().c_str());
    char buffer[32];
    double value = 0;
    const struct {
        const char* name;
        // Captureless lambdas convert to this pointer type; buffer and value are passed so every
        // case fits one signature.
        int (*call)(char*, double*);
    } cases[] = {
        {"GoTop", [](char*, double*) { return zr_GoTop(); }},
        {"Skip", [](char*, double*) { return zr_Skip(1); }},
        {"GetField", [](char* b, double*) { return zr_GetField("NAME", b, 32); }},
        {"GetDouble", [](char*, double* v) { return zr_GetDouble(1, v); }},
        {"Replace", [](char*, double*) { return zr_Replace("NAME", "x"); }},
        {"AppendBlank", [](char*, double*) { return zr_AppendBlank(); }},
        {"Commit", [](char*, double*) { return zr_Commit(); }},
        {"Close", [](char*, double*) { return zr_Close(); }},
        {"FieldCount", [](char*, double*) { return zr_FieldCount(); }},
        {"TableVersion", [](char*, double*) { return zr_TableVersion(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(buffer, &value), 0);
        EXPECT_EQ(zr_LastError(), 3200);
        EXPECT_STREQ(zr_LastMessage(), "Invalid work area");
    }
    // With nothing open zr_CloseAll succeeds and clears the error left by the last case.
    EXPECT_EQ(zr_CloseAll(), 1); // nothing open is nothing to fail
    EXPECT_EQ(zr_LastError(), 0);
}

TEST_F(Loader, SuccessClearsTheLastError)
{
    // 50 is below the range the message gives, which makes a known error for the later success to
    // clear.
    EXPECT_EQ(zr_SetEpoch(50), 0);
    EXPECT_EQ(zr_LastError(), 2650);
    EXPECT_STREQ(zr_LastMessage(), "Invalid base year for set epoch (range 100 to 2999)");
    EXPECT_EQ(zr_SetEpoch(1900), 1);
    EXPECT_EQ(zr_LastError(), 0);
    EXPECT_STREQ(zr_LastMessage(), "");

    // Every kind of successful call, including settings that cannot fail.
    const struct {
        const char* name;
        void (*call)();
    } cases[] = {
        {"SetDeleted", [] { zr_SetDeleted(0); }},
        {"SetCentury", [] { zr_SetCentury(0); }},
        {"SetLockTimeout", [] { zr_SetLockTimeout(1); }},
        {"SetStringType", [] { zr_SetStringType(1); }},
        {"Select", [] { zr_Select(1); }},
        {"WorkArea", [] { zr_WorkArea(nullptr); }},
        {"CloseAll", [] { zr_CloseAll(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The error is set again before each call, so a zero afterwards is owed to that call
        // alone.
        ASSERT_EQ(zr_SetEpoch(50), 0);
        c.call();
        EXPECT_EQ(zr_LastError(), 0);
    }
    // Asking about the error does not clear it.
    ASSERT_EQ(zr_SetEpoch(50), 0);
    // Neither changing the error level nor reading the message clears the stored code.
    zr_ErrorLevel(0);
    zr_LastMessage();
    EXPECT_EQ(zr_LastError(), 2650);
}

TEST_F(Loader, SettingsRefuseWhatTheDriverCannotUse)
{
    // Each refused setting returns 0 and sets its code; the string type case turns a return of 1
    // into the 0 the loop expects.
    const struct {
        const char* name;
        int (*call)();
        int code;
    } cases[] = {
        {"epoch 3000", [] { return zr_SetEpoch(3000); }, 2650},
        {"date letters", [] { return zr_SetDateFormat("MM/DD/XX"); }, 2900},
        {"date null", [] { return zr_SetDateFormat(nullptr); }, 2900},
        {"memo block 0", [] { return zr_SetMemoBlockSize(0); }, 2980},
        {"string type 0", [] { return zr_SetStringType(0) == 1 ? 0 : 1; }, 960},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(zr_LastError(), c.code);
    }
    // zr_SetCentury and zr_SetDeleted return the previous setting: after the four-digit year
    // format the first zr_SetCentury(0) returns 1 and the second 0.
    EXPECT_EQ(zr_SetDateFormat("DD.MM.YYYY"), 1);
    EXPECT_EQ(zr_SetCentury(0), 1);
    EXPECT_EQ(zr_SetCentury(0), 0);
    // Puts the date format back for later tests.
    EXPECT_EQ(zr_SetDateFormat("MM/DD/YY"), 1);
    EXPECT_EQ(zr_SetDeleted(1), 0);
    EXPECT_EQ(zr_SetDeleted(0), 1);
}

TEST_F(Loader, ErrorLevelOneSpeaksOnStderrUnlessACallbackListens)
{
    EXPECT_EQ(zr_ErrorLevel(1), 0);
    testing::internal::CaptureStderr();
    zr_Select(251);
    // At level 1 the detail follows the message after " : ", here the refused area number.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vte: 3200 Invalid work area : 251\n");

    Seen seen;
    zr_SetErrorCallback(&collect, &seen);
    testing::internal::CaptureStderr();
    zr_Select(251);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(seen.codes, std::vector<int>{3200});

    zr_SetErrorCallback(nullptr, nullptr);
    // With the callback removed and the level back to 0, nothing is printed; zr_ErrorLevel returns
    // the level it replaces.
    EXPECT_EQ(zr_ErrorLevel(0), 1);
    testing::internal::CaptureStderr();
    zr_Select(251);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Loader, SelectReturnsThePreviousAreaAndRefusesOutOfRange)
{
    zr_Select(7);
    EXPECT_EQ(zr_Select(9), 7);
    EXPECT_EQ(zr_WorkArea(nullptr), 9);
    // A refused area still returns the current area and leaves it selected; 251 and -1 are both
    // refused.
    EXPECT_EQ(zr_Select(251), 9);
    EXPECT_EQ(zr_LastError(), 3200);
    EXPECT_EQ(zr_WorkArea(nullptr), 9);
    EXPECT_EQ(zr_Select(-1), 9);
    EXPECT_EQ(zr_Select(0), 9); // 0 picks the lowest free area
    EXPECT_EQ(zr_WorkArea(nullptr), 1);
    // An unknown alias gives 0 but is not an error, so the last error stays 0.
    EXPECT_EQ(zr_WorkArea("NOSUCH"), 0);
    EXPECT_EQ(zr_LastError(), 0);
}

} // namespace
