// Records copied between work areas with dbfTrans and dbfTransRec: field
// pairs by type, whole images, memos by kind (texts re-keyed between
// enciphered and plain tables), the FOR condition, and refused transfers.
#include "memo_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vcdx::test {
namespace {

// Builds on MemoTest, whose putMemo and get are called here with an explicit area.
class TransferTest : public MemoTest {
protected:
    // Source SRC: NAME C 20, PRICE N 8,2, DAY D, OK L, NOTES M, COVER M.
    void makeSource(int records) {
        engine.state().memoBlockSize = 64;
        engine.state().blobHeader = 1;
        src = engine.newArea();
        ASSERT_EQ(engine.create(src, dir.path("SRC.DBF"),
                                {{"NAME", FT_CHARACTER, 20},
                                 {"PRICE", FT_NUMERIC, 8, 2},
                                 {"DAY", FT_DATE, 8},
                                 {"OK", FT_LOGICAL, 1},
                                 {"NOTES", FT_MEMO, 10},
                                 {"COVER", FT_MEMO, 10}},
                                "SRC"),
                  1);
        // Record i holds NAME "Title number i", PRICE i * 10.125, DAY 2451545 + i (20000101 + i in
        // the checks below), OK true for odd i, a 110-character NOTES text and the 7-byte blob in
        // COVER.
        for (int i = 1; i <= records; ++i) {
            ASSERT_EQ(engine.append(src), 1);
            ASSERT_EQ(engine.putText(src, 1, ("Title number " + std::to_string(i)).c_str()), 1);
            ASSERT_EQ(engine.putDouble(src, 2, i * 10.125), 1);
            ASSERT_EQ(engine.putDay(src, 3, 2451545 + i), 1);
            ASSERT_EQ(engine.putLogical(src, 4, i % 2 == 1), 1);
            ASSERT_EQ(putMemo(5, "notes of " + std::to_string(i) + std::string(100, '.'), src), 1);
            VALUE v{};
            // A blob memo is passed as a pointer in data.ptr with its length in extra.
            v.type = VT_BLOB_MEMORY;
            v.data.ptr = const_cast<uint8_t*>(blob.data());
            v.extra = static_cast<uint32_t>(blob.size());
            ASSERT_EQ(engine.call<PFN_dbfPutValue>(SLOT_dbfPutValue, src, 6, &v), 1);
        }
    }
    WORKAREA* makeTable(const char* name, const std::vector<FieldDef>& fields) {
        WORKAREA* area = engine.newArea();
        EXPECT_EQ(engine.create(area, dir.path(std::string(name) + ".DBF"), fields, name), 1);
        return area;
    }
    // Unlike the text transfer a scope is always given, its condition possibly null. oneRecord
    // calls dbfTransRec, which copies only the current source record; dbfTrans copies them all.
    DBSTATUS trans(WORKAREA* from, WORKAREA* to, uint16_t flags, const std::vector<DBTRANSPAIR>& pairs,
                   const char* condition = nullptr, bool oneRecord = false) {
        DBTRANSSCOPE scope{condition};
        DBTRANSINFO info{};
        info.destination = to;
        info.scope = &scope;
        info.flags = flags;
        // Pairs are {source field, destination field}; the referenced vector stays alive for the
        // whole call.
        info.pairCount = static_cast<uint16_t>(pairs.size());
        info.pairs = pairs.data();
        return oneRecord ? engine.call<PFN_dbfTransRec>(SLOT_dbfTransRec, from, &info)
                         : engine.call<PFN_dbfTrans>(SLOT_dbfTrans, from, &info);
    }

