// Scanning, precedence and grouping, function names and supplied arguments,
// and the compile errors with their codes and texts.
#include "expr_code.h"
#include "expr_fixture.h"
#include "vcdx/codes.h"

namespace vcdx::test {
namespace {

struct Case {
    const char* text;
    const char* expected; // shown result, or "!code"
};

class ExprCases : public ExprTest {
protected:
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(eval(c.text), c.expected);
        }
    }
};

TEST_F(ExprCases, PrecedenceAndGrouping) {
    check({
        {"2 ^ 3 ^ 2", "64"},            // equal precedence groups from the left
        {"2 ** 3 * 2", "16"},
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"10 - 4 - 3", "3"},
        {"2 * 3 ^ 2", "18"},
        {"7 % 4 + 1", "4"},
        {"QTY = 3 .AND. PRICE > 1", "T"}, // (a = b) .AND. (c > 1)
        {"QTY = 2 .OR. QTY = 3 .AND. .F.", "F"}, // .AND. binds tighter than .OR.
        {".T. .OR. .F. .AND. .F.", "T"},
        {".NOT. QTY = 4", "T"},          // NOT (QTY = 4): comparisons bind tighter
        {".NOT. MARKED .AND. .F.", "F"},  // NOT applies to MARKED only
        {".NOT. .F. .AND. .F.", "F"},
        {"! MARKED .OR. .T.", "T"},
        {"NOT MARKED", "F"},
        {".NOT. .NOT. MARKED", "T"},
        {"MARKED = .NOT. .F.", "T"},
        {"-QTY + 10", "7"},
        {"-(2 + 3) * 2", "-10"},
        {"- 2 ^ 2", "4"},
        {"((((QTY))))", "3"},
    });
}

TEST_F(ExprCases, Scanning) {
    check({
        {"1.AND..T.", "!6700"},         // 1, .AND., .T.: scanned, then refused by type
        {"QTY=3.AND..T.", "T"},         // the point before AND belongs to the operator
        {"QTY=3.OR.MARKED", "T"},
        {"1.5 + .5", "2"},
        {"-1.25 * 2", "-2.5"},
        {"marked .and. qty > 1", "T"},  // spellings compared in upper case
        {"Marked AND Qty > 1", "T"},
        {"\"it's\" + 'a \"b\"'", "it'sa \"b\""},
        {"\tQTY\r\n=\n3", "T"},          // bytes below 0x21 separate
        {".TRUE. .AND. .t.", "T"},
        {".FALSE. .OR. .f.", "F"},
        {"QTY # 4 .AND. QTY <> 4 .AND. QTY != 4", "T"},
        {"QTY >= 3 .AND. QTY <= 3 .AND. !(QTY > 3) .AND. !(QTY < 3)", "T"},
        {"'il' $ 'Miles'", "T"},
        {"'' $ 'Miles'", "F"},
        {"'x' $ 'Miles'", "F"},
        {"MUSIC->QTY + FIELD->QTY + music.QTY", "9"},
        {"music -> artist", "Miles Davis         "},
    });
}

TEST_F(ExprCases, FunctionNamesAndSuppliedArguments) {
    check({
        {"SUBS(ARTIST, 1, 3)", "Mil"},     // four letters are enough
        {"SUBSTR(ARTIST, 19)", "  "},      // length 32767 supplied
        {"LEN(SUBSTR(ARTIST, 3))", "18"},
        {"LEF(ARTIST, 2)", "!6400"},       // three letters must match a whole name
        {"LEFT(ARTIST, 2)", "Mi"},
        {"UPPE(ARTIST)", "MILES DAVIS         "},
        {"TIME() = TIME()", "T"},           // TIME is not TIMEODAY
        {"STR(PRICE)", "   12.50"},        // the field's width 8 and decimals 2
        {"STR(PRICE, 10)", "     12.50"},  // the field's decimals
        {"STR(12.5)", "        13"},       // a literal: 10 wide, no decimals
        {"STR(PRICE * 1)", "        13"},  // not a lone field
        {"STR(QTY)", "    3"},
        {"DTOC(DATE)", "08/20/93"},        // style 0 supplied
        {"DTOC(DATE, 1)", "19930820"},
        {"ZR_VFGET(CATEGORY, 6)", "Jazz  "},
        {"STRZERO(QTY)", "00003"},
    });
}

TEST_F(ExprCases, FieldNames) {
    check({
        {"CATEGORY", "Jazz      "},
        {"category", "Jazz      "},
        {"CATEGORYXY", "!7400"},      // 10 characters, no such field
        {"CATEGORYXYZ", "!7400"},     // 11 characters: never a field
        {"NOSUCH->QTY", "!6300"},
        {"MUSIC->NOSUCH", "!7400"},
        {"FIELD->", "!7400"},
    });
}

struct ErrorCase {
    const char* text;
    int16_t code;
    const char* reported; // the text for "%s", null when the message has none
};

