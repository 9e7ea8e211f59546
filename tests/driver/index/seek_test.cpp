// Seek, scopes and moves in an order through the entry points: the
// outcomes of exact, partial and soft seeks in both directions, scopes with
// one or two bounds, BOF and EOF at the ends, and the empty table.
#include "navigation_fixture.h"

namespace vcdx::test {
namespace {

class Seek : public NavigationTest {
protected:
    // Name order: ADAMS 4, BROWN 6, JONES 2, SMITH 1, SMITH 5, SMITHERS 3.
    void SetUp() override {
        NavigationTest::SetUp();
        for (const char* name : {"SMITH", "JONES", "SMITHERS", "ADAMS", "SMITH", "BROWN"}) add(name);
    }
};

TEST_F(Seek, OutcomesByExactAndSoftSettings) {
    order("NAME", "NAME");
    order("NAMED", "NAME", OC_DESCENDING);
    const char* ascending = "NAME";
    const char* descending = "NAMED";
    struct Case {
        const char* order;
        const char* key;
        bool soft;         // the call's flag
        bool exact;        // the engine's exact setting
        bool softSetting;  // the engine's soft-seek setting
        const char* at;    // where() afterwards
        bool found;
    } cases[] = {
        {ascending, "SMITH", false, false, false, "1", true},
        {ascending, "SMITH     ", false, true, false, "1", true},  // padded: an exact match
        {ascending, "SMI", false, false, false, "1", true},        // partial match, exact off
        {ascending, "SMI", false, true, false, "EOF", false},      // partial match, exact on
        {ascending, "SMI", true, true, false, "1", true},          // soft seek keeps a partial match
        {ascending, "SMITHERS", false, true, false, "3", true},
        {ascending, "SMITHERS  AND SONS", false, true, false, "3", true},  // longer than the key: cut to it
        {ascending, "K", false, false, false, "EOF", false},
        {ascending, "K", true, false, false, "1", false},          // the next key
        {ascending, "K", false, false, true, "1", false},          // the engine's setting alone
        {ascending, "ZZZ", true, false, false, "EOF", false},     // past every key
        {ascending, "", false, false, false, "4", true},           // an empty key matches the first
        {ascending, "smith", true, false, false, "EOF", false},   // bytes: lower case sorts last
        {descending, "SMITH", false, false, false, "3", true},    // SMITHERS comes first downwards
        {descending, "SMITH", false, true, false, "5", true},     // exact: the whole SMITH, greatest record first
        {descending, "JONES", false, false, false, "2", true},
        {descending, "K", false, false, false, "EOF", false},
        {descending, "K", true, false, false, "2", false},        // the next key downwards
        {descending, "AA", true, false, false, "EOF", false},     // below every key
        {descending, "A", false, false, false, "4", true},        // ADAMS begins with it
        {descending, "ZZZ", true, false, false, "3", false},      // above every key: the first downwards
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order == ascending ? "asc " : "desc ") + "'" + c.key + "'" +
                     (c.soft ? " soft" : "") + (c.exact ? " exact" : "") + (c.softSetting ? " soft-setting" : ""));
        focusTag(c.order);
        engine.state().exact = c.exact;
        engine.state().softSeek = c.softSetting;
        ASSERT_EQ(seek(c.key, c.soft), 1);
        EXPECT_EQ(where(), c.at);
        EXPECT_EQ(found(), c.found);
    }
}

TEST_F(Seek, WalksAndEndsInBothDirections) {
    order("NAMED", "NAME", OC_DESCENDING);
    order("NAME", "NAME");
    focusTag("NAME");
    EXPECT_EQ(walk(1), "4 6 2 1 5 3");
    EXPECT_EQ(walk(-1), "3 5 1 2 6 4");
    focusTag("NAMED");
    EXPECT_EQ(walk(1), "3 5 1 2 6 4");
    EXPECT_EQ(walk(-1), "4 6 2 1 5 3");

    focusTag("NAME");
    ASSERT_EQ(top(), 1);
    EXPECT_EQ(engine.skip(wa, -1), 1);
    EXPECT_EQ(where(), "4^");  // before the first key: stays, BOF
    EXPECT_EQ(engine.skip(wa, 2), 1);
    EXPECT_EQ(where(), "2");
    EXPECT_EQ(engine.skip(wa, 10), 1);
    EXPECT_EQ(where(), "EOF");
    EXPECT_EQ(engine.skip(wa, -1), 1);  // back from the end: the last key
    EXPECT_EQ(where(), "3");
    EXPECT_EQ(engine.skip(wa, -10), 1);
    EXPECT_EQ(where(), "4^");
    ASSERT_EQ(engine.go(wa, 1), 1);     // dbfGo: moves continue from the record gone to
    EXPECT_EQ(engine.skip(wa, 1), 1);
    EXPECT_EQ(where(), "5");
    EXPECT_EQ(engine.skip(wa, 0), 1);
    EXPECT_EQ(where(), "5");
}

