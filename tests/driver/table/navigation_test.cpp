// Moving in natural order: the phantom record, BOF and EOF, skips, and
// filtered moves that pass over deleted records while the setting is on.
#include "table_fixture.h"

namespace vcdx::test {
namespace {

// A snapshot of the cursor: the current record number and the BOF and EOF flags, read together so
// one case can state all three.
struct Position {
    uint32_t recno;
    bool bof;
    bool eof;
};

class Navigation : public TableTest {
protected:
    Position where(WORKAREA* wa) { return {engine.recno(wa), engine.bof(wa), engine.eof(wa)}; }
    // Compares each part on its own, so a failure names the one flag or number that differs.
    void expectAt(WORKAREA* wa, Position p) {
        const Position got = where(wa);
        EXPECT_EQ(got.recno, p.recno);
        EXPECT_EQ(got.bof, p.bof);
        EXPECT_EQ(got.eof, p.eof);
    }
    // A table of `n` records with the given ones deleted.
    WORKAREA* tableWithDeleted(int n, std::initializer_list<int> deleted) {
        // Records are deleted while the deleted setting is still off, so each go lands on the
        // record asked for. It then returns to record 1, so every test starts from a known place.
        const std::string path = makePriceTable("NAV.DBF", n);
        WORKAREA* wa = openTable(path);
        for (int r : deleted) {
            EXPECT_EQ(engine.go(wa, r), 1);
            EXPECT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa), 1);
        }
        EXPECT_EQ(engine.go(wa, 1), 1);
        return wa;
    }
};

