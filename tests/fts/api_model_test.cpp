// Random texts and searches against a reference that knows each text's
// folded form by construction: candidates must be exactly the records the
// reference finds, and FtsVerify must agree on every record. Records are
// added and deleted in batches, with the file reopened between them.
#include "fts_test_util.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

// A piece of text as written and as it folds.
struct Piece {
    const char* written;
    const char* folded;
};

// Few distinct letters, so short and long searches both find things; the
// accented and two-letter forms fold onto the plain ones.
const Piece kPieces[] = {
    {"a", "a"}, {"A", "a"}, {"\xC3\xA1", "a"}, {"\xC3\x84", "a"}, {"b", "b"}, {"B", "b"},
    {"e", "e"}, {"\xC3\xA9", "e"}, {"\xC3\x8A", "e"}, {"s", "s"}, {"\xC3\x9F", "ss"},
    {"o", "o"}, {"\xC5\x92", "oe"}, {"\xC3\xB8", "o"}, {" ", " "}, {"\"", "\""}, {"*", "*"},
};

struct Text {
    std::string written;
    std::string folded;
};

Text randomText(std::mt19937& rng, int minPieces, int maxPieces) {
    std::uniform_int_distribution<int> length(minPieces, maxPieces);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
    Text text;
    for (int n = length(rng); n > 0; --n) {
        const Piece& p = kPieces[piece(rng)];
        text.written += p.written;
        text.folded += p.folded;
    }
    return text;
}

bool referenceMatch(const std::string& foldedRecord, const std::string& foldedSearch) {
    std::size_t pos = 0;
    bool anyWord = false;
    while (pos < foldedSearch.size()) {
        const std::size_t end = std::min(foldedSearch.find(' ', pos), foldedSearch.size());
        if (end > pos) {
            anyWord = true;
            if (foldedRecord.find(foldedSearch.substr(pos, end - pos)) == std::string::npos) return false;
        }
        pos = end + 1;
    }
    return anyWord;
}

TEST(FtsModel, CandidatesEqualReferenceAndVerify) {
    vcdx::test::TempDir dir;
    const std::string path = dir.path("model.ia");
    std::mt19937 rng(20261212);
    std::vector<Text> records;       // record i + 1
    std::set<long> live;             // numbers not deleted
    int handle = FtsCreate(path.c_str(), 20, 2, 1, 1);
    ASSERT_GT(handle, 0);
    for (int batch = 0; batch < 6; ++batch) {
        SCOPED_TRACE("batch " + std::to_string(batch));
        for (int i = 0; i < 150; ++i) {
            records.push_back(randomText(rng, 0, 40));
            const long recno = FtsAdd(handle, records.back().written.c_str());
            ASSERT_EQ(recno, static_cast<long>(records.size()));
            live.insert(recno);
        }
        for (int i = 0; i < 20; ++i) {
            const long victim = std::uniform_int_distribution<long>(1, static_cast<long>(records.size()))(rng);
            EXPECT_EQ(FtsDelete(handle, victim), live.erase(victim) ? 0 : FTS_E_NO_RECORD);
        }
        for (int s = 0; s < 60; ++s) {
            const Text search = randomText(rng, 1, 6);
            bool anyWord = false;
            std::vector<long> expected;
            for (long recno : live)
                if (referenceMatch(records[recno - 1].folded, search.folded)) expected.push_back(recno);
            for (char c : search.folded) anyWord |= c != ' ';
            const fts_test::Found found = fts_test::search(handle, search.written);
            if (!anyWord) {
                EXPECT_EQ(found.setResult, FTS_E_SEARCH_EMPTY);
                continue;
            }
            ASSERT_EQ(found.records, expected) << "search '" << search.written << "'";
            for (std::size_t i = 0; i < records.size(); ++i) {
                const bool match = referenceMatch(records[i].folded, search.folded);
                ASSERT_EQ(FtsVerify(handle, records[i].written.c_str(), search.written.c_str(), FTS_VERIFY_WORDS),
                          match ? 1 : 0)
                    << "record " << i + 1 << " search '" << search.written << "'";
            }
        }
        ASSERT_EQ(FtsNumRecs(handle), static_cast<long>(live.size()));
        ASSERT_EQ(FtsClose(handle), 0);
        handle = FtsOpen(path.c_str(), 20, 1);
        ASSERT_GT(handle, 0);
    }
    EXPECT_EQ(FtsClose(handle), 0);
}

}  // namespace
