// What a search finds: one catalog of record texts and a table of searches
// with the records each must find. FtsSet's candidates and FtsVerify on
// every record are both held to the same expectation.
#include "fts_test_util.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>

namespace {

using fts_test::Handle;

// Record i + 1 of the index. Blank-padded like record images.
const std::vector<std::string> kRecords = {
    "The Beatles          Abbey Road          Rock",                        // 1
    "Beatrice Egli        Bunt                Schlager",                    // 2
    "\xC3\x89" "dith Piaf           La Vie en rose      Chanson",           // 3
    "Bj\xC3\xB6rk                Homogenic           Electronic",           // 4
    "Sigur R\xC3\xB3s            \xC3\x81g\xC3\xA6tis byrjun       Post-Rock",  // 5
    "AC/DC                Back in Black       Rock",                        // 6
    "Say \"Hi\" * NEAR(x) OR y^2 : col",                                    // 7
    "Mot\xC3\xB6rhead            Ace of Spades       Metal",                // 8
    "Stra\xC3\x9F" "e der Lieder    \xC3\x9Ftest",                          // 9
    "Caf\xE9 del Mar         Volumen 1",                                    // 10: a Latin-1 byte
    "",                                                                     // 11
    "\xC5\x81\xC3\xB3" "d\xC5\xBA Philharmonic   Chopin",                   // 12
    "U2",                                                                   // 13: shorter than a trigram
    "Yello zq",                                                             // 14: a short word ends it
};

struct SearchCase {
    const char* name;
    std::string search;
    std::vector<long> found;
};

const SearchCase kSearchCases[] = {
    {"substring", "beat", {1, 2}},
    {"case", "BEATLES", {1}},
    {"two words, both required", "beatles abbey", {1}},
    {"two words in different records", "beatles bunt", {}},
    {"accent in the record", "edith", {3}},
    {"accent in both", "\xC3\x89" "DITH", {3}},
    {"umlaut", "BJ\xC3\x96RK", {4}},
    {"umlaut folded away", "bjork", {4}},
    {"ligature", "agaetis", {5}},
    {"words across fields", "ros rock", {5}},
    {"common word", "rock", {1, 5, 6}},
    {"slash", "ac/dc", {6}},
    {"quotes", "\"hi\"", {7}},
    {"lone quote", "\"", {7}},
    {"asterisk", "*", {7}},
    {"near group", "near(x)", {7}},
    {"caret", "y^2", {7}},
    {"colon", ":", {7}},
    {"operator word", "OR", {4, 7, 8}},
    {"sharp s", "strasse", {9}},
    {"sharp s in search", "STRA\xC3\x9F" "E", {9}},
    {"sharp s at start", "sstest", {9}},
    {"latin-1 byte record", "caf\xC3\xA9", {10}},
    {"latin-1 byte record, plain", "cafe", {10}},
    {"extended-a", "\xC5\x81\xC3\x93" "D\xC5\xB9", {12}},
    {"extended-a folded", "lodz", {12}},
    {"one letter", "a", {1, 2, 3, 5, 6, 7, 8, 9, 10, 12}},
    {"two letters", "de", {8, 9, 10}},
    {"digit", "1", {10}},
    {"short and long together", "de lieder", {9}},
    {"nothing", "xyz", {}},
    {"nothing short", "zz", {}},
    {"split word", "motor head", {8}},
    {"padding blanks inside a word do not match", "beatlesabbey", {}},
    {"short word is the whole text", "u2", {13}},
    {"short word ends the text", "ZQ", {14}},
    {"letter ends the text", "q", {14}},
    {"digit of a two-letter text", "2", {7, 13}},
    {"two short words", "yello z", {14}},
};

class FtsSearch : public testing::Test {
protected:
    void SetUp() override {
        m_handle = fts_test::createWith(m_dir.path("Titles.ia"), kRecords);
        ASSERT_GT(m_handle, 0);
    }
    void TearDown() override {
        if (m_handle > 0) {
            EXPECT_EQ(FtsClose(m_handle), 0);
        }
    }

