// Formatting and delivery of reported failures.
#include "error_state.h"

#include "vcdx/codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vte {
namespace {

// Message table given to setMessageLookup in the first test: three codes get a text, one with a %s
// slot and one without, and any other code gets nullptr, which the cases show leads to the
// engine's own wording or to "Error <code>".
const char* driverTexts(int16_t code)
{
    switch (code) {
    case E_FILE_OPEN: return "File open error : %s.";
    case E_WRITE: return "File write error";
    case E_DLL_NOT_FOUND: return "driver's own wording";
    default: return nullptr;
    }
}

// One delivery seen by the callback; the message is copied into a std::string so it stays readable
// after the callback returns.
struct Delivered {
    int code;
    std::string message;
};

// Error callback handed to setCallback together with a std::vector<Delivered>; each call appends
// one entry, so the vector's size counts deliveries.
void record(void* user, int code, const char* message)
{
    static_cast<std::vector<Delivered>*>(user)->push_back({code, message});
}

TEST(ErrorState, MessagesAreFilledFromTheDetail)
{
    ErrorState errors;
    errors.setMessageLookup(&driverTexts);
    // A non-null detail replaces %s; when the text has no %s it is added after " : ", e.g. E_WRITE
    // with "/data/X.DBF" gives "File write error : /data/X.DBF". A null detail adds nothing. The
    // last case proves % signs in the detail are copied as they are.
    const struct {
        int code;
        const char* detail;
        const char* expected;
    } cases[] = {
        {E_FILE_OPEN, "/data/X.DBF", "File open error : /data/X.DBF."},
        {E_FILE_OPEN, nullptr, "File open error : ."},
        {E_WRITE, "/data/X.DBF", "File write error : /data/X.DBF"}, // no %s: detail appended
        {E_WRITE, nullptr, "File write error"},
        {E_DLL_NOT_FOUND, nullptr, "driver's own wording"},        // the driver's text wins
        {E_WORKAREA, nullptr, "Invalid work area"},                // the engine's own text
        {1234, nullptr, "Error 1234"},
        {1234, "x", "Error 1234 : x"},
        {E_FILE_OPEN, "/data/100%s%n.DBF", "File open error : /data/100%s%n.DBF."}, // never a format
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(errors.format(c.code, c.detail), c.expected);
    }
}

// With no lookup set, format still has its own texts for the two load failures, so a failed driver
// load can be named before any driver exists.
TEST(ErrorState, WithoutADriverTheEngineStillNamesTheLoadFailures)
{
    ErrorState errors;
    EXPECT_EQ(errors.format(E_DLL_NOT_FOUND, "/x/vcdx3032.so"), "RDE DLL not found or incorrect version : /x/vcdx3032.so");
    EXPECT_EQ(errors.format(E_DLL_LOAD, nullptr), "RDE DLL load error");
}

// report both delivers the formatted message and stores code and text; clear sets the code to 0
// and the message to an empty string rather than null.
TEST(ErrorState, EachReportReachesTheCallbackOnceAndIsKept)
{
    ErrorState errors;
    std::vector<Delivered> seen;
    errors.setCallback(&record, &seen);
    errors.report(E_WORKAREA, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, E_WORKAREA);
    EXPECT_EQ(seen[0].message, "Invalid work area");
    EXPECT_EQ(errors.code(), E_WORKAREA);
    EXPECT_STREQ(errors.message(), "Invalid work area");

    errors.clear();
    EXPECT_EQ(errors.code(), 0);
    EXPECT_STREQ(errors.message(), "");
}

// notify delivers E_LOCK_WAIT with its fixed text but leaves code() at 0 and reportCount()
// unchanged.
TEST(ErrorState, LockWaitNoticeIsDeliveredButNotKept)
{
    ErrorState errors;
    std::vector<Delivered> seen;
    errors.setCallback(&record, &seen);
    const uint64_t before = errors.reportCount();
    errors.notify(E_LOCK_WAIT);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, E_LOCK_WAIT);
    EXPECT_EQ(seen[0].message, "Waiting for lock. Press ENTER to retry.");
    EXPECT_EQ(errors.code(), 0);
    EXPECT_EQ(errors.reportCount(), before); // the call it happened in has not failed
}

// Level 0 stays silent; levels 1 and 2 write "vte: <code> <message>" plus a newline to stderr when
// no callback is set; with a callback the message goes there and stderr stays empty.
TEST(ErrorState, LevelDecidesWhetherTheEngineSpeaksWithoutACallback)
{
    const struct {
        int level;
        bool callback;
        const char* stderrText;
    } cases[] = {
        {0, false, ""},
        {1, false, "vte: 3200 Invalid work area\n"},
        {2, false, "vte: 3200 Invalid work area\n"},
        {1, true, ""}, // the program shows it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        ErrorState errors;
        std::vector<Delivered> seen;
        errors.setLevel(c.level);
        if (c.callback)
            errors.setCallback(&record, &seen);
        testing::internal::CaptureStderr();
        errors.report(E_WORKAREA, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
        EXPECT_EQ(seen.size(), c.callback ? 1u : 0u);
    }
}

// setLevel returns the level it replaces; after setLevel(-3) the next call returns 0, so -3 is not
// kept as given.
TEST(ErrorState, LevelReturnsThePreviousOne)
{
    ErrorState errors;
    EXPECT_EQ(errors.setLevel(1), 0);
    EXPECT_EQ(errors.setLevel(-3), 1);
    EXPECT_EQ(errors.setLevel(0), 0);
}

} // namespace
} // namespace vte
