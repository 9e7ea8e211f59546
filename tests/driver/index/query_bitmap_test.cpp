// The bit layout of record bitmaps and the operations that keep counts
// right: complements limited to the existing records, growth for appends.
#include "query_bitmap.h"

#include <gtest/gtest.h>

namespace vcdx {
namespace {

TEST(QueryBitmapTest, BitLayoutAndCounts) {
    QueryBitmap b(QueryBitmap::bytesFor(20));
    EXPECT_EQ(b.size(), 20u / 8 + 128);
    b.set(9, true);
    b.set(1, true);
    b.set(16, true);
    EXPECT_EQ(b.bytes()[0], 0x80);
    EXPECT_EQ(b.bytes()[1], 0x81); // record 9 is the top bit of the second byte, 16 the lowest
    EXPECT_EQ(b.countUpTo(8), 1u);
    EXPECT_EQ(b.countUpTo(9), 2u);
    EXPECT_EQ(b.countUpTo(100000), 3u);
    b.invert();
    b.clearAfter(11);
    EXPECT_EQ(b.countUpTo(100000), 9u); // 11 records less the two of them set before
    EXPECT_FALSE(b.test(12));
    EXPECT_FALSE(b.test(0));
    // A record beyond the bitmap (appended later) makes it grow.
    b.set(5000, true);
    EXPECT_TRUE(b.test(5000));
    EXPECT_GE(b.size(), 625u);
}

}  // namespace
}  // namespace vcdx
