// The order list of a work area: index files opened with the table and by
// dbfOrderListAdd, the controlling order, dbfOrderListDelete and Clear,
// the descriptive dbfOrderInfo codes, and the change counter that tells a
// work area another one has rewritten a shared index file.
#include "dbf_area.h"
#include "index_page.h"
#include "key_encoding.h"
#include "order_list.h"
#include "temp_dir.h"
#include "test_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace vcdx::test {
namespace {

namespace fs = std::filesystem;

// Builds a three-row table with two tags in the production index and a single index file on YEAR,
// then reopens it so each test starts from the production index alone.
class OrderListTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.path("music.dbf");
        wa = engine.newArea();
        ASSERT_EQ(engine.create(wa, path,
                                {{"ARTIST", FT_CHARACTER, 20}, {"TITLE", FT_CHARACTER, 30}, {"YEAR", FT_NUMERIC, 4}},
                                "MUSIC"),
                  1);
        const char* rows[][2] = {{"Nina Simone", "Sinnerman"}, {"abba", "Waterloo"}, {"Miles Davis", "So What"}};
        for (auto& r : rows) {
            ASSERT_EQ(engine.append(wa), 1);
            ASSERT_EQ(engine.putText(wa, 1, r[0]), 1);
            ASSERT_EQ(engine.putText(wa, 2, r[1]), 1);
            ASSERT_EQ(engine.putDouble(wa, 3, 1960), 1);
        }
        // No bag is named for the first two, so they go to the production index; the third names
        // years.idx and no tag, which is why its order's name reads as an empty string in names().
        ASSERT_EQ(create("ARTIST", "UPPER(ARTIST)"), 1);
        ASSERT_EQ(create("TITLE", "TITLE", OC_DESCENDING | OC_STATE_400), 1);
        ASSERT_EQ(create(nullptr, "YEAR", 0, dir.path("years.idx").c_str()), 1);
        // Reopening leaves years.idx out of the order list, so tests that need it add it again,
        // where it becomes order 3.
        ASSERT_EQ(engine.close(wa), 1);
        ASSERT_EQ(engine.open(wa, path, "MUSIC"), 1);
        // Reports from the build are dropped so tests that expect none, or read the last one, see
        // only their own.
        engine.clearReports();
    }

    DBSTATUS create(const char* tag, const char* key, uint16_t options = 0, const char* bag = nullptr) {
        DBORDERCREATEINFO info{};
        info.bagName = bag;
        info.tagName = tag;
        info.keyExpression = key;
        info.options = options;
        return engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &info);
    }
    DBSTATUS add(const std::string& bag, uint16_t* number = nullptr) { return engine.orderAdd(wa, bag.c_str(), number); }
    DBSTATUS focus(uint16_t n, uint16_t* previous = nullptr) { return engine.orderFocus(wa, n, previous); }
    // Turns every answer into a string: "<failed>" when the call fails, text of the reported
    // length, T or F for logical results, and the integer otherwise.
    std::string info(uint16_t code, const char* tag = nullptr) {
        char buffer[300] = {};
        DBORDERINFO request{};
        request.tagName = tag;
        request.result.data.text = buffer;
        if (!engine.call<PFN_dbfOrderInfo>(SLOT_dbfOrderInfo, wa, code, &request)) return "<failed>";
        if (request.result.type == VT_CHAR) return std::string(buffer, request.result.length);
        if (request.result.type == VT_LOGICAL) return request.result.data.logical ? "T" : "F";
        return std::to_string(request.result.data.i32);
    }
    // Reads the table's own order list, numbered from 1, rather than the work area's array; a
    // table without a list gives an empty vector.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        OrderList* list = wa->dbf->m_orders;
        for (uint16_t n = 1; list && n <= list->count(); ++n) out.push_back(list->at(n)->name());
        return out;
    }

    TestEngine engine;
    TempDir dir;
    std::string path;
    WORKAREA* wa = nullptr;
};

