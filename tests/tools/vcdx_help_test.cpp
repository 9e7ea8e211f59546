// vcdx help on the command line: the whole text, and each command's own
// part of it asked for in either way, with the exit statuses of wrong
// requests. Every command the text lists is checked, so a command added
// later is held to the same.
#include "run_process.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

namespace vcdxtool::test {
namespace {

namespace fs = std::filesystem;

class VcdxHelp : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        m_dir = fs::temp_directory_path() / ("vcdx_help_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    ProcessResult vcdx(const std::vector<std::string>& args) { return runProcess(VCDX_EXE, args, {}, m_dir); }

    fs::path m_dir;
};

// The command names of the full text's command list, in order.
std::vector<std::string> commandsOf(const std::string& usage) {
    std::vector<std::string> names;
    std::istringstream in(usage.substr(usage.find("Commands:\n"), usage.find("\nOptions:\n") - usage.find("Commands:\n")));
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        if (line.size() < 3 || line[0] != ' ' || line[1] != ' ' || line[2] == ' ') continue;
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
}

TEST_F(VcdxHelp, EveryCommandHasItsOwnHelp) {
    const ProcessResult all = vcdx({"help"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(vcdx({"--help"}).out, all.out);
    EXPECT_EQ(vcdx({"-h"}).out, all.out);
    const std::vector<std::string> names = commandsOf(all.out);
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const ProcessResult asked = vcdx({"help", name});
        ASSERT_EQ(asked.exitCode, 0) << asked.err;
        EXPECT_EQ(asked.out.rfind("usage: vcdx " + name + " ", 0), 0u) << asked.out;
        EXPECT_NE(asked.out.find("\nOptions:\n"), std::string::npos);
        EXPECT_NE(asked.out.find("Exit status"), std::string::npos);
        // Its lines are the full text's, and no other command's entry is among them.
        std::istringstream lines(asked.out);
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            if (line == "Options:") break;
            EXPECT_NE(all.out.find(line), std::string::npos) << line;
            if (line.size() > 2 && line[0] == ' ' && line[1] == ' ' && line[2] != ' ') {
                EXPECT_EQ(line.rfind("  " + name + " ", 0), 0u) << line;
            }
        }
        // The same help after the command, whatever else stands there.
        EXPECT_EQ(vcdx({name, "--help"}).out, asked.out);
        const ProcessResult withTable = vcdx({name, "TABLE.DBF", "-h"});
        EXPECT_EQ(withTable.exitCode, 0);
        EXPECT_EQ(withTable.out, asked.out);
    }
}

TEST_F(VcdxHelp, WrongRequestsExitWithTwo) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {"nothing", {}, "no command given"},
        {"help on no command", {"help", "show"}, "unknown command 'show'"},
        {"unknown command asking help", {"show", "--help"}, "unknown command 'show'"},
        {"help on two commands", {"help", "dump", "info"}, "help takes one COMMAND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = vcdx(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Try 'vcdx --help'."), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace vcdxtool::test
