// Filters, locate, query bits, saved bitmaps and bitmap files through the
// driver's function table, on a small table of five records.
#include "temp_dir.h"
#include "test_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace vcdx::test {
namespace {

// Each test gets a fresh five-record table: records 1 to 5 have QTY 1 to 5 and the titles Blue,
// Red, Blue Moon, Green and Red Sky.
class FilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        wa = engine.newArea();
        ASSERT_EQ(engine.create(wa, dir.path("songs.dbf"), {{"TITLE", FT_CHARACTER, 10}, {"QTY", FT_NUMERIC, 3}},
                                "SONGS"),
                  1);
        const char* titles[] = {"Blue", "Red", "Blue Moon", "Green", "Red Sky"};
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(engine.append(wa), 1);
            engine.putText(wa, 1, titles[i]);
            engine.putDouble(wa, 2, i + 1);
        }
        ASSERT_EQ(engine.go(wa, 1), 1);
        // Reports from setup are cleared, so each lastCode check sees only the calls of its own
        // test.
        engine.clearReports();
    }

    // Record numbers met by dbfGoTop and dbfSkipFilter(1).
    std::vector<uint32_t> visible() {
        std::vector<uint32_t> out;
        engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, wa);
        // Depends on each skip eventually reaching end of file; a skip that stood still would make
        // this loop endless.
        while (!engine.eof(wa)) {
            out.push_back(engine.recno(wa));
            engine.call<PFN_dbfSkipFilter>(SLOT_dbfSkipFilter, wa, 1);
        }
        return out;
    }

    DBSTATUS setFilter(const char* text) {
        DBFILTERINFO info{};
        info.text = text;
        return engine.call<PFN_dbfSetFilter>(SLOT_dbfSetFilter, wa, &info);
    }

    std::string filterText() {
        // The buffer is pre-filled so the test can tell a call that succeeds but writes nothing
        // from one that writes text.
        char buffer[300] = "untouched";
        EXPECT_EQ(engine.call<PFN_dbfFilterText>(SLOT_dbfFilterText, wa, buffer), 1);
        return buffer;
    }

    DBSTATUS orderInfo(uint16_t code, DBORDERINFO& info) {
        return engine.call<PFN_dbfOrderInfo>(SLOT_dbfOrderInfo, wa, code, &info);
    }

    // Declared before engine, so it is destroyed after it.
    TempDir dir;
    TestEngine engine;
    WORKAREA* wa = nullptr;
};

TEST_F(FilterTest, FilterHidesRecordsAndBadTextsKeepThePreviousOne) {
    // With no filter, query or order, the call still returns 1 but leaves the buffer as it was.
    EXPECT_EQ(filterText(), "untouched");
    ASSERT_EQ(setFilter("QTY > 2"), 1);
    EXPECT_EQ(visible(), (std::vector<uint32_t>{3, 4, 5}));
    EXPECT_EQ(filterText(), "QTY > 2");

    struct Case {
        const char* text;
        int16_t code;
    } bad[] = {{"QTY >", 6800}, {"NOSUCH = 1", 6800}, {"QTY + 1", 7800}, {"TITLE", 7800}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.text);
        engine.clearReports();
        // Each bad text fails with 0 and a report, while the filter set earlier stays in force.
        EXPECT_EQ(setFilter(c.text), 0);
        EXPECT_EQ(engine.lastCode(), c.code);
        EXPECT_EQ(visible(), (std::vector<uint32_t>{3, 4, 5}));
    }

    // Hidden deleted records and the filter together.
    engine.go(wa, 4);
    engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa);
    // With the deleted switch on, deleted record 4 is hidden on top of the filter; the switch is
    // turned off again so the following checks show it.
    engine.state().deleted = 1;
    EXPECT_EQ(visible(), (std::vector<uint32_t>{3, 5}));
    engine.state().deleted = 0;

    ASSERT_EQ(engine.call<PFN_dbfClearFilter>(SLOT_dbfClearFilter, wa), 1);
    EXPECT_EQ(visible(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    // Clearing the filter leaves nothing for the call to write.
    EXPECT_EQ(filterText(), "untouched");
}

// dbfFilterText gives the filter, else the query, else the controlling
// order's FOR condition.
TEST_F(FilterTest, FilterTextPrefersFilterThenQueryThenForCondition) {
    DBORDERCREATEINFO order{};
    order.tagName = "BIG";
    order.keyExpression = "TITLE";
    order.forExpression = "QTY > 1";
    ASSERT_EQ(engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &order), 1) << engine.lastCode();
    DBORDERINFO focus{};
    focus.order = order.order;
    ASSERT_EQ(engine.call<PFN_dbfOrderListFocus>(SLOT_dbfOrderListFocus, wa, &focus), 1);
    // The FOR condition of the controlling order is reported when there is neither a filter nor a
    // query.
    EXPECT_EQ(filterText(), "QTY > 1");
    EXPECT_EQ(engine.call<PFN_dbfTestQuery>(SLOT_dbfTestQuery, wa, "TITLE = 'Red'"), 0); // a FOR order holds too few
    DBORDERCREATEINFO all{};
    all.tagName = "TITLE";
    all.keyExpression = "TITLE";
    ASSERT_EQ(engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &all), 1) << engine.lastCode();
    // Once an order without a FOR condition exists, the same text gets a nonzero answer.
    EXPECT_EQ(engine.call<PFN_dbfTestQuery>(SLOT_dbfTestQuery, wa, "TITLE = 'Red'"), 2);
    ASSERT_EQ(engine.call<PFN_dbfSetQuery>(SLOT_dbfSetQuery, wa, "TITLE = 'Red'"), 1);
    EXPECT_EQ(filterText(), "TITLE = 'Red'");
    // 'Red' matches both "Red" and "Red Sky", so the comparison of the padded field works on the
    // leading characters.
    EXPECT_EQ(visible(), (std::vector<uint32_t>{2, 5}));
    ASSERT_EQ(setFilter("QTY < 5"), 1);
    EXPECT_EQ(filterText(), "QTY < 5");
    // Filter and query together leave only records in both sets: {2, 5} and QTY < 5 give {2}; the
    // filter text now takes precedence over the query.
    EXPECT_EQ(visible(), (std::vector<uint32_t>{2}));
}

