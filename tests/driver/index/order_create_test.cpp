// Orders built from a real table through the engine: key types and lengths
// learnt from the blank record, FOR conditions and unique keys evaluated
// record by record, written through the file layer and read back; and the
// errors of bad key and FOR expressions.
#include "expr_fixture.h"
#include "index_file.h"
#include "order_source.h"

#include <fstream>
#include <iterator>

namespace vcdx::test {
namespace {

using namespace vcdx::index;

class OrderCreate : public ExprTest {
protected:
    // Builds one order into a new file and reads its keys back as text.
    std::vector<std::string> build(const std::string& key, const std::string& forText, bool unique, bool compound,
                                   OrderSource& source) {
        Status st = prepareOrder(wa, key, forText, source);
        EXPECT_TRUE(st.isOk()) << st.code() << " " << st.text();
        if (!st.isOk()) return {};
        const std::string file = dir.path(compound ? "music.cdx" : "music.idx");
        FileHandle handle = nullptr;
        EXPECT_TRUE(openFile(OpenRequest{file, OpenKind::Replace}, handle).isOk());
        FilePageStore store(handle);
        OrderDefinition def;
        def.tagName = "TAG";
        def.type = source.type;
        def.keyLength = source.length;
        def.unique = unique;
        def.keyExpression = key;
        def.forExpression = forText;
        def.recordCount = 4;
        const BuildResult built = buildOrder(
            store, compound, def, [&](const EmitKey& emit) { return produceKeys(wa, source, emit); }, dir.path(""),
            kDefaultRunBytes, nullptr);
        EXPECT_TRUE(built.isOk()) << built.code << " " << built.text;
        EXPECT_TRUE(closeFile(handle).isOk());

        std::ifstream in(file, std::ios::binary);
        MemoryPageSource source2(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
        IndexFileReader reader(source2);
        EXPECT_TRUE(reader.open().isOk());
        std::vector<LeafKey> keys;
        EXPECT_TRUE(reader.readAll(reader.tags().at(0).header, padByte(source.type), keys).isOk());
        EXPECT_EQ(reader.tags().at(0).header.keyExpression, key);
        EXPECT_EQ(reader.tags().at(0).header.forExpression, forText);
        std::vector<std::string> lines;
        for (const LeafKey& k : keys) lines.push_back(std::to_string(k.record) + ":" + keyText(source.type, k.key));
        return lines;
    }
};

// Reading keys from an area that is not open fails even where no error
// code comes back (the failure is silent): the build must not take it as
// the end of the records.
TEST_F(OrderCreate, ASilentFailureWhileReadingStopsTheBuild) {
    OrderSource source;
    ASSERT_TRUE(prepareOrder(wa, "ARTIST", "", source).isOk());
    int emitted = 0;
    const SortError e = produceKeys(engine.unlistedArea(), source, [&](const uint8_t*, uint32_t) {
        ++emitted;
        return SortError{};
    });
    EXPECT_FALSE(e.isOk());
    EXPECT_EQ(emitted, 0);
}

TEST_F(OrderCreate, KeysOfEveryTypeInKeyOrder) {
    addRecord("Zappa", "Jazz", 7, 1, 2440588, true);  // record 4 shares Jazz with record 1
    struct Case {
        const char* key;
        const char* forText;
        bool unique;
        KeyType type;
        uint16_t length;
        std::vector<std::string> keys;
    } const cases[] = {
        {"ARTIST", "", false, KeyType::Character, 20, {"1:Miles Davis", "3:Nina Simone", "4:Zappa", "2:abba"}},
        {"UPPER(ARTIST)", "", false, KeyType::Character, 20, {"2:ABBA", "1:MILES DAVIS", "3:NINA SIMONE", "4:ZAPPA"}},
        {"PRICE", "", false, KeyType::Numeric, 8, {"4:7", "1:12.5", "3:50", "2:99.99"}},
        {"QTY", "", false, KeyType::Numeric, 8, {"3:-2", "2:0", "4:1", "1:3"}},
        {"DATE", "", false, KeyType::Date, 8, {"2:", "4:1970-01-01", "1:1993-08-20", "3:2000-01-01"}},
        {"MARKED", "", false, KeyType::Logical, 1, {"2:F", "3:F", "1:T", "4:T"}},
        {"ARTIST", "MARKED", false, KeyType::Character, 20, {"1:Miles Davis", "4:Zappa"}},
        {"CATEGORY", "", true, KeyType::Character, 10, {"1:Jazz", "2:Pop", "3:Rock"}},
        {"ARTIST", "PRICE > 1000", false, KeyType::Character, 20, {}},
    };
    for (const Case& c : cases) {
        for (bool compound : {true, false}) {
            SCOPED_TRACE(std::string(c.key) + " FOR " + c.forText + (compound ? " in a compound file" : " alone"));
            OrderSource source;
            EXPECT_EQ(build(c.key, c.forText, c.unique, compound, source), c.keys);
            EXPECT_EQ(source.type, c.type);
            EXPECT_EQ(source.length, c.length);
        }
    }
}

TEST_F(OrderCreate, BadExpressionsGiveTheirCodes) {
    struct Case {
        const char* key;
        const char* forText;
        int16_t code;
    } const cases[] = {
        {"TRIM(CATEGORY)", "", 5050},   // empty on the blank record
        {"ARTIST", "PRICE", 7800},      // FOR not logical
        {"ARTIST", "NOSUCH", 6800},     // FOR does not compile
        {"ARTIST", "MARKED +", 6800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " FOR " + c.forText);
        OrderSource source;
        EXPECT_EQ(prepareOrder(wa, c.key, c.forText, source).code(), c.code);
    }
    OrderSource source;
    EXPECT_FALSE(prepareOrder(wa, "NOSUCH", "", source).isOk());
}

}  // namespace
}  // namespace vcdx::test