    WORKAREA* src = nullptr;
    // Its 0 and 0xFF bytes check that blob memos are copied by length rather than as text.
    const std::vector<uint8_t> blob = {1, 2, 3, 0, 0xFF, '@', 'x'};
};

TEST_F(TransferTest, FieldPairsCopyByType) {
    makeSource(3);
    // Narrower text, fewer decimals, a text from a number, memos both kinds.
    WORKAREA* dst = makeTable("DST", {{"TITLE", FT_CHARACTER, 8},
                                      {"COST", FT_NUMERIC, 6, 1},
                                      {"PRICE_TXT", FT_CHARACTER, 5},
                                      {"WHEN", FT_DATE, 8},
                                      {"TEXT", FT_MEMO, 10},
                                      {"PIC", FT_MEMO, 10},
                                      {"FLAG", FT_LOGICAL, 1}});
    // NAME goes to an 8-wide TITLE, PRICE into both an N 6,1 and a C 5, DAY to WHEN, both memos
    // across, and OK into FLAG at position 7.
    const std::vector<DBTRANSPAIR> pairs = {{1, 1}, {2, 2}, {2, 3}, {3, 4}, {5, 5}, {6, 6}, {4, 7}};
    ASSERT_EQ(trans(src, dst, 0, pairs), 1) << engine.lastCode();
    ASSERT_EQ(engine.recCount(dst), 3u);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(engine.go(dst, i), 1);
        EXPECT_EQ(engine.getText(dst, 1), "Title nu");
        // Prices 10.125, 20.25 and 30.375 arrive rounded to one decimal: 10.1, 20.3 and 30.4.
        EXPECT_DOUBLE_EQ(engine.getDouble(dst, 2), i == 1 ? 10.1 : i == 2 ? 20.3 : 30.4);
        EXPECT_EQ(engine.getText(dst, 4), std::to_string(20000101 + i));
        EXPECT_EQ(get(5, VT_MEMO, 0, dst).bytes, "notes of " + std::to_string(i) + std::string(100, '.'));
        EXPECT_EQ(get(6, VT_BLOB_MEMORY, 0, dst).bytes, std::string(blob.begin(), blob.end()));
        EXPECT_EQ(engine.getText(dst, 7), i % 2 == 1 ? "T" : "F");
    }
    ASSERT_EQ(engine.go(dst, 1), 1);
    // A number into a text field: record 1's price arrives right-aligned in five characters
    // without decimals.
    EXPECT_EQ(engine.getText(dst, 3), "   10");
}

TEST_F(TransferTest, WholeRecordsKeepTheirMemosInTheDestinationFile) {
    makeSource(2);
    ASSERT_EQ(engine.go(src, 2), 1);
    // Record 2 is deleted before the copy; whole-record copies carry its deleted mark.
    ASSERT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, src), 1);
    WORKAREA* dst = makeTable("DST", {{"NAME", FT_CHARACTER, 20},
                                      {"PRICE", FT_NUMERIC, 8, 2},
                                      {"DAY", FT_DATE, 8},
                                      {"OK", FT_LOGICAL, 1},
                                      {"NOTES", FT_MEMO, 10},
                                      {"COVER", FT_MEMO, 10}});
    // One text in the destination first, so that block numbers differ.
    ASSERT_EQ(engine.append(dst), 1);
    // 300 bytes of z take space in the destination's memo file first.
    ASSERT_EQ(putMemo(5, std::string(300, 'z'), dst), 1);
    ASSERT_EQ(engine.go(src, 1), 1);
    // dbfTransRec copies the current source record 1; dbfTrans then copies both, the deleted
    // record 2 included.
    ASSERT_EQ(trans(src, dst, TRANS_WHOLE_RECORD, {}, nullptr, true), 1) << engine.lastCode();
    ASSERT_EQ(trans(src, dst, TRANS_WHOLE_RECORD, {}), 1) << engine.lastCode();
    ASSERT_EQ(engine.recCount(dst), 4u);
    // DST record 1 is the z record; records 2 to 4 come from source records 1, 1 and 2.
    const int sources[] = {1, 1, 2};
    for (int r = 2; r <= 4; ++r) {
        SCOPED_TRACE(r);
        const int i = sources[r - 2];
        ASSERT_EQ(engine.go(dst, r), 1);
        EXPECT_EQ(engine.getText(dst, 1), "Title number " + std::to_string(i) + "      ");
        EXPECT_EQ(engine.deleted(dst), i == 2);
        EXPECT_EQ(get(5, VT_MEMO, 0, dst).bytes, "notes of " + std::to_string(i) + std::string(100, '.'));
        EXPECT_EQ(get(6, VT_BLOB_MEMORY, 0, dst).bytes, std::string(blob.begin(), blob.end()));
        // The two memo fields of a record hold different stored values, one per copied memo.
        EXPECT_NE(engine.getText(dst, 5), engine.getText(dst, 6));
    }
    ASSERT_EQ(engine.go(dst, 1), 1);
    EXPECT_EQ(get(5, VT_MEMO, 0, dst).bytes, std::string(300, 'z')) << "the older memo is untouched";
}