TEST_F(FilterTest, LocateSearchesBothWaysAndGoesBackWhenNothingIsFound) {
    DBSCOPEINFO info{};
    info.options = LOCATE_FORWARD;
    // With no condition given and none kept, locate fails.
    EXPECT_EQ(engine.call<PFN_dbfSetLocate>(SLOT_dbfSetLocate, wa, &info), 0);
    EXPECT_EQ(engine.lastCode(), 3300);

    // Trace of the table: forward from 1 finds Red at 2, continuing finds Red Sky at 5, continuing
    // past 5 finds nothing and stays at 5; without the forward option the search runs backward,
    // from 5 to 2 and then from 2 to nothing.
    struct Step {
        const char* condition; // null: continue with the kept one
        uint16_t options;
        uint32_t from;
        uint32_t found;  // 0: nothing found
        uint32_t after;  // where the area stands after the call
    } steps[] = {
        {"'Red' $ TITLE", LOCATE_NEW | LOCATE_FORWARD, 1, 2, 2},
        {nullptr, LOCATE_FORWARD | LOCATE_CONTINUE, 2, 5, 5},
        {nullptr, LOCATE_FORWARD | LOCATE_CONTINUE, 5, 0, 5},
        {nullptr, LOCATE_CONTINUE, 5, 2, 2},
        {nullptr, LOCATE_CONTINUE, 2, 0, 2},
        {nullptr, 0, 2, 2, 2},  // the current record counts without continue
        {"QTY = 9", LOCATE_NEW | LOCATE_FORWARD, 3, 0, 3},
        {"QTY = 1", LOCATE_NEW, 4, 1, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.condition ? s.condition : "continue") + " from " + std::to_string(s.from));
        ASSERT_EQ(engine.go(wa, static_cast<int32_t>(s.from)), 1);
        DBSCOPEINFO step{};
        step.condition = s.condition;
        step.options = s.options;
        // The preset value shows that result is always written, 0 included.
        step.result = 77;
        ASSERT_EQ(engine.call<PFN_dbfSetLocate>(SLOT_dbfSetLocate, wa, &step), 1);
        EXPECT_EQ(step.result, s.found);
        EXPECT_EQ(engine.recno(wa), s.after);
    }

    // A filter hides records from locate too; a bad condition keeps the old.
    ASSERT_EQ(setFilter("QTY <> 5"), 1);
    // Forward from 3, record 4 does not match and record 5 is hidden by the filter, so nothing is
    // found and the area stays at 3.
    ASSERT_EQ(engine.go(wa, 3), 1);
    DBSCOPEINFO bad{};
    bad.condition = "QTY +";
    bad.options = LOCATE_NEW | LOCATE_FORWARD;
    EXPECT_EQ(engine.call<PFN_dbfSetLocate>(SLOT_dbfSetLocate, wa, &bad), 0);
    DBSCOPEINFO again{};
    again.condition = "'Red' $ TITLE";
    again.options = LOCATE_NEW | LOCATE_FORWARD;
    ASSERT_EQ(engine.call<PFN_dbfSetLocate>(SLOT_dbfSetLocate, wa, &again), 1);
    EXPECT_EQ(again.result, 0u);
    EXPECT_EQ(engine.recno(wa), 3u);
    ASSERT_EQ(engine.call<PFN_dbfClearLocate>(SLOT_dbfClearLocate, wa), 1);
    DBSCOPEINFO none{};
    none.options = LOCATE_FORWARD;
    // After ClearLocate no condition is kept, so a call without one fails again.
    EXPECT_EQ(engine.call<PFN_dbfSetLocate>(SLOT_dbfSetLocate, wa, &none), 0);
}

