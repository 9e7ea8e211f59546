// Queries on orders the driver built and keeps: the same comparison with
// evaluation as the model test, now through dbfSetQuery, dbfQueryCount and
// the moves of a controlling order, with records changed in between so
// that key upkeep and query bits both have to follow.
#include "query_fixture.h"
#include "record_filter.h"
#include "temp_dir.h"

#include <tuple>

namespace vcdx::test {
namespace {

class QueryOrdersTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.services().slot[SVC_KEY_COMPARE] = reinterpret_cast<VCDX_PROC>(&bytewise);
        wa = engine.newArea();
    }

    // Tags of the production index; returns the tags that hold every record.
    void makeOrders() {
        struct Tag {
            const char* name;
            const char* key;
            const char* cond;
            uint16_t options;
        } tags[] = {{"NAME", "NAME", nullptr, 0},
                    {"NC", "NAME+CITY", nullptr, 0},
                    {"UCITY", "UPPER(CITY)", nullptr, OC_DESCENDING},
                    {"AMT", "AMOUNT", nullptr, OC_DESCENDING},
                    {"QTYU", "QTY", nullptr, OC_UNIQUE},
                    {"DAY", "DAY", nullptr, 0},
                    {"FLAG", "FLAG", nullptr, 0},
                    {"POS", "NAME", "AMOUNT > 0", 0},
                    {"FORF", "CITY", "FLAG", 0},
                    {"DTOSD", "DTOS(DAY)+NAME", nullptr, 0}};
        for (const Tag& t : tags) {
            DBORDERCREATEINFO info{};
            info.tagName = t.name;
            info.keyExpression = t.key;
            info.forExpression = t.cond;
            info.options = t.options;
            ASSERT_EQ(engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &info), 1) << engine.lastCode();
        }
    }

    // Orders open, by number, with the FOR text of each ("" without one)
    // and whether it is unique.
    struct Listed {
        uint16_t number;
        std::string forText;
        bool unique;
    };
    std::vector<Listed> listOrders() {
        std::vector<Listed> out;
        DBORDERINFO count{};
        EXPECT_EQ(engine.call<PFN_dbfOrderInfo>(SLOT_dbfOrderInfo, wa, uint16_t{17}, &count), 1);
        for (uint16_t n = 1; n <= count.result.data.i32; ++n) {
            focus(n);
            char text[300] = {};
            DBORDERINFO q{};
            q.result.data.text = text;
            engine.call<PFN_dbfOrderInfo>(SLOT_dbfOrderInfo, wa, uint16_t{11}, &q);
            DBORDERINFO kind{};
            EXPECT_EQ(engine.call<PFN_dbfOrderInfo>(SLOT_dbfOrderInfo, wa, uint16_t{5}, &kind), 1);
            out.push_back({n, text, kind.result.data.i32 == 2 || kind.result.data.i32 == 4});
        }
        focus(0);
        return out;
    }

    void focus(uint16_t number) {
        DBORDERINFO info{};
        info.order = number;
        EXPECT_EQ(engine.call<PFN_dbfOrderListFocus>(SLOT_dbfOrderListFocus, wa, &info), 1);
    }

    std::vector<uint32_t> visible() {
        std::vector<uint32_t> out;
        EXPECT_EQ(engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, wa), 1);
        while (!engine.eof(wa) && out.size() <= 1000) {
            out.push_back(engine.recno(wa));
            EXPECT_EQ(engine.call<PFN_dbfSkipFilter>(SLOT_dbfSkipFilter, wa, 1), 1);
        }
        return out;
    }

    // Where a series of moves in the controlling order stands after each
    // (record, BOF, EOF): top and skips by two, bottom and skips back by
    // three past the beginning, and back from the end.
    using Stop = std::tuple<uint32_t, bool, bool>;
    std::vector<Stop> moves() {
        std::vector<Stop> out;
        auto note = [&] { out.emplace_back(engine.recno(wa), engine.bof(wa), engine.eof(wa)); };
        EXPECT_EQ(engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, wa), 1);
        note();
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(engine.skip(wa, 2), 1);
            note();
        }
        EXPECT_EQ(engine.call<PFN_dbfGoBottom>(SLOT_dbfGoBottom, wa), 1);
        note();
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(engine.skip(wa, -3), 1);
            note();
        }
        EXPECT_EQ(engine.call<PFN_dbfGoBottom>(SLOT_dbfGoBottom, wa), 1);
        for (int n : {1, -1, -2, 1}) {
            EXPECT_EQ(engine.skip(wa, n), 1);
            note();
        }
        return out;
    }

    // Where seeks in a character order land (record, EOF, found): for the
    // names of the first records, their first two letters, texts before and
    // after every name and `more`, each hard and soft, with and without the
    // exact setting.
    using Landing = std::tuple<uint32_t, bool, int16_t>;
    std::vector<Landing> seeks(std::vector<std::string> texts = {}) {
        texts.insert(texts.end(), {"", "A", "~"});
        for (uint32_t r = 1; r <= 4 && r <= engine.recCount(wa); ++r) {
            EXPECT_EQ(engine.go(wa, static_cast<int32_t>(r)), 1);
            const std::string name = engine.getText(wa, 1);
            texts.push_back(name);
            texts.push_back(name.substr(0, 2));
        }
        std::vector<Landing> out;
        const uint16_t exactBefore = engine.state().exact;
        for (const std::string& text : texts) {
            for (int16_t soft : {0, 1, 2, 3}) {
                engine.state().exact = soft / 2;
                VALUE key{};
                key.type = VT_CHAR;
                key.data.text = const_cast<char*>(text.c_str());
                key.length = static_cast<uint16_t>(text.size());
                EXPECT_EQ(engine.call<PFN_dbfSeek>(SLOT_dbfSeek, wa, int16_t(soft % 2), &key), 1) << text;
                int16_t found = -1;
                EXPECT_EQ(engine.call<PFN_dbfFound>(SLOT_dbfFound, wa, &found), 1);
                out.emplace_back(engine.recno(wa), engine.eof(wa), found);
            }
        }
        engine.state().exact = exactBefore;
        return out;
    }

    bool hasKeyList() const { return wa->dbf->m_filter && wa->dbf->m_filter->keyList; }

    TempDir dir;
    TestEngine engine;
    WORKAREA* wa = nullptr;
};

