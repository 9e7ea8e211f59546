// What the zr_ tests with the real driver share: the driver beside the test
// programs, a temporary folder per test, and tables made through the engine
// from rows of field texts.
#pragma once

#include "vte/zr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace engine_test {

namespace fs = std::filesystem;

inline const std::string kDriver = std::string(ENGINE_TEST_BIN_DIR) + "/vcdx3032" ENGINE_TEST_SUFFIX;

using Row = std::vector<std::string>; // field texts in field order, as zr_ReplaceNum takes them

class EngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        zr_CloseAll();
        ASSERT_EQ(zr_LoadDriver(kDriver.c_str()), 1) << zr_LastMessage();
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() /
                ("vte_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(std::random_device{}()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        zr_CloseAll();
        zr_SetGaugeHook(nullptr);
        zr_SetWindowCallbacks(nullptr, nullptr, nullptr, nullptr);
        zr_SetDeleted(0);
        zr_SetSoftSeek(0);
        zr_SetExact(0);
        fs::remove_all(m_dir);
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // Creates the table and appends the rows; the table is left closed.
    static void makeTable(const std::string& path, const std::vector<ZR_FIELDDEF>& fields, const std::vector<Row>& rows)
    {
        ASSERT_EQ(zr_Create(path.c_str(), fields.data(), static_cast<int>(fields.size())), 1) << zr_LastMessage();
        const int area = zr_Use(path.c_str(), nullptr, ZR_EXCLUSIVE, ZR_DRIVER_CDX);
        ASSERT_GT(area, 0) << zr_LastMessage();
        for (const Row& row : rows) {
            ASSERT_EQ(zr_AppendBlank(), 1) << zr_LastMessage();
            for (size_t f = 0; f < row.size(); ++f)
                ASSERT_EQ(zr_ReplaceNum(static_cast<int>(f) + 1, row[f].c_str()), 1) << row[f] << ": " << zr_LastMessage();
        }
        ASSERT_EQ(zr_Close(), 1) << zr_LastMessage();
    }

    // A field of the current record without the blanks around it.
    static std::string field(const char* name)
    {
        char buffer[256] = {};
        EXPECT_EQ(zr_GetField(name, buffer, sizeof buffer), 1) << name << ": " << zr_LastMessage();
        std::string text = buffer;
        text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

    // The values of a field over the records in view, from the top.
    static std::vector<std::string> column(const char* name)
    {
        std::vector<std::string> values;
        EXPECT_EQ(zr_GoTop(), 1) << zr_LastMessage();
        for (int guard = 0; !zr_Eof() && guard < 100000; ++guard) {
            values.push_back(field(name));
            EXPECT_EQ(zr_Skip(1), 1) << zr_LastMessage();
        }
        return values;
    }

    fs::path m_dir;
};

} // namespace engine_test
