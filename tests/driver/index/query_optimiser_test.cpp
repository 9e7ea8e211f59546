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
#include <sstream>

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
        const std::string path = dir.path("model" + std::to_string(++tables) + ".dbf");
        ASSERT_EQ(engine.create(wa, path,
                                {{"NAME", FT_CHARACTER, 4},
                                 {"CITY", FT_CHARACTER, 3},
                                 {"AMOUNT", FT_NUMERIC, 6, 1},
                                 {"QTY", FT_NUMERIC, 2},
                                 {"DAY", FT_DATE, 8},
                                 {"FLAG", FT_LOGICAL, 1}},
                                "MODEL"),
                  1);
        for (int i = 0; i < records; ++i) {
            ASSERT_EQ(engine.append(wa), 1);
            writeRandom(rng);
            if (rng() % 5 == 0) engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa);
        }
        ASSERT_EQ(engine.call<PFN_dbfFlush>(SLOT_dbfFlush, wa), 1);
    }

    void writeRandom(std::mt19937& rng) {
        engine.putText(wa, 1, pick(rng, {"", "A", "AB", "ABA", "ABBA", "B", "BA", "a", "ab", " A"}));
        engine.putText(wa, 2, pick(rng, {"", "X", "XY", "Y", "YX", "xy", "Z"}));
        engine.putDouble(wa, 3, static_cast<int>(rng() % 13) * 0.5 - 3);
        engine.putDouble(wa, 4, static_cast<double>(rng() % 6));
        if (rng() % 4) engine.putDay(wa, 5, 2451545 + static_cast<int32_t>(rng() % 5));
        engine.putLogical(wa, 6, rng() % 2 == 0);
    }

    static const char* pick(std::mt19937& rng, std::initializer_list<const char*> list) {
        return list.begin()[rng() % list.size()];
    }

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

// Random logical expressions over the model table's fields.
class ExpressionMaker {
public:
    explicit ExpressionMaker(std::mt19937& rng) : m_rng(rng) {}

    std::string logical(int depth) {
        const unsigned k = m_rng() % (depth > 0 ? 10 : 6);
        switch (k) {
        case 0: case 1: case 2: case 3: return comparison();
        case 4: return pick({"FLAG", "DELETED()", ".T.", ".F.", "EMPTY(NAME)", "NAME = CITY", "AMOUNT > QTY",
                             "RECNO() < 7", "(AMOUNT > 0) = .T.", "FLAG = .F.", ".NOT. FLAG # .T."});
        case 5: return comparison();
        case 6: return "(" + logical(depth - 1) + " .AND. " + logical(depth - 1) + ")";
        case 7: return "(" + logical(depth - 1) + " .OR. " + logical(depth - 1) + ")";
        case 8: return ".NOT. (" + logical(depth - 1) + ")";
        default: return logical(depth - 1) + (m_rng() % 2 ? " .AND. " : " .OR. ") + logical(depth - 1);
        }
    }

private:
    std::string comparison() {
        const unsigned kind = m_rng() % 4;
        std::string side, constant, op;
        if (kind == 0) {
            side = pick({"NAME", "CITY", "UPPER(CITY)", "NAME+CITY", "LOWER(NAME)", "TRIM(NAME)", "STR(QTY,3)",
                         "DTOS(DAY)", "SUBSTR(NAME,1,2)", "DTOS(DAY)+NAME", "NAME+'Q'"});
            constant = "'" + text() + "'";
            if (m_rng() % 5 == 0) constant = "UPPER('" + text() + "')";
            op = pick({"=", "==", "#", "<>", "!=", ">", ">=", "<", "<=", "$"});
        } else if (kind == 1) {
            side = pick({"AMOUNT", "QTY", "AMOUNT*2", "RECNO()", "-AMOUNT", "VAL(CITY)"});
            std::ostringstream n;
            n << (static_cast<int>(m_rng() % 17) - 8) * 0.5;
            constant = n.str();
            if (m_rng() % 4 == 0) constant = "(" + constant + " + 1)";
            op = pick({"=", "==", "#", "<>", "!=", ">", ">=", "<", "<="});
        } else if (kind == 2) {
            side = "DAY";
            constant = "STOD('2000010" + std::to_string(m_rng() % 7) + "')";
            if (m_rng() % 6 == 0) constant = "STOD('')";
            op = pick({"=", "==", "#", "<>", "!=", ">", ">=", "<", "<="});
        } else {
            side = pick({"FLAG", "(AMOUNT > 0)", "FLAG"});
            constant = m_rng() % 2 ? ".T." : ".F.";
            op = pick({"=", "==", "#", "<>", "!="});
        }
        return m_rng() % 3 == 0 ? constant + " " + op + " " + side : side + " " + op + " " + constant;
    }

    std::string text() {
        static const char* kPieces[] = {"", "A", "B", "AB", "ABA", "BA", "a", "X", "XY", "ABBAX", " ", "AB  ", "  1"};
        return kPieces[m_rng() % (sizeof kPieces / sizeof *kPieces)];
    }

    const char* pick(std::initializer_list<const char*> list) { return list.begin()[m_rng() % list.size()]; }

    std::mt19937& m_rng;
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

// The examples: an order on LAST answers LAST = 'SMITH' alone; a condition
// on a field without an order leaves the bitmap a superset; an OR with
// such a condition cannot be answered from orders at all; an order on
// LAST + FIRST serves LAST; without orders the query is a filter.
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
