// Expressions through the zr_ API with the real driver: types and values on
// the current record, the compiled form kept per text and area (and dropped
// when a table closes), and the errors of bad texts and wrong types.
#include "vte/zr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kDriver = std::string(ENGINE_TEST_BIN_DIR) + "/vcdx3032" ENGINE_TEST_SUFFIX;

struct Row {
    const char* artist;
    const char* date;
    const char* price;
    const char* category;
    const char* owned;
};

class EvalApi : public testing::Test {
protected:
    void SetUp() override
    {
        zr_CloseAll();
        ASSERT_EQ(zr_LoadDriver(kDriver.c_str()), 1) << zr_LastMessage();
        m_dir = fs::temp_directory_path() / ("vte_eval_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_albums = (m_dir / "ALBUMS.DBF").string();
        const ZR_FIELDDEF fields[] = {
            {"ARTIST", 'C', 20, 0}, {"DATE", 'D', 0, 0}, {"PRICE", 'N', 8, 2}, {"CATEGORY", 'C', 10, 0}, {"OWNED", 'L', 0, 0}};
        const Row rows[] = {{"Nina Simone", "19650601", "54.50", "Jazz", "T"},
                            {"can", "19710115", "12.00", "Rock", "F"},
                            {"", "", "-0.25", "", ""}};
        makeTable(m_albums, fields, 5, rows, 3);
    }
    void TearDown() override
    {
        zr_CloseAll();
        fs::remove_all(m_dir);
    }

    static void makeTable(const std::string& path, const ZR_FIELDDEF* fields, int count, const Row* rows, int rowCount)
    {
        ASSERT_EQ(zr_Create(path.c_str(), fields, count), 1) << zr_LastMessage();
        ASSERT_GT(zr_Use(path.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX), 0) << zr_LastMessage();
        for (int r = 0; r < rowCount; ++r) {
            ASSERT_EQ(zr_AppendBlank(), 1);
            const char* values[] = {rows[r].artist, rows[r].date, rows[r].price, rows[r].category, rows[r].owned};
            for (int f = 0; f < count; ++f)
                ASSERT_EQ(zr_ReplaceNum(f + 1, values[f]), 1) << zr_LastMessage();
        }
        ASSERT_EQ(zr_Close(), 1);
    }

    static std::string evalString(const char* expression)
    {
        char buffer[128] = "junk";
        EXPECT_EQ(zr_EvalString(expression, buffer, sizeof buffer), 1) << expression << ": " << zr_LastMessage();
        return buffer;
    }

    fs::path m_dir;
    std::string m_albums;
};

TEST_F(EvalApi, TypesAndValuesOnTheCurrentRecord)
{
    ASSERT_GT(zr_Use(m_albums.c_str(), nullptr, ZR_SHARED, ZR_DRIVER_CDX), 0) << zr_LastMessage();
    struct Case {
        const char* expression;
        long record;
        int type;
        const char* value;
    };
    const Case cases[] = {
        {"UPPER(ARTIST) + DTOS(DATE)", 1, 1, "NINA SIMONE         19650601"},
        {"TRIM(ARTIST)", 2, 1, "can"},
        {"DATE", 2, 4, "19710115"},
        {"DATE", 3, 4, "        "},
        {"DATE + 30", 1, 4, "19650701"},
        {"PRICE", 1, 2, "54.5"},
        {"PRICE", 3, 2, "-0.25"},
        {"PRICE * 3", 2, 2, "36"},
        {"PRICE / 3", 2, 2, "4"},
        {"1 / 3", 1, 2, "0.333333333333333"},
        {"12345678901.5 * 10", 1, 2, "123456789015"},
        {"CATEGORY = 'Rock' .AND. PRICE > 50", 1, 3, "F"},
        {"CATEGORY = 'Jazz' .AND. PRICE > 50", 1, 3, "T"},
        {"OWNED", 1, 3, "T"},
        {"OWNED", 3, 3, "F"},
        {"ALBUMS->PRICE > 10", 2, 3, "T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ASSERT_EQ(zr_Go(c.record), 1);
        EXPECT_EQ(zr_EvalTest(c.expression), c.type) << zr_LastMessage();
        EXPECT_EQ(evalString(c.expression), c.value);
        if (c.type == 3) {
            EXPECT_EQ(zr_EvalLogical(c.expression), std::string(c.value) == "T" ? 1 : 0);
        }
    }
}

TEST_F(EvalApi, SameTextFollowsTheRecordAndTheArea)
{
    // One text evaluated record after record answers for each record, and
    // the same text in another area with another layout reads that area's
    // fields, not offsets remembered from the first.
    const std::string other = (m_dir / "OTHER.DBF").string();
    const ZR_FIELDDEF fields[] = {{"CODE", 'C', 3, 0}, {"PRICE", 'N', 5, 1}};
    const Row rows[] = {{"abc", "99.5", nullptr, nullptr, nullptr}};
    makeTable(other, fields, 2, rows, 1);

    const int albums = zr_Use(m_albums.c_str(), nullptr, ZR_SHARED, ZR_DRIVER_CDX);
    ASSERT_GT(albums, 0) << zr_LastMessage();
    std::vector<std::string> seen;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1))
        seen.push_back(evalString("PRICE"));
    EXPECT_EQ(seen, (std::vector<std::string>{"54.5", "12", "-0.25"}));

