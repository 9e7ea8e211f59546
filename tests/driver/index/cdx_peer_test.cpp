// Compound files built by the driver, walked by another xBase reader (the
// Perl XBase module, run as a separate program): every tag must give the
// same records with the same keys in the same order. Skipped when perl or
// the module is missing.
#include "index_file.h"
#include "key_encoding.h"
#include "order_build.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace vcdx::index {
namespace {

namespace fs = std::filesystem;

// One order to build and check. peerType goes to the peer script as its third argument. key gives
// a zero-based record's key bytes. When passes is set, records for which it returns false are left
// out; when it is null, every record is emitted.
struct PeerTag {
    OrderDefinition def;
    char peerType;  // what the peer is told the key is: C, N or L (dates go as N)
    std::function<std::string(std::size_t record)> key;
    std::function<bool(std::size_t record)> passes;
};

TEST(CdxPeer, PerlReaderWalksEveryTagAsWeWroteIt) {
    const std::string perl = "/usr/bin/perl";
    // Only perl itself is checked here; a missing XBase module shows up later as the script's exit
    // code 77.
    if (!fs::exists(perl)) GTEST_SKIP() << "no perl";
    std::random_device rd;
    // The name is built from two random_device draws so that runs going at the same time do not
    // share a directory.
    const fs::path dir = fs::temp_directory_path() / ("vcdx_peer_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);

    const std::size_t records = 5000;
    // A fixed seed gives the same 5000 records on every run, so a mismatch can be reproduced.
    std::mt19937 random(11);
    std::vector<std::string> titles;
    std::vector<double> prices;
    std::vector<int64_t> days;
    for (std::size_t i = 0; i < records; ++i) {
        std::string t;
        // Titles are 1 to 14 characters drawn from ten characters including a blank, so keys
        // repeat often and share prefixes.
        for (int j = 0, n = 1 + static_cast<int>(random() % 14); j < n; ++j) t += static_cast<char>("ABCDEF xyz"[random() % 10]);
        titles.push_back(t);
        // An integer from -50000 to 50000 divided by 16, e.g. 50008 - 50000 = 8 gives 0.5. Every
        // price is an exact binary fraction, and about half of them are not positive.
        prices.push_back(static_cast<double>(static_cast<int>(random() % 100001) - 50000) / 16);
        // 60000 consecutive day numbers, starting at 2415021.
        days.push_back(2415021 + static_cast<int64_t>(random() % 60000));
    }
    // The key expression is just the tag name. recordCount is the full table size, even for the
    // filtered tag.
    auto def = [records](const char* tag, KeyType type, uint16_t length, const char* forExpr, bool unique, bool descending) {
        OrderDefinition s;
        s.tagName = tag;
        s.type = type;
        s.keyLength = length;
        s.keyExpression = tag;
        s.forExpression = forExpr;
        s.unique = unique;
        s.descending = descending;
        s.recordCount = records;
        return s;
    };
    auto text = [&](std::size_t r) { return encodeText(titles[r], 24); };
    // Short texts in a long field: leaves of 3-byte entries where the
    // record count gives 4, so the peer reads narrowed leaves too.
    auto longText = [&](std::size_t r) { return encodeText(titles[r], 100); };
    auto number = [&](std::size_t r) { const auto k = encodeNumber(prices[r]); return std::string(k.begin(), k.end()); };
    auto date = [&](std::size_t r) { const auto k = encodeDate(days[r]); return std::string(k.begin(), k.end()); };
    // Uses the same price > 0 test as FTITLE's filter.
    auto logical = [&](std::size_t r) { return std::string(1, static_cast<char>(encodeLogical(prices[r] > 0))); };
    const std::vector<PeerTag> tags = {
        {def("TITLE", KeyType::Character, 24, "", false, false), 'C', text, nullptr},
        {def("UTITLE", KeyType::Character, 24, "", true, false), 'C', text, nullptr},
        {def("DTITLE", KeyType::Character, 24, "", false, true), 'C', text, nullptr},
        {def("LTITLE", KeyType::Character, 100, "", false, false), 'C', longText, nullptr},
        {def("FTITLE", KeyType::Character, 24, "PRICE > 0", false, false), 'C', text, [&](std::size_t r) { return prices[r] > 0; }},
        {def("PRICE", KeyType::Numeric, 8, "", false, false), 'N', number, nullptr},
        {def("RELEASED", KeyType::Date, 8, "", false, false), 'N', date, nullptr},
        {def("PAID", KeyType::Logical, 1, "", false, false), 'L', logical, nullptr},
    };

    // Every tag is built into this one in-memory store, whose bytes become the compound file.
    MemoryPageStore store;
    for (const PeerTag& t : tags) {
        const BuildResult built = buildOrder(
            store, true, t.def,
            [&](const EmitKey& emit) {
                for (std::size_t r = 0; r < records; ++r) {
                    // Records that fail the tag's filter are never emitted, so FTITLE holds only
                    // positive-price records.
                    if (t.passes && !t.passes(r)) continue;
                    const std::string key = t.key(r);
                    // The record number given to the index is one-based (r + 1). A failing emit
                    // stops the loop and its error is returned to buildOrder.
                    SortError e = emit(reinterpret_cast<const uint8_t*>(key.data()), static_cast<uint32_t>(r + 1));
                    if (!e.isOk()) return e;
                }
                return SortError{};
            },
            dir.string(), 1 << 16, nullptr);
        ASSERT_TRUE(built.isOk()) << t.def.tagName << " " << built.text;
    }
    const fs::path cdx = dir / "ALBUMS.CDX";
    // The file is written only after all eight tags are built, so the peer sees them all.
    vcdxtool::test::writeFile(cdx, std::string(store.bytes().begin(), store.bytes().end()));

    // The expected output comes from the driver's own reader on the same store. The check is
    // therefore that the peer walks each tag exactly as this reader does.
    IndexFileReader reader(store);
    ASSERT_TRUE(reader.open().isOk());
    for (const PeerTag& t : tags) {
        SCOPED_TRACE(t.def.tagName);
        const auto info = std::find_if(reader.tags().begin(), reader.tags().end(),
                                       [&](const TagInfo& i) { return i.name == t.def.tagName; });
        ASSERT_NE(info, reader.tags().end());
        std::vector<LeafKey> keys;
        ASSERT_TRUE(reader.readAll(info->header, padByte(t.def.type), keys).isOk());
        // Date keys are shown as numeric, matching the 'N' the peer is told for RELEASED.
        const KeyType shown = t.def.type == KeyType::Date ? KeyType::Numeric : t.def.type;
        std::string expected;
        // One line per key, "record<TAB>key text", in the reader's order; the peer's output must
        // match byte for byte.
        for (const LeafKey& k : keys) expected += std::to_string(k.record) + "\t" + keyText(shown, k.key) + "\n";

        const auto walked = vcdxtool::test::runProcess(
            perl, {VCDX_PEER_SCRIPT, cdx.string(), t.def.tagName, std::string(1, t.peerType)}, "", dir);
        // The script reports the missing module with exit code 77. GTEST_SKIP leaves the whole
        // test, so the first tag decides.
        if (walked.exitCode == 77) GTEST_SKIP() << "the Perl XBase module is not installed";
        ASSERT_EQ(walked.exitCode, 0) << walked.err;
        EXPECT_EQ(walked.out, expected);
        // Guards against an empty or near-empty tag passing trivially; even FTITLE keeps roughly
        // half of the 5000 records.
        EXPECT_GT(keys.size(), 100u);
    }
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing.
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace vcdx::index
