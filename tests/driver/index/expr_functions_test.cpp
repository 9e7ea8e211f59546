// Function results against record 1 of the music table (Miles Davis, Jazz,
// 12.50, QTY 3, 1993-08-20, marked), including the edge values of STR,
// STRZERO, SOUNDEX, TIMEODAY and the date conversions.
#include "expr_fixture.h"
#include "functions.h"

namespace vcdx::test {
namespace {

struct Case {
    const char* text;
    const char* expected; // shown result (Condition use), or "!code"
};

class ExprFunctions : public ExprTest {
protected:
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(eval(c.text), c.expected);
        }
    }
};

TEST_F(ExprFunctions, StrAndStrZero) {
    check({
        {"STR(3.14159, 6, 2)", "  3.14"},
        {"STR(2.675, 5, 2)", " 2.68"},      // half away from zero on the decimal text
        {"STR(-2.5, 3)", " -3"},
        {"STR(-0.4, 3)", "  0"},            // zero shows no sign
        {"STR(-5, 4)", "  -5"},
        {"STR(1234.567, 6, 2)", "1234.6"},  // decimals dropped to make room
        {"STR(12345.6, 6, 2)", " 12346"},
        {"STR(123456, 4)", "****"},         // the integer part does not fit
        {"STR(-1000, 4)", "****"},
        {"STR(1 / 3, 12, 20)", "0.3333333333"},   // decimals at most width - 1
        {"STR(7, 0)", "7"},                 // a width below 1 is 1
        {"STR(7, -3, -3)", "7"},
        {"STR(99999999999999999999999, 5)", "*****"},
        {"STR(1, 100000)", "!7000"},        // longer than the engine's result limit
        {"STRZERO(-5, 5)", "000-5"},        // the sign stays where STR put it
        {"STRZERO(42, 6, 1)", "0042.0"},
        {"STRZERO(123456, 4)", "****"},
        {"STRZERO(0, 3)", "000"},
    });
}

TEST_F(ExprFunctions, Soundex) {
    check({
        {"SOUNDEX('Robert')", "R163"},
        {"SOUNDEX('Rupert')", "R163"},
        {"SOUNDEX('robert')", "R163"},
        {"SOUNDEX('12')", "0000"},         // no letters
        {"SOUNDEX('')", "0000"},
        {"SOUNDEX('Lee')", "L000"},
        {"SOUNDEX('Pfister')", "P236"},    // F repeats the first letter's code
        {"SOUNDEX('Tymczak')", "T522"},
        {"SOUNDEX('Ashcraft')", "A226"},   // H (code 0) in between allows the repeat
        {"SOUNDEX(\"O'Hara\")", "O600"},
        {"SOUNDEX('  B-1 b')", "B000"},   // non-letters are skipped, not separators
        {"SOUNDEX('B-1 r')", "B600"},
    });
}

TEST_F(ExprFunctions, TimeOfDay) {
    check({
        {"TIMEODAY(540)", " 9:00 am"},
        {"TIMEODAY(780)", " 1:00 pm"},
        {"TIMEODAY(0)", "12:00 am"},
        {"TIMEODAY(59)", "12:59 am"},
        {"TIMEODAY(719)", "11:59 am"},
        {"TIMEODAY(720)", "12:00 pm"},
        {"TIMEODAY(1439)", "11:59 pm"},
        {"TIMEODAY(1440)", "12:00 am"},    // wraps into the next day
        {"TIMEODAY(-1)", "11:59 pm"},
        {"TIMEODAY(1000000000000000000000)", "10:40 am"},
        {"TIMEODAY(0 / 0)", "12:00 am"},
    });
}

