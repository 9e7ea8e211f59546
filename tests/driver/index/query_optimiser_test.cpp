// The optimiser may change speed, never results. Random tables with many
// kinds of orders and random query expressions: the records visible with
// the query set must be the records the expression is true for, the count
// must agree, a full bitmap must be the answer itself and a partial one a
// superset of it. Then the examples of full, partial and no optimisation.
#include "query_fixture.h"
#include "record_filter.h"
#include "record_filter_query.h"
#include "temp_dir.h"

#include <random>

namespace vcdx::test {
namespace {

using query::Outcome;

class QueryModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.services().slot[SVC_KEY_COMPARE] = reinterpret_cast<VCDX_PROC>(&bytewise);
        wa = engine.newArea();
    }

    void makeTable(std::mt19937& rng, int records) {
        createModelTable(engine, wa, dir.path("model" + std::to_string(++tables) + ".dbf"), rng, records);
    }

    void writeRandom(std::mt19937& rng) { writeModelRecord(engine, wa, rng); }

    void makeOrders() {
        orders.clear();
        auto add = [&](const char* tag, const char* key, const char* cond, MemoryOrder::Options o = {}) {
            orders.push_back(MemoryOrder::build(wa, tag, key, cond, o));
        };
        add("NAME", "NAME", "");
        add("NC", "NAME+CITY", "");
        add("UCITY", "UPPER(CITY)", "");
        add("AMT", "AMOUNT", "", {false, false, true});
        add("QTYU", "QTY", "", {true, false, false});
        add("DAY", "DAY", "");
        add("FLAG", "FLAG", "");
        add("POS", "NAME", "AMOUNT > 0");
        add("FORF", "CITY", "FLAG");
        add("STRQ", "STR(QTY,3)", "");
        add("DTOSD", "DTOS(DAY)+NAME", "");
        // A custom order holds what its caller put there: here half the records.
        add("CUST", "CITY", "RECNO() % 2 = 0", {false, true, false});
        // Orders opened while the area had another number: only
        // single-field matching may take them.
        orders.push_back(buildRenumbered("CITY0", "CITY"));
        orders.push_back(buildRenumbered("QTY0", "QTY"));
    }

    // An order compiled while the engine numbered the area 200, so that its
    // key refers to the table under a number the area no longer has.
    std::unique_ptr<MemoryOrder> buildRenumbered(const char* tag, const char* key) {
        VCDX_AREASLOT* slot = nullptr;
        for (VCDX_AREASLOT& s : engine.state().areas)
            if (s.workarea == wa) slot = &s;
        EXPECT_NE(slot, nullptr);
        const uint16_t kept = slot->area;
        slot->area = 200;
        auto o = MemoryOrder::build(wa, tag, key, "", {});
        slot->area = kept;
        return o;
    }

    query::OrderSet orderSet(std::size_t controlling) {
        query::OrderSet set;
        for (auto& o : orders) set.orders.push_back(o.get());
        if (controlling < orders.size()) set.controlling = orders[controlling].get();
        return set;
    }

    std::set<uint32_t> visible() {
        std::set<uint32_t> out;
        DBFAREA& t = *wa->dbf;
        EXPECT_TRUE(t.goTop().isOk());
        while (!t.m_eof) {
            out.insert(t.m_recno);
            EXPECT_TRUE(t.skipFilter(1).isOk());
        }
        return out;
    }

    TempDir dir;
    TestEngine engine;
    WORKAREA* wa = nullptr;
    int tables = 0;
    std::vector<std::unique_ptr<MemoryOrder>> orders;
};

