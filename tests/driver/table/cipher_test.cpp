// The table cipher: key and stream against vectors worked out by hand from
// the cipher's definition, and whole tables enciphered and deciphered
// through the entry points, memos included.
#include "cipher.h"
#include "memo_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vcdx::test {
namespace {

std::string hex(const uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

TEST(CipherTest, KeysOfPasswords) {
    struct Case {
        const char* password;
        const char* key;
    } cases[] = {
        {"SECRET", "2721c86ccac1fdca"},
        {"password", "d95b7ef9d30d114c"},
        {"", "016d69b5113df905"},
        {"abcdefgh", "77f2fd2c6ff600b4"},
        {"abcdefghXYZ", "77f2fd2c6ff600b4"}, // only the first 8 count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        uint8_t key[kCipherKeySize];
        deriveCipherKey(c.password, key);
        EXPECT_EQ(hex(key, sizeof key), c.key);
    }
}

// Each vector enciphers the plaintext in place, checks the hex, then deciphers in place and
// expects the original text back, so encipher and decipher must be exact inverses under the same
// key.
TEST(CipherTest, StreamVectorsAndRoundTrip) {
    uint8_t secret[kCipherKeySize];
    deriveCipherKey("SECRET", secret);
    const uint8_t counting[kCipherKeySize] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const uint8_t* key;
        std::string plain;
        const char* enciphered;
    } cases[] = {
        // Seed 0x...F575 for this key: the first zero byte becomes 0x75.
        {counting, std::string(8, '\0'), "7588952c51740d9a"},
        {secret, "Hello, world", "34e00581dd67efb01fd6dc9c"},
        {secret, std::string(20, ' '), "2f36f1198008b0804be326e7016b4c1e8ab453b6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enciphered);
        // The text is copied into a vector because encipher and decipher rewrite the bytes where
        // they lie.
        std::vector<uint8_t> data(c.plain.begin(), c.plain.end());
        encipher(c.key, data.data(), data.size());
        EXPECT_EQ(hex(data.data(), data.size()), c.enciphered);
        decipher(c.key, data.data(), data.size());
        EXPECT_EQ(std::string(data.begin(), data.end()), c.plain);
    }
    // Every byte value survives the trip, whatever shift meets it.
    std::vector<uint8_t> all(256 * 3);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> original = all;
    encipher(secret, all.data(), all.size());
    // This only asks that at least one of the 768 bytes changed, which a stream of all zero shifts
    // would fail.
    EXPECT_NE(all, original);
    decipher(secret, all.data(), all.size());
    EXPECT_EQ(all, original);
}

// Built on MemoTest, whose engine, wa, path, memoPath and table helpers these tests use; fill()
// must run before expectContents() or the plain byte copies mean anything.
class TableCipherTest : public MemoTest {
protected:
    // With no area given, the fixture's current one is used; a null password is passed further
    // down to clear the key again.
    DBSTATUS setPassword(const char* password, WORKAREA* area = nullptr) {
        return engine.call<PFN_dbfSetPassword>(SLOT_dbfSetPassword, area ? area : wa, password);
    }
    DBSTATUS encrypt() { return engine.call<PFN_dbfEncryptDbf>(SLOT_dbfEncryptDbf, wa); }
    DBSTATUS decrypt() { return engine.call<PFN_dbfDecryptDbf>(SLOT_dbfDecryptDbf, wa); }
    // The argument goes in the VALUE's i32, the info call with selector 5 must return 1, and
    // whatever the call left in i32 is returned; after enciphering it reads 1, after deciphering
    // 0.
    int32_t info5(int32_t data) {
        VALUE v{};
        v.data.i32 = data;
        EXPECT_EQ(engine.call<PFN_dbfInfo>(SLOT_dbfInfo, wa, 5, &v), 1);
        return v.data.i32;
    }
    // Three records: titles, one text memo of several blocks, one short
    // text, a blob and a deleted record.
    void fill() {
        makeTable(64, 3);
        // With its header a blob is told from a text, and left as it is.
        engine.state().blobHeader = 1;
        const char* titles[] = {"Abbey", "Blue", "Kind of"};
        for (int r = 1; r <= 3; ++r) {
            ASSERT_EQ(engine.go(wa, r), 1);
            ASSERT_EQ(engine.putText(wa, 1, titles[r - 1]), 1);
        }
        // Record 1 gets the long memo and the blob, record 2 the short memo and the delete flag,
        // so enciphering must handle several memo shapes and a deleted record together.
        ASSERT_EQ(engine.go(wa, 1), 1);
        ASSERT_EQ(putMemo(2, longText), 1);
        ASSERT_EQ(putBlob(3, blob), 1);
        ASSERT_EQ(engine.go(wa, 2), 1);
        ASSERT_EQ(putMemo(2, "short"), 1);
        ASSERT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa), 1);
        // The table is closed so the plain bytes on disk are captured before any enciphering, then
        // reopened so each test starts with an open area.
        ASSERT_EQ(engine.close(wa), 1);
        plainTable = readBytes(path);
        plainMemo = readBytes(memoPath);
        wa = openTable(path);
    }
    void expectContents() {
        ASSERT_EQ(engine.go(wa, 1), 1);
        EXPECT_EQ(engine.getText(wa, 1), "Abbey     ");
        EXPECT_EQ(text(2), longText);
        EXPECT_EQ(get(3, VT_BLOB_MEMORY).bytes, std::string(blob.begin(), blob.end()));
        ASSERT_EQ(engine.go(wa, 2), 1);
        EXPECT_EQ(text(2), "short");
        EXPECT_TRUE(engine.deleted(wa));
        ASSERT_EQ(engine.go(wa, 3), 1);
        EXPECT_EQ(engine.getText(wa, 1), "Kind of   ");
    }

