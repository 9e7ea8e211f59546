// Memo fields through the file: new memo files, texts, blobs and pictures
// written, closed, reopened and read back; where rewritten memos land; the
// refusals; soft breaks and word wrap; two writers of one shared memo file.
#include "memo_fixture.h"
#include "memo_text.h"

#include "os/file.h"

#include <filesystem>
#include <functional>

namespace vcdx::test {
namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

TEST_F(MemoTest, NewMemoFileHeader) {
    struct Case {
        uint16_t blockSize;
        uint32_t storedSize;
        uint32_t firstFree;
    };
    // 300 does not divide 512: the first free block is the first one wholly
    // past the header.
    const Case cases[] = {{64, 64, 8}, {512, 512, 1}, {1024, 1024, 1}, {300, 300, 2}, {1, 1, 512}, {0, 64, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockSize);
        makeTable(c.blockSize, 0, ("B" + std::to_string(c.blockSize) + ".DBF").c_str());
        ASSERT_EQ(engine.close(wa), 1);
        const auto table = readBytes(path);
        EXPECT_EQ(table[0], 0xF5);
        const auto memo = memoBytes();
        ASSERT_EQ(memo.size(), 512u);
        EXPECT_EQ(be32At(memo, 0), c.firstFree);
        EXPECT_EQ(be32At(memo, 4), c.storedSize);
        EXPECT_TRUE(std::all_of(memo.begin() + 8, memo.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST_F(MemoTest, TextsSurviveCloseAndReopen) {
    std::string high;
    for (int c = 1; c < 256; ++c)
        if (c != 0x8D) high += static_cast<char>(c);
    const std::vector<std::string> texts = {
        "x",
        std::string(55, 'a'),        // block header and text fill one block exactly
        std::string(56, 'b'),        // one byte into a second block
        "Side one\r\nSide two\r\n",
        high,
        std::string(5000, 'z'),
        std::string(65518, 'm'),     // the longest text memo
    };
    makeTable(64, static_cast<int>(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(engine.go(wa, static_cast<int32_t>(i + 1)), 1);
        ASSERT_EQ(putMemo(2, texts[i]), 1) << i;
    }
    reopen();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(engine.go(wa, static_cast<int32_t>(i + 1)), 1);
        Got kind = get(2, VT_ASK);
        ASSERT_EQ(kind.status, 1);
        EXPECT_EQ(kind.value.type, VT_MEMO);
        EXPECT_EQ(kind.value.extra, texts[i].size());
        EXPECT_EQ(kind.value.length, 10);
        EXPECT_EQ(text(2), texts[i]);
        EXPECT_FALSE(get(3, VT_MEMO).present); // the other memo field stays empty
    }
    ASSERT_EQ(engine.close(wa), 1);
    EXPECT_EQ(engine.outstandingBlocks(), 0);
}

TEST_F(MemoTest, RewrittenTextsReuseOneBlockOrGoToTheEnd) {
    struct Step {
        std::size_t length;
        uint32_t block;    // where the memo lands
        uint32_t nextFree; // header word afterwards
    };
    // Block size 64: a text needs ceil((n + 8) / 64) blocks. Only a
    // one-block text replaces a non-empty memo in place.
    const Step steps[] = {
        {100, 8, 10},  // new memo at the first free block, 2 blocks
        {50, 8, 10},   // one block: in place
        {90, 10, 12},  // two blocks: to the end, though the old room would do
        {56, 10, 12},  // exactly one block (64 bytes): in place
        {57, 12, 14},  // 65 bytes: to the end
    };
    makeTable(64, 1);
    char fill = 'a';
    for (const Step& s : steps) {
        SCOPED_TRACE(s.length);
        const std::string value(s.length, fill++);
        ASSERT_EQ(putMemo(2, value), 1);
        EXPECT_EQ(block(2), s.block);
        reopen();
        EXPECT_EQ(nextFree(), s.nextFree);
        EXPECT_EQ(text(2), value);
    }
}

TEST_F(MemoTest, RewrittenBlobsReuseTheirRoom) {
    struct Step {
        std::size_t length;
        uint32_t block;
    };
    // With the blob header on, a blob of n bytes stores n + 16; the old
    // memo's room is ceil(L / 64) blocks of its stored length L.
    const Step steps[] = {{200, 8}, {150, 8}, {300, 8 + 4}, {290, 12}, {0, 0}};
    makeTable(64, 1);
    engine.state().blobHeader = 1;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.length);
        std::vector<uint8_t> blob(s.length);
        for (std::size_t k = 0; k < blob.size(); ++k) blob[k] = static_cast<uint8_t>(k * 7 + s.length);
        ASSERT_EQ(putBlob(3, blob), 1);
        EXPECT_EQ(block(3), s.block);
        Got back = get(3, VT_BLOB_MEMORY);
        ASSERT_EQ(back.status, 1);
        EXPECT_EQ(back.bytes, std::string(blob.begin(), blob.end()));
    }
    EXPECT_EQ(reference(3), std::string(10, ' ')); // an empty blob leaves no memo
}

TEST_F(MemoTest, Refusals) {
    makeTable(64, 1);
    engine.state().blobHeader = 1;
    ASSERT_EQ(putMemo(2, "kept"), 1);
    ASSERT_EQ(putBlob(3, {1, 2, 3}), 1);
    const std::string emptyFile = dir.path("empty.bmp");
    writeBytes(emptyFile, {});

    struct Case {
        const char* what;
        std::function<DBSTATUS()> call;
        int16_t code;
    };
    const Case cases[] = {
        {"text too long", [&] { return putMemo(2, std::string(65519, 'x')); }, E_MEMO_TOO_LONG},
        {"text over a blob", [&] { return putMemo(3, "words"); }, E_MEMO_REQUIRED},
        {"memo text into C", [&] { return putMemo(1, "words"); }, E_MEMO_REQUIRED},
        {"memo text from C", [&] { return get(1, VT_MEMO).status; }, E_MEMO_REQUIRED},
        {"blob from C", [&] { return get(1, VT_BLOB_MEMORY).status; }, E_MEMO_REQUIRED},
        {"picture of a text", [&] { return get(2, VT_PICTURE).status; }, E_BITMAP_REQUIRED},
        {"picture of a blob", [&] { return get(3, VT_PICTURE).status; }, E_BITMAP_REQUIRED},
        {"missing picture file", [&] { return putFile(3, VT_PICTURE, dir.path("none.bmp")); }, E_FILE_OPEN},
        {"empty blob file", [&] { return putFile(3, VT_BLOB_FILE, emptyFile); }, E_SEEK_ZERO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.clearReports();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(engine.lastCode(), c.code);
    }
    // Every refused write left the fields as they were.
    EXPECT_EQ(text(2), "kept");
    EXPECT_EQ(get(3, VT_BLOB_MEMORY).bytes, std::string("\x01\x02\x03", 3));

    // A text starting with '@' and no blob header is of no known kind.
    engine.state().blobHeader = 0;
    ASSERT_EQ(putBlob(3, bytesOf("@notablob")), 1);
    engine.clearReports();
    EXPECT_EQ(get(3, VT_BLOB_MEMORY).status, 0);
    EXPECT_EQ(engine.lastCode(), E_BLOB_REQUIRED);
    EXPECT_EQ(text(3), "@notablob");
}

TEST_F(MemoTest, EmptyTextClearsTheField) {
    makeTable(64, 1);
    ASSERT_EQ(putMemo(2, "Liner notes"), 1);
    EXPECT_EQ(block(2), 8u);
    ASSERT_EQ(putMemo(2, ""), 1);
    EXPECT_EQ(reference(2), std::string(10, ' '));
    reopen();
    EXPECT_EQ(reference(2), std::string(10, ' '));
    Got g = get(2, VT_MEMO);
    EXPECT_EQ(g.status, 1);
    EXPECT_FALSE(g.present);
    Got kind = get(2, VT_ASK);
    EXPECT_EQ(kind.value.type, VT_MEMO);
    EXPECT_EQ(kind.value.extra, 0u);
}

TEST_F(MemoTest, SoftBreaksAndWordWrapOnReading) {
    makeTable(64, 1);
    ASSERT_EQ(putMemo(2, "one\x8D\ntwo"), 1);
    reopen();
    Got plain = get(2, VT_MEMO);
    EXPECT_EQ(plain.bytes, "one two");
    EXPECT_EQ(plain.value.extra, 7u);
    Got kind = get(2, VT_ASK);
    EXPECT_EQ(kind.value.extra, 8u); // as stored

    ASSERT_EQ(putMemo(2, "the quick brown fox jumps\r\nover"), 1);
    EXPECT_EQ(text(2, 9), "the quick brown fox jumps\r\nover"); // below 10: as stored
    EXPECT_EQ(text(2, 10), "the quick\r\nbrown fox\r\njumps\r\nover");
}

TEST(MemoWordWrap, Lines) {
    struct Case {
        const char* in;
        std::size_t width;
        const char* out;
    };
    const Case cases[] = {
        {"", 10, ""},
        {"short", 10, "short"},
        {"exactly 10", 10, "exactly 10"},
        {"eleven char", 10, "eleven\r\nchar"},
        {"abcdefghijklmnop", 10, "abcdefghij\r\nklmnop"},          // no space: cut at the width
        {"one\rtwo\nthree\r\nfour", 10, "one\r\ntwo\r\nthree\r\nfour"}, // every hard break kept
        {"ends with break\r\n", 10, "ends with\r\nbreak\r\n"},
        {"a b c d e f g h i j k l", 10, "a b c d e\r\nf g h i j\r\nk l"},
        {" lead space here", 10, " lead\r\nspace here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(wordWrap(c.in, c.width), c.out);
    }
}

TEST_F(MemoTest, BlobsFromMemoryWithAndWithoutTheBlobHeader) {
    makeTable(64, 1);
    const std::vector<uint8_t> bytes = {'P', 0, 1, 0xFF, 0x1A, 'Q'};
    engine.state().blobHeader = 0;
    ASSERT_EQ(putBlob(2, bytes), 1);
    engine.state().blobHeader = 1;
    ASSERT_EQ(putBlob(3, bytes), 1);
    reopen();

    Got bare = get(2, VT_ASK);
    EXPECT_EQ(bare.value.type, VT_MEMO); // no blob header and no '@': a text
    EXPECT_EQ(bare.value.extra, bytes.size());
    EXPECT_EQ(get(2, VT_BLOB_MEMORY).bytes, std::string(bytes.begin(), bytes.end()));

    Got headed = get(3, VT_ASK);
    EXPECT_EQ(headed.value.type, VT_BLOB_FILE);
    EXPECT_EQ(headed.value.extra, bytes.size());
    EXPECT_EQ(get(3, VT_BLOB_MEMORY).bytes, std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(get(3, VT_MEMO).present); // a blob has no text
    const auto memo = memoBytes();
    const std::size_t at = 64u * block(3);
    EXPECT_EQ(std::string(memo.begin() + at + 8, memo.begin() + at + 16), "@R_BLOB@");
}

// A bitmap file: 14-byte file header, then a 40-byte info header and pixels.
std::vector<uint8_t> tinyBitmap() {
    std::vector<uint8_t> bmp(14 + 40 + 4, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[2] = static_cast<uint8_t>(bmp.size());
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[18] = 1;
    bmp[22] = 1;
    bmp[26] = 1;
    bmp[28] = 24;
    bmp[54] = 0x11;
    bmp[55] = 0x22;
    bmp[56] = 0x33;
    return bmp;
}

struct Handed {
    std::string bitmap;
    uint32_t owner = 0;
    int calls = 0;
};
Handed g_handed;

int16_t VCDX_API takePicture(const uint8_t* bitmap, uint32_t length, uint32_t owner) {
    g_handed.bitmap.assign(reinterpret_cast<const char*>(bitmap), length);
    g_handed.owner = owner;
    ++g_handed.calls;
    return 1;
}

TEST_F(MemoTest, PicturesAndBlobFiles) {
    makeTable(64, 1);
    const auto bmp = tinyBitmap();
    const std::string bmpPath = dir.path("cover.bmp");
    writeBytes(bmpPath, bmp);
    // Bigger than one transfer of the file layer.
    std::vector<uint8_t> large(200000);
    for (std::size_t k = 0; k < large.size(); ++k) large[k] = static_cast<uint8_t>(k % 251);
    const std::string largePath = dir.path("large.bin");
    writeBytes(largePath, large);

    ASSERT_EQ(putFile(3, VT_PICTURE, bmpPath), 1);
    ASSERT_EQ(putFile(2, VT_BLOB_FILE, largePath), 1);
    reopen();

    Got kind = get(3, VT_ASK);
    EXPECT_EQ(kind.value.type, VT_PICTURE);
    EXPECT_EQ(kind.value.extra, bmp.size());
    EXPECT_FALSE(get(3, VT_MEMO).present);
    // Nobody connected: the picture comes back as the bitmap file's bytes.
    Got file = get(3, VT_PICTURE, 77);
    ASSERT_EQ(file.status, 1);
    EXPECT_EQ(file.bytes, std::string(bmp.begin(), bmp.end()));
    EXPECT_EQ(get(3, VT_BLOB_MEMORY).bytes, std::string(bmp.begin(), bmp.end()));

    // Connected: the program gets the bitmap without its file header.
    g_handed = {};
    engine.services().slot[SVC_PICTURE] = reinterpret_cast<VCDX_PROC>(&takePicture);
    VALUE v{};
    v.type = VT_PICTURE;
    v.length = 77;
    ASSERT_EQ(engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, uint16_t{3}, &v), 1);
    engine.services().slot[SVC_PICTURE] = nullptr;
    EXPECT_EQ(v.data.i32, 1);
    EXPECT_EQ(g_handed.calls, 1);
    EXPECT_EQ(g_handed.owner, 77u);
    EXPECT_EQ(g_handed.bitmap, std::string(bmp.begin() + 14, bmp.end()));

    Got big = get(2, VT_ASK);
    EXPECT_EQ(big.value.type, VT_BLOB_FILE);
    EXPECT_EQ(big.value.extra, large.size());
    EXPECT_EQ(get(2, VT_BLOB_MEMORY).bytes, std::string(large.begin(), large.end()));
    ASSERT_EQ(engine.close(wa), 1);
    EXPECT_EQ(engine.outstandingBlocks(), 0);
}

TEST_F(MemoTest, AppendedCopyStartsWithoutMemos) {
    makeTable(64, 1);
    ASSERT_EQ(putMemo(2, "first"), 1);
    ASSERT_EQ(engine.append(wa, 1), 1);
    EXPECT_EQ(reference(2), std::string(10, ' '));
    ASSERT_EQ(putMemo(2, "second"), 1);
    reopen();
    EXPECT_EQ(text(2), "first");
    ASSERT_EQ(engine.go(wa, 2), 1);
    EXPECT_EQ(text(2), "second");
}

TEST_F(MemoTest, MissingMemoFile) {
    makeTable(64, 1);
    ASSERT_EQ(engine.putText(wa, 1, "Title"), 1);
    ASSERT_EQ(putMemo(2, "lost"), 1);
    ASSERT_EQ(engine.close(wa), 1);
    std::filesystem::remove(memoPath);
    // The table opens; its other fields read; the memo names its file.
    wa = openTable(path);
    EXPECT_EQ(engine.getText(wa, 1), "Title     ");
    engine.clearReports();
    EXPECT_EQ(get(2, VT_MEMO).status, 0);
    EXPECT_EQ(engine.lastCode(), E_FILE_OPEN);
    EXPECT_NE(engine.reports().back().text.find("MUSIC.FPT"), std::string::npos);
    EXPECT_EQ(get(3, VT_MEMO).status, 1); // an empty memo needs no file
}

TEST_F(MemoTest, LowerCaseMemoFileOfOtherPrograms) {
    makeTable(64, 1);
    ASSERT_EQ(putMemo(2, "found"), 1);
    ASSERT_EQ(engine.close(wa), 1);
    std::filesystem::rename(memoPath, dir.path("MUSIC.fpt"));
    wa = openTable(path);
    EXPECT_EQ(text(2), "found");
}

TEST_F(MemoTest, SharedWritersAllocateFromTheFileHeader) {
    makeTable(64, 0);
    ASSERT_EQ(engine.close(wa), 1);
    WORKAREA* a = openTable(path, true, false, "A");
    WORKAREA* b = openTable(path, true, false, "B");
    // Alternate appends and memos; each writer must see the other's
    // allocations, or one memo would land on top of another.
    for (int i = 0; i < 6; ++i) {
        WORKAREA* w = i % 2 ? b : a;
        ASSERT_EQ(engine.append(w), 1);
        ASSERT_EQ(putMemo(2, std::string(70 + i, static_cast<char>('a' + i)), w), 1);
        ASSERT_EQ(engine.call<PFN_dbfFlush>(SLOT_dbfFlush, w), 1);
    }
    ASSERT_EQ(engine.close(a), 1);
    ASSERT_EQ(engine.close(b), 1);
    wa = openTable(path);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(engine.go(wa, i + 1), 1);
        EXPECT_EQ(text(2), std::string(70 + i, static_cast<char>('a' + i))) << i;
    }
    EXPECT_EQ(nextFree(), 8u + 6 * 2);
}

TEST_F(MemoTest, BusyMemoHeaderLockStopsASharedWrite) {
    makeTable(64, 1);
    ASSERT_EQ(putMemo(2, "before"), 1);
    ASSERT_EQ(engine.close(wa), 1);
    wa = openTable(path, true);
    ASSERT_EQ(engine.go(wa, 1), 1);
    auto other = os::File::open(memoPath, os::Disposition::OpenExisting, os::Share::Shared, false);
    ASSERT_TRUE(other);
    ASSERT_EQ(other->lock(0x40000000, 1), os::LockResult::Locked);
    engine.state().lockRetrySeconds = 1;
    engine.clearReports();
    EXPECT_EQ(putMemo(2, "after, much longer than one block of sixty-four bytes of memo"), 0);
    EXPECT_EQ(engine.lastCode(), E_LOCK);
    EXPECT_EQ(text(2), "before");
    ASSERT_TRUE(other->unlock(0x40000000, 1));
    EXPECT_EQ(putMemo(2, "after"), 1);
    EXPECT_EQ(text(2), "after");
}

// Some writers leave a 263-byte area between the terminator and the first
// record and count it in the header length: the fields end at the 0x0D.
TEST_F(MemoTest, AreaAfterTheDescriptorsIsNoField) {
    makeTable(64, 1);
    ASSERT_EQ(engine.putText(wa, 1, "Blue Train"), 1);
    ASSERT_EQ(putMemo(2, "Recorded 1957"), 1);
    ASSERT_EQ(engine.close(wa), 1);
    auto bytes = readBytes(path);
    const std::size_t headerLength = bytes[8] | (bytes[9] << 8);
    ASSERT_EQ(bytes[headerLength - 1], 0x0D);
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(headerLength), 263, uint8_t{0});
    bytes[8] = static_cast<uint8_t>((headerLength + 263) & 0xFF);
    bytes[9] = static_cast<uint8_t>((headerLength + 263) >> 8);
    writeBytes(path, bytes);

    wa = openTable(path);
    uint16_t fields = 0;
    ASSERT_EQ(engine.call<PFN_dbfFieldCount>(SLOT_dbfFieldCount, wa, &fields), 1);
    EXPECT_EQ(fields, 3);
    EXPECT_EQ(engine.getText(wa, 1), "Blue Train");
    EXPECT_EQ(text(2), "Recorded 1957");
    ASSERT_EQ(engine.append(wa), 1);
    ASSERT_EQ(putMemo(2, "second"), 1);
    reopen();
    ASSERT_EQ(engine.go(wa, 2), 1);
    EXPECT_EQ(text(2), "second");
    const auto after = readBytes(path);
    EXPECT_EQ(after.size(), headerLength + 263 + 2 * 31 + 1); // the area kept, two records, end mark
}

// Enough memos that the memo file outgrows the first cache blocks; shared
// tables go to the file directly, exclusive ones through the block cache.
TEST_F(MemoTest, ManyMemosReadBackThroughCacheAndFile) {
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "exclusive");
        makeTable(64, 0, shared ? "SHARED.DBF" : "EXCL.DBF");
        if (shared) reopen(true);
        auto textOf = [](int i) {
            std::string t(1024, ' ');
            for (std::size_t k = 0; k < t.size(); ++k) t[k] = static_cast<char>('a' + (i * 7 + k * 13) % 26);
            return t;
        };
        const int count = 600;
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(engine.append(wa), 1);
            ASSERT_EQ(putMemo(2, textOf(i)), 1) << i;
        }
        reopen();
        int wrong = 0;
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(engine.go(wa, i + 1), 1);
            if (text(2) != textOf(i) && wrong++ < 3) ADD_FAILURE() << "record " << i + 1 << " block " << block(2);
        }
        EXPECT_EQ(wrong, 0);
        ASSERT_EQ(engine.close(wa), 1);
    }
}

}  // namespace
}  // namespace vcdx::test