TEST_F(ExprTest, CompileErrorsCarryCodeAndRemainingText) {
    const std::string deep = std::string(70, '(') + "1" + std::string(70, ')');
    const ErrorCase cases[] = {
        {"NOSUCH->QTY", E_EXPR_ALIAS, nullptr},
        {"FOO(1)", E_EXPR_FUNCTION, nullptr},
        {"SUBSTR(ARTIST)", E_EXPR_PARAM_COUNT, nullptr},
        {"UPPER(ARTIST, 1)", E_EXPR_PARAM_COUNT, nullptr},
        {"PADL(ARTIST, 30)", E_EXPR_PARAM_COUNT, nullptr}, // no fill supplied for PADL
        {"DATE(1)", E_EXPR_PARAM_COUNT, nullptr},
        {"ARTIST + 1", E_EXPR_TYPE, nullptr},
        {"UPPER(QTY)", E_EXPR_TYPE, nullptr},
        {"MARKED .AND. 1", E_EXPR_TYPE, nullptr},
        {"IIF(QTY, 1, 2)", E_EXPR_TYPE, nullptr},
        {"QKEYVAL('BYTITLE')", E_EXPR_EVAL, "BYTITLE"},
        {"QTY =", E_EXPR_INCOMPLETE, "QTY ="},
        {"", E_EXPR_INCOMPLETE, ""},
        {"QTY + (", E_EXPR_INCOMPLETE, "QTY + ("},
        {deep.c_str(), E_EXPR_MAX_PARAMS, nullptr},
        {"STR(QTY; 2)", E_EXPR_OPERATOR, "; 2)"},
        {"QTY 3", E_EXPR_OPERATOR, "3"},
        {"QTY, 3", E_EXPR_DELIMITERS, ", 3"},
        {"QTY = 3 @ 4", E_EXPR_OPERATOR, "@ 4"},
        {"QTY = @", E_EXPR_PARAMETER, "@"},
        {"NOSUCH = 1", E_EXPR_PARAMETER, "NOSUCH = 1"},
        {"(QTY + 1", E_EXPR_PARENTHESES, "(QTY + 1"},
        {"QTY + 1)", E_EXPR_PARENTHESES, ")"},
        {"UPPER(ARTIST", E_EXPR_PARENTHESES, "UPPER(ARTIST"},
        {"ARTIST = 'Miles", E_EXPR_STRING_DELIMITER, "'Miles"},
        {"ARTIST = \"Miles'", E_EXPR_STRING_DELIMITER, "\"Miles'"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        Status st = compileStatus(c.text);
        EXPECT_FALSE(st.isOk());
        EXPECT_EQ(st.code(), c.code);
        EXPECT_EQ(st.text(), c.reported ? c.reported : "");
    }
}

TEST_F(ExprTest, CompiledFormKeepsTextAreaAndResultType) {
    const char* text = "UPPER(ARTIST) + DTOS(DATE)";
    std::vector<uint8_t> code;
    ASSERT_TRUE(expr::compileToBytes(wa, text, code).isOk());
    EXPECT_EQ(expr::sourceText(code.data()), text);
    EXPECT_EQ(expr::resultType(code.data()), expr::kChar);
    expr::CodeHeader h;
    ASSERT_TRUE(expr::readHeader(code.data(), h));
    EXPECT_EQ(h.area, engine.state().currentArea);
    EXPECT_EQ(expr::readU16(code.data() + code.size() - 2), expr::kEndOfCode);

    ASSERT_TRUE(expr::compileToBytes(wa, "PRICE", code).isOk());
    EXPECT_EQ(expr::resultType(code.data()), expr::kNumberText);
    EXPECT_EQ(expr::requireLogical(code.data()).code(), E_EXPR_NOT_LOGICAL);
    ASSERT_TRUE(expr::compileToBytes(wa, "PRICE > 1", code).isOk());
    EXPECT_TRUE(expr::requireLogical(code.data()).isOk());

    uint8_t junk[16] = {};
    EXPECT_EQ(expr::resultType(junk), 0);
}

TEST_F(ExprTest, CompileIntoEngineMemory) {
    const long before = engine.outstandingBlocks();
    {
        EngineBlock block;
        ASSERT_TRUE(expr::compile(wa, "QTY > 1", block).isOk());
        EXPECT_EQ(engine.outstandingBlocks(), before + 1);
        expr::Value v{};
        ASSERT_TRUE(expr::evaluate(static_cast<const uint8_t*>(block.get()), expr::Use::Condition, v).isOk());
        EXPECT_EQ(show(v), "T");
    }
    EXPECT_EQ(engine.outstandingBlocks(), before);
    engine.failAllocationsAfter(0);
    EngineBlock block;
    Status st = expr::compile(wa, "QTY > 1", block);
    EXPECT_FALSE(st.isOk());
    EXPECT_EQ(st.code(), 0); // out of memory fails without a report of its own
    EXPECT_FALSE(block);
}

}  // namespace
}  // namespace vcdx::test
