// Building orders from the records of a small in-memory album table: FOR
// conditions, unique, descending and custom orders, compound and single
// files, each read back and checked against what the records say; and the
// progress values of a build.
#include "index_file.h"
#include "key_encoding.h"
#include "order_build.h"
#include "tree_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vcdx::index {
namespace {

namespace fs = std::filesystem;

// One record of the album table; its record number is its index plus one.
struct Album {
    std::string title;
    double price;
    int64_t released;  // Julian day
    bool owned;
};

// The fixed seed gives the same albums on every call. Titles are 1 to 12 letters from A to F,
// prices run from -250 to 250 in eighths, each release date is one of 3000 days from 2440588, and
// about one album in three is owned.
std::vector<Album> makeAlbums(std::size_t count) {
    std::mt19937 random(5);
    std::vector<Album> albums;
    for (std::size_t i = 0; i < count; ++i) {
        std::string title;
        for (int j = 0, n = 1 + static_cast<int>(random() % 12); j < n; ++j) title += static_cast<char>('A' + random() % 6);
        albums.push_back(Album{title, static_cast<double>(static_cast<int>(random() % 4001) - 2000) / 8,
                               2440588 + static_cast<int64_t>(random() % 3000), random() % 3 == 0});
    }
    return albums;
}

struct OrderCase {
    OrderDefinition def;
    std::function<std::string(const Album&)> key;
    std::function<bool(const Album&)> passes;  // the FOR condition; null = none
};

// Used for both number and date keys, since both encoders return this array type.
std::string bytes(const std::array<uint8_t, kNumberKeyLength>& k) { return std::string(k.begin(), k.end()); }

// Other tests pick cases by position: 0 is TITLE, 5 is UTITLE and 6 is NONE. Every case records
// the same record count.
std::vector<OrderCase> orderCases(uint64_t records) {
    auto def = [records](const char* tag, KeyType type, uint16_t length, const char* expr, const char* forExpr,
                          bool unique, bool descending, bool custom) {
        OrderDefinition s;
        s.tagName = tag;
        s.type = type;
        s.keyLength = length;
        s.keyExpression = expr;
        s.forExpression = forExpr;
        s.unique = unique;
        s.descending = descending;
        s.custom = custom;
        s.recordCount = records;
        return s;
    };
    const auto title = [](const Album& a) { return encodeText(a.title, 30); };
    return {
        {def("TITLE", KeyType::Character, 30, "TITLE", "", false, false, false), title, nullptr},
        {def("PRICE", KeyType::Numeric, 8, "PRICE", "", false, false, false),
         [](const Album& a) { return bytes(encodeNumber(a.price)); }, nullptr},
        {def("RELEASED", KeyType::Date, 8, "RELEASED", "", false, true, false),
         [](const Album& a) { return bytes(encodeDate(a.released)); }, nullptr},
        {def("OWNED", KeyType::Logical, 1, "OWNED", "", false, false, false),
         [](const Album& a) { return std::string(1, static_cast<char>(encodeLogical(a.owned))); }, nullptr},
        {def("TITLEOWNED_LONGNAME", KeyType::Character, 30, "TITLE", "OWNED", false, false, false), title,
         [](const Album& a) { return a.owned; }},
        {def("UTITLE", KeyType::Character, 30, "TITLE", "", true, false, false), title, nullptr},
        {def("NONE", KeyType::Character, 30, "TITLE", "PRICE > 1000", false, false, false), title,
         [](const Album&) { return false; }},
        {def("CUSTOM", KeyType::Character, 30, "TITLE", "", false, false, true), title, nullptr},
    };
}

// The keys an order over `albums` must hold, in order.
std::vector<LeafKey> modelKeys(const OrderCase& c, const std::vector<Album>& albums) {
    // A custom order is built empty, so the model expects no keys.
    std::vector<LeafKey> keys;
    if (c.def.custom) return keys;
    for (std::size_t i = 0; i < albums.size(); ++i)
        if (!c.passes || c.passes(albums[i])) keys.push_back(LeafKey{static_cast<uint32_t>(i + 1), c.key(albums[i])});
    // A stable sort keeps equal keys in record order, so the unique pass below keeps the lowest
    // record of each key. For example, records 3 and 7 sharing a key leave only 3.
    std::stable_sort(keys.begin(), keys.end(), [](const LeafKey& a, const LeafKey& b) { return a.key < b.key; });
    if (c.def.unique)
        keys.erase(std::unique(keys.begin(), keys.end(), [](const LeafKey& a, const LeafKey& b) { return a.key == b.key; }),
                   keys.end());
    return keys;
}

ProduceKeys producer(const OrderCase& c, const std::vector<Album>& albums) {
    // The returned function holds references to `c` and `albums`, so both must outlive it. It
    // returns the first error emit reports, or an empty SortError when done.
    return [&c, &albums](const EmitKey& emit) {
        for (std::size_t i = 0; i < albums.size(); ++i) {
            if (c.passes && !c.passes(albums[i])) {
                // A record that fails FOR is still reported, with a null key, instead of being
                // skipped.
                SortError error = emit(nullptr, static_cast<uint32_t>(i + 1));
                if (!error.isOk()) return error;
                continue;
            }
            const std::string key = c.key(albums[i]);
            SortError error = emit(reinterpret_cast<const uint8_t*>(key.data()), static_cast<uint32_t>(i + 1));
            if (!error.isOk()) return error;
        }
        return SortError{};
    };
}

class OrderBuild : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // Two random numbers give each test its own work folder; the sort's work file goes there,
        // so an empty folder shows that nothing was left behind.
        m_dir = fs::temp_directory_path() / ("vcdx_build_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
};

TEST_F(OrderBuild, CompoundFileHoldsWhatTheRecordsSay) {
    const std::vector<Album> albums = makeAlbums(6000);
    const std::vector<OrderCase> cases = orderCases(albums.size());
    MemoryPageStore store;
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.def.tagName);
        // A small run size so that the sort goes through its work file.
        const BuildResult built = buildOrder(store, true, c.def, producer(c, albums), m_dir.string(), 16384, nullptr);
        ASSERT_TRUE(built.isOk()) << built.code << " " << built.text;
        EXPECT_EQ(built.keys, modelKeys(c, albums).size());
    }
    EXPECT_TRUE(fs::is_empty(m_dir));  // no work file left behind

    IndexFileReader reader(store);
    ASSERT_TRUE(reader.open().isOk());
    ASSERT_EQ(reader.tags().size(), cases.size());
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.def.tagName);
        // Tag names read back are cut to at most 10 characters, so TITLEOWNED_LONGNAME is found by
        // the first 10 characters of its directory key.
        const std::string name = directoryKey(c.def.tagName).substr(0, c.def.tagName.size() > 10 ? 10 : c.def.tagName.size());
        const auto tag = std::find_if(reader.tags().begin(), reader.tags().end(), [&](const TagInfo& t) { return t.name == name; });
        ASSERT_NE(tag, reader.tags().end());
        const TagHeader& h = tag->header;
        EXPECT_EQ(h.keyLength, c.def.keyLength);
        EXPECT_EQ(h.descending, c.def.descending);
        EXPECT_EQ(h.forExpression, c.def.forExpression);
        // The expected option byte is 0x60, plus 1 for unique, 8 for a FOR and 4 for custom:
        // UTITLE gives 0x61, TITLEOWNED_LONGNAME 0x68, CUSTOM 0x64.
        const uint8_t options = static_cast<uint8_t>(0x60 | (c.def.unique ? 1 : 0) | (c.def.forExpression.empty() ? 0 : 8) |
                                                     (c.def.custom ? 4 : 0));
        EXPECT_EQ(h.options, options);
        const TreeReport report = checkTree(store, h, padByte(c.def.type), c.def.unique);
        for (const std::string& p : report.problems) ADD_FAILURE() << p;
        const std::vector<LeafKey> want = modelKeys(c, albums);
        ASSERT_EQ(report.keys.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(report.keys[i].key, want[i].key) << i;
            ASSERT_EQ(report.keys[i].record, want[i].record) << i;
        }
    }
}