TEST_F(QueryModelTest, VisibleRecordsAreThoseTheExpressionHoldsFor) {
    std::mt19937 rng(20261212);
    int outcomes[3] = {0, 0, 0};
    for (int round = 0; round < 12; ++round) {
        if (wa->dbf) engine.close(wa);
        makeTable(rng, 20 + static_cast<int>(rng() % 40));
        makeOrders();
        ExpressionMaker maker(rng);
        for (int q = 0; q < 60; ++q) {
            const std::string text = maker.logical(3);
            SCOPED_TRACE(text);
            engine.state().deleted = rng() % 2;
            engine.state().exact = rng() % 4 == 0;
            engine.state().singleFieldMatch = rng() % 2;
            engine.state().querySecondPass = rng() % 2;
            const auto set = orderSet(rng() % (orders.size() + 2));
            DBFAREA& t = *wa->dbf;

            Outcome tested = Outcome::None;
            ASSERT_TRUE(testQuery(t, text.c_str(), set, tested).isOk());
            ASSERT_TRUE(setQuery(t, text.c_str(), set).isOk());
            const RecordFilter& f = *t.m_filter;
            const Outcome made = !f.hasQuery ? Outcome::None : (f.partial ? Outcome::Partial : Outcome::Full);
            EXPECT_EQ(made, tested);
            ++outcomes[static_cast<int>(made)];

            const auto all = truthOf(engine, wa, text, false);
            if (made != Outcome::None) {
                for (uint32_t r = 1; r <= t.count(); ++r) {
                    if (made == Outcome::Full) {
                        EXPECT_EQ(f.query.test(r), all.count(r) == 1) << "record " << r;
                    } else if (all.count(r)) {
                        EXPECT_TRUE(f.query.test(r)) << "record " << r;
                    }
                }
            }
            const auto expected = truthOf(engine, wa, text, engine.state().deleted != 0);
            EXPECT_EQ(visible(), expected);
            uint32_t count = 0;
            ASSERT_TRUE(queryCount(t, set, false, count).isOk());
            EXPECT_EQ(count, expected.size());

            // A changed record keeps its bit right.
            const auto r = static_cast<int32_t>(1 + rng() % t.count());
            ASSERT_EQ(engine.go(wa, r), 1);
            writeRandom(rng);
            ASSERT_EQ(engine.call<PFN_dbfFlush>(SLOT_dbfFlush, wa), 1);
            EXPECT_EQ(visible(), truthOf(engine, wa, text, engine.state().deleted != 0)) << "after writing " << r;

            ASSERT_TRUE(clearQuery(t).isOk());
            ASSERT_TRUE(clearFilter(t).isOk());
            // Orders hold the keys as they were; rebuild after the change.
            makeOrders();
        }
    }
    // Every outcome must have been reached for the check to mean anything.
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[1], 0);
    EXPECT_GT(outcomes[2], 0);
    EXPECT_EQ(engine.reports().size(), 0u) << engine.lastCode();
}

