// Whole-table calls through the zr_ API with the real driver: copying
// records to another area and through text files, and the table cipher.
#include "engine_fixture.h"

#include <fstream>
#include <iterator>

namespace {

using engine_test::EngineTest;
using engine_test::Row;

const std::vector<ZR_FIELDDEF> kAlbums = {{"ARTIST", 'C', 20, 0}, {"PRICE", 'N', 8, 2}, {"OWNED", 'L', 0, 0}};
const std::vector<Row> kAlbumRows = {
    {"Nina Simone", "54.50", "T"}, {"Can", "12.00", "F"}, {"Sade", "8.25", "T"}, {"Yello", "19.99", "F"}};

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TableApi : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_albums = path("ALBUMS.DBF");
        makeTable(m_albums, kAlbums, kAlbumRows);
    }
    std::string m_albums;
};

// A table without orders takes a query as a filter the driver hands back
// to the engine; the view and its count follow it, "" removes it.
TEST_F(TableApi, QueryWithoutOrdersActsAsAFilter)
{
    ASSERT_GT(zr_Use(m_albums.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX), 0);
    EXPECT_EQ(zr_Query("PRICE > 10 .AND. OWNED"), 1) << zr_LastMessage();
    EXPECT_EQ(field("ARTIST"), "Nina Simone");
    EXPECT_EQ(zr_Query("PRICE > 10"), 3);
    EXPECT_EQ(column("ARTIST"), (std::vector<std::string>{"Nina Simone", "Can", "Yello"}));
    EXPECT_EQ(zr_Query(""), 4);
    EXPECT_EQ(column("ARTIST").size(), 4u);
}

// Fields pair by name and kind; the view of the source (deleted records
// hidden) and the condition both decide what is copied, and the source's
// record stays where it was.
TEST_F(TableApi, CopyToAreaPairsFieldsByNameWithinTheView)
{
    const std::string cheap = path("CHEAP.DBF");
    makeTable(cheap, {{"NOTES", 'C', 5, 0}, {"PRICE", 'N', 6, 1}, {"ARTIST", 'C', 4, 0}, {"OWNED", 'C', 1, 0}}, {});
    const int target = zr_Use(cheap.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX);
    const int source = zr_Use(m_albums.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX);
    ASSERT_GT(target, 0);
    ASSERT_GT(source, 0);
    ASSERT_EQ(zr_Go(3), 1);
    ASSERT_EQ(zr_Delete(), 1); // Sade
    zr_SetDeleted(1);
    ASSERT_EQ(zr_Go(2), 1);

    ASSERT_EQ(zr_CopyToArea(target, "PRICE < 20"), 1) << zr_LastMessage();
    EXPECT_EQ(zr_RecNo(), 2);
    zr_Select(target);
    EXPECT_EQ(zr_RecCount(), 2);
    EXPECT_EQ(column("ARTIST"), (std::vector<std::string>{"Can", "Yell"}));
    EXPECT_EQ(column("PRICE"), (std::vector<std::string>{"12.0", "20.0"}));
    // OWNED is logical there and character here: not paired, left blank.
    EXPECT_EQ(column("OWNED"), (std::vector<std::string>{"", ""}));

    zr_Select(source);
    EXPECT_EQ(zr_CopyToArea(source, nullptr), 0);
    EXPECT_EQ(zr_LastError(), 2700);
    EXPECT_EQ(zr_CopyToArea(99, nullptr), 0);
    EXPECT_EQ(zr_LastError(), 2700);
    EXPECT_EQ(zr_CopyToArea(target, "PRICE +"), 0);
    EXPECT_GE(zr_LastError(), 6300);
}

TEST_F(TableApi, CopyToAreaOfTheSameLayoutCopiesWholeRecords)
{
    const std::string copy = path("COPY.DBF");
    makeTable(copy, kAlbums, {});
    const int target = zr_Use(copy.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX);
    ASSERT_GT(zr_Use(m_albums.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX), 0);
    ASSERT_EQ(zr_CopyToArea(target, ""), 1) << zr_LastMessage();
    zr_Select(target);
    EXPECT_EQ(column("ARTIST"), (std::vector<std::string>{"Nina Simone", "Can", "Sade", "Yello"}));
    EXPECT_EQ(column("PRICE"), (std::vector<std::string>{"54.50", "12.00", "8.25", "19.99"}));
    EXPECT_EQ(column("OWNED"), (std::vector<std::string>{"T", "F", "T", "F"}));
}

// Both text kinds carry the records out and back in unchanged.
TEST_F(TableApi, TextFilesRoundTrip)
{
    for (int kind : {ZR_TEXT_DELIMITED, ZR_TEXT_FIXED}) {
        SCOPED_TRACE(kind);
        const std::string text = path("albums" + std::to_string(kind) + ".txt");
        const std::string back = path("BACK" + std::to_string(kind) + ".DBF");
        makeTable(back, kAlbums, {});
        ASSERT_GT(zr_Use(m_albums.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX), 0);
        ASSERT_EQ(zr_CopyToText(text.c_str(), kind), 1) << zr_LastMessage();
        ASSERT_EQ(zr_Close(), 1);
        EXPECT_NE(fileBytes(text).find("Nina Simone"), std::string::npos);

        ASSERT_GT(zr_Use(back.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX), 0);
        ASSERT_EQ(zr_AppendFromText(text.c_str(), kind), 1) << zr_LastMessage();
        EXPECT_EQ(column("ARTIST"), (std::vector<std::string>{"Nina Simone", "Can", "Sade", "Yello"}));
        EXPECT_EQ(column("PRICE"), (std::vector<std::string>{"54.50", "12.00", "8.25", "19.99"}));
        EXPECT_EQ(column("OWNED"), (std::vector<std::string>{"T", "F", "T", "F"}));
        ASSERT_EQ(zr_Close(), 1);
    }
}