TEST_F(OrderListTest, TheProductionIndexOpensWithTheTable) {
    EXPECT_EQ(engine.productionIndexRequests(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"ARTIST", "TITLE"}));
    EXPECT_EQ(wa->orderCount, 2);
    EXPECT_EQ(wa->currentOrder, 0);  // a compound file chooses no order
    ASSERT_NE(wa->orders, nullptr);
    // The work area's array and the table's list share numbering: entry 2 of both is the same
    // order.
    EXPECT_EQ(wa->orders[2], wa->dbf->m_orders->at(2));

    ASSERT_EQ(engine.close(wa), 1);
    // With the production index turned off in the engine state, the reopened table brings no
    // orders at all.
    engine.state().noProductionIndex = 1;
    ASSERT_EQ(engine.open(wa, path, "MUSIC"), 1);
    EXPECT_EQ(wa->orderCount, 0);
}

TEST_F(OrderListTest, AddOpensEachKindAndRefusesTheWrongOnes) {
    // Each copy keeps its contents under the other kind's extension, so adding it must fail on the
    // format, not on opening the file.
    fs::copy_file(dir.path("years.idx"), dir.path("single.cdx"));
    fs::copy_file(dir.path("music.cdx"), dir.path("compound.idx"));
    // The same file with its TITLE tag's key text spoilt.
    fs::copy_file(dir.path("music.cdx"), dir.path("spoilt.cdx"));
    {
        std::fstream file(dir.path("spoilt.cdx"), std::ios::in | std::ios::out | std::ios::binary);
        // The key text of TITLE, order 2, lies one page past its header; writing a name that is no
        // field there keeps that tag from compiling.
        const std::size_t titleHeader = wa->dbf->m_orders->at(2)->headerOffset();
        file.seekp(static_cast<std::streamoff>(titleHeader + index::kPageSize));
        file.write("NOSUCH", 6);
    }
    struct Case {
        const char* what;
        std::string bag;
        int16_t code;  // 0: success
        std::vector<std::string> names;
        uint16_t controlling;
    } const cases[] = {
        {"missing file", dir.path("none.cdx"), E_FILE_OPEN, {"ARTIST", "TITLE"}, 0},
        {"single index file under a compound name", dir.path("single.cdx"), E_INDEX_FORMAT, {"ARTIST", "TITLE"}, 0},
        {"compound file under a single name", dir.path("compound.idx"), E_INDEX_FORMAT, {"ARTIST", "TITLE"}, 0},
        {"single index file", dir.path("years.idx"), 0, {"ARTIST", "TITLE", ""}, 3},
        {"a tag that no longer compiles stays closed", dir.path("spoilt.cdx"), E_EXPR_EVAL,
         {"ARTIST", "TITLE", "", "ARTIST"}, 3},
        {"a file already open", dir.path("years.idx"), 0, {"ARTIST", "TITLE", "", "ARTIST"}, 3},
    };
    // The cases share one work area: failures change nothing, years.idx becomes order 3 and
    // controlling, spoilt.cdx adds only ARTIST without moving control, and a second years.idx adds
    // nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.clearReports();
        uint16_t number = 0;
        EXPECT_EQ(add(c.bag, &number), c.code == 0 ? 1 : 0);
        EXPECT_EQ(engine.lastCode(), c.code);
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(wa->currentOrder, c.controlling);
        if (c.code == 0) {
            // For the repeated years.idx this is the number it already has, not a new one.
            EXPECT_EQ(number, 3);
        } else if (c.code == E_EXPR_EVAL) {
            EXPECT_EQ(engine.reports().back().text, "TITLE");  // the tag that stayed closed
        }
    }
}