TEST_F(OrderBuild, UniqueOrderKeepsTheFirstRecordOfAKey) {
    std::vector<Album> albums = makeAlbums(10);
    // Titles OTHER0 to OTHER9 are all distinct; after two are replaced by SHARED, nine distinct
    // keys remain.
    for (Album& a : albums) a.title = "OTHER" + std::to_string(&a - albums.data());
    albums[2].title = albums[6].title = "SHARED";  // records 3 and 7
    const OrderCase c = orderCases(albums.size())[5];
    MemoryPageStore store;
    // The order is built as a single index file, whose unique option byte is expected to be 0x21.
    ASSERT_TRUE(buildOrder(store, false, c.def, producer(c, albums), m_dir.string(), 1 << 20, nullptr).isOk());
    IndexFileReader reader(store);
    ASSERT_TRUE(reader.open().isOk());
    std::vector<LeafKey> keys;
    ASSERT_TRUE(reader.readAll(reader.tags()[0].header, ' ', keys).isOk());
    ASSERT_EQ(keys.size(), 9u);
    const auto shared = std::find_if(keys.begin(), keys.end(), [](const LeafKey& k) { return k.key.rfind("SHARED", 0) == 0; });
    ASSERT_NE(shared, keys.end());
    EXPECT_EQ(shared->record, 3u);
    EXPECT_EQ(reader.tags()[0].header.options, 0x21);
}

