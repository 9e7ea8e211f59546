// Relations through the function table: a parent's expression positions a
// pending child before the child's next positioning or reading call.
#include "temp_dir.h"
#include "test_engine.h"

#include <gtest/gtest.h>

namespace vcdx::test {
namespace {

// Globals because announce is installed as a plain function pointer in the services table and
// cannot reach the fixture: they hold the area the engine was told about and the area that was
// current at that moment.
WORKAREA* g_announced = nullptr;
uint16_t g_currentAtAnnounce = 0;
TestEngine* g_engine = nullptr;

// Installed in the SVC_NEW_RELATION slot, so dbfSetRel in SetUp calls it with the child. It keeps
// the child and reads the engine's current area through g_engine, which must already be set when
// it runs.
void VCDX_API announce(WORKAREA* child) {
    g_announced = child;
    g_currentAtAnnounce = g_engine->state().currentArea;
}

// The parent holds three albums whose ARTIST values are 2, 3 and 9. The child holds three names
// and has no order, so the ARTIST value is used as a child record number: 2 gives Bob, 3 gives Cy,
// and 9 lies past the child's three records.
class RelationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the relation exists, because announce dereferences g_engine while dbfSetRel
        // runs.
        g_engine = &engine;
        engine.services().slot[SVC_NEW_RELATION] = reinterpret_cast<VCDX_PROC>(&announce);
        parent = engine.newArea();
        child = engine.newArea();
        ASSERT_EQ(engine.create(parent, dir.path("albums.dbf"), {{"TITLE", FT_CHARACTER, 8}, {"ARTIST", FT_NUMERIC, 3}, {"WHO", FT_CHARACTER, 8}},
                                "ALBUMS"),
                  1);
        ASSERT_EQ(engine.create(child, dir.path("artists.dbf"), {{"NAME", FT_CHARACTER, 8}}, "ARTISTS"), 1);
        const struct { const char* title; double artist; const char* who; } albums[] = {
            {"One", 2, "Bob"}, {"Two", 3, "Cy"}, {"Three", 9, "Dee"}};
        for (const auto& a : albums) {
            ASSERT_EQ(engine.append(parent), 1);
            engine.putText(parent, 1, a.title);
            engine.putDouble(parent, 2, a.artist);
            engine.putText(parent, 3, a.who);
        }
        for (const char* name : {"Ann", "Bob", "Cy"}) {
            ASSERT_EQ(engine.append(child), 1);
            engine.putText(child, 1, name);
        }
        // Both areas start at record 1. The child stays there until something resolves the
        // relation, as the first test and the close test expect.
        ASSERT_EQ(engine.go(child, 1), 1);
        ASSERT_EQ(engine.go(parent, 1), 1);
        relation.parent = parent;
        relation.child = child;
        relation.expression = "ARTIST";
        ASSERT_EQ(engine.call<PFN_dbfSetRel>(SLOT_dbfSetRel, parent, &relation), 1);
        // Clears reports from SetUp so that each test's final reports() check counts only its own
        // calls.
        engine.clearReports();
    }

    // Syncing only marks the child pending; the tests expect pendingRel to be set and the child
    // not yet moved.
    DBSTATUS syncChildren() { return engine.call<PFN_dbfSyncChildren>(SLOT_dbfSyncChildren, parent); }

    TempDir dir;
    TestEngine engine;
    WORKAREA* parent = nullptr;
    WORKAREA* child = nullptr;
    DBRELINFO relation{};
};

TEST_F(RelationTest, PendingChildFollowsItsParent) {
    EXPECT_EQ(g_announced, child);
    EXPECT_EQ(g_currentAtAnnounce, 2); // the child was selected while the engine heard of it
    EXPECT_EQ(engine.recno(child), 1u);

    struct Step {
        int32_t parentRecord;
        uint32_t childRecord;
        bool eof;
    } steps[] = {{1, 2, false}, {2, 3, false}, {3, 4, true}, {4, 4, true}, {1, 2, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.parentRecord);
        ASSERT_EQ(engine.go(parent, s.parentRecord), 1);
        ASSERT_EQ(syncChildren(), 1);
        EXPECT_NE(child->pendingRel, nullptr);
        // Reading is enough to bring the child in step.
        EXPECT_EQ(engine.recno(child), s.childRecord);
        EXPECT_EQ(child->pendingRel, nullptr);
        EXPECT_EQ(engine.eof(child), s.eof);
    }
    ASSERT_EQ(engine.go(parent, 2), 1);
    // Asking the child to sync itself resolves the pending relation the same way: parent 2 (ARTIST
    // 3) gives Cy, padded to the field's 8 characters.
    ASSERT_EQ(engine.call<PFN_dbfChildSync>(SLOT_dbfChildSync, child, &relation), 1);
    EXPECT_EQ(engine.getText(child, 1), "Cy      ");

    // dbfRelEval positions at once.
    ASSERT_EQ(engine.go(parent, 1), 1);
    ASSERT_EQ(engine.call<PFN_dbfRelEval>(SLOT_dbfRelEval, parent, &relation), 1);
    EXPECT_EQ(child->pendingRel, nullptr);
    EXPECT_EQ(engine.recno(child), 2u);

    // Cleared relations leave the child where it stands.
    ASSERT_EQ(syncChildren(), 1);
    ASSERT_EQ(engine.call<PFN_dbfClearRel>(SLOT_dbfClearRel, parent), 1);
    EXPECT_EQ(child->pendingRel, nullptr);
    ASSERT_EQ(engine.go(parent, 2), 1);
    ASSERT_EQ(syncChildren(), 1);
    EXPECT_EQ(engine.recno(child), 2u);
    EXPECT_EQ(engine.reports().size(), 0u);
}

