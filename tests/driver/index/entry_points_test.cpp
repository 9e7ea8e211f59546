// dbfCompile and dbfEvalBlock through the function table, as the engine
// calls them: the compiled form and the result in the work area's result
// value, each failure reported once.
#include "expr_fixture.h"
#include "vcdx/codes.h"

namespace vcdx::test {
namespace {

// Both entry points are called by slot through the engine's function table, the same way the
// engine calls them; each returns 1 on success and 0 on failure.
class EntryPoints : public ExprTest {
protected:
    DBSTATUS compile(WORKAREA* area, const char* text) {
        return engine.call<PFN_dbfCompile>(SLOT_dbfCompile, area, text);
    }
    DBSTATUS evalBlock(WORKAREA* area, VALUE* value) {
        return engine.call<PFN_dbfEvalBlock>(SLOT_dbfEvalBlock, area, value);
    }
    void release(void* block) {
        // Frees the block through the engine's own free service, which is what
        // engine.outstandingBlocks() counts.
        reinterpret_cast<VCDX_SVC_FREE>(engine.services().slot[SVC_FREE])(block);
    }
    // Compiles and evaluates on the current record; the block is given back.
    VALUE evaluate(const char* text) {
        // On success, compile leaves the compiled block in wa->result. It is copied out before
        // evalBlock overwrites the result with the value.
        EXPECT_EQ(compile(wa, text), 1) << text << " code " << engine.lastCode();
        VALUE block = wa->result;
        EXPECT_EQ(evalBlock(wa, &block), 1) << text << " code " << engine.lastCode();
        release(block.data.ptr);
        return wa->result;
    }
};

TEST_F(EntryPoints, CompiledFormInTheResultValue) {
    // The block count is taken first so that only the one block handed out by compile is measured.
    const long before = engine.outstandingBlocks();
    ASSERT_EQ(compile(wa, "PRICE > 10 .AND. MARKED"), 1);
    EXPECT_EQ(wa->result.type, VT_COMPILED);
    // decimals carries the result type letter of the compiled expression: 'L' for this logical
    // condition.
    EXPECT_EQ(wa->result.decimals, 'L');
    ASSERT_NE(wa->result.data.ptr, nullptr);
    EXPECT_GT(wa->result.extra, 0u);
    // The compiled form keeps the source text, and sourceText reads it back unchanged.
    EXPECT_EQ(expr::sourceText(static_cast<const uint8_t*>(wa->result.data.ptr)), "PRICE > 10 .AND. MARKED");
    EXPECT_EQ(engine.outstandingBlocks(), before + 1); // the caller's to give back
    release(wa->result.data.ptr);
    EXPECT_EQ(engine.outstandingBlocks(), before);
    EXPECT_TRUE(engine.reports().empty());
}

TEST_F(EntryPoints, ResultsByType) {
    // Each case gives an expression, the VALUE type it should yield and its shown text. Dates come
    // back as VT_CHAR CCYYMMDD text, including DATE + 1.
    const struct {
        const char* text;
        uint16_t type;
        std::string shown;
    } cases[] = {
        {"UPPER(TRIM(ARTIST)) + '!'", VT_CHAR, "MILES DAVIS!"},
        {"ARTIST", VT_CHAR, "Miles Davis         "},
        {"DATE", VT_CHAR, "19930820"},
        {"DATE + 1", VT_CHAR, "19930821"},
        {"PRICE * 2", VT_DOUBLE, "25"},
        {"PRICE", VT_DOUBLE, "12.5"},
        {"MARKED .AND. QTY = 3", VT_LOGICAL, "1"},
        {"DELETED()", VT_LOGICAL, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const VALUE r = evaluate(c.text);
        EXPECT_EQ(r.type, c.type);
        std::string shown;
        if (r.type == VT_CHAR) {
            shown = r.data.text;
            EXPECT_EQ(r.length, shown.size()); // zero-terminated at its length
        } else if (r.type == VT_DOUBLE) {
            // The double is wrapped in an expr::Value so the fixture's shortest-form printing
            // applies: 25.0 shows as "25".
            shown = show(expr::Value{nullptr, r.data.dbl, 0, expr::kNumber});
        } else {
            // Logicals are shown as 0 or 1.
            shown = std::to_string(r.data.logical);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(EntryPoints, EvaluatesTheCurrentRecord) {
    // Compiled once; each go() changes the record that the same block reads, so the trimmed
    // category follows records 1 to 3.
    ASSERT_EQ(compile(wa, "TRIM(CATEGORY)"), 1);
    VALUE block = wa->result;
    const char* expected[] = {"Jazz", "Pop", "Rock"};
    for (int r = 1; r <= 3; ++r) {
        ASSERT_EQ(engine.go(wa, r), 1);
        ASSERT_EQ(evalBlock(wa, &block), 1);
        EXPECT_STREQ(wa->result.data.text, expected[r - 1]);
    }
    release(block.data.ptr);
}

// A valid block is compiled first so that it can later be passed with a work area the engine does
// not list.
TEST_F(EntryPoints, FailuresAreReportedOnce) {
    ASSERT_EQ(compile(wa, "QTY > 1"), 1);
    VALUE block = wa->result;
    const struct {
        const char* text;
        int16_t code;
        const char* reported;
    } cases[] = {
        {"NOSUCH > 1", E_EXPR_PARAMETER, "NOSUCH > 1"},
        {"QTY +", E_EXPR_INCOMPLETE, "QTY +"},
        {"UPPER(QTY)", E_EXPR_TYPE, ""},
        {"'abc", E_EXPR_STRING_DELIMITER, "'abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        engine.clearReports();
        const long before = engine.outstandingBlocks();
        // A failed compile returns 0, files exactly one report carrying the text (empty for the
        // type error), clears the result and leaves no block outstanding.
        EXPECT_EQ(compile(wa, c.text), 0);
        ASSERT_EQ(engine.reports().size(), 1u);
        EXPECT_EQ(engine.reports()[0].code, c.code);
        EXPECT_EQ(engine.reports()[0].text, c.reported);
        EXPECT_EQ(wa->result.type, 0);          // the result value is cleared
        EXPECT_EQ(wa->result.data.ptr, nullptr);
        EXPECT_EQ(engine.outstandingBlocks(), before);
    }
    engine.clearReports();
    // A null text, a null value and a zero-initialised VALUE each fail with E_BAD_ADDRESS.
    EXPECT_EQ(compile(wa, nullptr), 0);
    EXPECT_EQ(engine.lastCode(), E_BAD_ADDRESS);
    EXPECT_EQ(evalBlock(wa, nullptr), 0);
    EXPECT_EQ(engine.lastCode(), E_BAD_ADDRESS);
    VALUE empty{};
    EXPECT_EQ(evalBlock(wa, &empty), 0);
    EXPECT_EQ(engine.lastCode(), E_BAD_ADDRESS);
    // A work area the engine does not list fails without a report.
    engine.clearReports();
    EXPECT_EQ(compile(engine.unlistedArea(), "QTY"), 0);
    EXPECT_EQ(evalBlock(engine.unlistedArea(), &block), 0);
    EXPECT_TRUE(engine.reports().empty());
    // The block from the first compile survives all the failures and is released only here.
    release(block.data.ptr);
}

TEST_F(EntryPoints, EvaluationFailureReported) {
    // With a limit of 10, ARTIST + ARTIST (40 bytes) still compiles. The failure comes at
    // evaluation and is reported under E_EXPR_MAX_PARAMS.
    engine.state().maxResultLength = 10;
    ASSERT_EQ(compile(wa, "ARTIST + ARTIST"), 1);
    VALUE block = wa->result;
    engine.clearReports();
    EXPECT_EQ(evalBlock(wa, &block), 0);
    ASSERT_EQ(engine.reports().size(), 1u);
    EXPECT_EQ(engine.reports()[0].code, E_EXPR_MAX_PARAMS);
    release(block.data.ptr);
}

}  // namespace
}  // namespace vcdx::test
