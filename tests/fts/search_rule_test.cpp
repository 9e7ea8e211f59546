// The search rule on its own: words, short and long, quoting for the index.
#include "search_rule.h"

#include "fold.h"
#include "fts/fts.h"

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::string>;

// The two word lists are compared only when the expected result is 0.
struct ParseCase {
    const char* name;
    std::string search;
    int result;
    Words indexed;
    Words scanned;
};

// Length limits count folded characters, not bytes. 255 'x' pass, 256 give FTS_E_SEARCH_LONG, and
// 255 two-byte characters (510 bytes) pass because each folds to one 'e'. Words under three
// characters are scanned and the rest indexed, so "a bc def" indexes only "def". A two-letter fold
// can push a word over that line, as with "ssa".
const ParseCase kParseCases[] = {
    {"one long word", "Beat", 0, {"beat"}, {}},
    {"blanks of every kind", " \tabbey\r\nROAD  ", 0, {"abbey", "road"}, {}},
    {"short words scanned", "a bc def", 0, {"def"}, {"a", "bc"}},
    {"accent folded before length", "\xC3\x89t\xC3\xA9", 0, {"ete"}, {}},
    {"two-letter fold makes it long", "\xC3\x9F" "a", 0, {"ssa"}, {}},
    {"empty", "", FTS_E_SEARCH_EMPTY, {}, {}},
    {"blanks only", " \t \r\n", FTS_E_SEARCH_EMPTY, {}, {}},
    {"no-break spaces only", "\xC2\xA0\xC2\xA0", FTS_E_SEARCH_EMPTY, {}, {}},
    {"255 characters", std::string(255, 'x'), 0, {std::string(255, 'x')}, {}},
    {"256 characters", std::string(256, 'x'), FTS_E_SEARCH_LONG, {}, {}},
    {"255 two-byte characters", [] { std::string s; for (int i = 0; i < 255; ++i) s += "\xC3\xA9"; return s; }(),
     0, {std::string(255, 'e')}, {}},
};

TEST(SearchRule, Parse) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.name);
        fts::SearchWords words;
        ASSERT_EQ(fts::parseSearch(c.search, words), c.result);
        // After an error only the code is checked.
        if (c.result != 0) continue;
        EXPECT_EQ(words.indexed, c.indexed);
        EXPECT_EQ(words.scanned, c.scanned);
    }
}

// Each indexed word is quoted, with inner quotes doubled, and the words are joined with AND. Short
// words are left out, so "a* OR not" keeps only "not" and "ab" gives an empty query. Query syntax
// loses its meaning: "NEAR(x" becomes one quoted word.
TEST(SearchRule, QueryQuotesEveryWord) {
    struct Case {
        const char* search;
        const char* query;
    };
    const Case cases[] = {
        {"beat road", "\"beat\" AND \"road\""},
        {"say\"hi\"", "\"say\"\"hi\"\"\""},
        {"a* OR not", "\"not\""},
        {"NEAR(x", "\"near(x\""},
        {"ab", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        fts::SearchWords words;
        ASSERT_EQ(fts::parseSearch(c.search, words), 0);
        EXPECT_EQ(fts::trigramQuery(words), c.query);
    }
}

// Short words join the query as alternatives of the trigrams they begin,
// quoted like words: a trigram may hold a quote or a blank.
TEST(SearchRule, ShortWordsBecomeAlternatives) {
    fts::SearchWords words;
    ASSERT_EQ(fts::parseSearch("abbey u2", words), 0);
    // Each alternatives list goes with the scanned word at the same position and is joined with OR
    // inside parentheses.
    EXPECT_EQ(fts::trigramQuery(words, {{"u2 ", "u2\""}}), "\"abbey\" AND (\"u2 \" OR \"u2\"\"\")");
    // The same SearchWords object is reused; the expected query holds no "abbey", so parseSearch
    // replaces the earlier words.
    ASSERT_EQ(fts::parseSearch("u2 a", words), 0);
    EXPECT_EQ(fts::trigramQuery(words, {{"u2x"}, {"a  ", "ab "}}), "(\"u2x\") AND (\"a  \" OR \"ab \")");
}

TEST(SearchRule, EveryWordRequired) {
    fts::SearchWords words;
    ASSERT_EQ(fts::parseSearch("Abbey  ROAD tl", words), 0);
    // Every word, scanned ones included, must occur in the folded text. Here "tl" is found inside
    // "beatles".
    EXPECT_TRUE(fts::matchesFolded(fts::foldText("The Beatles  Abbey Road"), words));
    EXPECT_FALSE(fts::matchesFolded(fts::foldText("The Beatles  Let It Be"), words));
    EXPECT_FALSE(fts::matchesFolded(fts::foldText("Abbey Road (covers)"), words));  // no "tl"
}

}  // namespace
