// vcdx count and dump --query end to end: the built tool on a table with an
// order, the three outcomes of the optimiser, and refused expressions.
#include "run_process.h"

#include <gtest/gtest.h>

#include <random>

namespace vcdxtool::test {
namespace {

namespace fs = std::filesystem;

// Each test works in its own directory under the system temp path, named from two random_device
// draws; TearDown removes it and ignores any error through the error_code.
class VcdxQueryCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        m_dir = fs::temp_directory_path() / ("vcdx_query_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Runs the built tool with the test's directory as working directory, feeding input on
    // standard input.
    ProcessResult vcdx(std::vector<std::string> args, const std::string& input = {}) {
        return runProcess(VCDX_EXE, args, input, m_dir);
    }

    fs::path m_dir;
};

TEST_F(VcdxQueryCli, CountTellsHowMuchTheOrdersAnswered) {
    const std::string table = (m_dir / "ALBUMS.DBF").string();
    ASSERT_EQ(vcdx({"create", table, "TITLE:C:20", "PRICE:N:8:2"}).exitCode, 0);
    // The header row names the fields; only Blue Train and Blue Moon begin with BLUE, and only
    // Kind of Blue and Blue Moon cost more than 10.
    auto appended = vcdx({"append", table},
                         "TITLE,PRICE\nKind of Blue,12.99\nBlue Train,7.5\nBallads,3\nBlue Moon,20\n");
    ASSERT_EQ(appended.exitCode, 0) << appended.err;
    auto indexed = vcdx({"index", table, "TITLE", "UPPER(TITLE)"});
    ASSERT_EQ(indexed.exitCode, 0) << indexed.err;

    struct Case {
        const char* expression;
        const char* out;
    } const cases[] = {
        {"UPPER(TITLE) = 'BLUE'", "count=2\noptimised=full\n"},
        {"UPPER(TITLE) = 'BLUE' .AND. PRICE > 10", "count=1\noptimised=partial\n"},
        {"UPPER(TITLE) = 'BLUE' .OR. PRICE > 10", "count=3\noptimised=none\n"},
        {".NOT. UPPER(TITLE) < 'C'", "count=1\noptimised=full\n"},
    };
    // Traced on the four records: the equality takes the two titles beginning BLUE, PRICE > 10
    // narrows that to Blue Moon, the .OR. adds Kind of Blue at 12.99 for three, and only KIND OF
    // BLUE is not below 'C'.
    for (const Case& c : cases) {
        auto counted = vcdx({"count", table, c.expression});
        EXPECT_EQ(counted.exitCode, 0) << counted.err;
        EXPECT_EQ(counted.out, c.out) << c.expression;
    }
    // CSV rows end with CR LF and PRICE keeps its two decimals, so 20 comes back as 20.00.
    auto dumped = vcdx({"dump", table, "--csv", "--query", "UPPER(TITLE) = 'BLUE' .AND. PRICE > 10"});
    EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
    EXPECT_EQ(dumped.out, "TITLE,PRICE\r\nBlue Moon,20.00\r\n");

    struct Refusal {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } const refusals[] = {
        {{"count", table, "PRICE +"}, 1, "6800"},
        {{"count", table, "PRICE"}, 1, "7800"},
        {{"count", table}, 2, "count needs TABLE and EXPR"},
        {{"dump", table, "--query", "PRICE"}, 1, "7800"},
        {{"dump", table, "--query"}, 2, "--query needs an EXPR"},
    };
    // Expression errors exit with 1 and usage errors with 2; either way nothing reaches standard
    // output.
    for (const Refusal& r : refusals) {
        auto refused = vcdx(r.args);
        EXPECT_EQ(refused.exitCode, r.exitCode) << r.message;
        EXPECT_NE(refused.err.find(r.message), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "") << r.message;
    }
}

}  // namespace
}  // namespace vcdxtool::test
