// Shown values of stored fields, and the checks append makes before it
// stores a value: nothing may be cut, rounded past its width or misread.
#include "value_text.h"

#include <gtest/gtest.h>

namespace vcdxtool {
namespace {

// C values lose only their trailing blanks, and N and F values their leading ones. A D value
// becomes dashed only when it holds eight digits; otherwise it is shown trimmed as stored. M and G
// values show nothing in this view, whatever their block numbers hold.
TEST(DisplayValue, ShowsStoredTextPlainly) {
    const struct {
        char type;
        std::string stored;
        std::string shown;
    } cases[] = {
        {'C', "Kind of Blue        ", "Kind of Blue"},
        {'C', "  leading kept  ", "  leading kept"},
        {'C', "          ", ""},
        {'N', "   12.99", "12.99"},
        {'N', "  -0.50", "-0.50"},
        {'N', "        ", ""},
        {'F', "  1.5e3", "1.5e3"},
        {'D', "19590817", "1959-08-17"},
        {'D', "        ", ""},
        {'D', "1959081 ", "1959081"},
        {'L', "T", "T"},
        {'L', "F", "F"},
        {'M', "        12", ""},
        {'G', "         1", ""},
    };
    for (const auto& c : cases) {
        // The stored text is traced between quotes so that leading and trailing blanks show in a
        // failure.
        SCOPED_TRACE(std::string(1, c.type) + " '" + c.stored + "'");
        EXPECT_EQ(displayValue(c.type, c.stored), c.shown);
    }
}

// One row of the conversion table: the input as typed, the text handed on for storage, and whether
// the field is skipped.
struct StoreCase {
    FieldInfo field;
    std::string input;
    std::string stored;  // handed to the engine
    bool skip;           // blank: the field is left alone
};

// C input keeps its leading blanks and loses trailing ones. N input is trimmed, loses a plus sign
// and leading zeros, and gains a 0 before a bare point ("-.5" gives "-0.5"). Extra decimals are
// passed on when rounding still fits: "99999.994" rounds to 99999.99 within width 8. D accepts the
// dashed and the plain form. L maps y and N to T and F, and M text is kept as given. Empty input
// sets skip for every type.
TEST(StoredValue, ConvertsValidInput) {
    const FieldInfo title{"TITLE", 'C', 10, 0};
    const FieldInfo price{"PRICE", 'N', 8, 2};
    const FieldInfo count{"COUNT", 'N', 3, 0};
    const FieldInfo when{"WHEN", 'D', 8, 0};
    const FieldInfo flag{"FLAG", 'L', 1, 0};
    const FieldInfo note{"NOTE", 'M', 10, 0};
    const StoreCase cases[] = {
        {title, "Blue Train", "Blue Train", false},
        {title, "Blue Train   ", "Blue Train", false},
        {title, "  x", "  x", false},
        {title, "", "", true},
        {price, "12.99", "12.99", false},
        {price, " 12.99 ", "12.99", false},
        {price, "+7", "7", false},
        {price, "-.5", "-0.5", false},
        {price, "0007.25", "7.25", false},
        {price, "99999.99", "99999.99", false},
        {price, "-9999.99", "-9999.99", false},
        {price, "99999.994", "99999.994", false},
        {price, "", "", true},
        {count, "999", "999", false},
        {count, "-99", "-99", false},
        {count, "998.5", "998.5", false},
        {when, "1959-08-17", "19590817", false},
        {when, "19590817", "19590817", false},
        {when, "2000-02-29", "20000229", false},
        {when, "", "", true},
        {flag, "T", "T", false},
        {flag, "y", "T", false},
        {flag, "f", "F", false},
        {flag, "N", "F", false},
        {flag, "", "", true},
        {note, "", "", true},
        {note, "  blanks\r\nand breaks kept  ", "  blanks\r\nand breaks kept  ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describeField(c.field) + " '" + c.input + "'");
        std::string out;
        bool skip = false;
        // skip starts false on each case, so the test sees whether the conversion itself sets it.
        Status s = storedValue(c.field, c.input, out, skip);
        ASSERT_TRUE(s.isOk()) << s.message();
        EXPECT_EQ(out, c.stored);
        EXPECT_EQ(skip, c.skip);
    }
}

// Each refusal is a failure, not a usage error, and the message names the field. Rounding is
// checked against the width: "999.5" in N(3,0) would round to 1000, four digits, so it is refused.
// An exponent is refused for N input. A century year not divisible by 400 gets no 29th of
// February.
TEST(StoredValue, RefusesWhatWouldBeLostOrMisread) {
    const FieldInfo title{"TITLE", 'C', 5, 0};
    const FieldInfo price{"PRICE", 'N', 8, 2};
    const FieldInfo count{"COUNT", 'N', 3, 0};
    const FieldInfo when{"WHEN", 'D', 8, 0};
    const FieldInfo flag{"FLAG", 'L', 1, 0};
    const FieldInfo note{"NOTE", 'M', 10, 0};
    const struct {
        FieldInfo field;
        std::string input;
        const char* why;
    } cases[] = {
        {title, "toolong", "is longer than the field"},
        {price, "100000", "does not fit"},
        {price, "-10000", "does not fit"},
        {price, "99999.995", "does not fit"},   // rounds to 100000.00
        {count, "1000", "does not fit"},
        {count, "999.5", "does not fit"},       // rounds to 1000
        {count, "-100", "does not fit"},
        {price, "12,99", "is not a number"},
        {price, "1e3", "is not a number"},
        {price, "-", "is not a number"},
        {price, ".", "is not a number"},
        {price, "1.2.3", "is not a number"},
        {price, "12 99", "is not a number"},
        {when, "1959-02-29", "is not a date"},
        {when, "1900-02-29", "is not a date"},
        {when, "1959-13-01", "is not a date"},
        {when, "1959-00-10", "is not a date"},
        {when, "1959-8-17", "is not a date"},
        {when, "17/08/1959", "is not a date"},
        {when, "0000-01-01", "is not a date"},
        {flag, "yes", "is not a logical"},
        {flag, "1", "is not a logical"},
        {note, std::string(65519, 'x'), "65518"},
        {title, std::string("ab\0c", 4), "zero byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describeField(c.field) + " '" + c.input + "'");
        std::string out;
        bool skip = false;
        Status s = storedValue(c.field, c.input, out, skip);
        // Unlike a bad field definition, a bad value is reported with the failure exit code.
        EXPECT_EQ(s.exitCode(), kExitFailure);
        EXPECT_NE(s.message().find(c.why), std::string::npos) << s.message();
        EXPECT_NE(s.message().find(c.field.name), std::string::npos) << s.message();
    }
}

}  // namespace
}  // namespace vcdxtool
