// Evaluation: comparisons (the prefix rule, exactness, the engine's key
// comparison), fields of other work areas, normalisation for keys and
// conditions, the limits, and texts that must fail cleanly.
#include "expr_fixture.h"
#include "vcdx/codes.h"

#include <cstdlib>
#include <new>

// Counts heap allocations so that a test can show an evaluation makes none.
namespace {
// Replaces the global operator new for the whole test binary. Every allocation by any code adds
// one here.
long g_allocations = 0;
}
void* operator new(std::size_t n) {
    ++g_allocations;
    // A zero-size request gets one byte so that it returns a unique non-null pointer; exhaustion
    // throws std::bad_alloc as operator new must.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The deletes pair with the malloc above, including the sized form.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vcdx::test {
namespace {

struct Case {
    const char* text;
    const char* expected;
};

// Negates the byte-order result; installed as the engine's key comparison, it reverses text order.
int32_t VCDX_API reversedCompare(const uint8_t* a, const uint8_t* b, uint16_t length, uint16_t, int16_t) {
    return -byteCompare(a, b, length, 0, 1);
}

class ExprEval : public ExprTest {
protected:
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(eval(c.text), c.expected);
        }
    }
};

// With exactness off, '=' is true when the right text is a prefix of the left, so 'A' = '' holds.
// '==' also requires equal lengths.
TEST_F(ExprEval, CharacterComparisons) {
    check({
        {"'ABC' = 'AB'", "T"},   // the right operand begins the left one
        {"'AB' = 'ABC'", "F"},   // a shorter left operand is the smaller
        {"'AB' < 'ABC'", "T"},
        {"'ABC' > 'AB'", "F"},
        {"'ABC' >= 'AB'", "T"},
        {"'ABC' # 'AB'", "F"},
        {"'ABC' == 'AB'", "F"},  // exact: the lengths differ
        {"'AB' == 'AB'", "T"},
        {"'AB' == 'AB '", "F"},
        {"'' = ''", "T"},
        {"'A' = ''", "T"},
        {"'' = 'A'", "F"},
        {"'abc' < 'abd'", "T"},
        {"CATEGORY = 'Jazz'", "T"},      // the field's trailing blanks extend it
        {"CATEGORY == 'Jazz'", "F"},
        {"TRIM(CATEGORY) == 'Jazz'", "T"},
        {"CATEGORY = 'Jazz  '", "T"},
        {"CATEGORY = 'Rock'", "F"},
        {"ARTIST = 'Miles' .AND. PRICE > 10 .AND. PRICE < 13", "T"},
        {"QTY = 3.0 .AND. QTY == 3 .AND. QTY <> 3.5", "T"},
        {"MARKED = .T. .AND. MARKED # .F. .AND. MARKED == .T.", "T"},
        {"CHR(200) > 'z'", "T"}, // bytes compare unsigned
    });
}

TEST_F(ExprEval, ExactSettingAppliesToEquality) {
    // Exactness changes only equality ('=' and '#'); 'ABC' >= 'AB' stays true, and a blank-padded
    // field no longer equals a shorter literal.
    engine.state().exact = 1;
    check({
        {"'ABC' = 'AB'", "F"},
        {"'ABC' # 'AB'", "T"},
        {"'ABC' >= 'AB'", "T"},
        {"'AB' = 'AB'", "T"},
        {"CATEGORY = 'Jazz'", "F"},
    });
}

TEST_F(ExprEval, TextsCompareThroughTheEngine) {
    // The slot is overwritten after SetUp installed byteCompare, so the texts are now compared in
    // reversed byte order.
    engine.services().slot[SVC_KEY_COMPARE] = reinterpret_cast<VCDX_PROC>(&reversedCompare);
    EXPECT_EQ(eval("'a' < 'b'"), "F");
    EXPECT_EQ(eval("'a' > 'b'"), "T");
    EXPECT_EQ(eval("'ab' < 'abc'"), "T"); // the length rule is the driver's own
}