TEST_F(Navigation, PhantomRecord) {
    WORKAREA* wa = openTable(makePriceTable("P.DBF", 3));
    struct Case {
        int32_t go;
        Position at;
    } cases[] = {{2, {2, false, false}}, {0, {4, false, true}}, {8, {4, false, true}},
                 {-1, {4, false, true}}, {3, {3, false, false}}, {1, {1, false, false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.go);
        engine.clearReports();
        ASSERT_EQ(engine.go(wa, c.go), 1);
        expectAt(wa, c.at);
        EXPECT_TRUE(engine.reports().empty());
    }
    ASSERT_EQ(engine.go(wa, 0), 1);
    // Field 1 is 20 characters wide, so the phantom's text is 20 spaces.
    EXPECT_EQ(engine.getText(wa, 1), std::string(20, ' ')) << "the phantom image is blank";
}

TEST_F(Navigation, EmptyTableIsBofAndEofEverywhere) {
    WORKAREA* wa = openTable(makePriceTable("E.DBF", 0));
    // With no records the phantom is record 1, and it is both BOF and EOF.
    expectAt(wa, {1, true, true});
    struct Step {
        const char* name;
        int slot;
        int32_t arg;
    } steps[] = {{"top", SLOT_dbfGoTop, 0},   {"bottom", SLOT_dbfGoBottom, 0}, {"go 1", SLOT_dbfGo, 1},
                 {"skip 1", SLOT_dbfSkip, 1}, {"skip -1", SLOT_dbfSkip, -1},   {"filter -1", SLOT_dbfSkipFilter, -1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // Top and bottom take no count; the other moves are given one.
        if (s.slot == SLOT_dbfGoTop || s.slot == SLOT_dbfGoBottom)
            ASSERT_EQ(engine.call<PFN_dbfGoTop>(s.slot, wa), 1);
        else
            ASSERT_EQ(engine.call<PFN_dbfGo>(s.slot, wa, s.arg), 1);
        expectAt(wa, {1, true, true});
    }
}

TEST_F(Navigation, SkipsAcrossBothEnds) {
    WORKAREA* wa = openTable(makePriceTable("S.DBF", 3));
    struct Case {
        int32_t from;
        int32_t skip;
        Position at;
    } cases[] = {
        {1, -1, {1, true, false}}, {1, 1, {2, false, false}}, {3, 1, {4, false, true}},  {2, 5, {4, false, true}},
        {2, -7, {1, true, false}}, {0, -1, {3, false, false}}, {3, 0, {3, false, false}}, {1, 2, {3, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " skip " + std::to_string(c.skip));
        ASSERT_EQ(engine.go(wa, c.from), 1);
        ASSERT_EQ(engine.skip(wa, c.skip), 1);
        expectAt(wa, c.at);
        // The phantom has no name to check. Only two characters are compared, which covers the
        // one-digit record numbers used here.
        if (!c.at.eof) {
            EXPECT_EQ(engine.getText(wa, 1).substr(0, 2), "N" + std::to_string(c.at.recno));
        }
    }
}

TEST_F(Navigation, FilteredMovesPassOverDeletedRecords) {
    // Records 2 and 5 stay live and the phantom is 7. "Forward two" from 2 reaches 5, then runs
    // off the end to 7. "Back off the start" from 5 reaches 2, then stays there with BOF set.
    WORKAREA* wa = tableWithDeleted(6, {1, 3, 4, 6});
    // Turns on the setting that hides deleted records from filtered moves.
    engine.state().deleted = 1;
    struct Case {
        const char* name;
        int32_t from; // 0 = the phantom
        int slot;
        int32_t n;
        Position at;
    } cases[] = {
        {"top", 4, SLOT_dbfGoTop, 0, {2, false, false}},
        {"bottom", 1, SLOT_dbfGoBottom, 0, {5, false, false}},
        {"forward one", 2, SLOT_dbfSkipFilter, 1, {5, false, false}},
        {"forward two", 2, SLOT_dbfSkipFilter, 2, {7, false, true}},
        {"back one", 5, SLOT_dbfSkipFilter, -1, {2, false, false}},
        {"back off the start", 5, SLOT_dbfSkipFilter, -2, {2, true, false}},
        {"back from the phantom", 0, SLOT_dbfSkipFilter, -1, {5, false, false}},
        {"plain skip sees deleted", 2, SLOT_dbfSkip, 1, {3, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(engine.go(wa, c.from), 1);
        if (c.slot == SLOT_dbfGoTop || c.slot == SLOT_dbfGoBottom)
            ASSERT_EQ(engine.call<PFN_dbfGoTop>(c.slot, wa), 1);
        else
            ASSERT_EQ(engine.call<PFN_dbfSkip>(c.slot, wa, c.n), 1);
        expectAt(wa, c.at);
    }
    // With the setting off every record passes.
    engine.state().deleted = 0;
    ASSERT_EQ(engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, wa), 1);
    expectAt(wa, {1, false, false});
}

TEST_F(Navigation, AllRecordsHiddenLooksEmpty) {
    WORKAREA* wa = tableWithDeleted(2, {1, 2});
    engine.state().deleted = 1;
    ASSERT_EQ(engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, wa), 1);
    // Both records are hidden, so top and bottom each land on phantom 3 with BOF and EOF both set,
    // as an empty table does.
    expectAt(wa, {3, true, true});
    ASSERT_EQ(engine.call<PFN_dbfGoBottom>(SLOT_dbfGoBottom, wa), 1);
    expectAt(wa, {3, true, true});
    // From the phantom a backward filtered skip stays on the phantom.
    ASSERT_EQ(engine.call<PFN_dbfSkipFilter>(SLOT_dbfSkipFilter, wa, -1), 1);
    expectAt(wa, {3, true, true});
}

// A walk of random moves against a model of the expected position.
TEST_F(Navigation, RandomWalkMatchesModel) {
    const int n = 40;
    // Indexed by record number from 1 to n; slot 0 is unused.
    std::vector<bool> gone(n + 1, false);
    std::vector<int> deleted;
    // Deletes records 3, 10, 17, 24, 31 and 38, so no two deleted records are next to each other.
    for (int r = 3; r <= n; r += 7) {
        gone[r] = true;
        deleted.push_back(r);
    }
    const std::string path = makePriceTable("WALK.DBF", n);
    WORKAREA* wa = openTable(path);
    for (int r : deleted) {
        ASSERT_EQ(engine.go(wa, r), 1);
        ASSERT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa), 1);
    }
    engine.state().deleted = 1;
    uint32_t seed = 12345;
    // A fixed linear congruential generator, so every run repeats the same walk. Each call yields
    // bits 16 to 30 of the new seed, a value from 0 to 32767.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    uint32_t model = 1;
    ASSERT_EQ(engine.go(wa, 1), 1);
    for (int step = 0; step < 400; ++step) {
        // k falls in -3..3. When it is 0 the model loop does not run and the position stays put.
        const int32_t k = static_cast<int32_t>(next() % 7) - 3;
        // Model: |k| moves to the neighbouring live record.
        uint32_t m = model;
        bool offStart = false, offEnd = false;
        // Each pass moves one live record and stops at the first step that leaves 1..n. Running
        // off the start keeps the last live record reached, as "back off the start" showed.
        for (int i = 0; i < (k < 0 ? -k : k) && !offStart && !offEnd; ++i) {
            // Signed and 64-bit, so stepping below record 1 gives 0 rather than wrapping around.
            int64_t r = m;
            do {
                r += k < 0 ? -1 : 1;
            } while (r >= 1 && r <= n && gone[r]);
            if (r < 1) offStart = true;
            else if (r > n) offEnd = true;
            else m = static_cast<uint32_t>(r);
        }
        if (offEnd) m = n + 1;
        // From the phantom, a backward skip that runs off the start stays on the phantom, as in
        // AllRecordsHidden.
        if (model == n + 1 && offStart) m = n + 1;
        ASSERT_EQ(engine.call<PFN_dbfSkipFilter>(SLOT_dbfSkipFilter, wa, k), 1);
        // Only the record number is checked here; the flags are not.
        ASSERT_EQ(engine.recno(wa), m) << "step " << step << " skip " << k << " from " << model;
        model = m;
        // A walk resting on the phantom returns to record 1 about one time in three, so it does
        // not stay at the end. Record 1 is live.
        if (model == n + 1 && next() % 3 == 0) {
            ASSERT_EQ(engine.go(wa, 1), 1);
            model = 1;
        }
    }
}

}  // namespace
}  // namespace vcdx::test