    // The 150-character run makes the memo span several blocks, and lets the test search the
    // enciphered memo file for "xxxxxxxx" to prove the text no longer stands in the clear.
    const std::string longText = std::string(150, 'x') + " and a tail";
    // The blob holds zero and 0xFF bytes, so a search for it in the memo file checks it was left
    // byte for byte as written.
    const std::vector<uint8_t> blob = {'@', 0, 1, 2, 0xFF, 'z'};
    std::vector<uint8_t> plainTable;
    std::vector<uint8_t> plainMemo;
};

TEST_F(TableCipherTest, EncipherReadDecipherGivesTheOriginalBytes) {
    fill();
    ASSERT_EQ(setPassword("Sesame"), 1);
    ASSERT_EQ(encrypt(), 1) << engine.lastCode();
    EXPECT_EQ(info5(0), 1);
    ASSERT_EQ(engine.go(wa, 2), 1);
    EXPECT_EQ(info5(1), 1);
    expectContents();
    // Closing writes everything out before the raw files are read.
    ASSERT_EQ(engine.close(wa), 1);

    const std::vector<uint8_t> table = readBytes(path);
    const std::vector<uint8_t> memo = readBytes(memoPath);
    // Sizes must match the plain copies: enciphering rewrites records and texts in place and adds
    // no bytes.
    ASSERT_EQ(table.size(), plainTable.size());
    ASSERT_EQ(memo.size(), plainMemo.size()) << "texts are enciphered where they stand";
    EXPECT_EQ(table[0], 0xF6);
    // Header and record lengths are read as little-endian 16-bit values at offsets 8 and 10 of the
    // header.
    const uint16_t headerLength = static_cast<uint16_t>(table[8] | (table[9] << 8));
    const uint16_t recordLength = static_cast<uint16_t>(table[10] | (table[11] << 8));
    const char statuses[] = {'E', 'D', 'E'};
    // Each record's first byte stays readable ('D' for the deleted record 2), while every byte
    // after it must differ from the plain record.
    for (int r = 0; r < 3; ++r) {
        const std::size_t at = headerLength + static_cast<std::size_t>(r) * recordLength;
        EXPECT_EQ(table[at], statuses[r]) << "record " << r + 1;
        EXPECT_NE(std::vector<uint8_t>(table.begin() + at + 1, table.begin() + at + recordLength),
                  std::vector<uint8_t>(plainTable.begin() + at + 1, plainTable.begin() + at + recordLength));
    }
    EXPECT_EQ(std::string(memo.begin(), memo.end()).find("xxxxxxxx"), std::string::npos);
    EXPECT_NE(std::string(memo.begin(), memo.end()).find(std::string(blob.begin(), blob.end())), std::string::npos)
        << "blobs are never enciphered";

    // Reopened with the same password, the contents read plainly; decrypt then restores both files
    // exactly.
    wa = openTable(path);
    ASSERT_EQ(setPassword("Sesame"), 1);
    expectContents();
    ASSERT_EQ(decrypt(), 1) << engine.lastCode();
    EXPECT_EQ(info5(0), 0);
    expectContents();
    ASSERT_EQ(engine.close(wa), 1);
    EXPECT_EQ(readBytes(path), plainTable);
    EXPECT_EQ(readBytes(memoPath), plainMemo);
}

