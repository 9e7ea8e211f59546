// Damaged memo files and memo references: each read ends in an empty memo
// or an error code, never in a crash or a read past the data; writes never
// land on top of memos that are already there.
#include "memo_fixture.h"

#include <functional>

namespace vcdx::test {
namespace {

class MemoDamage : public MemoTest {
protected:
    // One record: NOTES holds "hello" at block 8, COVER a 3-byte blob at 9.
    void SetUp() override {
        makeTable(64, 1);
        engine.state().blobHeader = 1;
        ASSERT_EQ(putMemo(2, "hello"), 1);
        ASSERT_EQ(putBlob(3, {7, 8, 9}), 1);
        ASSERT_EQ(engine.close(wa), 1);
        recordStart = readBytes(path)[8] | (readBytes(path)[9] << 8);
    }
    void setReference(uint16_t field, const std::string& text) {
        const uint64_t at = recordStart + (field == 2 ? 11 : 21);
        for (std::size_t k = 0; k < 10; ++k) patchByte(path, at + k, static_cast<uint8_t>(text[k]));
    }
    void patchBe32(uint64_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k) patchByte(memoPath, at + k, static_cast<uint8_t>(value >> (24 - 8 * k)));
    }

    uint64_t recordStart = 0;
};

TEST_F(MemoDamage, ReadsEndInAnEmptyMemoOrACode) {
    struct Case {
        const char* what;
        std::function<void()> damage;
        DBSTATUS textStatus;
        int16_t textCode;     // when textStatus is 0
        const char* text;     // when 1; null = no memo
        DBSTATUS blobStatus;  // reading COVER as bytes
    };
    const Case cases[] = {
        {"pointer beyond the end", [this] { setReference(2, "    999999"); }, 1, 0, nullptr, 1},
        {"pointer past 32 bits", [this] { setReference(2, "9999999999"); }, 1, 0, nullptr, 1},
        {"pointer into the header", [this] { setReference(2, "         1"); }, 1, 0, nullptr, 1},
        {"reference not a number", [this] { setReference(2, "  12ab    "); }, 1, 0, nullptr, 1},
        {"huge length", [this] { patchBe32(8 * 64 + 4, 0xFFFFFFF0); }, 0, E_MEMO_TOO_LONG, nullptr, 1},
        {"negative length", [this] { patchBe32(8 * 64 + 4, 0x80000000); }, 0, E_MEMO_TOO_LONG, nullptr, 1},
        {"length past the end", [this] { patchBe32(8 * 64 + 4, 60000); }, 0, E_READ_MEMO, nullptr, 1},
        {"type not ours", [this] { patchBe32(8 * 64, 0x00000080); }, 1, 0, nullptr, 1},
        {"block size 0 read as 64", [this] { patchBe32(4, 0); }, 1, 0, "hello", 1},
        {"truncated block header", [this] { truncateTo(memoPath, 9 * 64 + 5); }, 1, 0, "hello", 0},
        {"truncated blob data", [this] { truncateTo(memoPath, 9 * 64 + 20); }, 1, 0, "hello", 0},
        {"blob header claims more", [this] { patchLe32(memoPath, 9 * 64 + 8 + 12, 0x7FFFFFFF); }, 1, 0,
         "hello", 1},
        {"blob length huge", [this] { patchBe32(9 * 64 + 4, 0xFFFFFFFF); }, 1, 0, "hello", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto table = readBytes(path);
        const auto memo = memoBytes();
        c.damage();
        wa = openTable(path);
        engine.clearReports();
        Got t = get(2, VT_MEMO);
        EXPECT_EQ(t.status, c.textStatus);
        if (c.textStatus == 0) {
            EXPECT_EQ(engine.lastCode(), c.textCode);
        } else if (c.text) {
            EXPECT_EQ(t.bytes, c.text);
        } else {
            EXPECT_FALSE(t.present);
        }
        Got kind = get(2, VT_ASK);
        EXPECT_EQ(kind.status, 1); // the kind never needs the data
        Got blob = get(3, VT_BLOB_MEMORY);
        EXPECT_EQ(blob.status, c.blobStatus);
        if (blob.status == 1) {
            EXPECT_LE(blob.bytes.size(), 3u);
        }
        ASSERT_EQ(engine.close(wa), 1);
        EXPECT_EQ(engine.outstandingBlocks(), 0);
        writeBytes(path, table);
        writeBytes(memoPath, memo);
    }
}

TEST_F(MemoDamage, NewMemosNeverOverwriteOldOnes) {
    struct Case {
        const char* what;
        uint32_t nextFree; // header word written before the new memo
    };
    // The memos end in block 9; a header that points lower (or into
    // itself) must not make a new memo land on them.
    const Case cases[] = {
        {"points at an old memo", 8}, {"zero", 0}, {"into the header", 2}, {"far past the end", 0x7FFFFFF0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto table = readBytes(path);
        const auto memo = memoBytes();
        patchBe32(0, c.nextFree);
        wa = openTable(path);
        ASSERT_EQ(engine.append(wa), 1);
        ASSERT_EQ(putMemo(2, std::string(300, 'n')), 1);
        EXPECT_EQ(block(2), 10u);
        ASSERT_EQ(engine.go(wa, 1), 1);
        EXPECT_EQ(text(2), "hello");
        EXPECT_EQ(get(3, VT_BLOB_MEMORY).bytes, std::string("\x07\x08\x09", 3));
        ASSERT_EQ(engine.close(wa), 1);
        EXPECT_EQ(nextFree(), 10u + 5);
        writeBytes(path, table);
        writeBytes(memoPath, memo);
    }
}

TEST_F(MemoDamage, DamagedOldMemoIsNotReusedInPlace) {
    // The old memo claims a huge length: its room is bounded by what the
    // file has allocated, so a long new blob goes to the end.
    patchBe32(9 * 64 + 4, 0x00FFFFFF);
    wa = openTable(path);
    ASSERT_EQ(putBlob(3, std::vector<uint8_t>(500, 1)), 1);
    EXPECT_EQ(block(3), 10u);
    EXPECT_EQ(text(2), "hello");
}

TEST_F(MemoDamage, UnreadableTextIsReplacedByANewOne) {
    // The file ends inside the text: reading it fails, and writing a new
    // text mends the field.
    truncateTo(memoPath, 8 * 64 + 8 + 3);
    wa = openTable(path);
    EXPECT_EQ(get(2, VT_MEMO).status, 0);
    ASSERT_EQ(putMemo(2, "mended"), 1);
    EXPECT_EQ(block(2), 8u); // one block: its own first block is always its own
    ASSERT_EQ(putMemo(2, std::string(100, 'm')), 1);
    EXPECT_EQ(block(2), 10u);
    reopen();
    EXPECT_EQ(text(2), std::string(100, 'm'));
}

TEST_F(MemoDamage, UnusableMemoFileHeader) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"shorter than 8 bytes", [this] { truncateTo(memoPath, 5); }},
        {"block size above 16 bits", [this] { patchBe32(4, 0x10000); }},
    };
    for (const auto& [what, damage] : cases) {
        SCOPED_TRACE(what);
        const auto memo = memoBytes();
        damage();
        wa = openTable(path);
        engine.clearReports();
        EXPECT_EQ(get(2, VT_MEMO).status, 0);
        EXPECT_EQ(engine.lastCode(), E_MEMO_FORMAT);
        EXPECT_EQ(putMemo(2, "refused"), 0);
        ASSERT_EQ(engine.close(wa), 1);
        writeBytes(memoPath, memo);
    }
}

