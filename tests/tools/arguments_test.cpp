// Command-line parsing: the shapes each command accepts and the usage
// errors that must stop the tool before it opens anything.
#include "arguments.h"

#include <gtest/gtest.h>

namespace vcdxtool {
namespace {

// One Arguments object is reused, so these checks also show that each parse resets earlier
// results. The first call sets csv, deleted and shared, and the second parse reports all three
// false.
TEST(Arguments, ParsesEachCommandShape) {
    Arguments a;
    ASSERT_TRUE(parseArguments({"dump", "T.DBF", "--csv", "--fields", "a,B", "--deleted", "--shared"}, a).isOk());
    EXPECT_EQ(a.command, "dump");
    EXPECT_EQ(a.table, "T.DBF");
    EXPECT_TRUE(a.csv && a.deleted && a.shared && a.fieldsGiven);
    EXPECT_EQ(a.fields, (std::vector<std::string>{"a", "B"}));

    // Options may come before the table, and "--fields=X" is the inline form of "--fields X".
    ASSERT_TRUE(parseArguments({"dump", "--fields=X", "T"}, a).isOk());
    EXPECT_EQ(a.table, "T");
    EXPECT_EQ(a.fields, (std::vector<std::string>{"X"}));
    EXPECT_FALSE(a.csv || a.deleted || a.shared);

    // create keeps its field specs as operands, verbatim and in order.
    ASSERT_TRUE(parseArguments({"create", "T", "A:C:5", "B:D"}, a).isOk());
    EXPECT_EQ(a.operands, (std::vector<std::string>{"A:C:5", "B:D"}));

    ASSERT_TRUE(parseArguments({"delete", "--shared", "T", "3"}, a).isOk());
    EXPECT_EQ(a.operands, (std::vector<std::string>{"3"}));
    EXPECT_TRUE(a.shared);

    ASSERT_TRUE(parseArguments({"keys", "--file", "X.CDX", "title"}, a).isOk());
    EXPECT_EQ(a.indexFile, "X.CDX");
    EXPECT_EQ(a.operands, (std::vector<std::string>{"title"}));
    ASSERT_TRUE(parseArguments({"keys", "--file=Y.IDX"}, a).isOk());
    EXPECT_EQ(a.indexFile, "Y.IDX");
    EXPECT_TRUE(a.operands.empty());

    // "--" ends the options, so a table name beginning with a dash is accepted.
    ASSERT_TRUE(parseArguments({"info", "--", "-odd-name.dbf"}, a).isOk());
    EXPECT_EQ(a.table, "-odd-name.dbf");

    // "--help" alone, "-h" after a command, and the word help all become the help command.
    for (const auto& help : std::vector<std::vector<std::string>>{{"--help"}, {"dump", "-h"}, {"help"}}) {
        ASSERT_TRUE(parseArguments(help, a).isOk());
        EXPECT_EQ(a.command, "help");
    }
}

// Each case must fail with the usage exit code, and its message must contain the given text. For
// example, keys without --file names "--file", and check with a file given plus a tag names "TAG".
TEST(Arguments, RefusesWrongCommandLines) {
    const struct {
        std::vector<std::string> argv;
        const char* names;  // the message names the offending word
    } cases[] = {
        {{}, "no command"},
        {{"frobnicate", "T"}, "frobnicate"},
        {{"keys", "T.DBF"}, "--file"},
        {{"check", "--file", "X.CDX", "TAG"}, "TAG"},
        {{"keys", "--file"}, "--file"},
        {{"keys", "--file", "X.CDX", "TITLE", "MORE"}, "MORE"},
        {{"info", "T", "--file", "X.CDX"}, "--file"},
        {{"info"}, "needs a TABLE"},
        {{"info", "T", "extra"}, "extra"},
        {{"info", "T", "--csv"}, "--csv"},
        {{"dump", "T", "--bogus"}, "--bogus"},
        {{"dump", "T", "--fields"}, "--fields"},
        {{"dump", "T", "--fields", "A,,B"}, "A,,B"},
        {{"dump", "T", "--fields="}, "empty field name"},
        {{"create", "T"}, "NAME:TYPE"},
        {{"append", "T", "more"}, "more"},
        {{"delete", "T"}, "record number"},
        {{"recall", "T", "1", "2"}, "'2'"},
        {{"append", "T", "--deleted"}, "--deleted"},
    };
    for (const auto& c : cases) {
        // An empty argv has no first word, so its trace label is left empty.
        SCOPED_TRACE(c.argv.empty() ? "" : c.argv[0] + " ... " + c.names);
        Arguments a;
        Status s = parseArguments(c.argv, a);
        EXPECT_EQ(s.exitCode(), kExitUsage);
        EXPECT_NE(s.message().find(c.names), std::string::npos) << s.message();
    }
}

}  // namespace
}  // namespace vcdxtool
