// The task state's defaults and checked settings: what the driver will read.
#include "task_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vte {
namespace {

TEST(TaskState, DefaultsAreThoseTheDriverExpects)
{
    // Each test builds its own TaskState, so no test's settings carry into another.
    TaskState task;
    const VCDX_TASKSTATE& s = task.get();
    EXPECT_STREQ(s.dateFormat, "MM/DD/YY");
    EXPECT_EQ(s.deleted, 0);
    EXPECT_EQ(s.epoch, 0);
    EXPECT_EQ(s.lockRetrySeconds, 1);
    EXPECT_EQ(s.memoBlockSize, 64);
    EXPECT_EQ(s.collation, 0);
    EXPECT_EQ(s.maxResultLength, 255);
    // Every area slot starts empty: area number 0 and no workarea pointer.
    for (const auto& slot : s.areas) {
        EXPECT_EQ(slot.area, 0);
        EXPECT_EQ(slot.workarea, nullptr);
    }
}

struct DateFormatCase {
    const char* given;
    bool accepted;
    const char* stored; // the format afterwards
};

TEST(TaskState, DateFormatIsCheckedAndNormalised)
{
    // Accepted formats are stored upper-cased, with a four-digit YYYY stored as CCYY; a refused
    // format leaves the default MM/DD/YY in place.
    const DateFormatCase cases[] = {
        {"DD.MM.YY", true, "DD.MM.YY"},
        {"yy.mm.dd", true, "YY.MM.DD"},
        {"YYYY-MM-DD", true, "CCYY-MM-DD"},
        {"dd/mm/yyyy", true, "DD/MM/CCYY"},
        {"DD MMM YY", true, "DD MMM YY"},
        {"MM/DD/QQ", false, "MM/DD/YY"},  // a letter the driver cannot place
        {"", false, "MM/DD/YY"},
        {"--//--", false, "MM/DD/YY"},    // separators only
        {"MM/DD/YY MM/DD/YY MM/DD/YY MM/DD", false, "MM/DD/YY"}, // 32 characters: no room for the zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // A fresh task for each case means a refused format is compared against the default, not
        // against the previous case's result.
        TaskState task;
        EXPECT_EQ(task.setDateFormat(c.given), c.accepted);
        EXPECT_STREQ(task.get().dateFormat, c.stored);
    }
}

TEST(TaskState, CenturySwitchesTheYearAndReportsThePreviousState)
{
    TaskState task;
    // setCentury returns the state from before the call: false first, because the default year has
    // two digits.
    EXPECT_FALSE(task.setCentury(true));
    EXPECT_STREQ(task.get().dateFormat, "MM/DD/CCYY");
    EXPECT_TRUE(task.setCentury(true)); // already on: unchanged
    EXPECT_STREQ(task.get().dateFormat, "MM/DD/CCYY");
    EXPECT_TRUE(task.setCentury(false));
    EXPECT_STREQ(task.get().dateFormat, "MM/DD/YY");

    // The stored form is CCYY.MM.DD; turning the century off keeps the order and separators and
    // gives YY.MM.DD, and the call returns true because the century was on.
    ASSERT_TRUE(task.setDateFormat("YYYY.MM.DD"));
    EXPECT_TRUE(task.setCentury(false));
    EXPECT_STREQ(task.get().dateFormat, "YY.MM.DD");
}

TEST(TaskState, RefusedEpochKeepsTheOldOne)
{
    const struct {
        int year;
        bool accepted;
    } cases[] = {{0, true}, {100, true}, {1900, true}, {2999, true}, {99, false}, {3000, false}, {-1900, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        TaskState task;
        // Setting 1950 first makes a refusal show up as 1950 instead of the default 0.
        ASSERT_TRUE(task.setEpoch(1950));
        EXPECT_EQ(task.setEpoch(c.year), c.accepted);
        EXPECT_EQ(task.get().epoch, c.accepted ? c.year : 1950);
    }
}

TEST(TaskState, MemoBlockSizeAndLockTimeoutStayInTheirFields)
{
    TaskState task;
    EXPECT_FALSE(task.setMemoBlockSize(0));
    EXPECT_FALSE(task.setMemoBlockSize(65536)); // would wrap to 0 in 16 bits
    EXPECT_EQ(task.get().memoBlockSize, 64);
    EXPECT_TRUE(task.setMemoBlockSize(512));
    EXPECT_EQ(task.get().memoBlockSize, 512);

    // The lock timeout is clamped, not refused: -5 becomes 0 and 70000 becomes 65535, the 16-bit
    // maximum.
    task.setLockTimeout(-5);
    EXPECT_EQ(task.get().lockRetrySeconds, 0);
    task.setLockTimeout(70000);
    EXPECT_EQ(task.get().lockRetrySeconds, 65535);
}

TEST(TaskState, DeletedReturnsThePreviousSetting)
{
    TaskState task;
    // setDeleted returns the previous setting as 0 or 1.
    EXPECT_EQ(task.setDeleted(true), 0);
    EXPECT_EQ(task.get().deleted, 1);
    EXPECT_EQ(task.setDeleted(false), 1);
    EXPECT_EQ(task.get().deleted, 0);
}

} // namespace
} // namespace vte
