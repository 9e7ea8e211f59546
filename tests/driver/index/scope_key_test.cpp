// Search keys and scope bounds built from caller text, and the scope's
// condition text checked against its key range: for every record the
// compiled condition must hold exactly when the record's key (as the order
// builds it) lies between the bounds.
#include "expr_fixture.h"
#include "order_scope.h"
#include "order_source.h"

namespace vcdx::test {
namespace {

using namespace vcdx::index;

// Renders the key's first length bytes as two uppercase hex digits each, high nibble first. For
// example, the bytes of "SMI" become "534D49", so expected keys compare as readable strings.
std::string hex(const SearchKey& k) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (uint16_t i = 0; i < k.length; ++i) {
        out += digits[k.bytes[i] >> 4];
        out += digits[k.bytes[i] & 15];
    }
    return out;
}

// Copies n bytes into a SearchKey so hex can render them; n must fit in the key's byte buffer.
std::string hexOf(const uint8_t* p, std::size_t n) {
    SearchKey k;
    std::memcpy(k.bytes.data(), p, n);
    k.length = static_cast<uint16_t>(n);
    return hex(k);
}

TEST(SearchKeyText, ConvertedByKeyType) {
    VCDX_TASKSTATE ts{};
    std::strcpy(ts.dateFormat, "DD.MM.YYYY");
    // Expected numeric and date keys come from the same encoders the driver uses, so these cases
    // check how text is read rather than the encoding.
    const auto n = [](double v) { auto k = encodeNumber(v); return hexOf(k.data(), k.size()); };
    const auto d = [](int64_t day) { auto k = encodeDate(day); return hexOf(k.data(), k.size()); };
    struct Case {
        KeyType type;
        uint16_t keyLength;
        const char* text;
        std::string expected; // hex of the compared bytes
    } cases[] = {
        {KeyType::Character, 10, "SMI", "534D49"},
        {KeyType::Character, 3, "SMITH", "534D49"},  // cut to the key length
        {KeyType::Character, 10, "", ""},           // compares nothing: every key matches
        {KeyType::Numeric, 8, "12.5", n(12.5)},
        {KeyType::Numeric, 8, " -3", n(-3)},
        {KeyType::Numeric, 8, "abc", n(0)},
        {KeyType::Date, 8, "01.01.2000", d(2451545)},  // the engine's date format
        {KeyType::Date, 8, "20000101", d(2451545)},    // sortable digits as well
        {KeyType::Date, 8, "", d(0)},                  // blank date
        {KeyType::Date, 8, "31.02.2000", d(0)},        // no such day
        {KeyType::Logical, 1, "T", "54"},
        {KeyType::Logical, 1, "y", "54"},
        {KeyType::Logical, 1, ".T.", "54"},
        {KeyType::Logical, 1, "N", "46"},
        {KeyType::Logical, 1, "", "46"},
    };
    for (const Case& c : cases) {
        // Labels each case with its key type cast to a character and its text in quotes.
        SCOPED_TRACE(std::string(1, static_cast<char>(c.type)) + " '" + c.text + "'");
        EXPECT_EQ(hex(keyFromText(c.type, c.keyLength, c.text, &ts)), c.expected);
    }
}

// A value that is not text is taken as raw key bytes: three inline bytes stay three. The same
// value then points at 12 bytes and is cut to the key length of 10. A null pointer fails with
// E_BAD_ADDRESS both for raw bytes and for VT_CHAR text.
TEST(SearchKeyValue, BytesOfOtherTypesAndNullPointers) {
    SearchKey key;
    VALUE v{};
    v.type = VT_DOUBLE;  // not text: the bytes are the key
    v.length = 3;
    std::memcpy(v.data.bytes, "\x01\x02\x03", 3);
    ASSERT_TRUE(searchKeyOf(KeyType::Numeric, 8, v, nullptr, key).isOk());
    EXPECT_EQ(hex(key), "010203");

    uint8_t longKey[12] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'};
    v.length = 12;
    v.data.ptr = longKey;
    ASSERT_TRUE(searchKeyOf(KeyType::Character, 10, v, nullptr, key).isOk());
    EXPECT_EQ(key.length, 10);  // at most the key length
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.data()), key.length), "ABCDEFGHIJ");

    v.data.ptr = nullptr;
    EXPECT_EQ(searchKeyOf(KeyType::Character, 10, v, nullptr, key).code(), E_BAD_ADDRESS);
    v.type = VT_CHAR;
    v.data.text = nullptr;
    EXPECT_EQ(searchKeyOf(KeyType::Character, 10, v, nullptr, key).code(), E_BAD_ADDRESS);
}

// Single quotes are used unless the text holds one; then double quotes are used. Text with both
// kinds is split into concatenated pieces: "a'b\"c" becomes the double-quoted a'b plus the
// single-quoted "c.
TEST(ScopeText, LiteralsKeepAnyTextWhole) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"ABC", "'ABC'"},
        {"", "''"},
        {"O'Brien", "\"O'Brien\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"a'b\"c", "\"a'b\"+'\"c'"},
    };
    for (const Case& c : cases) EXPECT_EQ(textLiteral(c.text), c.expected) << c.text;
}

