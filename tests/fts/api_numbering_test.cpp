// Record numbers: in sequence from 1, never given out twice, also across
// deletions and reopening; deleted records leave searches; calls on a
// handle that is not open.
#include "fts_test_util.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

using fts_test::Handle;

TEST(FtsNumbering, SequenceSurvivesDeletesAndReopen) {
    vcdx::test::TempDir dir;
    const std::string path = dir.path("Tracks.ia");
    {
        Handle h(FtsCreate(path.c_str(), 20, 2, 1, 1));
        ASSERT_GT(h.get(), 0);
        for (long expected = 1; expected <= 5; ++expected)
            EXPECT_EQ(FtsAdd(h.get(), ("track " + std::to_string(expected)).c_str()), expected);
        EXPECT_EQ(FtsDelete(h.get(), 5), 0);  // the last one
        EXPECT_EQ(FtsDelete(h.get(), 2), 0);
        EXPECT_EQ(FtsNumRecs(h.get()), 3);
        // With 2 and 5 deleted, 3 records remain and the next add is 6, because deleting the
        // highest number does not give it back.
        EXPECT_EQ(FtsAdd(h.get(), "track six"), 6);
        EXPECT_EQ(h.close(), 0);
    }
    Handle h(FtsOpen(path.c_str(), 20, 1));
    ASSERT_GT(h.get(), 0);
    // Reopening keeps both the count (records 1, 3, 4 and 6) and the next number.
    EXPECT_EQ(FtsNumRecs(h.get()), 4);
    EXPECT_EQ(FtsAdd(h.get(), ""), 7);  // an empty text keeps the numbers in step
    EXPECT_EQ(FtsAdd(h.get(), "track eight"), 8);
    // Record 7 is empty, so "track" skips it; "2" finds nothing because "track 2" was deleted.
    EXPECT_EQ(fts_test::search(h.get(), "track").records, (std::vector<long>{1, 3, 4, 6, 8}));
    EXPECT_EQ(fts_test::search(h.get(), "2").records, std::vector<long>{});
}

TEST(FtsNumbering, DeleteRefusesNumbersNotHeld) {
    vcdx::test::TempDir dir;
    Handle h(fts_test::createWith(dir.path("x.ia"), {"alpha", "beta", "gamma"}));
    ASSERT_GT(h.get(), 0);
    ASSERT_EQ(FtsDelete(h.get(), 2), 0);
    // 0 and -1 are never numbers, 2 is already deleted, 4 is not yet given and 1000000 lies far
    // past the end.
    for (long recno : {0L, -1L, 2L, 4L, 1000000L}) {
        SCOPED_TRACE(recno);
        EXPECT_EQ(FtsDelete(h.get(), recno), FTS_E_NO_RECORD);
    }
    EXPECT_EQ(FtsNumRecs(h.get()), 2);
    // Refused deletes change nothing: two records remain and the next number is still 4.
    EXPECT_EQ(FtsAdd(h.get(), "delta"), 4);
}

TEST(FtsNumbering, DeleteInsideAPendingBatch) {
    // Adds are committed in batches; a delete between them must see them.
    vcdx::test::TempDir dir;
    Handle h(FtsCreate(dir.path("b.ia").c_str(), 20, 2, 1, 1));
    ASSERT_GT(h.get(), 0);
    for (int i = 1; i <= 2500; ++i) ASSERT_EQ(FtsAdd(h.get(), ("word" + std::to_string(i)).c_str()), i);
    // Record 2400 is still among the pending adds when it is deleted.
    EXPECT_EQ(FtsDelete(h.get(), 2400), 0);
    EXPECT_EQ(FtsAdd(h.get(), "last"), 2501);
    EXPECT_EQ(FtsSet(h.get(), "word2400"), 0);
    EXPECT_EQ(fts_test::search(h.get(), "word2499").records, std::vector<long>{2499});
    // 2501 numbers given, minus the one deleted, leave 2500.
    EXPECT_EQ(FtsNumRecs(h.get()), 2500);
}

TEST(FtsHandles, CallsOnHandlesNotOpen) {
    vcdx::test::TempDir dir;
    const int open = FtsCreate(dir.path("h.ia").c_str(), 20, 2, 1, 1);
    ASSERT_GT(open, 0);
    const int closed = FtsCreate(dir.path("closed.ia").c_str(), 20, 2, 1, 1);
    ASSERT_GT(closed, 0);
    ASSERT_EQ(FtsClose(closed), 0);
    // The list holds 0, negatives, 65, a huge value and a handle already closed; the open handle
    // is skipped in case it equals one of them.
    for (int handle : {0, -1, -13, 65, 1 << 30, closed}) {
        SCOPED_TRACE(handle);
        if (handle == open) continue;
        EXPECT_EQ(FtsAdd(handle, "x"), FTS_E_HANDLE);
        EXPECT_EQ(FtsDelete(handle, 1), FTS_E_HANDLE);
        EXPECT_EQ(FtsSet(handle, "abc"), FTS_E_HANDLE);
        EXPECT_EQ(FtsNextRec(handle), FTS_E_HANDLE);
        EXPECT_EQ(FtsVerify(handle, "abc", "abc", FTS_VERIFY_WORDS), FTS_E_HANDLE);
        EXPECT_EQ(FtsNumRecs(handle), FTS_E_HANDLE);
        EXPECT_EQ(FtsClose(handle), FTS_E_HANDLE);
    }
    // A null text is refused without spending a number, so the first real add still gets 1.
    EXPECT_EQ(FtsAdd(open, nullptr), FTS_E_ARGUMENT);
    EXPECT_EQ(FtsAdd(open, "still open"), 1);
    EXPECT_EQ(FtsClose(open), 0);
}

}  // namespace

namespace {

TEST(FtsText, HeldTextIsTheFoldedRecord) {
    vcdx::test::TempDir dir;
    Handle h(fts_test::createWith(dir.path("t.ia"), {"\xC3\x89" "dith PIAF", "gone"}));
    ASSERT_GT(h.get(), 0);
    ASSERT_EQ(FtsDelete(h.get(), 2), 0);
    char buffer[64];
    // The held text is the folded, lower-cased record, 10 bytes here, and the return is its full
    // length.
    EXPECT_EQ(FtsText(h.get(), 1, buffer, sizeof buffer), 10);
    EXPECT_STREQ(buffer, "edith piaf");
    // A 5-byte buffer takes 4 characters and the terminating zero, but 10 is still returned.
    EXPECT_EQ(FtsText(h.get(), 1, buffer, 5), 10);  // cut to fit, full length told
    EXPECT_STREQ(buffer, "edit");
    // A deleted record and a number never given both give NO_RECORD.
    EXPECT_EQ(FtsText(h.get(), 2, buffer, sizeof buffer), FTS_E_NO_RECORD);
    EXPECT_EQ(FtsText(h.get(), 3, buffer, sizeof buffer), FTS_E_NO_RECORD);
    // A null buffer or a zero size is an argument error.
    EXPECT_EQ(FtsText(h.get(), 1, nullptr, 10), FTS_E_ARGUMENT);
    EXPECT_EQ(FtsText(h.get(), 1, buffer, 0), FTS_E_ARGUMENT);
}

}  // namespace