TEST_F(QueryOrdersTest, VisibleRecordsAreThoseTheExpressionHoldsFor) {
    std::mt19937 rng(77);
    int outcomes[3] = {0, 0, 0};
    int listed = 0;
    for (int round = 0; round < 4; ++round) {
        if (wa->dbf) engine.close(wa);
        createModelTable(engine, wa, dir.path("orders" + std::to_string(round) + ".dbf"), rng,
                         20 + static_cast<int>(rng() % 40));
        makeOrders();
        const auto orders = listOrders();
        ExpressionMaker maker(rng);
        for (int q = 0; q < 40; ++q) {
            const std::string text = maker.logical(3);
            SCOPED_TRACE(text);
            engine.state().deleted = rng() % 2;
            engine.state().exact = rng() % 4 == 0;
            engine.state().singleFieldMatch = rng() % 2;
            engine.state().querySecondPass = rng() % 2;
            // Natural order or an order that shows every record once per key
            // value; a FOR order shows only the records passing it.
            const Listed* ctl = nullptr;
            if (rng() % 2) {
                const Listed& o = orders[rng() % orders.size()];
                if (!o.unique) ctl = &o;
            }
            focus(ctl ? ctl->number : 0);
            SCOPED_TRACE("controlling order " + std::to_string(ctl ? ctl->number : 0));

            const int16_t tested = engine.call<PFN_dbfTestQuery>(SLOT_dbfTestQuery, wa, text.c_str());
            ASSERT_EQ(engine.call<PFN_dbfSetQuery>(SLOT_dbfSetQuery, wa, text.c_str()), 1) << engine.lastCode();
            ASSERT_TRUE(tested >= 0 && tested <= 2);
            ++outcomes[tested];

            auto expected = truthOf(engine, wa, text, engine.state().deleted != 0);
            if (ctl && !ctl->forText.empty()) {
                const auto inOrder = truthOf(engine, wa, ctl->forText, false);
                std::set<uint32_t> both;
                for (uint32_t r : expected)
                    if (inOrder.count(r)) both.insert(r);
                expected = both;
            }
            auto seen = visible();
            std::set<uint32_t> seenSet(seen.begin(), seen.end());
            EXPECT_EQ(seenSet.size(), seen.size()) << "a record met twice";
            EXPECT_EQ(seenSet, expected);
            const auto treeMoves = moves();
            // NAME, NAME+CITY and DTOS(DAY)+NAME are ascending character
            // orders a list may serve.
            const bool seekable = ctl && (ctl->number == 1 || ctl->number == 2 || ctl->number == 10);
            const auto treeSeeks = seekable ? seeks() : std::vector<Landing>{};
            uint32_t count = 0;
            ASSERT_EQ(engine.call<PFN_dbfQueryCount>(SLOT_dbfQueryCount, wa, &count), 1);
            EXPECT_EQ(count, expected.size());
            // A small result counted has its key-ordered list now: the moves
            // along it meet what the walk over the keys met.
            listed += hasKeyList();
            EXPECT_EQ(visible(), seen);
            EXPECT_EQ(moves(), treeMoves);
            if (seekable) {
                EXPECT_EQ(seeks(), treeSeeks);
            }

            // A changed record moves in the orders and keeps its query bit.
            const auto r = static_cast<int32_t>(1 + rng() % engine.recCount(wa));
            ASSERT_EQ(engine.go(wa, r), 1);
            writeModelRecord(engine, wa, rng);
            ASSERT_EQ(engine.call<PFN_dbfFlush>(SLOT_dbfFlush, wa), 1);
            auto after = truthOf(engine, wa, text, engine.state().deleted != 0);
            if (ctl && !ctl->forText.empty()) {
                const auto inOrder = truthOf(engine, wa, ctl->forText, false);
                std::set<uint32_t> both;
                for (uint32_t k : after)
                    if (inOrder.count(k)) both.insert(k);
                after = both;
            }
            seen = visible();
            EXPECT_EQ(std::set<uint32_t>(seen.begin(), seen.end()), after) << "after writing " << r;

            ASSERT_EQ(engine.call<PFN_dbfClearQuery>(SLOT_dbfClearQuery, wa), 1);
            ASSERT_EQ(engine.call<PFN_dbfClearFilter>(SLOT_dbfClearFilter, wa), 1);
        }
    }
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[1], 0);
    EXPECT_GT(outcomes[2], 0);
    EXPECT_GT(listed, 0);
    EXPECT_EQ(engine.reports().size(), 0u) << engine.lastCode();
}