    vcdx::test::TempDir m_dir;
    int m_handle = 0;
};

TEST_F(FtsSearch, CandidatesAndVerifyAgree) {
    for (const SearchCase& c : kSearchCases) {
        SCOPED_TRACE(c.name);
        const fts_test::Found found = fts_test::search(m_handle, c.search);
        EXPECT_EQ(found.setResult, static_cast<int>(c.found.size()));
        EXPECT_EQ(found.records, c.found);
        for (std::size_t i = 0; i < kRecords.size(); ++i) {
            const long recno = static_cast<long>(i) + 1;
            const bool expected = std::find(c.found.begin(), c.found.end(), recno) != c.found.end();
            EXPECT_EQ(FtsVerify(m_handle, kRecords[i].c_str(), c.search.c_str(), FTS_VERIFY_WORDS), expected ? 1 : 0)
                << "record " << recno;
        }
    }
}

TEST_F(FtsSearch, SameResultsAfterReopen) {
    ASSERT_EQ(FtsClose(m_handle), 0);
    m_handle = FtsOpen(m_dir.path("Titles.ia").c_str(), 20, 1);
    ASSERT_GT(m_handle, 0);
    EXPECT_EQ(FtsNumRecs(m_handle), static_cast<long>(kRecords.size()));
    for (const SearchCase& c : kSearchCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fts_test::search(m_handle, c.search).records, c.found);
    }
}

TEST_F(FtsSearch, RefusedSearchTexts) {
    struct Refused {
        const char* name;
        std::string search;
        int result;
    };
    const Refused cases[] = {
        {"empty", "", FTS_E_SEARCH_EMPTY},
        {"blanks", "   ", FTS_E_SEARCH_EMPTY},
        {"256 characters", std::string(256, 'a'), FTS_E_SEARCH_LONG},
        {"a page of text", std::string(5000, 'b'), FTS_E_SEARCH_LONG},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FtsSet(m_handle, c.search.c_str()), c.result);
        EXPECT_EQ(FtsNextRec(m_handle), 0);  // no stale candidates
        EXPECT_EQ(FtsVerify(m_handle, kRecords[0].c_str(), c.search.c_str(), FTS_VERIFY_WORDS), c.result);
    }
    // The limit itself is a search like any other.
    EXPECT_EQ(FtsSet(m_handle, std::string(255, 'a').c_str()), 0);
    EXPECT_EQ(FtsSet(m_handle, nullptr), FTS_E_ARGUMENT);
    EXPECT_EQ(FtsVerify(m_handle, nullptr, "beat", FTS_VERIFY_WORDS), FTS_E_ARGUMENT);
    EXPECT_EQ(FtsVerify(m_handle, kRecords[0].c_str(), "beat", 3), FTS_E_ARGUMENT);
}

TEST_F(FtsSearch, NextRecEndsAndStaysEnded) {
    ASSERT_EQ(FtsSet(m_handle, "rock"), 3);
    EXPECT_EQ(FtsNextRec(m_handle), 1);
    EXPECT_EQ(FtsNextRec(m_handle), 5);
    EXPECT_EQ(FtsNextRec(m_handle), 6);
    EXPECT_EQ(FtsNextRec(m_handle), 0);
    EXPECT_EQ(FtsNextRec(m_handle), 0);
    // A new search starts a new list.
    ASSERT_EQ(FtsSet(m_handle, "beat"), 2);
    EXPECT_EQ(FtsNextRec(m_handle), 1);
}

