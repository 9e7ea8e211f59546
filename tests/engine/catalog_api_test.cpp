// The engine driven as the catalog program drives it, on the catalog's
// three tables with their compound indexes: what needs the table
// exclusive, the system properties the program asks for, and a damaged
// compound index.
#include "catalog_tables.h"

#include <fstream>

namespace {

using engine_test::CatalogTest;

TEST_F(CatalogTest, ReindexAndPackNeedTheTableExclusive)
{
    ASSERT_GT(open(m_tracks, "TITAG", ZR_SHARED), 0);
    EXPECT_EQ(zr_Reindex(), 0);
    EXPECT_EQ(zr_LastError(), 750);
    EXPECT_EQ(zr_Pack(), 0);
    EXPECT_EQ(zr_LastError(), 750);
    EXPECT_EQ(zr_Zap(), 0);
    EXPECT_EQ(zr_LastError(), 750);
    EXPECT_EQ(zr_RecCount(), static_cast<long>(engine_test::kTracks.size()));
}

// What the program asks of zr_SysProp: areas in use, raw-byte character
// fields (marked in the stored layout), the record image, the buffer size,
// and the shutdown that closes every table.
TEST_F(CatalogTest, SystemProperties)
{
    // Mark TRACKINFO (field 6) as raw bytes in the stored layout.
    {
        std::fstream file(m_tracks, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(32 + 32 * 5 + 18);
        file.put(static_cast<char>(0x04));
    }
    const int titles = open(m_titles, nullptr);
    const int tracks = open(m_tracks, nullptr);
    EXPECT_EQ(zr_SysProp(65002, titles), 1);
    EXPECT_EQ(zr_SysProp(65002, tracks), 1);
    EXPECT_EQ(zr_SysProp(65002, tracks + 1), 0);
    EXPECT_EQ(zr_SysProp(65002, 0), 0);
    for (int f = 1; f <= 6; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(zr_SysProp(65012, f), f == 6 ? 1 : 0);
    }
    EXPECT_EQ(zr_SysProp(65012, 7), 0);
    EXPECT_EQ(zr_LastError(), 1500);

    ASSERT_EQ(zr_Go(2), 1);
    std::vector<char> record(static_cast<size_t>(zr_RecSize()));
    ASSERT_EQ(zr_GetRecord(record.data()), 1);
    const auto* image = reinterpret_cast<const char*>(zr_SysProp(65000, 0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(image, record.size()), std::string(record.data(), record.size()));
    EXPECT_GT(zr_SysProp(65010, 0), zr_RecSize());

    EXPECT_EQ(zr_SysProp(12345, 0), 0);
    EXPECT_EQ(zr_LastError(), 960);
    EXPECT_EQ(zr_SysProp(65005, 0), 1);
    EXPECT_EQ(zr_SysProp(65002, titles), 0);
    EXPECT_EQ(zr_SysProp(65002, tracks), 0);
}

// A compound index that cannot be read keeps the table from being opened
// for changes, which would leave the index behind; reading goes on.
TEST_F(CatalogTest, DamagedCompoundIndexRefusesChanges)
{
    const std::string cdx = m_cats.substr(0, m_cats.size() - 4) + ".CDX";
    {
        std::fstream file(cdx, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.good());
        file.seekp(0);
        const std::string junk(512, '\x5A');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    for (int mode : {ZR_EXCLUSIVE, ZR_SHARED}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(zr_Use(m_cats.c_str(), nullptr, mode, ZR_DRIVER_CDX), 0);
        EXPECT_NE(zr_LastError(), 0);
        EXPECT_EQ(zr_SysProp(65002, 1), 0);
    }
    ASSERT_GT(zr_Use(m_cats.c_str(), nullptr, ZR_READONLY, ZR_DRIVER_CDX), 0) << zr_LastMessage();
    EXPECT_EQ(column("CATEGORY").size(), engine_test::kCategories.size());
    EXPECT_EQ(zr_TagArea("CAT"), 0);
}

} // namespace