TEST_F(OrderListTest, FocusDeleteAndClear) {
    ASSERT_EQ(add(dir.path("years.idx")), 1);
    ASSERT_EQ(wa->currentOrder, 3);
    uint16_t previous = 0;
    ASSERT_EQ(focus(1, &previous), 1);
    EXPECT_EQ(previous, 3);
    // There is no order 4; the failed focus keeps the order focus(1) chose.
    EXPECT_EQ(focus(4), 0);
    EXPECT_EQ(engine.lastCode(), E_ORDER_SELECT);
    EXPECT_EQ(wa->currentOrder, 1);

    // A tag of a compound file is not removed, and nothing is reported.
    engine.clearReports();
    EXPECT_EQ(engine.call<PFN_dbfOrderListDelete>(SLOT_dbfOrderListDelete, wa, nullptr), 0);
    EXPECT_TRUE(engine.reports().empty());
    EXPECT_EQ(wa->orderCount, 3);

    ASSERT_EQ(focus(3), 1);
    // With years.idx controlling, its order is removed and the work area falls back to natural
    // order.
    EXPECT_EQ(engine.call<PFN_dbfOrderListDelete>(SLOT_dbfOrderListDelete, wa, nullptr), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"ARTIST", "TITLE"}));
    EXPECT_EQ(wa->currentOrder, 0);
    // Natural order and no orders: nothing to delete, no failure.
    EXPECT_EQ(engine.call<PFN_dbfOrderListDelete>(SLOT_dbfOrderListDelete, wa, nullptr), 1);

    ASSERT_EQ(focus(2), 1);
    // Clearing also resets the table's own current order pointer, and reports nothing.
    ASSERT_EQ(engine.call<PFN_dbfOrderListClear>(SLOT_dbfOrderListClear, wa), 1);
    EXPECT_EQ(wa->orderCount, 0);
    EXPECT_EQ(wa->currentOrder, 0);
    EXPECT_EQ(wa->dbf->m_currentOrder, nullptr);
    EXPECT_TRUE(engine.reports().empty());
}

TEST_F(OrderListTest, InfoDescribesTheControllingOrSelectedOrder) {
    // Without a controlling order only 8, 9 and 17 answer.
    EXPECT_EQ(info(2), "<failed>");
    // Code 17 answers 2 here and again once TITLE controls.
    EXPECT_EQ(info(17), "2");
    EXPECT_EQ(info(9, "nosuch"), "<failed>");
    // Names match without regard to case, and the order code 9 picks is the one code 8 then names.
    EXPECT_NE(info(9, "title"), "<failed>");
    EXPECT_EQ(info(8), "TITLE");
    EXPECT_TRUE(engine.reports().empty());

    ASSERT_EQ(focus(2), 1);
    struct Case {
        uint16_t code;
        std::string answer;
    } const cases[] = {
        {1, "2"}, {2, "TITLE"}, {5, "1"}, {10, "TITLE"}, {11, ""}, {15, "0"}, {16, "T"}, {17, "2"},
    };
    // TITLE was built with OC_DESCENDING, so code 16 reads T here and F for ARTIST; code 15 reads
    // 0 because TITLE has been reopened since it asked for OC_STATE_400.
    for (const Case& c : cases) EXPECT_EQ(info(c.code), c.answer) << "code " << c.code;
    ASSERT_EQ(focus(1), 1);
    EXPECT_EQ(info(10), "ARTIST");  // UPPER( is a function, not a field
    EXPECT_EQ(info(16), "F");

    // The creation request's state bit lives with the open order only.
    DBORDERCREATEINFO flagged{};
    flagged.tagName = "FLAGGED";
    flagged.keyExpression = "YEAR";
    flagged.options = OC_STATE_400;
    ASSERT_EQ(engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &flagged), 1);
    // Creating fills in the new order's number, used here to make it controlling.
    ASSERT_EQ(focus(flagged.order), 1);
    EXPECT_EQ(info(8), "FLAGGED");
    EXPECT_EQ(info(15), "1024");
    ASSERT_EQ(focus(1), 1);

    // Code 9 picks the order codes 3 and 8 describe; without a name, the
    // controlling one.
    ASSERT_EQ(add(dir.path("years.idx")), 1);
    // The answer is ignored; only the choice of ARTIST in music.cdx matters for the two reads that
    // follow.
    info(9, "artist");
    EXPECT_EQ(info(8), "ARTIST");
    EXPECT_EQ(fs::path(info(3)).filename(), "music.cdx");
    // Without a name the controlling order is chosen, years.idx after the add, whose name is
    // empty.
    info(9);
    EXPECT_EQ(info(8), "");
    EXPECT_EQ(fs::path(info(3)).filename(), "years.idx");
}