    ASSERT_GT(zr_Use(other.c_str(), nullptr, ZR_SHARED, ZR_DRIVER_CDX), 0) << zr_LastMessage();
    ASSERT_EQ(zr_GoTop(), 1);
    EXPECT_EQ(evalString("PRICE"), "99.5");
    zr_Select(albums);
    ASSERT_EQ(zr_Go(2), 1);
    EXPECT_EQ(evalString("PRICE"), "12");

    // A value replaced and not yet written is what the next evaluation sees.
    ASSERT_EQ(zr_Rlock(2), 1) << zr_LastMessage();
    ASSERT_EQ(zr_Replace("PRICE", "7.25"), 1) << zr_LastMessage();
    EXPECT_EQ(evalString("PRICE"), "7.25");
    ASSERT_EQ(zr_Unlock(0), 1);

    // Closed and the other table opened in the same area: the text compiles
    // again against the new layout.
    ASSERT_EQ(zr_Close(), 1);
    zr_Select(albums);
    ASSERT_EQ(zr_Use(other.c_str(), "AGAIN", ZR_SHARED, ZR_DRIVER_CDX), albums) << zr_LastMessage();
    ASSERT_EQ(zr_GoTop(), 1);
    EXPECT_EQ(evalString("PRICE"), "99.5");
    EXPECT_EQ(zr_EvalTest("ARTIST"), 0);
}

TEST_F(EvalApi, ErrorsAreReportedNotAnswered)
{
    // Without a table every call fails with the work-area error.
    char buffer[16] = "junk";
    EXPECT_EQ(zr_EvalTest("1"), 0);
    EXPECT_EQ(zr_LastError(), 3200);
    EXPECT_EQ(zr_EvalLogical(".T."), -1);
    EXPECT_EQ(zr_LastError(), 3200);

    ASSERT_GT(zr_Use(m_albums.c_str(), nullptr, ZR_SHARED, ZR_DRIVER_CDX), 0) << zr_LastMessage();
    ASSERT_EQ(zr_GoTop(), 1);
    const char* badTexts[] = {"ARTIST +", "NOSUCHFIELD", "'open", "UPPER(1)", "SUBSTR()", "((((", "PRICE + ARTIST"};
    for (const char* text : badTexts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(zr_EvalTest(text), 0);
        EXPECT_GE(zr_LastError(), 6300);
        EXPECT_LE(zr_LastError(), 7600);
        EXPECT_EQ(zr_EvalString(text, buffer, sizeof buffer), 0);
        EXPECT_EQ(std::string(buffer), "");
        EXPECT_EQ(zr_EvalLogical(text), -1);
    }
    // A logical asked of a text or a number is refused, not taken as false.
    EXPECT_EQ(zr_EvalLogical("ARTIST"), -1);
    EXPECT_EQ(zr_LastError(), 6700);
    EXPECT_EQ(zr_EvalLogical("PRICE"), -1);
    EXPECT_EQ(zr_LastError(), 6700);

    EXPECT_EQ(zr_EvalTest(nullptr), 0);
    EXPECT_EQ(zr_LastError(), 3150);
    EXPECT_EQ(zr_EvalString("ARTIST", nullptr, 10), 0);
    EXPECT_EQ(zr_LastError(), 3150);
    EXPECT_EQ(zr_EvalString(nullptr, buffer, sizeof buffer), 0);
    EXPECT_EQ(zr_LastError(), 3150);

    // A number beyond any double has no decimal text: an evaluation error.
    EXPECT_EQ(zr_EvalTest("10 ^ 400"), 2);
    EXPECT_EQ(zr_EvalString("10 ^ 400", buffer, sizeof buffer), 0);
    EXPECT_EQ(zr_LastError(), 6800);
    EXPECT_EQ(std::string(buffer), "");

    // A value longer than the buffer is cut and terminated.
    char small[5] = "junk";
    EXPECT_EQ(zr_EvalString("UPPER(ARTIST)", small, sizeof small), 1);
    EXPECT_EQ(std::string(small), "NINA");
    // A success after failures clears the last error.
    EXPECT_EQ(zr_EvalTest("ARTIST"), 1);
    EXPECT_EQ(zr_LastError(), 0);
}

} // namespace
