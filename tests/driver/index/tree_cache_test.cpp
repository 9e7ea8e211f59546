// The page cache of an order: which pages a trim keeps, changed pages
// written before they are dropped, write and read failures reported, and
// everything forgotten when the file changed elsewhere.
#include "page_cache.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace vcdx::index {
namespace {

using test::FlakyStore;

constexpr uint32_t at(uint32_t page) { return page * static_cast<uint32_t>(kPageSize); }

class PageCacheTest : public ::testing::Test {
protected:
    PageCacheTest() : m_store(std::vector<uint8_t>(100 * kPageSize, 0)) {
        for (uint32_t p = 1; p < 100; ++p) {
            Page page{};
            page[0] = static_cast<uint8_t>(p);
            m_store.write(at(p), page);
        }
    }
    // Reads each page in a step of its own, as separate operations do.
    void readEach(uint32_t first, uint32_t last) {
        for (uint32_t p = first; p <= last; ++p) {
            CacheStep step(m_cache);
            IndexError error;
            const Page* page = m_cache.read(at(p), error);
            ASSERT_NE(page, nullptr) << error.text;
            ASSERT_EQ((*page)[0], static_cast<uint8_t>(p));
        }
    }
    bool held(uint32_t p) {
        // A held page is answered without a read of the store.
        const std::size_t before = m_store.reads;
        IndexError error;
        m_cache.peek(at(p), error);
        return m_store.reads == before;
    }

    FlakyStore m_store;
    PageCache m_cache{m_store, 40};
};

TEST_F(PageCacheTest, TrimDropsTheLeastRecentlyUsedPagesNotInUseNorOnThePath) {
    m_cache.setPath({at(2), at(3)});
    readEach(1, 40);
    readEach(4, 5);  // used again: 4 is not the newest, yet young
    EXPECT_EQ(m_cache.size(), 40u);
    readEach(41, 41);  // the 41st page makes the cache trim a quarter
    EXPECT_EQ(m_cache.size(), 31u);
    EXPECT_TRUE(held(2));
    EXPECT_TRUE(held(3));
    EXPECT_TRUE(held(4)) << "used lately";
    EXPECT_TRUE(held(40));
    EXPECT_TRUE(held(41));
    EXPECT_FALSE(held(1));
    EXPECT_FALSE(held(14));
    EXPECT_TRUE(held(15));
}

// Many pages coming and going through a small cache, in every order the
// look-up of held pages meets (neighbours removed, added again, changed,
// forgotten): each read gives the page's latest bytes, the cache never
// holds more than its capacity, and a flush leaves the store holding them.
TEST_F(PageCacheTest, RandomUseAgreesWithAModelOfThePages) {
    std::mt19937 random(7);
    std::vector<uint8_t> model(100);
    for (uint32_t p = 1; p < 100; ++p) model[p] = static_cast<uint8_t>(p);
    for (int n = 0; n < 20000; ++n) {
        CacheStep step(m_cache);
        const uint32_t p = 1 + random() % 99;
        IndexError error;
        switch (random() % 4) {
        case 0:
        case 1: {
            const Page* page = m_cache.read(at(p), error);
            ASSERT_NE(page, nullptr) << error.text;
            ASSERT_EQ((*page)[0], model[p]) << "page " << p << " at " << n;
            break;
        }
        case 2: {
            Page* page = m_cache.change(at(p), error);
            ASSERT_NE(page, nullptr) << error.text;
            ASSERT_EQ((*page)[0], model[p]) << "page " << p << " at " << n;
            model[p] = static_cast<uint8_t>(random());
            (*page)[0] = model[p];
            break;
        }
        default:
            // Forgetting a page drops its changes: write them first.
            ASSERT_TRUE(m_cache.flush().isOk());
            m_cache.discard(at(p));
            break;
        }
        ASSERT_LE(m_cache.size(), m_cache.capacity());
    }
    ASSERT_TRUE(m_cache.flush().isOk());
    for (uint32_t p = 1; p < 100; ++p) {
        Page stored{};
        ASSERT_TRUE(m_store.MemoryPageStore::read(at(p), stored));
        EXPECT_EQ(stored[0], model[p]) << p;
    }
}

TEST_F(PageCacheTest, PagesInUseByTheRunningOperationSurviveTheTrim) {
    CacheStep step(m_cache);
    std::vector<const Page*> pages;
    IndexError error;
    for (uint32_t p = 1; p <= 60; ++p) pages.push_back(m_cache.read(at(p), error));
    EXPECT_EQ(m_cache.size(), 60u);
    for (uint32_t p = 1; p <= 60; ++p) EXPECT_EQ((*pages[p - 1])[0], static_cast<uint8_t>(p));
}

TEST_F(PageCacheTest, AChangedPageIsWrittenBeforeTheTrimDropsIt) {
    {
        CacheStep step(m_cache);
        IndexError error;
        (*m_cache.change(at(5), error))[1] = 0xAB;
    }
    readEach(10, 50);
    Page stored{};
    ASSERT_TRUE(m_store.MemoryPageStore::read(at(5), stored));
    EXPECT_EQ(stored[1], 0xAB);
    EXPECT_FALSE(m_cache.hasChanges());
}

TEST_F(PageCacheTest, FailedWritesAreReportedAndThePagesStayChanged) {
    {
        CacheStep step(m_cache);
        IndexError error;
        (*m_cache.change(at(5), error))[1] = 0xCD;
    }
    m_store.failWrites = true;
    readEach(10, 50);  // the trim cannot write page 5: it keeps it
    EXPECT_TRUE(held(5));
    IndexError error = m_cache.flush();
    EXPECT_EQ(error.code, kIndexWriteError);
    EXPECT_TRUE(m_cache.hasChanges());

    EXPECT_EQ(m_cache.create(at(99), error), nullptr);
    EXPECT_EQ(error.code, kIndexWriteError) << "a new page is written at once";

    m_store.failWrites = false;
    EXPECT_TRUE(m_cache.flush().isOk());
    Page stored{};
    ASSERT_TRUE(m_store.MemoryPageStore::read(at(5), stored));
    EXPECT_EQ(stored[1], 0xCD);
}

TEST_F(PageCacheTest, PagesOutsideTheFileOrUnreadableAreIndexPageErrors) {
    struct Case {
        uint32_t offset;
        bool failReads;
    };
    const Case cases[] = {{0, false}, {at(3) + 7, false}, {at(100), false}, {0xFFFFFE00u, false}, {at(4), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        m_store.failReads = c.failReads;
        IndexError error;
        EXPECT_EQ(m_cache.read(c.offset, error), nullptr);
        EXPECT_EQ(error.code, kIndexPageError);
    }
}

TEST_F(PageCacheTest, DropForgetsChangedPagesWithoutWritingThem) {
    {
        CacheStep step(m_cache);
        IndexError error;
        (*m_cache.change(at(7), error))[1] = 0x11;
    }
    const uint64_t changes = m_cache.changes();
    const std::size_t writes = m_store.writes;
    m_cache.drop();
    EXPECT_EQ(m_cache.size(), 0u);
    EXPECT_EQ(m_store.writes, writes);
    EXPECT_GT(m_cache.changes(), changes) << "holders of decoded pages must read again";
    IndexError error;
    EXPECT_EQ((*m_cache.read(at(7), error))[1], 0);
}

}  // namespace
}  // namespace vcdx::index