// Each code buffer is compiled once; every evaluation reads the current record's fields.
TEST_F(ExprEval, CompiledOnceEvaluatedPerRecord) {
    std::vector<uint8_t> code;
    ASSERT_TRUE(expr::compileToBytes(wa, "UPPER(ARTIST) + DTOS(DATE)", code).isOk());
    std::vector<uint8_t> cond;
    ASSERT_TRUE(expr::compileToBytes(wa, "CATEGORY = 'Rock' .AND. PRICE > 40", cond).isOk());
    // Record 2 has a blank date, so DTOS gives 8 blanks after the 20-byte upper-cased artist.
    const char* keys[] = {"MILES DAVIS         19930820", "ABBA                        ",
                          "NINA SIMONE         20000101"};
    // Only record 3 (Rock, price 50) satisfies the condition.
    const char* matches[] = {"F", "F", "T"};
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(engine.go(wa, r), 1);
        expr::Value v{};
        ASSERT_TRUE(expr::evaluate(code.data(), expr::Use::Condition, v).isOk());
        EXPECT_EQ(show(v), keys[r - 1]);
        ASSERT_TRUE(expr::evaluate(cond.data(), expr::Use::Condition, v).isOk());
        EXPECT_EQ(show(v), matches[r - 1]);
    }
    // A changed field is seen by the next evaluation.
    ASSERT_EQ(engine.go(wa, 2), 1);
    // Field 2 is CATEGORY and field 3 is PRICE; 41 clears the > 40 test.
    ASSERT_EQ(engine.putText(wa, 2, "Rock"), 1);
    ASSERT_EQ(engine.putDouble(wa, 3, 41), 1);
    expr::Value v{};
    ASSERT_TRUE(expr::evaluate(cond.data(), expr::Use::Condition, v).isOk());
    EXPECT_EQ(show(v), "T");
}

TEST_F(ExprEval, EvaluationAllocatesNothing) {
    std::vector<uint8_t> key, cond;
    ASSERT_TRUE(expr::compileToBytes(wa, "UPPER(ARTIST) + DTOS(DATE)", key).isOk());
    ASSERT_TRUE(expr::compileToBytes(wa, "CATEGORY = 'Rock' .AND. PRICE > 50", cond).isOk());
    expr::Value v{};
    // The first evaluation sets up the area and may allocate, so it is excluded from the count.
    ASSERT_TRUE(expr::evaluate(key.data(), expr::Use::Key, v).isOk()); // first use sets up the area
    const long before = g_allocations;
    for (int r = 1; r <= 3; ++r) {
        ASSERT_EQ(engine.go(wa, r), 1);
        const long moved = g_allocations;
        ASSERT_TRUE(expr::evaluate(key.data(), expr::Use::Key, v).isOk());
        ASSERT_TRUE(expr::evaluate(cond.data(), expr::Use::Condition, v).isOk());
        // The baseline is taken after go(), so only the two evaluations are measured, record by
        // record.
        EXPECT_EQ(g_allocations, moved);
    }
    (void)before;
}

// Key use turns dates into day numbers ("d:"); condition use gives CCYYMMDD text. A blank date
// becomes day 0 or 8 blanks.
TEST_F(ExprEval, FinalValueNormalisedByUse) {
    EXPECT_EQ(eval("PRICE", expr::Use::Key), "12.5");
    EXPECT_EQ(eval("PRICE", expr::Use::Condition), "12.5");
    EXPECT_EQ(eval("DATE", expr::Use::Key), "d:2449220");
    EXPECT_EQ(eval("DATE", expr::Use::Condition), "D:19930820");
    EXPECT_EQ(eval("DATE + 1", expr::Use::Key), "d:2449221");
    EXPECT_EQ(eval("DATE + 1", expr::Use::Condition), "D:19930821");
    ASSERT_EQ(engine.go(wa, 2), 1); // blank date
    EXPECT_EQ(eval("DATE", expr::Use::Key), "d:0");
    EXPECT_EQ(eval("DATE", expr::Use::Condition), "D:        ");
}

TEST_F(ExprEval, FieldsOfOtherWorkAreas) {
    const std::string other = dir.path("genre.dbf");
    WORKAREA* second = engine.newArea();
    ASSERT_EQ(engine.create(second, other, {{"NAME", FT_CHARACTER, 8}, {"RANK", FT_NUMERIC, 3}}, "GENRE"), 1);
    ASSERT_EQ(engine.append(second), 1);
    ASSERT_EQ(engine.putText(second, 1, "Jazz"), 1);
    ASSERT_EQ(engine.putDouble(second, 2, 7), 1);
    // NAME is 8 bytes and CATEGORY is 10, so only the longer field on the left can contain the
    // shorter one as a prefix; 7 * 3 = 21, and an unknown field fails with 7400.
    check({
        {"GENRE->NAME = CATEGORY", "F"},        // 'Jazz    ' against 'Jazz      '
        {"CATEGORY = GENRE->NAME", "T"},
        {"genre.rank * QTY", "21"},
        {"STR(GENRE->RANK)", "  7"},
        {"MUSIC->QTY + GENRE->RANK", "10"},
        {"GENRE->QTY", "!7400"},
    });
    // A compiled field of an area whose table has gone fails at evaluation.
    std::vector<uint8_t> code;
    // Compiling succeeds while GENRE is open. After close, the stored code fails at evaluation
    // with E_EXPR_EVAL, while compiling anew fails with 6300.
    ASSERT_TRUE(expr::compileToBytes(wa, "GENRE->RANK", code).isOk());
    ASSERT_EQ(engine.close(second), 1);
    expr::Value v{};
    EXPECT_EQ(expr::evaluate(code.data(), expr::Use::Condition, v).code(), E_EXPR_EVAL);
    EXPECT_EQ(eval("GENRE->RANK"), "!6300");
}

