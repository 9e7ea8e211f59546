// FOR orders built while a query bitmap is set: the bitmap's records are
// read instead of the whole table and stand for the FOR condition (which
// OC_REEVALUATE asks to be tested as well), the query goes once the order
// is built, and a failed build leaves both the order list and the query.
#include "dbf_area.h"
#include "navigation_fixture.h"

#include <utility>

namespace vcdx::test {
namespace {

// Records `from` to `to`, `step` apart, as the moves list them.
std::string records(int from, int to, int step = 1) {
    std::string out;
    for (int r = from; r <= to; r += step) out += (out.empty() ? "" : " ") + std::to_string(r);
    return out;
}

class OrderFromQuery : public NavigationTest {
protected:
    static constexpr int kRecords = 200;

    // Record n has PRICE n and FLAG set when n ends in 3; every seventh
    // record is deleted. PRICE is the production index's first tag, so that
    // queries on it are answered by a bitmap.
    void SetUp() override {
        NavigationTest::SetUp();
        for (int n = 1; n <= kRecords; ++n) {
            add("R", n, 0, n % 10 == 3);
            if (n % 7 == 0) {
                ASSERT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa), 1);
            }
        }
        order("PRICE", "PRICE");
    }

    DBSTATUS setQuery(const char* text) { return engine.call<PFN_dbfSetQuery>(SLOT_dbfSetQuery, wa, text); }
    DBSTATUS setBit(uint32_t record) {
        VALUE v{};
        v.type = VT_INT32;
        v.data.i32 = static_cast<int32_t>(record);
        return engine.call<PFN_dbfSetQueryBit>(SLOT_dbfSetQueryBit, wa, int16_t{1}, &v);
    }
    uint32_t queryCount() {
        uint32_t count = 0;
        EXPECT_EQ(engine.call<PFN_dbfQueryCount>(SLOT_dbfQueryCount, wa, &count), 1);
        return count;
    }
    // A tag on PRICE in the compound file `bag` (null: the production index).
    DBSTATUS create(const char* tag, const char* forText, uint16_t options, const char* bag = nullptr) {
        DBORDERCREATEINFO info{};
        info.bagName = bag;
        info.tagName = tag;
        info.keyExpression = "PRICE";
        info.forExpression = forText;
        info.options = options;
        return engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &info);
    }
};

TEST_F(OrderFromQuery, TheBitmapStandsForTheForCondition) {
    struct Case {
        const char* what;
        const char* query;         // null: bits set by hand
        const char* forText;       // null: no FOR condition
        uint16_t options;
        std::string keys;          // the new order's records
        bool queryStays;
    } const cases[] = {
        {"the query's records", "PRICE >= 50 .AND. PRICE <= 120", "PRICE > 100", 0, records(50, 120), false},
        {"those that pass FOR as well", "PRICE >= 50 .AND. PRICE <= 120", "PRICE > 100", OC_REEVALUATE,
         records(101, 120), false},
        // The bitmap holds every record up to 60; the records it gives are
        // those the rest of the query holds for.
        {"a bitmap that is only a superset", "PRICE <= 60 .AND. FLAG = .T.", "PRICE > 20", 0,
         records(3, 53, 10), false},
        {"a superset, FOR tested too", "PRICE <= 60 .AND. FLAG = .T.", "PRICE > 20", OC_REEVALUATE,
         records(23, 53, 10), false},
        // Deleted records (7, 14) are read as a build without a bitmap
        // reads them; the first and the last record are boundaries.
        {"bits set by hand", nullptr, "PRICE > 100", 0, "1 7 14 200", false},
        {"bits set by hand, FOR tested too", nullptr, "PRICE > 100", OC_REEVALUATE, "200", false},
        {"no FOR condition: every record", "PRICE >= 50 .AND. PRICE <= 120", nullptr, 0, records(1, kRecords),
         true},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.query) {
            ASSERT_EQ(setQuery(c.query), 1) << engine.lastCode();
        } else {
            for (uint32_t r : {1u, 7u, 14u, 200u}) ASSERT_EQ(setBit(r), 1);
        }
        const uint32_t selected = queryCount();
        ASSERT_LT(selected, uint32_t{kRecords});

        const std::string tag = "MADE" + std::to_string(++made);
        ASSERT_EQ(create(tag.c_str(), c.forText, c.options), 1) << engine.lastCode();
        EXPECT_EQ(queryCount(), c.queryStays ? selected : uint32_t{kRecords});
        ASSERT_EQ(engine.call<PFN_dbfClearQuery>(SLOT_dbfClearQuery, wa), 1);
        focusTag(tag.c_str());
        EXPECT_EQ(walk(), c.keys);
        // The next query is answered by the order on PRICE without a FOR
        // condition, not by the one just made.
        focusTag("PRICE");
    }
}

TEST_F(OrderFromQuery, AFailedBuildLeavesTheOrdersAndTheQuery) {
    ASSERT_EQ(setQuery("PRICE >= 50 .AND. PRICE <= 120"), 1);
    struct Case {
        const char* what;
        const char* forText;
        const char* bag;
        int16_t code;
    } const cases[] = {
        {"FOR that does not compile", "PRICE >", nullptr, E_EXPR_EVAL},
        {"folder that does not exist", "PRICE > 100", "nowhere/x", E_FILE_CREATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.clearReports();
        EXPECT_EQ(create("FAILS", c.forText, 0, c.bag), 0);
        EXPECT_EQ(engine.lastCode(), c.code);
        EXPECT_EQ(wa->orderCount, 1);
        EXPECT_EQ(queryCount(), 71u);
    }
}

// The key-downs of a build with the record being read when each was sent.
std::vector<std::pair<int32_t, uint32_t>> g_sent;
DBFAREA* g_table = nullptr;

void VCDX_API keyDownAt(void*, int32_t code) { g_sent.emplace_back(code, g_table->m_recno); }

TEST_F(OrderFromQuery, ProgressFollowsTheRecordsOfTheBitmap) {
    ASSERT_EQ(setQuery("PRICE >= 150"), 1);
    int window = 0;
    engine.setProgressWindow(&window);
    ASSERT_TRUE(checkArea(wa, g_table).isOk());
    g_sent.clear();
    engine.services().slot[SVC_KEY_DOWN] = reinterpret_cast<VCDX_PROC>(&keyDownAt);

    ASSERT_EQ(create("LATE", "PRICE > 0", 0), 1) << engine.lastCode();
    std::vector<int32_t> codes;
    for (const auto& sent : g_sent) codes.push_back(sent.first);
    std::vector<int32_t> expected;
    for (int p = 2; p <= 100; p += 2) expected.push_back(-p);
    EXPECT_EQ(codes, expected);
    // 51 records are read: each sends at most one of the reading values,
    // the last of them 50.
    uint32_t previous = 0;
    for (const auto& [code, record] : g_sent) {
        if (code < -50) break;
        SCOPED_TRACE(code);
        EXPECT_GE(record, 150u);
        EXPECT_GT(record, previous);
        previous = record;
    }
    EXPECT_EQ(previous, 200u);
    engine.setProgressWindow(nullptr);
}

}  // namespace
}  // namespace vcdx::test
