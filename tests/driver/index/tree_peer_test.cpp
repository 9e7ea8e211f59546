// Trees changed key by key, walked by another xBase reader (the Perl XBase
// module, run as a separate program): after inserts and removals that
// split, move and free nodes, every tag must give the same records with
// the same keys in the same order as our own walk. Skipped when perl or
// the module is missing.
#include "index_file.h"
#include "key_encoding.h"
#include "order_build.h"
#include "run_process.h"
#include "tree_check.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace vcdx::index {
namespace {

namespace fs = std::filesystem;

struct PeerTag {
    const char* name;
    KeyType type;
    uint16_t keyLength;
    bool unique;
    char peerType;  // what the peer is told the key is: C, N or L
    std::function<std::string(std::mt19937&)> key;
};

std::string title(std::mt19937& random) {
    std::string t;
    for (int j = 0, n = 1 + static_cast<int>(random() % 14); j < n; ++j) t += "ABCDEF xyz"[random() % 10];
    return encodeText(t, 24);
}

TEST(TreePeer, PerlReaderWalksChangedTreesAsWeDo) {
    const std::string perl = "/usr/bin/perl";
    if (!fs::exists(perl)) GTEST_SKIP() << "no perl";
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("vcdx_tree_peer_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);

    const std::vector<PeerTag> tags = {
        {"TITLE", KeyType::Character, 24, false, 'C', title},
        {"UTITLE", KeyType::Character, 24, true, 'C', title},
        {"PRICE", KeyType::Numeric, 8, false, 'N',
         [](std::mt19937& r) {
             const auto k = encodeNumber(static_cast<double>(static_cast<int>(r() % 20001) - 10000) / 16);
             return std::string(k.begin(), k.end());
         }},
        {"PAID", KeyType::Logical, 1, false, 'L', [](std::mt19937& r) { return std::string(1, r() % 2 ? 'T' : 'F'); }},
    };

    // Each tag starts bulk-built from 3000 records, then loses and gains
    // keys one by one; records beyond the build's leaf widths come in too.
    const uint32_t records = 3000;
    MemoryPageStore store;
    std::mt19937 random(5);
    for (const PeerTag& t : tags) {
        OrderDefinition def;
        def.tagName = t.name;
        def.type = t.type;
        def.keyLength = t.keyLength;
        def.keyExpression = t.name;
        def.unique = t.unique;
        def.recordCount = records;
        const BuildResult built = buildOrder(
            store, true, def,
            [&](const EmitKey& emit) {
                for (uint32_t r = 1; r <= records; ++r) {
                    const std::string key = t.key(random);
                    SortError e = emit(reinterpret_cast<const uint8_t*>(key.data()), r);
                    if (!e.isOk()) return e;
                }
                return SortError{};
            },
            dir.string(), 1 << 16, nullptr);
        ASSERT_TRUE(built.isOk()) << t.name << " " << built.text;
    }
    IndexFileReader reader(store);
    ASSERT_TRUE(reader.open().isOk());
    test::FreeListAllocator allocator(store);
    for (const PeerTag& t : tags) {
        SCOPED_TRACE(t.name);
        const auto info = std::find_if(reader.tags().begin(), reader.tags().end(),
                                       [&](const TagInfo& i) { return i.name == t.name; });
        ASSERT_NE(info, reader.tags().end());
        const uint8_t pad = padByte(t.type);
        std::vector<LeafKey> keys;
        ASSERT_TRUE(reader.readAll(info->header, pad, keys).isOk());
        PageCache cache(store);
        TreeUpdate update(cache, test::shapeOf(info->header, pad, t.unique), allocator);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if ((i / 150) % 3 == 0) {  // runs of keys: whole leaves empty out
                bool found = false;
                ASSERT_TRUE(update.remove(reinterpret_cast<const uint8_t*>(keys[i].key.data()), keys[i].record, found).isOk());
                ASSERT_TRUE(found);
            }
            if (random() % 2 == 0) {
                const std::string key = t.key(random);
                bool inserted = false;
                ASSERT_TRUE(update.insert(reinterpret_cast<const uint8_t*>(key.data()), records + 1 + static_cast<uint32_t>(i) * 40, inserted).isOk());
            }
        }
        ASSERT_TRUE(cache.flush().isOk());
        const TreeReport report = checkTree(store, info->header, pad, t.unique);
        ASSERT_TRUE(report.problems.empty()) << report.problems.front();
    }
    EXPECT_GT(allocator.reused(), 0u);

    const fs::path cdx = dir / "ALBUMS.CDX";
    vcdxtool::test::writeFile(cdx, std::string(store.bytes().begin(), store.bytes().end()));
    for (const PeerTag& t : tags) {
        SCOPED_TRACE(t.name);
        const auto info = std::find_if(reader.tags().begin(), reader.tags().end(),
                                       [&](const TagInfo& i) { return i.name == t.name; });
        std::vector<LeafKey> keys;
        ASSERT_TRUE(reader.readAll(info->header, padByte(t.type), keys).isOk());
        std::string expected;
        for (const LeafKey& k : keys) expected += std::to_string(k.record) + "\t" + keyText(t.type, k.key) + "\n";
        const auto walked = vcdxtool::test::runProcess(perl, {VCDX_PEER_SCRIPT, cdx.string(), t.name, std::string(1, t.peerType)}, "", dir);
        if (walked.exitCode == 77) GTEST_SKIP() << "the Perl XBase module is not installed";
        ASSERT_EQ(walked.exitCode, 0) << walked.err;
        EXPECT_EQ(walked.out, expected);
        EXPECT_GT(keys.size(), 1000u);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace vcdx::index