// Division or modulo by zero gives 0, a negative base to a fractional power gives 0, and the
// remainder takes the dividend's sign (-7 % 4 = -3).
TEST_F(ExprEval, ArithmeticNeverYieldsNaN) {
    check({
        {"1 / 0", "0"},
        {"5 % 0", "0"},
        {"7 % 4", "3"},
        {"-7 % 4", "-3"},
        {"0 / 0 = 0", "T"},
        {"(0 - 8) ^ 0.5", "0"},
        {"2 ^ -1", "0.5"},
        {"QTY / 2", "1.5"},
    });
}

TEST_F(ExprEval, Limits) {
    // 18 values on the stack at most: 1+(1+(...)) stacks one per level.
    auto nested = [](int levels) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += "1+(";
        s += "1";
        s += std::string(static_cast<std::size_t>(levels), ')');
        return s;
    };
    // nested(17) gives 17 "1+(" levels around a last 1: 18 stacked ones summing to 18. One more
    // level exceeds the stack.
    EXPECT_EQ(eval(nested(17)), "18");
    EXPECT_EQ(eval(nested(18)), "!7000");
    // Character results longer than the engine's limit.
    engine.state().maxResultLength = 30;
    // 20 + 10 = 30 bytes meets the limit of 30; SPACE(11) or PADR to 31 goes one past it.
    EXPECT_EQ(eval("LEN(ARTIST + SPACE(10))"), "30");
    EXPECT_EQ(eval("ARTIST + SPACE(11)"), "!7000");
    EXPECT_EQ(eval("PADR(ARTIST, 31, ' ')"), "!7000");
    // With no engine limit, the evaluation area holds a 30000-byte result but not 40000.
    engine.state().maxResultLength = 0; // no limit but the evaluation area
    EXPECT_EQ(eval("LEN(SPACE(30000))"), "30000");
    EXPECT_EQ(eval("LEN(SPACE(20000) + SPACE(20000))"), "!7000");
}

TEST_F(ExprEval, BadTextsFailCleanly) {
    // Keeps appending until the text passes 10000 characters; its result far exceeds 255 bytes.
    std::string longText = "ARTIST";
    while (longText.size() < 10000) longText += " + ARTIST";
    std::string longLiteral = "'" + std::string(10000, 'x') + "' = ARTIST";
    std::string deepParens = std::string(5000, '(') + "1" + std::string(5000, ')');
    std::string deepNot = std::string(3000, '!') + "MARKED";
    std::string huge = std::string(400, '9') + " > 1";
    std::string tinyDecimal = "0." + std::string(300, '0') + "1 > 0";
    std::string underflow = "0." + std::string(5000, '0') + "1 > 0";
    std::string longName = std::string(300, 'A') + "(1)";
    std::string manyArgs = "IIF(";
    for (int i = 0; i < 2000; ++i) manyArgs += "1,";
    manyArgs += "1)";
    // The lengths are given explicitly so the embedded zero bytes stay inside the strings.
    std::string zero("QTY = 3\0 .AND. .F.", 18);
    std::string zeroInString("ARTIST = 'Mi\0'", 14);
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {longText, "!7000"},      // a result past the engine's 255 bytes
        {longLiteral, "F"},
        {deepParens, "!7000"},
        {deepNot, "!7000"},
        {huge, "T"},
        {tinyDecimal, "T"},
        {underflow, "F"},
        {longName, "!6400"},
        {manyArgs, "!6600"},
        {zero, "F"},              // a zero byte separates like a blank
        {zeroInString, "F"},
        {"'abc", "!7600"},
        {"\"", "!7600"},
        {"(((", "!6900"},
        {")))", "!7400"},
        {"UPPER(", "!6900"},
        {"UPPER(,)", "!7400"},
        {"STR(1,2,3,4)", "!6600"},
        {"SUBSTR(1, 2, 3)", "!6700"},
        {"TRANSFORM(1, 2)", "!6700"},
        {"->QTY", "!7400"},
        {"MUSIC->", "!7400"},
        {"MUSIC->->QTY", "!7400"},
        {"1..2", "1"},
        {"...", "!7400"},
        {"+", "!6900"},
        {"-", "!6900"},
        {".NOT.", "!6900"},
        {"QTY .AN. 1", "!7200"},
        {"QTY ==== 3", "!7400"},
        {std::string(70000, ' ') + "1", "!7000"},
    };
    // These cases run against a 255-byte result limit.
    engine.state().maxResultLength = 255;
    for (const auto& c : cases) {
        // The trace shows only 60 characters because some texts run to 70001.
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(eval(c.text), c.expected);
    }
}

}  // namespace
}  // namespace vcdx::test