TEST_F(FilterTest, QueryBitsMakeTheVisibleSetAndFollowWrites) {
    // Record 0 is out of range and reports 3100; record 2 with no query simply answers 0 without a
    // report.
    EXPECT_EQ(engine.call<PFN_dbfGetQueryBit>(SLOT_dbfGetQueryBit, wa, 0u), 0);
    EXPECT_EQ(engine.lastCode(), 3100);
    engine.clearReports();
    EXPECT_EQ(engine.call<PFN_dbfGetQueryBit>(SLOT_dbfGetQueryBit, wa, 2u), 0);
    EXPECT_EQ(engine.lastCode(), 0);

    // The record number is passed as a 32-bit VALUE and on/off as int16.
    auto setBit = [&](int32_t record, bool on) {
        VALUE v{};
        v.type = VT_INT32;
        v.data.i32 = record;
        return engine.call<PFN_dbfSetQueryBit>(SLOT_dbfSetQueryBit, wa, static_cast<int16_t>(on), &v);
    };
    // Record 6 lies beyond the five records and fails like record 0.
    EXPECT_EQ(setBit(6, true), 0);
    EXPECT_EQ(engine.lastCode(), 3100);
    ASSERT_EQ(setBit(2, true), 1);
    ASSERT_EQ(setBit(4, true), 1);
    ASSERT_EQ(setBit(5, true), 1);
    // Clearing bit 5 after setting it leaves {2, 4} as the visible set and query count.
    ASSERT_EQ(setBit(5, false), 1);
    EXPECT_EQ(engine.call<PFN_dbfGetQueryBit>(SLOT_dbfGetQueryBit, wa, 4u), 1);
    EXPECT_EQ(engine.call<PFN_dbfGetQueryBit>(SLOT_dbfGetQueryBit, wa, 5u), 0);
    EXPECT_EQ(visible(), (std::vector<uint32_t>{2, 4}));
    uint32_t count = 0;
    ASSERT_EQ(engine.call<PFN_dbfQueryCount>(SLOT_dbfQueryCount, wa, &count), 1);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(engine.call<PFN_dbfClearQuery>(SLOT_dbfClearQuery, wa), 1);
    EXPECT_EQ(visible(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

TEST_F(FilterTest, QueryWithoutOrdersActsAsAFilter) {
    // Without orders the test answers 0 and reports nothing, yet SetQuery still works and acts as
    // a filter.
    EXPECT_EQ(engine.call<PFN_dbfTestQuery>(SLOT_dbfTestQuery, wa, "QTY > 3"), 0);
    EXPECT_EQ(engine.lastCode(), 0);
    ASSERT_EQ(engine.call<PFN_dbfSetQuery>(SLOT_dbfSetQuery, wa, "QTY > 3"), 1);
    EXPECT_EQ(visible(), (std::vector<uint32_t>{4, 5}));
    uint32_t count = 0;
    ASSERT_EQ(engine.call<PFN_dbfQueryCount>(SLOT_dbfQueryCount, wa, &count), 1);
    EXPECT_EQ(count, 2u);
    // Appended and changed records are judged by the same condition.
    ASSERT_EQ(engine.append(wa), 1);
    // The appended record 6 with QTY 8 joins the set, and record 5 drops out once its QTY becomes
    // 1.
    engine.putText(wa, 1, "New");
    engine.putDouble(wa, 2, 8);
    ASSERT_EQ(engine.go(wa, 5), 1);
    engine.putDouble(wa, 2, 1);
    EXPECT_EQ(visible(), (std::vector<uint32_t>{4, 6}));
    // A non-logical query fails with 7800 and leaves the earlier query in force.
    EXPECT_EQ(engine.call<PFN_dbfSetQuery>(SLOT_dbfSetQuery, wa, "QTY"), 0);
    EXPECT_EQ(engine.lastCode(), 7800);
    EXPECT_EQ(visible(), (std::vector<uint32_t>{4, 6}));
}

TEST_F(FilterTest, SavedBitmapsCombineWithTheQueryBitmap) {
    // Each bitmap number is read from both info.bitmap and result.data.i32, which must agree; its
    // bits are then set one record at a time.
    auto make = [&](std::initializer_list<uint32_t> records) {
        DBORDERINFO info{};
        EXPECT_EQ(orderInfo(91, info), 1);
        const uint16_t n = info.bitmap;
        EXPECT_EQ(static_cast<uint16_t>(info.result.data.i32), n);
        for (uint32_t r : records) {
            DBORDERINFO bit{};
            bit.bitmap = n;
            bit.recno = r;
            bit.operation = 1;
            EXPECT_EQ(orderInfo(95, bit), 1);
        }
        return n;
    };
    // Reads the query bitmap for records 1 to 5 only.
    auto queryBits = [&] {
        std::vector<uint32_t> out;
        for (uint32_t r = 1; r <= 5; ++r)
            if (engine.call<PFN_dbfGetQueryBit>(SLOT_dbfGetQueryBit, wa, r)) out.push_back(r);
        return out;
    };
    const uint16_t a = make({1, 2, 3});
    const uint16_t b = make({2, 4});
    EXPECT_NE(a, b);
    struct Case {
        uint16_t operation;
        std::vector<uint32_t> result; // query {1,2,3} combined with {2,4}
    } cases[] = {{1, {2, 4}}, {2, {2}}, {3, {1, 2, 3, 4}}, {4, {1, 3, 4}},
                 {5, {1, 3, 4, 5}}, {6, {5}}, {7, {2, 5}}};
    // Every case first copies a into the query bitmap, then combines it with b; with {1,2,3} and
    // {2,4} the expected sets are b itself, the intersection, the union, the symmetric difference,
    // and the complements within 1..5 of the last three.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        DBORDERINFO copy{};
        copy.bitmap = a;
        copy.operation = 1;
        ASSERT_EQ(orderInfo(92, copy), 1);
        DBORDERINFO op{};
        op.bitmap = b;
        op.operation = c.operation;
        ASSERT_EQ(orderInfo(92, op), 1);
        EXPECT_EQ(queryBits(), c.result);
        EXPECT_EQ(visible(), c.result);
    }

    // Asks for record 4's bit in b, which comes back in operation: 1 for record 4, 0 for record 3.
    DBORDERINFO test{};
    test.bitmap = b;
    test.recno = 4;
    ASSERT_EQ(orderInfo(98, test), 1);
    EXPECT_EQ(test.operation, 1);
    test.recno = 3;
    ASSERT_EQ(orderInfo(98, test), 1);
    EXPECT_EQ(test.operation, 0);

    // The query bitmap saved, written to a file and read back.
    DBORDERINFO save{};
    // The query bitmap still holds {2, 5} from the last case.
    ASSERT_EQ(orderInfo(94, save), 1);
    const std::string file = dir.path("bits.map");
    DBORDERINFO write{};
    write.bitmap = save.bitmap;
    write.fileName = file.c_str();
    ASSERT_EQ(orderInfo(96, write), 1);
    ASSERT_EQ(engine.call<PFN_dbfClearQuery>(SLOT_dbfClearQuery, wa), 1);
    EXPECT_EQ(queryBits(), (std::vector<uint32_t>{}));
    DBORDERINFO read{};
    read.fileName = file.c_str();
    // Reading the file back restores {2, 5} after the query was cleared.
    ASSERT_EQ(orderInfo(97, read), 1);
    EXPECT_EQ(queryBits(), (std::vector<uint32_t>{2, 5}));

    struct Failure {
        uint16_t code;
        uint16_t bitmap;
        uint32_t recno;
        std::string fileName;
        int16_t error;
    } failures[] = {
        {92, 99, 0, "", 6223},
        {93, 99, 0, "", 6223},
        {95, a, 6, "", 3100},
        {98, a, 0, "", 3100},
        {96, 0, 0, dir.path("no/such/folder/x.map"), 1600},
        {97, 0, 0, dir.path("empty.map"), 2300},
        {97, 0, 0, dir.path("missing.map"), 1800},
    };
    // Creates the zero-length file the empty.map case needs; missing.map is never created.
    std::ofstream(dir.path("empty.map")).close();
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.code);
        engine.clearReports();
        DBORDERINFO info{};
        info.bitmap = f.bitmap;
        info.recno = f.recno;
        // An empty path is passed as null, not as an empty string.
        info.fileName = f.fileName.empty() ? nullptr : f.fileName.c_str();
        EXPECT_EQ(orderInfo(f.code, info), 0);
        EXPECT_EQ(engine.lastCode(), f.error);
    }
    // Deleting all saved bitmaps keeps the query bitmap.
    DBORDERINFO all{};
    // A zeroed bitmap number here removes every saved bitmap, so a is gone and testing it fails.
    ASSERT_EQ(orderInfo(93, all), 1);
    EXPECT_EQ(queryBits(), (std::vector<uint32_t>{2, 5}));
    DBORDERINFO gone{};
    gone.bitmap = a;
    gone.recno = 1;
    EXPECT_EQ(orderInfo(98, gone), 0);
}

}  // namespace
}  // namespace vcdx::test