TEST_F(MemoDamage, VariableTextWhoseRestIsNotInTheMemoFile) {
    // A table of other software with one text "V" field of width 10: four
    // bytes inline, then the block of the rest and the total length (20).
    // The block is 0 or past the end of the memo file: the inline part is
    // all there is.
    struct Case {
        const char* what;
        uint32_t block;
    };
    const Case cases[] = {{"block 0", 0}, {"block past the end", 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(32, 0);
        bytes[0] = 0x03;
        bytes[4] = 1;   // one record
        bytes[8] = 65;  // header: 32 + one descriptor + terminator
        bytes[10] = 11; // record: status byte + 10
        const uint8_t descriptor[32] = {'V', 'T', 'E', 'X', 'T', 0, 0, 0, 0, 0, 0, 'V', 0, 0, 0, 0, 10};
        bytes.insert(bytes.end(), descriptor, descriptor + 32);
        bytes.push_back(0x0D);
        const uint8_t record[11] = {' ', 'a', 'b', 'c', 'd', static_cast<uint8_t>(c.block),
                                    static_cast<uint8_t>(c.block >> 8), static_cast<uint8_t>(c.block >> 16),
                                    static_cast<uint8_t>(c.block >> 24), 20, 0};
        bytes.insert(bytes.end(), record, record + 11);
        bytes.push_back(0x1A);
        const std::string vpath = dir.path("VTEXT.DBF");
        writeBytes(vpath, bytes);
        writeBytes(dir.path("VTEXT.FPT"), memoBytes());
        WORKAREA* v = openTable(vpath, false, false, "V");
        ASSERT_EQ(engine.go(v, 1), 1);
        EXPECT_EQ(engine.getText(v, 1), "abcd");
        ASSERT_EQ(engine.close(v), 1);
    }
}

}  // namespace
}  // namespace vcdx::test