TEST_F(TableCipherTest, WrongOrNoPasswordReadsGarbageAndChangesNothing) {
    fill();
    ASSERT_EQ(setPassword("Sesame"), 1);
    ASSERT_EQ(encrypt(), 1);
    ASSERT_EQ(engine.close(wa), 1);
    const std::vector<uint8_t> table = readBytes(path);
    const std::vector<uint8_t> memo = readBytes(memoPath);

    // A null entry means no password at all; the other two differ from the right one within their
    // first eight characters.
    for (const char* password : {static_cast<const char*>(nullptr), "sesame", "Sesame!!x"}) {
        SCOPED_TRACE(password ? password : "(none)");
        wa = openTable(path);
        if (password) {
            ASSERT_EQ(setPassword(password), 1);
        }
        // Every record's text and memo are read so that any write-back caused by reading would
        // show up in the byte comparison below.
        for (int r = 1; r <= 3; ++r) {
            ASSERT_EQ(engine.go(wa, r), 1);
            (void)engine.getText(wa, 1);
            (void)get(2, VT_MEMO);
        }
        ASSERT_EQ(engine.go(wa, 1), 1);
        EXPECT_NE(engine.getText(wa, 1), "Abbey     ");
        EXPECT_NE(text(2), longText);
        ASSERT_EQ(engine.close(wa), 1);
        // Reading under a wrong key must leave both files identical to their enciphered state.
        EXPECT_EQ(readBytes(path), table);
        EXPECT_EQ(readBytes(memoPath), memo);
    }
}

TEST_F(TableCipherTest, WithoutPasswordNothingHappensAndReadOnlyIsRefused) {
    fill();
    engine.clearReports();
    // Without a key, both calls return 0 and leave no report.
    EXPECT_EQ(encrypt(), 0);
    EXPECT_EQ(decrypt(), 0);
    EXPECT_TRUE(engine.reports().empty());
    ASSERT_EQ(engine.close(wa), 1);
    EXPECT_EQ(readBytes(path), plainTable);

    // This area is opened so that enciphering is refused with E_READ_ONLY, even though a password
    // is then set.
    wa = openTable(path, false, true);
    ASSERT_EQ(setPassword("Sesame"), 1);
    EXPECT_EQ(encrypt(), 0);
    EXPECT_EQ(engine.lastCode(), E_READ_ONLY);
    ASSERT_EQ(engine.close(wa), 1);
    EXPECT_EQ(readBytes(path), plainTable);
    EXPECT_EQ(readBytes(memoPath), plainMemo);
}

// With a key set before appending, new records and memos go to disk enciphered, without any
// encrypt call.
TEST_F(TableCipherTest, RecordsWrittenWithAKeyAreEnciphered) {
    makeTable(64, 0);
    ASSERT_EQ(setPassword("k"), 1);
    ASSERT_EQ(engine.append(wa), 1);
    ASSERT_EQ(engine.putText(wa, 1, "Plain?"), 1);
    ASSERT_EQ(putMemo(2, "a secret note"), 1);
    ASSERT_EQ(engine.append(wa), 1);
    ASSERT_EQ(engine.putText(wa, 1, "Gone"), 1);
    ASSERT_EQ(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa), 1);
    ASSERT_EQ(engine.go(wa, 1), 1);
    EXPECT_EQ(engine.getText(wa, 1), "Plain?    ");
    EXPECT_EQ(text(2), "a secret note");
    ASSERT_EQ(engine.close(wa), 1);

    const std::vector<uint8_t> table = readBytes(path);
    const std::string all(table.begin(), table.end());
    EXPECT_EQ(all.find("Plain?"), std::string::npos);
    EXPECT_EQ(all.find("Gone"), std::string::npos);
    const uint16_t headerLength = static_cast<uint16_t>(table[8] | (table[9] << 8));
    const uint16_t recordLength = static_cast<uint16_t>(table[10] | (table[11] << 8));
    // Status bytes stay plain: the first record is 'E' and the deleted second one is 'D'.
    EXPECT_EQ(table[headerLength], 'E');
    EXPECT_EQ(table[headerLength + recordLength], 'D');
    const std::vector<uint8_t> memo = readBytes(memoPath);
    EXPECT_EQ(std::string(memo.begin(), memo.end()).find("secret"), std::string::npos);

    // Clearing the key shows the stored bytes; setting it again reads the
    // current record anew, deciphered.
    wa = openTable(path);
    // Reopened with no password, the stored bytes of record 1 come back unreadable.
    ASSERT_EQ(engine.go(wa, 1), 1);
    EXPECT_NE(engine.getText(wa, 1), "Plain?    ");
    // Setting the password again changes what the current record reads without moving the record
    // pointer.
    ASSERT_EQ(setPassword("k"), 1);
    EXPECT_EQ(engine.getText(wa, 1), "Plain?    ");
    ASSERT_EQ(setPassword(nullptr), 1);
    EXPECT_NE(engine.getText(wa, 1), "Plain?    ");
}

}  // namespace
}  // namespace vcdx::test
