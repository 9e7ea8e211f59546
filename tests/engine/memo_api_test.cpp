// Memo fields through the zr_ API with the real driver: texts written with
// zr_Replace and read with zr_MemoKind and zr_GetMemo, buffers too small,
// and a picture memo handed to the program's picture callback.
#include "vte/zr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kDriver = std::string(ENGINE_TEST_BIN_DIR) + "/vcdx3032" ENGINE_TEST_SUFFIX;

class MemoApi : public testing::Test {
protected:
    void SetUp() override
    {
        zr_CloseAll();
        ASSERT_EQ(zr_LoadDriver(kDriver.c_str()), 1) << zr_LastMessage();
        zr_SetMemoBlockSize(64);
        m_dir = fs::temp_directory_path() / ("vte_memo_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + std::to_string(std::random_device{}()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_table = (m_dir / "NOTES.DBF").string();
        const ZR_FIELDDEF fields[] = {{"TITLE", 'C', 10, 0}, {"NOTES", 'M', 0, 0}};
        ASSERT_EQ(zr_Create(m_table.c_str(), fields, 2), 1) << zr_LastMessage();
        ASSERT_GT(zr_Use(m_table.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX), 0) << zr_LastMessage();
    }
    void TearDown() override
    {
        zr_SetPictureCallback(nullptr, nullptr);
        zr_CloseAll();
        fs::remove_all(m_dir);
    }

    fs::path m_dir;
    std::string m_table;
};

TEST_F(MemoApi, TextsByKindLengthAndBuffer)
{
    const std::string text = "Side A\r\nSide B, with \"quotes\"";
    ASSERT_EQ(zr_AppendBlank(), 1);
    long length = -1;
    EXPECT_EQ(zr_MemoKind(2, &length), 0);
    EXPECT_EQ(length, 0);
    ASSERT_EQ(zr_Replace("NOTES", text.c_str()), 1) << zr_LastMessage();
    ASSERT_EQ(zr_Commit(), 1);
    EXPECT_EQ(zr_MemoKind(2, &length), 1);
    EXPECT_EQ(length, static_cast<long>(text.size()));

    struct Case {
        long size;
        std::string shown;
    };
    const Case cases[] = {{200, text}, {static_cast<long>(text.size()) + 1, text}, {7, text.substr(0, 6)}, {1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<char> buffer(static_cast<std::size_t>(c.size), 'z');
        EXPECT_EQ(zr_GetMemo(2, buffer.data(), c.size), static_cast<long>(text.size()));
        EXPECT_EQ(std::string(buffer.data()), c.shown);
    }
    // A memo call on a field that holds none, and the memo emptied.
    EXPECT_EQ(zr_MemoKind(1, &length), -1);
    EXPECT_EQ(zr_LastError(), 3600);
    ASSERT_EQ(zr_Replace("NOTES", ""), 1);
    EXPECT_EQ(zr_MemoKind(2, &length), 0);
    char empty[4] = "abc";
    EXPECT_EQ(zr_GetMemo(2, empty, sizeof empty), 0);
    EXPECT_EQ(std::string(empty), "");
}

struct Taken {
    std::string bitmap;
    unsigned owner = 0;
    int answer = 1;
};

int takePicture(void* user, const unsigned char* bitmap, unsigned long length, unsigned owner)
{
    auto* taken = static_cast<Taken*>(user);
    taken->bitmap.assign(reinterpret_cast<const char*>(bitmap), length);
    taken->owner = owner;
    return taken->answer;
}

TEST_F(MemoApi, PictureGoesToTheProgramsCallback)
{
    // A picture memo as another program leaves it: block 8 of the memo file,
    // the blob header "@ZORAZO@" and a bitmap file of 14 + 6 bytes.
    ASSERT_EQ(zr_AppendBlank(), 1);
    ASSERT_EQ(zr_Replace("NOTES", "placeholder"), 1);
    ASSERT_EQ(zr_CloseAll(), 1);
    const std::string bitmap = std::string("BM") + std::string(12, '\x01') + "DIBDIB";
    std::string data = std::string("@ZORAZO@") + '\0' + "\x1A\x0B\x0C" + std::string(1, static_cast<char>(bitmap.size())) +
                       std::string(3, '\0') + bitmap;
    std::string block = std::string(3, '\0') + '\x01' + std::string(3, '\0') + static_cast<char>(data.size()) + data;
    {
        std::fstream memo(m_dir / "NOTES.FPT", std::ios::in | std::ios::out | std::ios::binary);
        memo.seekp(8 * 64);
        memo.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    ASSERT_GT(zr_Use(m_table.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX), 0) << zr_LastMessage();
    long length = 0;
    EXPECT_EQ(zr_MemoKind(2, &length), 2);
    EXPECT_EQ(length, static_cast<long>(bitmap.size()));
    char text[8] = "x";
    EXPECT_EQ(zr_GetMemo(2, text, sizeof text), 0); // a picture has no text

    EXPECT_EQ(zr_CopyPicture(2, 0x1234), 0); // nobody connected
    Taken taken;
    zr_SetPictureCallback(&takePicture, &taken);
    EXPECT_EQ(zr_CopyPicture(2, 0x1234), 1);
    EXPECT_EQ(taken.bitmap, "DIBDIB"); // without the bitmap file's 14-byte header
    EXPECT_EQ(taken.owner, 0x1234u);
    taken.answer = 0;
    EXPECT_EQ(zr_CopyPicture(2, 1), 0); // the program declined it

    ASSERT_EQ(zr_AppendBlank(), 1);
    ASSERT_EQ(zr_Replace("NOTES", "just words"), 1);
    EXPECT_EQ(zr_CopyPicture(2, 1), -1);
    EXPECT_EQ(zr_LastError(), 550);
}

} // namespace