TEST_F(TableApi, TextTransferRefusals)
{
    ASSERT_GT(zr_Use(m_albums.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX), 0);
    const std::string missing = path("missing.txt");
    const std::string empty = path("empty.txt");
    std::ofstream(empty).close();
    EXPECT_EQ(zr_CopyToText(path("x.txt").c_str(), 23), 0);
    EXPECT_EQ(zr_LastError(), 3150);
    EXPECT_EQ(zr_CopyToText(nullptr, ZR_TEXT_FIXED), 0);
    EXPECT_EQ(zr_LastError(), 3150);
    EXPECT_EQ(zr_AppendFromText(missing.c_str(), ZR_TEXT_DELIMITED), 0);
    EXPECT_EQ(zr_LastError(), 1800);
    EXPECT_EQ(zr_AppendFromText(empty.c_str(), ZR_TEXT_DELIMITED), 0);
    EXPECT_EQ(zr_LastError(), 2300);
    EXPECT_EQ(zr_RecCount(), 4);
}

// Enciphered, the artists are no longer in the file, and only the password
// reads them; deciphered, the file holds them again. The program's password
// text is never written to, whatever its length.
TEST_F(TableApi, CipherHidesRecordsUntilDeciphered)
{
    ASSERT_GT(zr_Use(m_albums.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX), 0);
    EXPECT_EQ(zr_EncryptTable(), 0);
    EXPECT_EQ(zr_LastError(), 962);

    static const char kPassword[] = "opensesame"; // read-only memory: a write there would crash
    ASSERT_EQ(zr_SetPassword(kPassword), 1) << zr_LastMessage();
    ASSERT_EQ(zr_EncryptTable(), 1) << zr_LastMessage();
    ASSERT_EQ(zr_Close(), 1);
    EXPECT_EQ(fileBytes(m_albums).find("Nina Simone"), std::string::npos);

    ASSERT_GT(zr_Use(m_albums.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX), 0);
    EXPECT_NE(field("ARTIST"), "Nina Simone");
    ASSERT_EQ(zr_SetPassword("opensesaXYZ"), 1); // the first 8 characters count
    EXPECT_EQ(column("ARTIST"), (std::vector<std::string>{"Nina Simone", "Can", "Sade", "Yello"}));
    ASSERT_EQ(zr_DecryptTable(), 1) << zr_LastMessage();
    ASSERT_EQ(zr_SetPassword(nullptr), 1);
    EXPECT_EQ(column("ARTIST"), (std::vector<std::string>{"Nina Simone", "Can", "Sade", "Yello"}));
    ASSERT_EQ(zr_Close(), 1);
    EXPECT_NE(fileBytes(m_albums).find("Nina Simone"), std::string::npos);
}

} // namespace

namespace {

// Pack keeps the live records in order, renumbered, with their memos;
// zap leaves an empty table that takes new records. Both need the table
// exclusive and change nothing otherwise.
TEST_F(TableApi, PackAndZapThroughTheEngine)
{
    const std::string notes = path("NOTES.DBF");
    makeTable(notes, {{"NAME", 'C', 10, 0}, {"TEXT", 'M', 0, 0}},
              {{"one", "first memo"}, {"two", "second memo"}, {"three", "third memo"}, {"four", "fourth memo"}});
    ASSERT_GT(zr_Use(notes.c_str(), nullptr, ZR_SHARED, ZR_DRIVER_CDX), 0);
    ASSERT_EQ(zr_Go(2), 1);
    ASSERT_EQ(zr_Rlock(2), 1);
    ASSERT_EQ(zr_Delete(), 1);
    ASSERT_EQ(zr_Unlock(0), 1);
    EXPECT_EQ(zr_Pack(), 0);
    EXPECT_EQ(zr_LastError(), 750);
    EXPECT_EQ(zr_Zap(), 0);
    EXPECT_EQ(zr_LastError(), 750);
    EXPECT_EQ(zr_RecCount(), 4);
    ASSERT_EQ(zr_Close(), 1);

    ASSERT_GT(zr_Use(notes.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX), 0);
    ASSERT_EQ(zr_Go(4), 1);
    ASSERT_EQ(zr_Delete(), 1);
    ASSERT_EQ(zr_Pack(), 1) << zr_LastMessage();
    EXPECT_EQ(zr_RecCount(), 2);
    EXPECT_EQ(zr_RecNo(), 1);
    EXPECT_EQ(column("NAME"), (std::vector<std::string>{"one", "three"}));
    char memo[32] = {};
    ASSERT_EQ(zr_Go(2), 1);
    EXPECT_EQ(zr_GetMemo(2, memo, sizeof memo), 10);
    EXPECT_STREQ(memo, "third memo");

    ASSERT_EQ(zr_Zap(), 1) << zr_LastMessage();
    EXPECT_EQ(zr_RecCount(), 0);
    EXPECT_EQ(zr_Eof(), 1);
    ASSERT_EQ(zr_AppendBlank(), 1);
    ASSERT_EQ(zr_Replace("NAME", "five"), 1);
    ASSERT_EQ(zr_Replace("TEXT", "fifth memo"), 1);
    ASSERT_EQ(zr_Close(), 1);
    ASSERT_GT(zr_Use(notes.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX), 0);
    EXPECT_EQ(column("NAME"), (std::vector<std::string>{"five"}));
    ASSERT_EQ(zr_GoTop(), 1);
    EXPECT_EQ(zr_GetMemo(2, memo, sizeof memo), 10);
    EXPECT_STREQ(memo, "fifth memo");
}

} // namespace