// With only a top bound the condition is an equality. A descending order swaps the bounds so the
// smaller comes first, and a lone bottom bound becomes >=. Dates are wrapped in ctod. A numeric
// bound keeps only its leading number: "1e3" gives 1 and "7 .or. .T." gives 7. Logical F to T
// covers both values (.T.), T to F covers none (.F.), and no bounds give empty text.
TEST(ScopeText, ConditionForms) {
    struct Case {
        KeyType type;
        bool descending;
        const char* top;
        const char* bottom;
        const char* expected;
    } cases[] = {
        {KeyType::Character, false, "A", "M", "(K)>='A' .and. (K)<='M'"},
        {KeyType::Character, false, "SMI", nullptr, "(K)='SMI'"},
        {KeyType::Character, true, "M", "A", "(K)>='A' .and. (K)<='M'"},
        {KeyType::Character, false, nullptr, "M", "(K)<='M'"},
        {KeyType::Character, true, nullptr, "M", "(K)>='M'"},
        {KeyType::Date, false, "01/01/99", "12/31/99", "(K)>= ctod('01/01/99') .and. (K)<= ctod('12/31/99')"},
        {KeyType::Date, false, "01/01/99", nullptr, "(K)= ctod('01/01/99')"},
        {KeyType::Numeric, false, "-5", "1e3", "(K)>=-5 .and. (K)<=1"},
        {KeyType::Numeric, false, "7 .or. .T.", nullptr, "(K)=7"},  // only the number reaches the text
        {KeyType::Logical, false, "T", nullptr, "(K)=.T."},
        {KeyType::Logical, false, "F", "T", ".T."},
        {KeyType::Logical, false, "T", "T", "(K)=.T."},
        {KeyType::Logical, false, "T", "F", ".F."},
        {KeyType::Character, false, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(scopeConditionText("K", c.type, c.descending, c.top, c.bottom), c.expected);
    }
}

// The condition against the key range on a real table.
class ScopeCondition : public ExprTest {
protected:
    // The values are picked so that each case's bounds select some of the four records but not
    // all, as the checks at the end of the test require.
    void SetUp() override {
        ExprTest::SetUp();
        addRecord("Smith", "Jazz", -7, 1, 2440588, true);
        addRecord("Smithers", "Jazz", 12.5, 1, 2451545, true);
        addRecord("O'Hara", "Folk", 0, 1, 0, false);
        addRecord("SMI", "Folk", 1000, 1, 2451546, false);
    }

    // The key of each record, in record order.
    std::vector<std::vector<uint8_t>> keysOf(const std::string& key, OrderSource& source) {
        std::vector<std::vector<uint8_t>> keys;
        // An empty FOR text builds keys for every record. The callback copies source.length bytes
        // of each key and returns an empty SortError so production continues; the later loop
        // indexes these keys by record number minus one.
        EXPECT_TRUE(prepareOrder(wa, key, "", source).isOk());
        const SortError e = produceKeys(wa, source, [&](const uint8_t* k, uint32_t) {
            keys.emplace_back(k, k + source.length);
            return SortError{};
        });
        EXPECT_EQ(e.code, 0);
        return keys;
    }
};

// For each case the scope built from the bounds and the condition text built from the same bounds
// are compared on every record. The scope judges the key bytes the order would build, and the
// condition is evaluated on the record itself.
TEST_F(ScopeCondition, HoldsExactlyForKeysInTheRange) {
    struct Case {
        const char* key;
        bool descending;
        const char* top;
        const char* bottom;
    } cases[] = {
        {"UPPER(ARTIST)", false, "SMI", nullptr},
        {"UPPER(ARTIST)", false, "N", "SMITH"},
        {"UPPER(ARTIST)", true, "SMITH", "N"},
        {"ARTIST", false, "O'H", nullptr},
        {"ARTIST", false, nullptr, "Nina"},
        {"PRICE", false, "0", "50"},
        {"PRICE", false, "12.5", nullptr},
        {"PRICE", true, "100", "-7"},
        {"DATE", false, "01/01/2000", "01/02/2000"},
        {"DATE", false, "01/01/2000", nullptr},
        {"MARKED", false, "T", nullptr},
        {"MARKED", false, "F", nullptr},
        {"CATEGORY+ARTIST", false, "Jazz", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + (c.top ? c.top : "-") + ":" + (c.bottom ? c.bottom : "-") +
                     (c.descending ? " desc" : ""));
        OrderSource source;
        const auto keys = keysOf(c.key, source);
        OrderScope scope;
        // The engine state is passed so text bounds are converted with the engine's settings, such
        // as its date format.
        scope.set(source.type, source.length, c.descending, c.top, c.bottom, &engine.state());
        const std::string text = scopeConditionText(c.key, source.type, c.descending, c.top, c.bottom);
        std::vector<uint8_t> code;
        // The condition text must compile as an expression over the table, including the quoted
        // O'H bound.
        ASSERT_TRUE(expr::compileToBytes(wa, text, code).isOk()) << text;
        int inside = 0;
        for (uint32_t r = 1; r <= keys.size(); ++r) {
            ASSERT_EQ(engine.go(wa, static_cast<int32_t>(r)), 1);
            expr::Value v{};
            ASSERT_TRUE(expr::evaluate(code.data(), expr::Use::Condition, v).isOk());
            const bool holds = scope.holds(keys[r - 1].data(), source.type == KeyType::Character);
            EXPECT_EQ(v.number != 0, holds) << "record " << r << " " << text;
            inside += holds;
        }
        EXPECT_GT(inside, 0);  // each case selects something
        // No case selects every record either, so both outcomes of the condition are exercised.
        EXPECT_LT(inside, static_cast<int>(keys.size()));
    }
}

}  // namespace
}  // namespace vcdx::test
