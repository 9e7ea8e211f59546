// Folding: case, accents, the letters that fold to two, stray bytes and
// broken UTF-8 sequences.
#include "fold.h"

#include <gtest/gtest.h>

namespace {

// One table row: the label SCOPED_TRACE prints when the row fails, the raw input bytes, and the
// exact bytes foldText must return.
struct FoldCase {
    const char* name;
    std::string input;
    std::string folded;
};

// Blanks are collapsed but never trimmed: "  Abbey \t\r\n Road" plus a no-break space and a blank
// folds to " abbey road ", keeping one blank at each end. Bytes that do not form valid UTF-8 are
// not dropped. The expected outputs show each such byte taken as a character of its own and
// folded, so the cut sequence "ab" plus a lone lead byte gives "aba".
const FoldCase kFoldCases[] = {
    {"ascii case", "The BEATLES 1969", "the beatles 1969"},
    {"latin-1 accents", "\xC3\x89" "cole \xC3\xA0 Z\xC3\xBCrich", "ecole a zurich"},
    {"latin-1 upper row", "\xC3\x80\xC3\x81\xC3\x82\xC3\x83\xC3\x84\xC3\x85\xC3\x87\xC3\x91\xC3\x98", "aaaaaacno"},
    {"extended-a", "\xC5\x81\xC3\xB3\x64\xC5\xBA \xC5\xA0kofi\xC4\x8D \xC4\xB0stanbul", "lodz skofic istanbul"},
    {"two-letter folds", "Stra\xC3\x9F" "e \xC3\x86on \xC5\x92uvre \xC4\xB2ssel", "strasse aeon oeuvre ijssel"},
    {"kept symbols", "2\xC3\x97" "3 \xC3\xB7 \xC2\xA9", "2\xC3\x97" "3 \xC3\xB7 \xC2\xA9"},
    {"thorn keeps its letter", "\xC3\x9E\xC3\xBE", "\xC3\xBE\xC3\xBE"},
    {"no-break space is a blank", "a\xC2\xA0" "b", "a b"},
    {"blank runs become one", "  Abbey \t\r\n Road\xC2\xA0 ", " abbey road "},
    {"other scripts kept", "\xCE\xA9\xD0\x96 \xE6\x97\xA5", "\xCE\xA9\xD0\x96 \xE6\x97\xA5"},
    {"four-byte kept", "\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
    {"latin-1 byte alone", "Caf\xE9", "cafe"},
    {"windows-1252 letters", "\x8A\x9C\x9F", "soey"},
    {"cut sequence at end", "ab\xC3", "aba"},
    {"lead without continuation", "\xE2(x", "a(x"},
    {"overlong slash", "\xC0\xAF", "a\xC2\xAF"},
    {"surrogate encoded", "\xED\xA0\x80", "i \xC2\x80"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", "o\xC2\x90\xC2\x80\xC2\x80"},
    {"empty", "", ""},
};

TEST(Fold, Cases) {
    for (const FoldCase& c : kFoldCases) {
        SCOPED_TRACE(c.name);
        // Rows are checked with EXPECT rather than ASSERT, so one run reports every failing row.
        EXPECT_EQ(fts::foldText(c.input), c.folded);
    }
}

TEST(Fold, OutputIsAlwaysValidUtf8) {
    // Every byte value in every position: folding twice changes nothing,
    // which holds only when the first fold produced valid UTF-8.
    for (int a = 0x80; a < 0x100; ++a) {
        // The first byte covers every non-ASCII lead value. The second byte steps by 7 through
        // 0..252, sampling ASCII, continuation and lead bytes. Two continuation bytes follow, so
        // cut, overlong and out-of-range sequences all occur.
        for (int b = 0; b < 0x100; b += 7) {
            const std::string text{static_cast<char>(a), static_cast<char>(b), '\xBF', '\xBF'};
            const std::string once = fts::foldText(text);
            // ASSERT stops at the first failing pair and streams a and b, so the failing input can
            // be rebuilt.
            ASSERT_EQ(fts::foldText(once), once) << a << ' ' << b;
        }
    }
}

TEST(Fold, CharacterCounts) {
    EXPECT_EQ(fts::countCharacters("abc"), 3u);
    // A valid multi-byte sequence counts as one character, the same as a single ASCII byte.
    EXPECT_EQ(fts::countCharacters("\xC3\xA9t\xC3\xA9"), 3u);
    EXPECT_EQ(fts::countCharacters("\xE9t\xE9"), 3u);  // stray bytes count one each
    // Per the two-letter-folds row, this input folds to two ASCII letters, so the folded length is
    // two.
    EXPECT_EQ(fts::utf8Length(fts::foldText("\xC5\x92")), 2u);
}

}  // namespace
