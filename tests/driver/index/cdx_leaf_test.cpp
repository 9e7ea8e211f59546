// Key encodings, the compact leaf codec and the page layouts, tested by
// round trips and by hand-made pages with their bytes written out.
#include "compact_leaf.h"
#include "index_page.h"
#include "key_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vcdx::index {
namespace {

// std::string compares chars as unsigned bytes, so EXPECT_LT on these strings checks byte order,
// as an index compares keys.
std::string bytesOf(const std::array<uint8_t, kNumberKeyLength>& key) { return std::string(key.begin(), key.end()); }

TEST(KeyEncoding, NumbersSortBytewiseInNumericOrder) {
    const std::vector<double> values = {-HUGE_VAL, -1e300, -12345.5, -1, -0.5, -1e-300, 0,
                                        1e-300,    0.25,   1,        2,  1e15, 1e300,   HUGE_VAL};
    // Only adjacent pairs are compared. The last value, HUGE_VAL, is encoded for its pair but
    // never round-tripped through decodeNumber.
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        SCOPED_TRACE(values[i]);
        EXPECT_LT(bytesOf(encodeNumber(values[i])), bytesOf(encodeNumber(values[i + 1])));
        const auto key = encodeNumber(values[i]);
        // Exact equality: decoding must give back the same double, not just a close one.
        EXPECT_EQ(decodeNumber(key.data()), values[i]);
    }
}