TEST_F(OrderBuild, ProgressSendsEachEvenPercentOnce) {
    auto evens = [](int from, int to) {
        std::vector<int> values;
        for (int p = from; p <= to; p += 2) values.push_back(p);
        return values;
    };
    // When no record passes, progress stops at 50 while the records are read and then jumps to
    // 100.
    std::vector<int> readOnly = evens(2, 50);
    readOnly.push_back(100);
    struct Case {
        const char* name;
        std::size_t records;
        std::size_t forOrder;  // index into orderCases
        std::vector<int> sent;
    } const cases[] = {
        {"1000 records", 1000, 0, evens(2, 100)},
        {"three records", 3, 0, evens(2, 100)},
        {"no record passes: 100 at once", 1000, 6, readOnly},
        {"empty table: 50, then 100", 0, 0, {50, 100}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<Album> albums = makeAlbums(k.records);
        const OrderCase c = orderCases(albums.size())[k.forOrder];
        std::vector<int> sent;
        ProgressSteps progress([&sent](int p) { sent.push_back(p); });
        MemoryPageStore store;
        ASSERT_TRUE(buildOrder(store, false, c.def, producer(c, albums), m_dir.string(), 1 << 20, &progress).isOk());
        EXPECT_EQ(sent, k.sent);
    }
}

TEST_F(OrderBuild, FailuresLeaveNoWorkFile) {
    const std::vector<Album> albums = makeAlbums(3000);
    OrderCase c = orderCases(albums.size())[0];
    struct Case {
        const char* name;
        std::function<void(OrderCase&, ProduceKeys&)> setup;
        int16_t code;
    } const cases[] = {
        {"key length 0", [](OrderCase& oc, ProduceKeys&) { oc.def.keyLength = 0; }, 5050},
        {"the record reader fails halfway", [&albums](OrderCase&, ProduceKeys& p) {
             p = [&albums](const EmitKey& emit) {
                 for (std::size_t i = 0; i < albums.size(); ++i) {
                     // By this point 2000 keys of 30 bytes have been emitted, far beyond the
                     // 4096-byte run size; the build must return the producer's own code.
                     if (i == 2000) return SortError{6800, "TITLE"};
                     const std::string key = encodeText(albums[i].title, 30);
                     SortError e = emit(reinterpret_cast<const uint8_t*>(key.data()), static_cast<uint32_t>(i + 1));
                     if (!e.isOk()) return e;
                 }
                 return SortError{};
             };
         }, 6800},
        {"record numbers wider than the leaves allow", [](OrderCase& oc, ProduceKeys& p) {
             // With 10 records the leaves use 16-bit record fields, and 1 << 20 is 1048576, beyond
             // that width; the build fails with 4900.
             oc.def.recordCount = 10;  // 16-bit record fields
             p = [](const EmitKey& emit) {
                 return emit(reinterpret_cast<const uint8_t*>(std::string(30, 'A').data()), 1u << 20);
             };
         }, 4900},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case works on a fresh copy, so one case's setup cannot carry over to the next.
        OrderCase oc = c;
        ProduceKeys produce = producer(c, albums);
        k.setup(oc, produce);
        MemoryPageStore store;
        const BuildResult built = buildOrder(store, false, oc.def, produce, m_dir.string(), 4096, nullptr);
        EXPECT_EQ(built.code, k.code);
        EXPECT_TRUE(fs::is_empty(m_dir));
    }
}

}  // namespace
}  // namespace vcdx::index