TEST_F(Seek, Scopes) {
    order("NAME", "NAME");
    order("NAMED", "NAME", OC_DESCENDING);
    const char* ascending = "NAME";
    const char* descending = "NAMED";
    struct Case {
        const char* order;
        const char* top;
        const char* bottom;
        const char* forward;   // walk from the top
        const char* backward;  // walk from the bottom
    } cases[] = {
        {ascending, "SMI", nullptr, "1 5 3", "3 5 1"},   // a top alone: keys beginning with it
        {ascending, "B", "K", "6 2", "2 6"},
        {ascending, "BROWN", "JONES", "6 2", "2 6"},
        {ascending, nullptr, "C", "4 6", "6 4"},
        {ascending, "X", "Z", "", ""},                   // nothing in the range
        {descending, "K", "B", "2 6", "6 2"},            // top is the greater bound downwards
        {descending, "SMITH", nullptr, "3 5 1", "1 5 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top ? c.top : "-") + ":" + (c.bottom ? c.bottom : "-"));
        focusTag(c.order);
        ASSERT_EQ(scope(c.top, c.bottom), 1);
        EXPECT_EQ(walk(1), c.forward);
        EXPECT_EQ(walk(-1), c.backward);
        ASSERT_EQ(engine.call<PFN_dbfClearScope>(SLOT_dbfClearScope, wa), 1);
    }

    focusTag(ascending);
    ASSERT_EQ(scope("SMI", nullptr), 1);
    ASSERT_EQ(top(), 1);
    EXPECT_EQ(engine.skip(wa, -1), 1);
    EXPECT_EQ(where(), "1^");  // before the scope top
    ASSERT_EQ(bottom(), 1);
    EXPECT_EQ(engine.skip(wa, 1), 1);
    EXPECT_EQ(where(), "EOF");

    // Seeks against the scope: below the top goes to the top only softly;
    // beyond the bottom is the end.
    ASSERT_EQ(scope("B", "K"), 1);
    struct SeekCase {
        const char* key;
        bool soft;
        const char* at;
        bool found;
    } seeks[] = {
        {"ADAMS", true, "6", false}, {"ADAMS", false, "EOF", false}, {"JONES", false, "2", true},
        {"SMITH", true, "EOF", false}, {"C", true, "2", false},
    };
    for (const SeekCase& s : seeks) {
        SCOPED_TRACE(s.key);
        ASSERT_EQ(seek(s.key, s.soft), 1);
        EXPECT_EQ(where(), s.at);
        EXPECT_EQ(found(), s.found);
    }
}

TEST_F(Seek, HiddenRecordsArePassedOver) {
    order("NAME", "NAME");
    engine.state().deleted = 1;
    ASSERT_EQ(engine.go(wa, 1), 1);  // SMITH 1 deleted: SMITH 5 is found instead
    ASSERT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa), 1);
    ASSERT_EQ(engine.go(wa, 4), 1);  // ADAMS deleted: the top is BROWN
    ASSERT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa), 1);
    ASSERT_EQ(seek("SMITH"), 1);
    EXPECT_EQ(where(), "5");
    EXPECT_TRUE(found());
    ASSERT_EQ(engine.go(wa, 5), 1);
    ASSERT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa), 1);
    ASSERT_EQ(seek("SMITH "), 1);  // the next visible key is SMITHERS: not the SMITH asked for
    EXPECT_EQ(where(), "EOF");
    ASSERT_EQ(seek("SMITH"), 1);  // as a prefix it matches
    EXPECT_EQ(where(), "3");
    ASSERT_EQ(top(), 1);
    EXPECT_EQ(where(), "6");
}