// With the additive setting a second query adds its records to those of
// the first, whatever either made of the orders (a superset is made exact
// before its expression gives way); one no order helps with narrows them.
TEST_F(QueryModelTest, AdditiveQueriesGiveTheUnion) {
    std::mt19937 rng(4242);
    makeTable(rng, 40);
    makeOrders();
    const auto set = orderSet(orders.size());
    DBFAREA& t = *wa->dbf;
    struct Case {
        const char* first;
        const char* second;
        Outcome firstOutcome;
        Outcome secondOutcome;
    } cases[] = {
        {"NAME = 'AB'", "UPPER(CITY) = 'X'", Outcome::Full, Outcome::Full},
        {"NAME = 'AB' .AND. AMOUNT * 2 > 0", "UPPER(CITY) < 'Y'", Outcome::Partial, Outcome::Full},
        {"NAME = 'B'", "UPPER(CITY) = 'Y' .AND. VAL(CITY) = 0", Outcome::Full, Outcome::Partial},
        {"FLAG = .T. .AND. QTY > 1", "NAME > 'B' .AND. DELETED()", Outcome::Partial, Outcome::Partial},
        // A second query no order helps with becomes a filter over the first.
        {"NAME = 'B'", "AMOUNT + QTY > 2", Outcome::Full, Outcome::None},
        {"NAME = 'B' .AND. FLAG", "AMOUNT + QTY > 2", Outcome::Partial, Outcome::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        Outcome first = Outcome::None, second = Outcome::None;
        ASSERT_TRUE(testQuery(t, c.first, set, first).isOk());
        ASSERT_TRUE(testQuery(t, c.second, set, second).isOk());
        EXPECT_EQ(first, c.firstOutcome);
        EXPECT_EQ(second, c.secondOutcome);
        engine.state().additiveQuery = 0;
        ASSERT_TRUE(setQuery(t, c.first, set).isOk());
        engine.state().additiveQuery = 1;
        ASSERT_TRUE(setQuery(t, c.second, set).isOk());
        auto expected = truthOf(engine, wa, c.first, false);
        const auto added = truthOf(engine, wa, c.second, false);
        if (c.secondOutcome == Outcome::None) {
            std::set<uint32_t> both;
            for (uint32_t r : expected)
                if (added.count(r)) both.insert(r);
            expected = both;
        } else {
            expected.insert(added.begin(), added.end());
        }
        EXPECT_EQ(visible(), expected);
        engine.state().additiveQuery = 0;
        ASSERT_TRUE(clearQuery(t).isOk());
        ASSERT_TRUE(clearFilter(t).isOk());
    }
}

// The examples: an order on LAST answers LAST = 'SMITH' alone; a condition
// on a field without an order leaves the bitmap a superset; an OR with
// such a condition cannot be answered from orders at all; an order on
// LAST + FIRST serves LAST; without orders the query is a filter.
// Single-field matching: off, an order on LAST compiled while its area had
// another number answers nothing; on, it answers comparisons of LAST itself (with
// the records the expression gives) and still none of a function of LAST
// or of another field. The second pass never takes a unique order, whose
// keys leave out the second SMITH.
TEST_F(QueryModelTest, SingleFieldMatchingAndTheSecondPass) {
    ASSERT_EQ(engine.create(wa, dir.path("people.dbf"), {{"LAST", FT_CHARACTER, 10}, {"FIRST", FT_CHARACTER, 8}},
                            "PEOPLE"),
              1);
    for (const char* last : {"SMITH", "JONES", "SMITH", "ADAMS"}) {
        ASSERT_EQ(engine.append(wa), 1);
        engine.putText(wa, 1, last);
        engine.putText(wa, 2, "ANN");
    }
    ASSERT_EQ(engine.call<PFN_dbfFlush>(SLOT_dbfFlush, wa), 1);
    orders.push_back(buildRenumbered("LAST0", "LAST"));
    orders.push_back(MemoryOrder::build(wa, "LASTU", "LAST", "", {true, false, false}));
    struct Case {
        const char* text;
        bool fieldMatch, secondPass;
        Outcome outcome;
        std::set<uint32_t> records;
    };
    const Case cases[] = {
        {"LAST = 'SMITH'", false, false, Outcome::None, {1, 3}},
        {"LAST = 'SMITH'", true, false, Outcome::Full, {1, 3}},
        {"'JONES' <= LAST", true, false, Outcome::Full, {1, 2, 3}},
        {"LAST = 'SMITH' .AND. FIRST = 'ANN'", true, false, Outcome::Partial, {1, 3}},
        {"UPPER(LAST) = 'SMITH'", true, false, Outcome::None, {1, 3}},
        {"FIRST = 'ANN'", true, false, Outcome::None, {1, 2, 3, 4}},
        {"LAST = 'SMITH'", false, true, Outcome::None, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.fieldMatch ? " field match" : "") + (c.secondPass ? " second pass" : ""));
        engine.state().singleFieldMatch = c.fieldMatch;
        engine.state().querySecondPass = c.secondPass;
        DBFAREA& t = *wa->dbf;
        const auto set = orderSet(orders.size());
        Outcome tested = Outcome::None;
        ASSERT_TRUE(testQuery(t, c.text, set, tested).isOk());
        EXPECT_EQ(tested, c.outcome);
        ASSERT_TRUE(setQuery(t, c.text, set).isOk());
        EXPECT_EQ(visible(), c.records);
        ASSERT_TRUE(clearQuery(t).isOk());
        ASSERT_TRUE(clearFilter(t).isOk());
    }
}