TEST_F(ExprFunctions, Dates) {
    check({
        {"DATE", "D:19930820"},
        {"CTOD('08/20/93')", "D:19930820"},
        {"CTOD('8/20/93') = DATE", "T"},
        {"CTOD('')", "D:        "},
        {"CTOD('13/45/93')", "D:        "},
        {"CTOD('02/29/96')", "D:19960229"},
        {"CTOD('02/29/97')", "D:        "},
        {"STOD('19930820') = DATE", "T"},
        {"STOD('1993082')", "D:        "},
        {"STOD('')", "D:        "},
        {"DTOS(DATE)", "19930820"},
        {"DTOS(CTOD(''))", "        "},
        {"DTOS(STOD('20000101') + 1)", "20000102"},
        {"DTOC(CTOD('12/31/99'))", "12/31/99"},
        {"DTOC(CTOD(''))", "  /  /  "},
        {"YEAR(DATE) * 10000 + MONTH(DATE) * 100 + DAY(DATE)", "19930820"},
        {"YEAR(CTOD(''))", "0"},
        {"DATE + 30", "D:19930919"},
        {"30 + DATE", "D:19930919"},
        {"DATE - 20", "D:19930731"},
        {"DATE - CTOD('01/01/93')", "231"},
        {"CTOD('') + 5", "D:        "},     // a blank date stays blank
        {"DATE > CTOD('01/01/93') .AND. DATE < STOD('20000101')", "T"},
        {"DATE = STOD('19930820')", "T"},
        {"EMPTY(DATE)", "F"},
        {"EMPTY(CTOD(''))", "T"},
    });
    EXPECT_EQ(eval("DATE", expr::Use::Key), "d:2449220");
    EXPECT_EQ(eval("CTOD('')", expr::Use::Key), "d:0");
}

TEST_F(ExprFunctions, DateFormatAndEpoch) {
    std::strcpy(engine.state().dateFormat, "DD.MM.CCYY");
    EXPECT_EQ(eval("DTOC(DATE)"), "20.08.1993");
    EXPECT_EQ(eval("CTOD('01.02.2003')"), "D:20030201");
    std::strcpy(engine.state().dateFormat, "MM/DD/YY");
    EXPECT_EQ(eval("CTOD('01/01/49')"), "D:19490101");
    engine.state().epoch = 1950;
    EXPECT_EQ(eval("CTOD('01/01/49')"), "D:20490101");
    EXPECT_EQ(eval("CTOD('01/01/50')"), "D:19500101");
}

TEST_F(ExprFunctions, Texts) {
    check({
        {"UPPER('abcXYZ1')", "ABCXYZ1"},
        {"LOWER('abcXYZ1')", "abcxyz1"},
        {"TRIM('  a  ') + '|'", "  a|"},
        {"RTRIM('  a  ') + '|'", "  a|"},
        {"LTRIM('  a  ') + '|'", "a  |"},
        {"ALLTRIM('  a  ') + '|'", "a|"},
        {"ALLTRIM('   ') + '|'", "|"},
        {"'ab  ' - 'cd' + '|'", "abcd  |"},
        {"SUBSTR('abcdef', 2, 3)", "bcd"},
        {"SUBSTR('abcdef', 0, 2)", "ab"},
        {"SUBSTR('abcdef', 9, 2)", ""},
        {"SUBSTR('abcdef', 5, -1)", ""},
        {"LEFT('abc', 5)", "abc"},
        {"LEFT('abc', -1)", ""},
        {"RIGHT('abcdef', 2)", "ef"},
        {"RIGHT('abc', 9)", "abc"},
        {"SPACE(3) + '|'", "   |"},
        {"LEN(SPACE(0))", "0"},
        {"LEN(SPACE(-4))", "0"},
        {"SPACE(1000000000)", "!7000"},
        {"ZRCHAR(4) + '|'", "    |"},
        {"CHR(65) + CHR(321)", "AA"},
        {"LEN(CHR(0) + 'a')", "2"},          // texts keep an explicit length
        {"L2BIN(258) = CHR(2) + CHR(1) + CHR(0) + CHR(0)", "T"},
        {"L2BIN(-1) = CHR(255) + CHR(255) + CHR(255) + CHR(255)", "T"},
        {"I2BIN(1000000000000) = CHR(255) + CHR(127)", "T"}, // clamped to the 16-bit range
        {"LEN(ARTIST)", "20"},
        {"VAL('  12.5xyz')", "12.5"},
        {"VAL('-3')", "-3"},
        {"VAL('abc')", "0"},
        {"AT('b', 'abcb')", "2"},
        {"RAT('b', 'abcb')", "4"},
        {"AT('', 'abc')", "0"},
        {"AT('abcd', 'abc')", "0"},
        {"PADL('ab', 5, '*')", "***ab"},
        {"PADR('ab', 5, '') + '|'", "ab   |"},
        {"PADC('ab', 6, '-')", "--ab--"},
        {"PADC('ab', 5, '-')", "-ab--"},
        {"PADL('abcdef', 3, ' ')", "abc"},
        {"EMPTY('  ')", "T"},
        {"EMPTY(' x')", "F"},
        {"EMPTY(0)", "T"},
        {"EMPTY(QTY)", "F"},
        {"EMPTY(.F.)", "T"},
        {"IIF(QTY > 1, 'yes', 'no')", "yes"},
        {"IIF(.F., 1, 2)", "2"},
        {"IF(MARKED, DATE, CTOD(''))", "D:19930820"},
    });
}