// A header may claim a key length its key type does not have (a damaged
// file, or another program's): keys are built to the claimed length and
// never beyond it.
TEST_F(OrderListTest, KeysNeverOverrunAClaimedKeyLength) {
    {
        std::fstream file(dir.path("years.idx"), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(12);  // key length of the header at 0
        // Read back below as a key length of 4.
        file.write("\x04\x00", 2);
    }
    ASSERT_EQ(add(dir.path("years.idx")), 1);
    index::Order& order = *wa->dbf->m_orders->at(3);
    ASSERT_EQ(order.keyLength(), 4);
    ASSERT_EQ(order.type(), index::KeyType::Numeric);
    uint8_t buffer[12];
    // Four marker bytes on each side of the key's four show any write before or past the claimed
    // length.
    std::memset(buffer, 0xAB, sizeof buffer);
    // Every row holds YEAR 1960, so the key must be the first four bytes of 1960's full encoding.
    ASSERT_TRUE(order.buildKey(wa, wa->dbf->m_current, buffer + 4).isOk());
    const auto full = index::encodeNumber(1960);
    EXPECT_EQ(std::memcmp(buffer + 4, full.data(), 4), 0);
    for (int i : {0, 1, 2, 3, 8, 9, 10, 11}) EXPECT_EQ(buffer[i], 0xAB) << "byte " << i;
}

TEST_F(OrderListTest, AnotherAreasRewriteDropsCachedPositions) {
    ASSERT_EQ(engine.close(wa), 1);
    WORKAREA* other = engine.newArea();
    // Two work areas open the same table, so the years.idx each adds is one file on disk.
    ASSERT_EQ(engine.open(wa, path, "MUSIC", true), 1);
    ASSERT_EQ(engine.open(other, path, "OTHER", true), 1);
    // The helpers act on wa, so swapping aims them at the other area until the next swap.
    std::swap(wa, other);
    ASSERT_EQ(add(dir.path("years.idx")), 1);
    std::swap(wa, other);
    ASSERT_EQ(add(dir.path("years.idx")), 1);

    index::Order& mine = *wa->dbf->m_orders->at(3);
    index::IndexBag& bag = mine.bag();
    // A cached position is set by hand to see whether taking the bag for use keeps or drops it.
    mine.m_currentRecord = 2;
    {
        index::IndexUse use(bag, *wa);
        ASSERT_TRUE(use.isOk());
    }
    EXPECT_EQ(mine.m_currentRecord, 2u);  // nothing changed in between

    // The other area rewrites the shared single index file.
    std::swap(wa, other);
    ASSERT_EQ(engine.call<PFN_dbfOrderListRebuild>(SLOT_dbfOrderListRebuild, wa), 0);  // its CDX refuses (750)
    EXPECT_EQ(engine.lastCode(), E_NEED_EXCLUSIVE);
    // Clearing leaves the other area with only years.idx, which it is then able to rebuild.
    ASSERT_EQ(engine.call<PFN_dbfOrderListClear>(SLOT_dbfOrderListClear, wa), 1);
    ASSERT_EQ(add(dir.path("years.idx")), 1);
    ASSERT_EQ(engine.call<PFN_dbfOrderListRebuild>(SLOT_dbfOrderListRebuild, wa), 1);
    std::swap(wa, other);
    {
        // Taking the bag again sees the other area's rewrite and drops the cached record to 0.
        index::IndexUse use(bag, *wa);
        ASSERT_TRUE(use.isOk());
    }
    EXPECT_EQ(mine.m_currentRecord, 0u);
}

}  // namespace
}  // namespace vcdx::test