TEST(KeyEncoding, BothZerosMakeOneKey) {
    // Both zeros map to these bytes, so a key built from -0.0 finds rows stored with 0.0.
    const std::array<uint8_t, 8> expected = {0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(encodeNumber(0.0), expected);
    EXPECT_EQ(encodeNumber(-0.0), expected);
}

TEST(KeyEncoding, KnownBytes) {
    // 1.0 = 3FF0 0000 0000 0000 gets the sign bit; -1.0 = BFF0... inverted.
    const std::array<uint8_t, 8> one = {0xBF, 0xF0, 0, 0, 0, 0, 0, 0};
    const std::array<uint8_t, 8> minusOne = {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(encodeNumber(1.0), one);
    EXPECT_EQ(encodeNumber(-1.0), minusOne);
}

// Character keys drop their trailing spaces, so an all-space key prints as an empty string. A date
// key of 0 also prints empty. 2440588 + 59 lands on 1 March because January and a non-leap
// February add up to 31 + 28 = 59 days.
TEST(KeyEncoding, KeysPrintByType) {
    struct Case {
        KeyType type;
        std::string key;
        std::string text;
    } const cases[] = {
        {KeyType::Character, "ABBA      ", "ABBA"},
        {KeyType::Character, "          ", ""},
        {KeyType::Numeric, bytesOf(encodeNumber(-12.5)), "-12.5"},
        {KeyType::Numeric, bytesOf(encodeNumber(1e6)), "1000000"},
        {KeyType::Date, bytesOf(encodeDate(2451545)), "2000-01-01"},
        {KeyType::Date, bytesOf(encodeDate(kJulianOffset + 1)), "0001-01-01"},
        {KeyType::Date, bytesOf(encodeDate(2440588 + 59)), "1970-03-01"},
        {KeyType::Date, bytesOf(encodeDate(0)), ""},
        {KeyType::Logical, "T", "T"},
        {KeyType::Logical, "F", "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(keyText(c.type, c.key), c.text);
    }
}

// d is the number of bits that holds the key length. r is at least 12 bits and the record count's
// own width, then widened until r + 2d fills whole bytes. For key length 16 and 1000000 records: d
// 5, r 20, 30 bits round up to 4 bytes, so r becomes 32 - 10 = 22.
TEST(LeafWidths, FromKeyLengthAndRecordCount) {
    struct Case {
        std::size_t keyLength;
        uint64_t records;
        unsigned r, d, n;
    } const cases[] = {
        {10, 0, 16, 4, 3},          // 12 bits at least, widened to fill 3 bytes
        {10, 4095, 16, 4, 3},
        {10, 70000, 24, 4, 4},      // 17 bits widened to 24
        {8, 100, 16, 4, 3},         // key length 8 needs 4 bits
        {7, 100, 18, 3, 3},
        {16, 1000000, 22, 5, 4},
        {240, 1000, 16, 8, 4},      // mask 255
        {1, 1, 14, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyLength);
        const LeafWidths w = leafWidthsFor(c.keyLength, c.records);
        EXPECT_EQ(w.recordBits, c.r);
        EXPECT_EQ(w.duplicateBits, c.d);
        // The duplicate and trailing fields always get the same width.
        EXPECT_EQ(w.trailingBits, c.d);
        EXPECT_EQ(w.entryBytes, c.n);
        // Both masks are all ones across their field, for example 16 record bits give 0xFFFF.
        EXPECT_EQ(w.recordMask, (uint64_t{1} << c.r) - 1);
        EXPECT_EQ(w.duplicateMask, (1u << c.d) - 1);
    }
}

// Writes keys into leaves until each is full, decodes every leaf and
// compares with the input.
void roundTrip(std::size_t keyLength, uint8_t pad, const LeafWidths& widths, const std::vector<LeafKey>& keys) {
    // The writer is used as constructed for the first leaf; later leaves come from reset with leaf
    // attributes and no links.
    LeafWriter writer(keyLength, pad, widths);
    std::vector<LeafKey> decoded, part;
    std::string why;
    auto flush = [&] {
        ASSERT_TRUE(decodeLeaf(writer.page(), keyLength, pad, part, why)) << why;
        // The page's free-space field at byte 12 must agree with what the writer itself reports.
        EXPECT_EQ(readLe16(&writer.page()[12]), writer.freeBytes());
        decoded.insert(decoded.end(), part.begin(), part.end());
    };
    for (const LeafKey& key : keys) {
        // add returns false when the key does not fit, and the full leaf is then decoded and a
        // fresh one started.
        if (writer.add(reinterpret_cast<const uint8_t*>(key.key.data()), key.record)) continue;
        // An empty leaf that refuses a key fails here instead of flushing empty pages without end.
        ASSERT_GT(writer.keyCount(), 0u);
        flush();
        writer.reset(kAttributeLeaf, kNoPage, kNoPage);
        ASSERT_TRUE(writer.add(reinterpret_cast<const uint8_t*>(key.key.data()), key.record));
    }
    // The last, partly filled leaf is decoded here, since the loop only flushes full ones.
    flush();
    ASSERT_EQ(decoded.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(decoded[i].key, keys[i].key) << i;
        EXPECT_EQ(decoded[i].record, keys[i].record) << i;
    }
}

TEST(CompactLeaf, RoundTripsSortedKeysOfEveryShape) {
    // A fixed seed makes the same 400 keys on every run.
    std::mt19937 random(7);
    struct Case {
        const char* name;
        std::size_t keyLength;
        uint8_t pad;
        LeafWidths widths;
    } const cases[] = {
        {"short text, 2-bit record field", 3, ' ', [] {
             // A 2-bit record field holds only records 0 to 3, which makes the record masking
             // below matter.
             LeafWidths w{2, 2, 2, 1, 3, 3, 3};  // r + d + t = 6 of 8 bits
             return w;
         }()},
        {"text 10", 10, ' ', leafWidthsFor(10, 500)},
        {"text 100", 100, ' ', leafWidthsFor(100, 70000)},
        {"text 240", 240, ' ', leafWidthsFor(240, 16'000'000)},
        {"numbers", 8, 0, leafWidthsFor(8, 5000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LeafKey> keys;
        for (int i = 0; i < 400; ++i) {
            LeafKey key;
            // Records are masked to the case's record field, so every record fits its entry.
            key.record = static_cast<uint32_t>(random()) & c.widths.recordMask;
            // used runs from 0 to the key length, so some keys are all pad and some have no pad at
            // all.
            std::size_t used = random() % (c.keyLength + 1);  // all-pad keys too
            for (std::size_t j = 0; j < used; ++j) key.key += static_cast<char>("AAB\x01z"[random() % 5]);
            key.key.resize(c.keyLength, static_cast<char>(c.pad));
            keys.push_back(key);
        }
        // Only keys are sorted, so records of equal keys keep an arbitrary order; roundTrip
        // compares against exactly this order.
        std::sort(keys.begin(), keys.end(), [](const LeafKey& a, const LeafKey& b) { return a.key < b.key; });
        roundTrip(c.keyLength, c.pad, c.widths, keys);
    }
}

// Bulk-built leaves take the narrowest widths their own keys need: every
// leaf decodes to its keys, its widths hold its records and counts, no leaf
// is wider than the build's widths, a leaf that gains nothing from narrow
// counts gets the build's widths exactly, and the leaves never outnumber
// those of the fixed widths.
TEST(LeafPacker, NarrowestWidthsPerLeaf) {
    struct Case {
        const char* name;
        std::size_t keyLength;
        uint8_t pad;
        uint64_t records;
        // The shared prefix is made of 'P' bytes, so every key after the first duplicates at least
        // prefix bytes.
        std::size_t prefix;    // bytes every key shares (long duplicate counts)
        std::size_t text;      // longest significant part after the prefix
        const char* letters;
        unsigned entryBytes;   // of every full leaf; 0 = not checked
        bool widest;           // some leaves need the build's widths
    } const cases[] = {
        // r 20, d 5, t 7 fill 4 bytes where the build's widths take 5
        {"short titles in a long field", 100, ' ', 1'000'000, 0, 30, "ABCDEFGHIJKLMNOP ", 4, false},
        // 64 shared bytes and 32 pad bytes need 7 + 6 bits: with records of
        // 20 bits that is the build's widths; leaves of small records only
        // (the first of a run of equal keys) still save a byte
        {"long shared prefixes", 100, ' ', 1'000'000, 64, 4, "AB", 0, true},
        {"few records, 12 bits", 10, ' ', 4000, 0, 10, "ABCD", 0, true},
        {"blank keys", 12, ' ', 70'000, 0, 0, "A", 0, false},
        {"numbers padded with zero", 8, 0, 300'000, 0, 8, "\x01\x02\x80\xff", 0, false},
        {"bytes below the pad", 20, ' ', 5000, 0, 20, "\x01\x1f !A", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(11);
        const std::size_t letters = std::strlen(c.letters);
        std::vector<LeafKey> keys;
        for (int i = 0; i < 3000; ++i) {
            LeafKey key;
            // Records run from 1 to c.records, so some leaves hold only small records and can take
            // a narrower record field.
            key.record = static_cast<uint32_t>(1 + random() % c.records);
            key.key.assign(c.prefix, 'P');
            // With text 0 every key is pure pad, as in the blank-keys case.
            const std::size_t used = c.text ? random() % (c.text + 1) : 0;
            for (std::size_t j = 0; j < used; ++j) key.key += c.letters[random() % letters];
            key.key.resize(c.keyLength, static_cast<char>(c.pad));
            keys.push_back(key);
        }
        // Equal keys are ordered by record, so a run of equal keys starts with its smallest
        // record.
        std::sort(keys.begin(), keys.end(), [](const LeafKey& a, const LeafKey& b) {
            return a.key != b.key ? a.key < b.key : a.record < b.record;
        });

        // widest is what LeafWriter would use for the whole build; each packed leaf is checked
        // against it.
        const LeafWidths widest = leafWidthsFor(c.keyLength, c.records);
        LeafPacker packer(c.keyLength, c.pad, widest);
        packer.reset(kNoPage);
        std::vector<LeafKey> decoded, part;
        std::size_t leaves = 0, widestLeaves = 0;
        auto close = [&](bool last) {
            const Page& page = packer.finish(kAttributeLeaf, kNoPage);
            std::string why;
            std::size_t freeBytes = 0;
            ASSERT_TRUE(decodeLeaf(page, c.keyLength, c.pad, part, why, &freeBytes)) << why;
            EXPECT_EQ(readLe16(&page[12]), freeBytes);
            // Bytes 20 to 23 of a leaf hold r, d, t and n, the widths the packer chose for this
            // leaf alone.
            const unsigned r = page[20], d = page[21], t = page[22], n = page[23];
            EXPECT_LE(n, widest.entryBytes);
            EXPECT_LE(r + d + t, 8 * n);
            // Together with the line above, the fields must end inside the last entry byte: n
            // bytes hold r+d+t, but n-1 would not.
            EXPECT_GT(r + d + t, 8 * n - 8);  // no whole byte wasted
            // The last leaf may be partly filled with fewer or other keys, so only full leaves are
            // held to entryBytes.
            if (!last && c.entryBytes) {
                EXPECT_EQ(n, c.entryBytes);
            }
            // A leaf as wide as the build gains nothing from narrowing, so it must carry exactly
            // the build's widths.
            if (n == widest.entryBytes) {
                ++widestLeaves;
                EXPECT_EQ(r, widest.recordBits);
                EXPECT_EQ(d, widest.duplicateBits);
                EXPECT_EQ(t, widest.trailingBits);
            }
            decoded.insert(decoded.end(), part.begin(), part.end());
            ++leaves;
        };
        for (const LeafKey& key : keys) {
            if (packer.add(reinterpret_cast<const uint8_t*>(key.key.data()), key.record)) continue;
            close(false);
            packer.reset(kNoPage);
            ASSERT_TRUE(packer.add(reinterpret_cast<const uint8_t*>(key.key.data()), key.record));
        }
        close(true);
        if (c.widest) {
            EXPECT_GT(widestLeaves, 0u);
        }
        ASSERT_EQ(decoded.size(), keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            ASSERT_EQ(decoded[i].key, keys[i].key) << i;
            ASSERT_EQ(decoded[i].record, keys[i].record) << i;
        }

        LeafWriter fixed(c.keyLength, c.pad, widest);
        // Counting starts at 1 for the leaf in use before the first add fails.
        std::size_t fixedLeaves = 1;
        for (const LeafKey& key : keys) {
            if (fixed.add(reinterpret_cast<const uint8_t*>(key.key.data()), key.record)) continue;
            ++fixedLeaves;
            fixed.reset(kAttributeLeaf, kNoPage, kNoPage);
            ASSERT_TRUE(fixed.add(reinterpret_cast<const uint8_t*>(key.key.data()), key.record));
        }
        // Narrower entries fit more keys per page, so packing per leaf may never need more leaves
        // than fixed widths.
        EXPECT_LE(leaves, fixedLeaves);
    }
}

TEST(LeafPacker, EmptyLeafGetsTheBuildsWidths) {
    const LeafWidths widest = leafWidthsFor(100, 1'000'000);
    LeafPacker packer(100, ' ', widest);
    packer.reset(kNoPage);
    const Page& page = packer.finish(kAttributeLeaf | kAttributeRoot, kNoPage);
    // Leaf together with root reads back as 3 in the attribute field.
    EXPECT_EQ(readLe16(&page[0]), 3);
    // 488 free bytes: the 512-byte page less the 24 header bytes, since entries begin at byte 24.
    EXPECT_EQ(readLe16(&page[12]), 488);
    EXPECT_EQ(readLe32(&page[14]), widest.recordMask);
    EXPECT_EQ(page[20], widest.recordBits);
    EXPECT_EQ(page[23], widest.entryBytes);
}

TEST(CompactLeaf, KnownBytesOfTwoKeys) {
    // Key length 10, widths r 16 d 4 t 4: entries are 3 bytes.
    LeafWriter writer(10, ' ', directoryRootWidths());
    writer.reset(kAttributeLeaf | kAttributeRoot, kNoPage, kNoPage);
    ASSERT_TRUE(writer.add(reinterpret_cast<const uint8_t*>("ABC       "), 1536));
    ASSERT_TRUE(writer.add(reinterpret_cast<const uint8_t*>("ABD       "), 2560));
    // This key is all pad and keeps record 7; its trailing count of 10 is the whole key length.
    ASSERT_TRUE(writer.add(reinterpret_cast<const uint8_t*>("          "), 7));
    const Page& page = writer.page();
    // The attribute field also gives 3 here, from leaf plus root.
    EXPECT_EQ(readLe16(&page[0]), 3);
    EXPECT_EQ(readLe16(&page[2]), 3);
    // "ABC": record 0x0600, dup 0, trail 7 -> 0x70 0600
    EXPECT_EQ(page[24], 0x00);
    // The record is stored low byte first, so 1536 (0x0600) is written as 00 06 and the third byte
    // holds trailing count << 4 | duplicate count.
    EXPECT_EQ(page[25], 0x06);
    EXPECT_EQ(page[26], 0x70);
    // "ABD": record 0x0A00, dup 2, trail 7 -> 0x72 0A00
    EXPECT_EQ(page[27], 0x00);
    EXPECT_EQ(page[28], 0x0A);
    EXPECT_EQ(page[29], 0x72);
    // all spaces: dup 0 (nothing significant to share), trail 10 -> 0xA0 0007
    EXPECT_EQ(page[30], 0x07);
    EXPECT_EQ(page[32], 0xA0);
    // Key bytes fill from the page end backwards: "ABC" at 509 to 511, then only "D" for the
    // second key after its 2 shared bytes, and nothing for the all-space key.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&page[508]), 4), "DABC");
    // 3 entries of 3 bytes plus 4 stored key bytes come out of the 488: 488 - 9 - 4 = 475.
    EXPECT_EQ(readLe16(&page[12]), 488 - 9 - 4);
}

// Other readers rebuild shared bytes from the previous key's stored bytes
// only, so bytes in the previous key's trailing pad are never shared.
TEST(CompactLeaf, NothingIsSharedWithThePreviousKeysPad) {
    struct Case {
        const char* previous;
        const char* next;
        unsigned duplicate;
    } const cases[] = {
        {"          ", "   X      ", 0},
        {"AB        ", "AB  X     ", 2},
        {"AB  X     ", "AB  Y     ", 4},
        {"ABC       ", "ABC       ", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        LeafWriter writer(10, ' ', directoryRootWidths());
        ASSERT_TRUE(writer.add(reinterpret_cast<const uint8_t*>(c.previous), 1));
        ASSERT_TRUE(writer.add(reinterpret_cast<const uint8_t*>(c.next), 2));
        // Entry 1 starts at byte 27 with 3-byte entries; its third byte keeps the duplicate count
        // in the low 4 bits.
        EXPECT_EQ(writer.page()[24 + 3 + 2] & 0x0F, c.duplicate);  // d bits of entry 1
    }
}

TEST(CompactLeaf, EmptyLeafHasWholeKeyArea) {
    LeafWriter writer(10, ' ', directoryRootWidths());
    writer.reset(kAttributeLeaf | kAttributeRoot, kNoPage, kNoPage);
    const Page& page = writer.page();
    EXPECT_EQ(readLe16(&page[12]), 488);
    // Both links read back as kNoPage after a reset that was given kNoPage for each.
    EXPECT_EQ(readLe32(&page[4]), kNoPage);
    EXPECT_EQ(readLe32(&page[8]), kNoPage);
    EXPECT_EQ(page[23], 3);
}

TEST(CompactLeaf, DamagedPagesAreRefused) {
    // Key length 10 with 100 records gives r 16, d 4, t 4 in 3-byte entries, the layout the
    // offsets below assume.
    LeafWriter writer(10, ' ', leafWidthsFor(10, 100));
    for (const char* key : {"ALPHA     ", "BETA      ", "GAMMA     "})
        ASSERT_TRUE(writer.add(reinterpret_cast<const uint8_t*>(key), 1));
    struct Case {
        const char* name;
        std::size_t offset;
        uint8_t value;
    } const cases[] = {
        {"key count over the page", 2, 0xFF},
        {"entry bytes 0", 23, 0},
        {"entry bytes 9", 23, 9},
        {"widths beyond entry", 20, 30},
        {"first key claims duplicates", 26, 0x0F},   // bits 16-19 of entry 0
        {"trailing count over key length", 26, 0xF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page = writer.page();
        page[c.offset] = c.value;
        std::vector<LeafKey> keys;
        std::string why;
        EXPECT_FALSE(decodeLeaf(page, 10, ' ', keys, why));
        // A refused page must also say why.
        EXPECT_FALSE(why.empty());
    }
}

TEST(TagHeader, RoundTripAndBadFields) {
    TagHeader header;
    header.root = 2048;
    header.changeCounter = 0x01020304;
    header.keyLength = 30;
    header.options = kOptionCompact | kOptionCompound | kOptionFor | kOptionUnique;
    header.descending = true;
    header.keyExpression = "UPPER(ARTIST)";
    header.forExpression = "!DELETED()";
    Page p1{}, p2{};
    ASSERT_TRUE(writeTagHeader(header, p1, p2));
    // The counter is written big-endian, so its high byte 0x01 comes first at byte 8.
    EXPECT_EQ(p1[8], 1);  // big-endian counter
    // "UPPER(ARTIST)" is 13 bytes plus a terminator, 14, and the FOR text starts right after it at
    // 14. "!DELETED()" is 10 bytes plus its terminator, 11.
    EXPECT_EQ(readLe16(&p1[504]), 14);
    EXPECT_EQ(readLe16(&p1[506]), 11);
    EXPECT_EQ(readLe16(&p1[510]), 14);
    TagHeader back;
    std::string why;
    ASSERT_TRUE(readTagHeader(p1, p2, back, why)) << why;
    EXPECT_EQ(back.root, 2048u);
    EXPECT_EQ(back.changeCounter, 0x01020304u);
    EXPECT_EQ(back.keyLength, 30);
    EXPECT_EQ(back.options, header.options);
    EXPECT_TRUE(back.descending);
    EXPECT_EQ(back.keyExpression, "UPPER(ARTIST)");
    EXPECT_EQ(back.forExpression, "!DELETED()");

    struct Case {
        const char* name;
        std::function<void(Page&, Page&)> damage;
    } const cases[] = {
        {"key length 0", [](Page& a, Page&) { writeLe16(&a[12], 0); }},
        {"key length 241", [](Page& a, Page&) { writeLe16(&a[12], 241); }},
        {"key text without end", [](Page&, Page& b) { b.fill('A'); }},
        {"FOR offset off the page", [](Page& a, Page&) { writeLe16(&a[504], 600); }},
        {"FOR text without end", [](Page& a, Page& b) { std::fill(b.begin() + 14, b.end(), 'X'); (void)a; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page a = p1, b = p2;
        c.damage(a, b);
        // Only the result is checked; why and back may hold leftovers from earlier cases.
        EXPECT_FALSE(readTagHeader(a, b, back, why));
    }
}

TEST(InteriorNode, EntriesRoundTripBigEndian) {
    Page page{};
    const std::size_t keyLength = 8;
    // Each entry is an 8-byte key plus a 4-byte record and a 4-byte child, 16 bytes. After a
    // 12-byte header, the remaining 500 bytes hold 31 of them.
    EXPECT_EQ(interiorCapacity(keyLength), 31u);
    for (std::size_t i = 0; i < interiorCapacity(keyLength); ++i)
        writeInteriorEntry(page, keyLength, i, InteriorEntry{std::string(8, static_cast<char>('a' + i % 26)),
                                                             static_cast<uint32_t>(i * 1000 + 1),
                                                             static_cast<uint32_t>((i + 2) * 512)});
    // Entry 0 spans bytes 12 to 27: record 1 sits big-endian at 20 to 23 with its 1 in byte 23,
    // and child 2 * 512 = 1024 is 00 00 04 00 at 24 to 27.
    EXPECT_EQ(page[12 + 8 + 3], 1);      // record 1, big-endian
    EXPECT_EQ(page[12 + 8 + 4 + 2], 4);  // child 1024 = 00 00 04 00
    for (std::size_t i = 0; i < interiorCapacity(keyLength); ++i) {
        const InteriorEntry e = readInteriorEntry(page, keyLength, i);
        EXPECT_EQ(e.key, std::string(8, static_cast<char>('a' + i % 26)));
        EXPECT_EQ(e.record, i * 1000 + 1);
        EXPECT_EQ(e.child, (i + 2) * 512);
    }
}

}  // namespace
}  // namespace vcdx::index