TEST_F(ExprFunctions, Descend) {
    check({
        {"DESCEND(DESCEND('Abc')) == 'Abc'", "T"},
        {"DESCEND('a') > DESCEND('b')", "T"},
        {"DESCEND(CHR(0)) == CHR(0)", "T"},            // zero stays zero
        {"DESCEND(CHR(1) + CHR(128)) == CHR(255) + CHR(128)", "T"},
        {"LEN(DESCEND(ARTIST))", "20"},
    });
}

TEST_F(ExprFunctions, WorkAreaFacts) {
    check({
        {"RECNO()", "1"},
        {"RECCOUNT()", "3"},
        {"LASTREC()", "3"},
        {"DELETED()", "F"},
        {"EOF() .OR. BOF() .OR. FOUND()", "F"},
        {"ALIAS()", "MUSIC"},
        {"SELECT()", std::to_string(engine.state().currentArea).c_str()},
        {"ORDER()", "0"},
        {"ORDKEY() + INDEXKEY() + '|'", "|"},
    });
    ASSERT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa), 1);
    EXPECT_EQ(eval("DELETED()"), "T");
    ASSERT_EQ(engine.go(wa, 0), 1);
    EXPECT_EQ(eval("EOF()"), "T");
    EXPECT_EQ(eval("RECNO()"), "4");
    EXPECT_EQ(eval("ARTIST + '|'"), std::string(20, ' ') + "|"); // the phantom record is blank
    EXPECT_EQ(eval("TIME() = TIME() .AND. LEN(TIME()) = 8 .AND. SUBSTR(TIME(), 3, 1) = ':'"), "T");
    EXPECT_EQ(eval("DATE() > STOD('20200101')"), "T");
}

TEST_F(ExprFunctions, Transform) {
    check({
        {"TRANSFORM(1234.5, '9,999.99')", "1,234.50"},
        {"TRANSFORM(34.5, '9,999.99')", "   34.50"},
        {"TRANSFORM(0, '@Z 999')", "   "},
        {"TRANSFORM(5, '@Z 999')", "  5"},
        {"TRANSFORM(5, '@L 999')", "005"},
        {"TRANSFORM(-12, '@( 999')", "(12)"},
        {"TRANSFORM(-5, '@X 99')", "-5 DB"},
        {"TRANSFORM(5, '@C 99')", " 5 CR"},
        {"TRANSFORM(42, '@B 9999')", "42  "},
        {"TRANSFORM(12, '$$$$')", "$$12"},
        {"TRANSFORM(12, '***9')", "**12"},
        {"TRANSFORM(12.5, '')", "12.5"},
        {"TRANSFORM(PRICE, '')", "12.5"},
        {"TRANSFORM(12345, '99')", "**"},
        {"TRANSFORM('abc', '@!')", "ABC"},
        {"TRANSFORM('abc', '!XX')", "Abc"},
        {"TRANSFORM('5551234', '@R 999-9999')", "555-1234"},
        {"TRANSFORM('5551234', '999-9999')", "555-234 "}, // without @R literals take a place
        {"TRANSFORM('  a b  ', '@T')", "a b"},
        {"TRANSFORM(MARKED, 'Y')", "Y"},
        {"TRANSFORM(.F., '')", "F"},
        {"TRANSFORM(DATE, '')", "08/20/93"},
        {"TRANSFORM(DATE, '@E')", "20/08/93"},
    });
}

TEST_F(ExprFunctions, QKeyValWithoutOpenOrders) {
    // The result type comes from the order's key, so an order that is not
    // open fails the compilation.
    EXPECT_EQ(eval("QKEYVAL('BYTITLE')"), "!6800");
    EXPECT_EQ(eval("QKEYVAL(ARTIST)"), "!6800");
}

TEST(SoundexCodes, EveryLetterAfterA) {
    // One table of the digit codes, letter by letter: A then the letter twice
    // apart by a vowel shows its code (or nothing for the 0-coded ones).
    const char* codes = "01230120022455012623010202";
    for (char c = 'B'; c <= 'Z'; ++c) {
        SCOPED_TRACE(c);
        const char word[3] = {'A', c, 0};
        char out[4];
        expr::soundex(word, 2, out);
        const char code = codes[c - 'A'];
        EXPECT_EQ(std::string(out, 4), code == '0' ? "A000" : std::string("A") + code + "00");
    }
}

}  // namespace
}  // namespace vcdx::test