TEST_F(RelationTest, ChildWithAnOrderIsSoughtByKey) {
    DBORDERCREATEINFO order{};
    order.tagName = "NAME";
    order.keyExpression = "UPPER(NAME)";
    ASSERT_EQ(engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, child, &order), 1) << engine.lastCode();
    DBORDERINFO focus{};
    // Reads the order number that dbfOrderCreate left in the info.
    focus.order = order.order;
    ASSERT_EQ(engine.call<PFN_dbfOrderListFocus>(SLOT_dbfOrderListFocus, child, &focus), 1);
    // Drops the ARTIST relation from SetUp before setting the one by name.
    ASSERT_EQ(engine.call<PFN_dbfClearRel>(SLOT_dbfClearRel, parent), 1);
    DBRELINFO byName{parent, child, "UPPER(WHO)", 0, nullptr};
    ASSERT_EQ(engine.call<PFN_dbfSetRel>(SLOT_dbfSetRel, parent, &byName), 1);

    struct Step {
        int32_t parentRecord;
        uint32_t childRecord;
        bool found;
    } steps[] = {{1, 2, true}, {2, 3, true}, {3, 4, false}, {1, 2, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.parentRecord);
        ASSERT_EQ(engine.go(parent, s.parentRecord), 1);
        ASSERT_EQ(syncChildren(), 1);
        EXPECT_EQ(engine.recno(child), s.childRecord);
        int16_t found = -1;
        ASSERT_EQ(engine.call<PFN_dbfFound>(SLOT_dbfFound, child, &found), 1);
        EXPECT_EQ(found != 0, s.found);
        EXPECT_EQ(engine.eof(child), !s.found);
    }
    EXPECT_EQ(engine.reports().size(), 0u) << engine.lastCode();
}

TEST_F(RelationTest, ClosingTheParentWithdrawsPendingRelations) {
    ASSERT_EQ(syncChildren(), 1);
    ASSERT_NE(child->pendingRel, nullptr);
    ASSERT_EQ(engine.close(parent), 1);
    EXPECT_EQ(child->pendingRel, nullptr);
    // The child stays at record 1 instead of moving to record 2, where parent 1's ARTIST 2 would
    // have sent it.
    EXPECT_EQ(engine.recno(child), 1u);
}

TEST_F(RelationTest, BadRelationsAndChildCounts) {
    // An expression cut off after the operator fails to compile; the code checked is 6800.
    DBRELINFO bad{parent, child, "ARTIST +", 0, nullptr};
    EXPECT_EQ(engine.call<PFN_dbfSetRel>(SLOT_dbfSetRel, parent, &bad), 0);
    EXPECT_EQ(engine.lastCode(), 6800);
    // A relation without a child is refused with 2700, the same code as a child sync from an area
    // outside the relation.
    DBRELINFO orphan{parent, nullptr, "ARTIST", 0, nullptr};
    EXPECT_EQ(engine.call<PFN_dbfSetRel>(SLOT_dbfSetRel, parent, &orphan), 0);
    EXPECT_EQ(engine.lastCode(), 2700);
    // A child that is not a child of this parent.
    WORKAREA* other = engine.newArea();
    ASSERT_EQ(engine.create(other, dir.path("other.dbf"), {{"X", FT_CHARACTER, 2}}, "OTHER"), 1);
    DBRELINFO stranger{parent, other, "ARTIST", 0, nullptr};
    EXPECT_EQ(engine.call<PFN_dbfChildSync>(SLOT_dbfChildSync, other, &stranger), 0);
    EXPECT_EQ(engine.lastCode(), 2700);

    // After one end the count stands at 0. Two starts and one end then leave 1, so each call moves
    // it by one.
    EXPECT_EQ(engine.call<PFN_dbfChildEnd>(SLOT_dbfChildEnd, child), 1);
    EXPECT_EQ(child->childStarts, 0);
    EXPECT_EQ(engine.call<PFN_dbfChildStart>(SLOT_dbfChildStart, child), 1);
    EXPECT_EQ(engine.call<PFN_dbfChildStart>(SLOT_dbfChildStart, child), 1);
    EXPECT_EQ(engine.call<PFN_dbfChildEnd>(SLOT_dbfChildEnd, child), 1);
    EXPECT_EQ(child->childStarts, 1);
}

}  // namespace
}  // namespace vcdx::test