TEST_F(Seek, OrderInfoOfThePosition) {
    order("NAME", "NAME");
    order("PRICE", "PRICE");
    add("ZED", 12.5, 2451545, true);  // record 7
    focusTag("NAME");
    const auto info = [&](uint16_t code, double position = 0) {
        static char text[300];
        DBORDERINFO q{};
        q.result.data.text = text;
        if (code == 7) q.result.data.dbl = position;
        EXPECT_EQ(engine.call<PFN_dbfOrderInfo>(SLOT_dbfOrderInfo, wa, code, &q), 1) << code;
        return q.result;
    };
    EXPECT_EQ(info(4).data.i32, 7);
    ASSERT_EQ(scope("SMI", nullptr), 1);
    EXPECT_EQ(info(4).data.i32, 3);  // within the scope
    EXPECT_EQ(std::string(info(12).data.text), "SMI");
    EXPECT_EQ(std::string(info(13).data.text), "");
    ASSERT_EQ(engine.call<PFN_dbfClearScope>(SLOT_dbfClearScope, wa), 1);
    EXPECT_EQ(std::string(info(12).data.text), "");
    EXPECT_EQ(info(4).data.i32, 7);

    // ADAMS 4, BROWN 6, JONES 2, SMITH 1, SMITH 5, SMITHERS 3, ZED 7.
    ASSERT_EQ(engine.go(wa, 2), 1);
    EXPECT_DOUBLE_EQ(info(6).data.dbl, 2.0 / 6);
    ASSERT_EQ(bottom(), 1);
    EXPECT_DOUBLE_EQ(info(6).data.dbl, 1.0);
    info(7, 0.5);
    EXPECT_EQ(where(), "1");
    info(7, 0.0);
    EXPECT_EQ(where(), "4");
    ASSERT_EQ(engine.go(wa, 2), 1);
    const VALUE key = info(14);
    EXPECT_EQ(std::string(key.data.text, key.length), "JONES     ");

    // Toggling the direction turns the walk and answers the old flag.
    EXPECT_EQ(info(18).data.logical, 0);
    EXPECT_EQ(walk(1), "7 3 5 1 2 6 4");
    EXPECT_EQ(info(18).data.logical, 1);
    EXPECT_EQ(walk(1), "4 6 2 1 5 3 7");

    focusTag("PRICE");
    ASSERT_EQ(engine.go(wa, 7), 1);
    const VALUE number = info(14);
    EXPECT_EQ(std::string(number.data.text, number.length), "             12.50000000");

    // QKEYVAL: the key of an open order for the current record.
    std::vector<uint8_t> code;
    ASSERT_TRUE(expr::compileToBytes(wa, "QKEYVAL('name') + STR(QKEYVAL('PRICE'), 6, 1)", code).isOk());
    expr::Value v{};
    ASSERT_TRUE(expr::evaluate(code.data(), expr::Use::Condition, v).isOk());
    EXPECT_EQ(std::string(v.text, v.length), "ZED         12.5");
    EXPECT_EQ(expr::compileToBytes(wa, "QKEYVAL('NOSUCH')", code).code(), E_EXPR_EVAL);
}

TEST_F(Seek, QueryBitsDecideWhatASkipCounts) {
    order("NAME", "NAME");
    const auto setBit = [&](int32_t record) {
        VALUE r{};
        r.type = VT_INT32;
        r.data.i32 = record;
        ASSERT_EQ(engine.call<PFN_dbfSetQueryBit>(SLOT_dbfSetQueryBit, wa, int16_t{1}, &r), 1) << engine.lastCode();
    };
    // ADAMS 4, BROWN 6, JONES 2, SMITH 1, SMITH 5, SMITHERS 3: only 1 and 3 count.
    setBit(1);
    setBit(3);
    EXPECT_EQ(walk(1), "1 3");
    EXPECT_EQ(walk(-1), "3 1");
    ASSERT_EQ(top(), 1);
    ASSERT_EQ(engine.skip(wa, -1), 1);
    EXPECT_EQ(where(), "1^");  // the first key does not count: back on the last record that did
    setBit(4);
    ASSERT_EQ(engine.go(wa, 3), 1);
    ASSERT_EQ(engine.skip(wa, -2), 1);
    EXPECT_EQ(where(), "4");
    ASSERT_EQ(engine.skip(wa, -1), 1);
    EXPECT_EQ(where(), "4^");
}

TEST_F(Seek, NeedsAnOrder) {
    ASSERT_EQ(seek("X"), 0);
    EXPECT_EQ(engine.lastCode(), E_ORDER_SELECT);
    EXPECT_EQ(scope("A", nullptr), 0);
    EXPECT_EQ(engine.lastCode(), E_ORDER_SELECT);
}

using EmptyTable = NavigationTest;

TEST_F(EmptyTable, SeekGoesToTheEndPosition) {
    order("NAME", "NAME");
    ASSERT_EQ(seek("X", true), 1);
    EXPECT_EQ(where(), "EOF^");
    EXPECT_EQ(engine.recno(wa), 1u);
    EXPECT_FALSE(found());
    ASSERT_EQ(top(), 1);
    EXPECT_EQ(where(), "EOF^");
    ASSERT_EQ(engine.skip(wa, -1), 1);
    EXPECT_EQ(where(), "EOF^");
}

}  // namespace
}  // namespace vcdx::test