TEST_F(TransferTest, ForConditionAndTransfersIntoTheSameTableEnd) {
    makeSource(5);
    WORKAREA* dst = makeTable("DST", {{"NAME", FT_CHARACTER, 20}});
    // Prices run from 10.125 to 50.625 in steps of 10.125 and OK is true for odd records, so
    // records 3 and 5 pass, record 5 landing as DST record 2.
    ASSERT_EQ(trans(src, dst, 0, {{1, 1}}, "PRICE > 25 .AND. OK"), 1) << engine.lastCode();
    ASSERT_EQ(engine.recCount(dst), 2u);
    ASSERT_EQ(engine.go(dst, 2), 1);
    EXPECT_EQ(engine.getText(dst, 1), "Title number 5      ");

    engine.clearReports();
    // Each refusal below leaves DST's count at 2, as checked after them.
    EXPECT_EQ(trans(src, src, 0, {{1, 1}}), 0);
    EXPECT_EQ(engine.lastCode(), E_BAD_ADDRESS);
    // DST has a single field, so destination field 2 does not exist.
    EXPECT_EQ(trans(src, dst, 0, {{1, 2}}), 0);
    EXPECT_EQ(engine.lastCode(), E_FIELD_NOT_FOUND);
    EXPECT_EQ(trans(src, dst, 0, {{1, 1}}, "PRICE"), 0);
    EXPECT_EQ(engine.lastCode(), E_EXPR_NOT_LOGICAL);
    EXPECT_EQ(engine.recCount(dst), 2u);

    ASSERT_EQ(engine.close(dst), 1);
    // Reopened exclusive and read-only under alias RO.
    dst = openTable(dir.path("DST.DBF"), false, true, "RO");
    EXPECT_EQ(trans(src, dst, 0, {{1, 1}}), 0);
    EXPECT_EQ(engine.lastCode(), E_READ_ONLY);
}

TEST_F(TransferTest, TextMemosChangeKeysBetweenTables) {
    makeSource(2);
    ASSERT_EQ(engine.call<PFN_dbfSetPassword>(SLOT_dbfSetPassword, src, "one"), 1);
    // SRC is enciphered under password one; DST only gets password two.
    ASSERT_EQ(engine.call<PFN_dbfEncryptDbf>(SLOT_dbfEncryptDbf, src), 1);
    WORKAREA* dst = makeTable("DST", {{"NAME", FT_CHARACTER, 20}, {"NOTES", FT_MEMO, 10}});
    ASSERT_EQ(engine.call<PFN_dbfSetPassword>(SLOT_dbfSetPassword, dst, "two"), 1);
    // NOTES is field 5 in SRC and field 2 in DST.
    ASSERT_EQ(trans(src, dst, 0, {{1, 1}, {5, 2}}), 1) << engine.lastCode();
    ASSERT_EQ(engine.go(dst, 2), 1);
    EXPECT_EQ(engine.getText(dst, 1), "Title number 2      ");
    // The memo text reads back plain through DST's password.
    EXPECT_EQ(get(2, VT_MEMO, 0, dst).bytes, "notes of 2" + std::string(100, '.'));
    ASSERT_EQ(engine.call<PFN_dbfSetPassword>(SLOT_dbfSetPassword, dst, "one"), 1);
    // Under SRC's password the copied NAME no longer reads as written, so the copy is stored under
    // DST's key, not SRC's.
    EXPECT_NE(engine.getText(dst, 1), "Title number 2      ");
}

}  // namespace
}  // namespace vcdx::test