namespace vcdx::test {
namespace {

// A hand-made table with a variable text field of width 16: 10 bytes inline,
// then a 32-bit block number and a 16-bit total length; the rest of a long
// text lies at the start of that block of the memo file, without a header.
TEST_F(TableTest, VariableTextContinuesInTheMemoFile) {
    struct Row {
        const char* inlineText; // 10 bytes
        uint32_t block;
        int total;              // -1: six blanks
        std::string expected;
    };
    const std::string rest(1200, 'r');
    const std::vector<Row> rows = {
        {"short     ", 0, -1, "short     "},
        {"0123456789", 8, 25, "0123456789" + rest.substr(0, 15)},
        {"inline4   ", 8, 4, "inli"},
        {"logical   ", 8, 64003, "logical   "},
        {"capped    ", 8, 2000, "capped    " + rest.substr(0, 1013)}, // 1023 bytes in all
    };
    std::vector<uint8_t> table(97, 0);
    table[0] = 0xF5;
    table[8] = 97;
    table[10] = 21;
    const char* names[] = {"NAME", "NOTE"};
    const char types[] = {'C', 'V'};
    const uint8_t widths[] = {4, 16};
    for (int f = 0; f < 2; ++f) {
        std::memcpy(&table[32 + 32 * f], names[f], std::strlen(names[f]));
        table[32 + 32 * f + 11] = static_cast<uint8_t>(types[f]);
        table[32 + 32 * f + 16] = widths[f];
    }
    table[96] = 0x0D;
    for (const Row& r : rows) {
        std::vector<uint8_t> record(21, ' ');
        std::memcpy(&record[1], "ABCD", 4);
        std::memcpy(&record[5], r.inlineText, 10);
        if (r.total >= 0) {
            for (int k = 0; k < 4; ++k) record[15 + k] = static_cast<uint8_t>(r.block >> (8 * k));
            record[19] = static_cast<uint8_t>(r.total);
            record[20] = static_cast<uint8_t>(r.total >> 8);
        }
        table.insert(table.end(), record.begin(), record.end());
    }
    table[4] = static_cast<uint8_t>(rows.size());
    table.push_back(0x1A);
    std::vector<uint8_t> memo(512, 0);
    memo[3] = 8 + 19;
    memo[7] = 64;
    memo.insert(memo.end(), rest.begin(), rest.end());
    const std::string path = dir.path("VARS.DBF");
    writeBytes(path, table);
    writeBytes(dir.path("VARS.FPT"), memo);

    WORKAREA* wa = openTable(path);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(engine.go(wa, static_cast<int32_t>(i + 1)), 1);
        EXPECT_EQ(engine.getText(wa, 2), rows[i].expected);
        EXPECT_EQ(engine.getText(wa, 1), "ABCD");
    }
}

}  // namespace
}  // namespace vcdx::test