// Words of one or two characters against many texts of short words: the
// candidates are exactly the texts FtsVerify accepts, whether a word is
// looked up as the trigrams it begins or, when it begins too many of them
// (a common letter), checked against each text; also at the ends of texts.
TEST(FtsShortWords, CandidatesAreWhatVerifyAccepts) {
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint32_t seed = 12345;
    auto next = [&](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    std::vector<std::string> texts;
    for (int r = 0; r < 2000; ++r) {
        std::string text;
        const uint32_t length = next(31);
        for (uint32_t i = 0; i < length; ++i) text += next(5) == 0 ? ' ' : alphabet[next(36)];
        texts.push_back(r % 50 == 0 ? "\xC3\x89" + text : text);  // some begin with a folded letter
    }
    std::vector<std::string> searches;
    for (char c : alphabet) searches.emplace_back(1, c);
    for (int i = 0; i < 60; ++i) searches.push_back({alphabet[next(36)], alphabet[next(36)]});
    for (int i = 0; i < 20; ++i) searches.push_back(searches[next(36)] + " " + searches[36 + next(60)]);
    searches.push_back("e");       // also matches the folded capital
    searches.push_back("\xC3\xA9" "a");
    searches.push_back("abc d");   // a trigram word with a short one

    vcdx::test::TempDir dir;
    Handle h(fts_test::createWith(dir.path("short.ia"), texts));
    ASSERT_GT(h.get(), 0);
    for (const std::string& search : searches) {
        SCOPED_TRACE(search);
        std::vector<long> verified;
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (FtsVerify(h.get(), texts[i].c_str(), search.c_str(), FTS_VERIFY_WORDS) == 1)
                verified.push_back(static_cast<long>(i) + 1);
        EXPECT_EQ(fts_test::search(h.get(), search).records, verified);
    }
}

// An index of the first file version holds its texts without the padding
// that lets short words be looked up: they are checked against each text,
// and still found at the very end of one.
TEST(FtsShortWords, FirstVersionFilesStillFindThem) {
    vcdx::test::TempDir dir;
    const std::string path = dir.path("old.ia");
    {
        Handle h(fts_test::createWith(path, {"Yello zq", "U2", "Abba"}));
        ASSERT_GT(h.get(), 0);
    }
    fts_test::runSql(path, "UPDATE fts_text SET body = substr(body, 1, length(body) - 2);"
                           "UPDATE fts_meta SET value = 1 WHERE key = 'version';");
    Handle h(FtsOpen(path.c_str(), 20, 1));
    ASSERT_GT(h.get(), 0);
    EXPECT_EQ(fts_test::search(h.get(), "zq").records, (std::vector<long>{1}));
    EXPECT_EQ(fts_test::search(h.get(), "u2").records, (std::vector<long>{2}));
    EXPECT_EQ(fts_test::search(h.get(), "a").records, (std::vector<long>{3}));
    // Texts added now are padded; both kinds answer alike.
    EXPECT_EQ(FtsAdd(h.get(), "Sade q"), 4);
    EXPECT_EQ(fts_test::search(h.get(), "q").records, (std::vector<long>{1, 4}));
    char text[32];
    EXPECT_EQ(FtsText(h.get(), 4, text, sizeof text), 6);
    EXPECT_STREQ(text, "sade q");
}

TEST(FtsNoKeys, EmptyAndEmptiedIndexes) {
    vcdx::test::TempDir dir;
    Handle empty(FtsCreate(dir.path("empty.ia").c_str(), 20, 2, 1, 1));
    ASSERT_GT(empty.get(), 0);
    EXPECT_EQ(FtsSet(empty.get(), "beat"), FTS_E_NO_KEYS);
    EXPECT_EQ(FtsSet(empty.get(), "a"), FTS_E_NO_KEYS);
    EXPECT_EQ(FtsNumRecs(empty.get()), 0);

    Handle emptied(fts_test::createWith(dir.path("emptied.ia"), {"one", "two"}));
    ASSERT_GT(emptied.get(), 0);
    EXPECT_EQ(FtsSet(emptied.get(), "one"), 1);
    EXPECT_EQ(FtsDelete(emptied.get(), 1), 0);
    EXPECT_EQ(FtsDelete(emptied.get(), 2), 0);
    EXPECT_EQ(FtsSet(emptied.get(), "one"), FTS_E_NO_KEYS);
}

}  // namespace