TEST(QueryExamplesTest, FullPartialAndNoOptimisation) {
    TempDir dir;
    TestEngine engine;
    engine.services().slot[SVC_KEY_COMPARE] = reinterpret_cast<VCDX_PROC>(&bytewise);
    WORKAREA* wa = engine.newArea();
    ASSERT_EQ(engine.create(wa, dir.path("people.dbf"),
                            {{"LAST", FT_CHARACTER, 10}, {"FIRST", FT_CHARACTER, 8}, {"AMOUNT", FT_NUMERIC, 6}},
                            "PEOPLE"),
              1);
    const struct { const char* last; const char* first; double amount; } rows[] = {
        {"SMITH", "ANN", 50}, {"SMITHERS", "BOB", 500}, {"JONES", "CY", 150}, {"SMITH", "DI", 250}, {"ADAMS", "ED", 90}};
    for (const auto& r : rows) {
        ASSERT_EQ(engine.append(wa), 1);
        engine.putText(wa, 1, r.last);
        engine.putText(wa, 2, r.first);
        engine.putDouble(wa, 3, r.amount);
    }
    ASSERT_EQ(engine.call<PFN_dbfFlush>(SLOT_dbfFlush, wa), 1);
    auto last = MemoryOrder::build(wa, "LAST", "LAST", "", {});
    auto lastFirst = MemoryOrder::build(wa, "LF", "LAST+FIRST", "", {});

    struct Case {
        const char* text;
        std::vector<query::OrderView*> orders;
        Outcome outcome;
        std::set<uint32_t> records;
    };
    const Case cases[] = {
        {"LAST = 'SMITH'", {last.get()}, Outcome::Full, {1, 2, 4}},
        {"LAST == 'SMITH     '", {last.get()}, Outcome::Full, {1, 4}},
        {"LAST = 'SMITH' .AND. AMOUNT > 100", {last.get()}, Outcome::Partial, {2, 4}},
        {"LAST = 'SMITH' .OR. AMOUNT > 100", {last.get()}, Outcome::None, {1, 2, 3, 4}},
        {"LAST = 'SMITH'", {lastFirst.get()}, Outcome::Full, {1, 2, 4}},
        {"LAST > 'JONES'", {lastFirst.get()}, Outcome::Full, {1, 2, 4}},
        {"'SMITH' = LAST", {last.get()}, Outcome::Full, {}},
        {"LAST = 'SMITHERSXYZ'", {last.get()}, Outcome::Full, {}},
        {"LAST = 'SMITH'", {}, Outcome::None, {1, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DBFAREA& t = *wa->dbf;
        query::OrderSet set;
        set.orders = c.orders;
        Outcome tested = Outcome::None;
        ASSERT_TRUE(testQuery(t, c.text, set, tested).isOk());
        EXPECT_EQ(tested, c.outcome);
        ASSERT_TRUE(setQuery(t, c.text, set).isOk());
        std::set<uint32_t> seen;
        ASSERT_TRUE(t.goTop().isOk());
        while (!t.m_eof) {
            seen.insert(t.m_recno);
            ASSERT_TRUE(t.skipFilter(1).isOk());
        }
        EXPECT_EQ(seen, c.records);
        EXPECT_EQ(t.m_filter->hasQuery, c.outcome != Outcome::None);
        EXPECT_EQ(static_cast<bool>(t.m_filter->filterCode), c.outcome == Outcome::None);
        ASSERT_TRUE(clearQuery(t).isOk());
        ASSERT_TRUE(clearFilter(t).isOk());
    }
}

}  // namespace
}  // namespace vcdx::test
