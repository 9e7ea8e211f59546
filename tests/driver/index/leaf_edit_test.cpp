// One-key edits of compact leaves against encoding the whole leaf anew:
// the edited page must hold the same bytes, in every key shape, at the
// first, last and middle positions, down to an empty leaf and up to a full
// one; a change that does not fit or disagrees with the page is refused.
#include "leaf_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace vcdx::index {
namespace {

std::string randomKey(std::mt19937& random, std::size_t keyLength, uint8_t pad, const char* alphabet) {
    const std::size_t letters = std::strlen(alphabet);
    std::string key;
    const std::size_t used = random() % (keyLength + 1);  // all-pad keys too
    for (std::size_t j = 0; j < used; ++j) key += alphabet[random() % letters];
    key.resize(keyLength, static_cast<char>(pad));
    return key;
}

// Where `key` goes in the node's key order (behind equal keys).
std::size_t upperBound(const LeafNode& node, const std::string& key, std::size_t keyLength) {
    std::size_t at = 0;
    while (at < node.count() && std::memcmp(node.key(at, keyLength), key.data(), keyLength) <= 0) ++at;
    return at;
}

Page encodeAll(const LeafNode& node, std::size_t keyLength, uint8_t pad, const LeafWidths& widths, bool& fits) {
    Page page{};
    fits = encodeLeafKeys(node, 0, node.count(), keyLength, pad, widths, node.header.attributes, node.header.left,
                          node.header.right, page);
    return page;
}

TEST(LeafEdit, GivesTheBytesOfAWholeEncoding) {
    struct Case {
        const char* name;
        std::size_t keyLength;
        uint8_t pad;
        const char* alphabet;  // few letters: long shared prefixes and equal keys
        uint32_t records;
    } const cases[] = {
        {"text 3, tiny record field", 3, ' ', "AB", 300},
        {"text 10", 10, ' ', "AAB\x01z", 5000},
        {"text 100 with pad inside", 100, ' ', "A B", 70000},
        {"text 240", 240, ' ', "AZ", 16'000'000},
        {"numbers padded with zero bytes", 8, 0, "\x01\x80\xFF", 1'000'000},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LeafWidths widths = leafWidthsFor(c.keyLength, c.records);
        LeafNode node;
        node.header = NodeHeader{static_cast<uint16_t>(kAttributeLeaf | kAttributeRoot), 0, 0x400, kNoPage};
        node.widths = widths;
        bool fits = true;
        Page page = encodeAll(node, c.keyLength, c.pad, widths, fits);
        ASSERT_TRUE(fits);
        std::size_t inserts = 0, removals = 0, refused = 0;
        for (int step = 0; step < 3000; ++step) {
            // Grow to a full leaf, then shrink to an empty one, then grow again.
            const bool grow = node.count() == 0 || (step / 600) % 2 == 0;
            LeafEdit edit;
            LeafNode next = node;
            if (grow) {
                const std::string key = randomKey(random, c.keyLength, c.pad, c.alphabet);
                edit = LeafEdit{upperBound(node, key, c.keyLength), true};
                next.keys.insert(next.keys.begin() + static_cast<std::ptrdiff_t>(edit.at * c.keyLength), key.begin(),
                                 key.end());
                next.records.insert(next.records.begin() + static_cast<std::ptrdiff_t>(edit.at),
                                    static_cast<uint32_t>(random() % c.records));
            } else {
                edit = LeafEdit{random() % node.count(), false};
                next.keys.erase(next.keys.begin() + static_cast<std::ptrdiff_t>(edit.at * c.keyLength),
                                next.keys.begin() + static_cast<std::ptrdiff_t>((edit.at + 1) * c.keyLength));
                next.records.erase(next.records.begin() + static_cast<std::ptrdiff_t>(edit.at));
            }
            const Page whole = encodeAll(next, c.keyLength, c.pad, widths, fits);
            Page edited{};
            const bool done = editLeaf(page, next, edit, c.keyLength, c.pad, edited);
            ASSERT_EQ(done, fits) << "step " << step << " at " << edit.at << " of " << next.count();
            if (!done) {
                ++refused;
                continue;
            }
            ASSERT_EQ(edited, whole) << "step " << step << (grow ? " insert at " : " removal at ") << edit.at
                                     << " of " << next.count();
            (grow ? inserts : removals) += 1;
            node = std::move(next);
            page = edited;
        }
        // The run went through full leaves and emptied ones.
        EXPECT_GT(refused, 0u);
        EXPECT_GT(removals, 0u);
        EXPECT_GT(inserts, 0u);
    }
}

TEST(LeafEdit, RefusesWhatItCannotDoInPlace) {
    const std::size_t keyLength = 10;
    LeafNode node;
    node.header = NodeHeader{kAttributeLeaf, 0, kNoPage, kNoPage};
    node.widths = leafWidthsFor(keyLength, 100);  // 3-byte entries: record, then both counts
    for (const char* text : {"APPLE     ", "BANANA    ", "CHERRY    "}) {
        node.keys.insert(node.keys.end(), text, text + keyLength);
        node.records.push_back(static_cast<uint32_t>(node.records.size() + 1));
    }
    Page page{};
    ASSERT_TRUE(encodeLeafKeys(node, 0, node.count(), keyLength, ' ', node.widths, node.header.attributes, kNoPage,
                               kNoPage, page));
    Page out{};

    // A record number beyond the page's record field.
    LeafNode wide = node;
    wide.keys.insert(wide.keys.end(), "DATE      ", "DATE      " + keyLength);
    wide.records.push_back(node.widths.recordMask + 1);
    EXPECT_FALSE(editLeaf(page, wide, LeafEdit{3, true}, keyLength, ' ', out));

    // Key counts that do not follow from the page's.
    EXPECT_FALSE(editLeaf(page, node, LeafEdit{1, true}, keyLength, ' ', out));
    EXPECT_FALSE(editLeaf(page, node, LeafEdit{1, false}, keyLength, ' ', out));
    LeafNode shorter = node;
    shorter.keys.resize(2 * keyLength);
    shorter.records.resize(2);
    EXPECT_FALSE(editLeaf(page, shorter, LeafEdit{3, false}, keyLength, ' ', out));

    // A page whose entries claim more key bytes than the key length.
    Page damaged = page;
    damaged[kLeafHeaderSize + 2] = 0xFF;  // duplicate and trailing counts of the first entry
    EXPECT_FALSE(editLeaf(damaged, shorter, LeafEdit{2, false}, keyLength, ' ', out));

    EXPECT_TRUE(editLeaf(page, shorter, LeafEdit{2, false}, keyLength, ' ', out));
}

TEST(LeafEdit, KeepsNarrowCountFieldsWhileTheNewEntriesFitThem) {
    // Two bits for each count, as a leaf built in bulk may have them.
    const std::size_t keyLength = 10;
    const LeafWidths narrow{12, 2, 2, 2, 0xFFF, 3, 3};
    LeafNode node;
    node.header = NodeHeader{kAttributeLeaf, 0, kNoPage, kNoPage};
    node.widths = narrow;
    for (const char* text : {"APPLEPIE  ", "BANANASPLT", "CHERRYCOLA"}) {
        node.keys.insert(node.keys.end(), text, text + keyLength);
        node.records.push_back(static_cast<uint32_t>(node.records.size() + 1));
    }
    Page page{};
    ASSERT_TRUE(encodeLeafKeys(node, 0, node.count(), keyLength, ' ', narrow, node.header.attributes, kNoPage, kNoPage,
                               page));
    struct Case {
        const char* key;  // inserted at the end
        bool inPlace;
    } const cases[] = {
        {"DATESQUARE", true},
        {"DATE      ", false},  // six pad bytes
        {"CHERRYPIE ", false},  // six bytes shared with the key before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        LeafNode next = node;
        next.keys.insert(next.keys.end(), c.key, c.key + keyLength);
        next.records.push_back(9);
        Page edited{};
        ASSERT_EQ(editLeaf(page, next, LeafEdit{3, true}, keyLength, ' ', edited), c.inPlace);
        if (!c.inPlace) continue;
        Page whole{};
        ASSERT_TRUE(encodeLeafKeys(next, 0, next.count(), keyLength, ' ', narrow, next.header.attributes, kNoPage,
                                   kNoPage, whole));
        EXPECT_EQ(edited, whole);
        LeafNode decoded;
        std::string why;
        ASSERT_TRUE(decodeLeafNode(edited, keyLength, ' ', decoded, why)) << why;
        EXPECT_EQ(decoded.keys, next.keys);
        EXPECT_EQ(decoded.records, next.records);
    }
}

}  // namespace
}  // namespace vcdx::index