// The key-ordered list of a small result stands only while it describes
// the result: a bit set by hand, a record written out of the result, a
// record appended into it, or another query each drop it, and the moves
// then see the records as they are.
TEST_F(QueryOrdersTest, KeyListGivesWayToChanges) {
    ASSERT_EQ(engine.create(wa, dir.path("names.dbf"), {{"NAME", FT_CHARACTER, 6}, {"N", FT_NUMERIC, 4}}, "NAMES"), 1);
    const char* names[] = {"ROSE", "ASH", "OAK", "ELM", "FIR", "YEW", "BOX"};
    for (int i = 0; i < 70; ++i) {
        ASSERT_EQ(engine.append(wa), 1);
        engine.putText(wa, 1, i % 9 == 4 ? "ROSE" : names[1 + i % 6]);
        engine.putDouble(wa, 2, 70 - i);
    }
    DBORDERCREATEINFO info{};
    info.tagName = "NAME";
    info.keyExpression = "NAME+STR(N,4)";
    ASSERT_EQ(engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &info), 1) << engine.lastCode();
    focus(1);

    const char* query = "NAME = 'ROSE'";
    ASSERT_EQ(engine.call<PFN_dbfSetQuery>(SLOT_dbfSetQuery, wa, query), 1);
    // Key order runs against record order here (N falls as records rise).
    const std::vector<uint32_t> roses = {68, 59, 50, 41, 32, 23, 14, 5};
    const auto treeMoves = moves();
    // Seeks among and around the roses, whole keys and parts of them.
    const std::vector<std::string> texts = {"ROSE", "ROSE    5", "ROSE    6", "ROSE    14", "ROSE  ", "RO", "S"};
    const auto treeSeeks = seeks(texts);
    EXPECT_EQ(visible(), roses);
    uint32_t count = 0;
    ASSERT_EQ(engine.call<PFN_dbfQueryCount>(SLOT_dbfQueryCount, wa, &count), 1);
    EXPECT_EQ(count, roses.size());
    ASSERT_TRUE(hasKeyList());
    EXPECT_EQ(moves(), treeMoves);
    EXPECT_EQ(seeks(texts), treeSeeks);
    ASSERT_TRUE(hasKeyList());
    EXPECT_EQ(visible(), roses);

    auto recount = [&] {
        uint32_t n = 0;
        EXPECT_EQ(engine.call<PFN_dbfQueryCount>(SLOT_dbfQueryCount, wa, &n), 1);
        EXPECT_TRUE(hasKeyList());
        return n;
    };
    // Record 1 (ASH 70) put in by hand: first in key order.
    VALUE one{};
    one.type = VT_INT32;
    one.data.i32 = 1;
    ASSERT_EQ(engine.call<PFN_dbfSetQueryBit>(SLOT_dbfSetQueryBit, wa, int16_t{1}, &one), 1);
    EXPECT_FALSE(hasKeyList());
    std::vector<uint32_t> expected = roses;
    expected.insert(expected.begin(), 1);
    EXPECT_EQ(visible(), expected);
    EXPECT_EQ(recount(), expected.size());

    // Record 32 leaves the result; record 2 (OAK 69) joins it as ROSE, last.
    ASSERT_EQ(engine.go(wa, 32), 1);
    ASSERT_EQ(engine.putText(wa, 1, "FIR"), 1);
    ASSERT_EQ(engine.go(wa, 2), 1);
    ASSERT_EQ(engine.putText(wa, 1, "ROSE"), 1);
    ASSERT_EQ(engine.call<PFN_dbfFlush>(SLOT_dbfFlush, wa), 1);
    EXPECT_FALSE(hasKeyList());
    expected = {1, 68, 59, 50, 41, 23, 14, 5, 2};
    EXPECT_EQ(visible(), expected);
    EXPECT_EQ(recount(), expected.size());

    // An appended ROSE 0 comes first of the roses.
    ASSERT_EQ(engine.append(wa), 1);
    ASSERT_EQ(engine.putText(wa, 1, "ROSE"), 1);
    ASSERT_EQ(engine.putDouble(wa, 2, 0), 1);
    ASSERT_EQ(engine.call<PFN_dbfFlush>(SLOT_dbfFlush, wa), 1);
    EXPECT_FALSE(hasKeyList());
    expected.insert(expected.begin() + 1, 71);
    EXPECT_EQ(visible(), expected);

    // Another query: the list goes with the old one.
    ASSERT_EQ(engine.call<PFN_dbfSetQuery>(SLOT_dbfSetQuery, wa, "NAME = 'OAK'"), 1);
    EXPECT_FALSE(hasKeyList());
    EXPECT_EQ(engine.reports().size(), 0u) << engine.lastCode();
}

}  // namespace
}  // namespace vcdx::test
