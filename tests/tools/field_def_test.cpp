// Field defs of "vcdx create": what is accepted and how it is stored, and
// that every def the driver would silently change is refused.
#include "field_def.h"

#include <gtest/gtest.h>

namespace vcdxtool {
namespace {

// Each accepted text must come back with the name and the type letter in upper case and with width
// and decimals filled in. D, L and M get their fixed widths (8, 1 and 10) when none is given. An N
// field reaches the bounds the refusals test: width 19 with 17 decimals, and width 1 with none. A
// C field reaches width 32767, and a name reaches ten characters of letters, digits and
// underscore.
TEST(FieldDef, AcceptsValidDefinitions) {
    const struct {
        const char* text;
        FieldDef expected;
    } cases[] = {
        {"title:C:40", {"TITLE", 'C', 40, 0}},
        {"PRICE:N:8:2", {"PRICE", 'N', 8, 2}},
        {"qty:n:5", {"QTY", 'N', 5, 0}},
        {"N19:N:19:17", {"N19", 'N', 19, 17}},
        {"TINY:N:1:0", {"TINY", 'N', 1, 0}},
        {"RELEASED:D", {"RELEASED", 'D', 8, 0}},
        {"R2:D:8", {"R2", 'D', 8, 0}},
        {"MARKED:L", {"MARKED", 'L', 1, 0}},
        {"NOTES:M", {"NOTES", 'M', 10, 0}},
        {"BIG:C:32767", {"BIG", 'C', 32767, 0}},
        {"A_NAME_10X:C:1", {"A_NAME_10X", 'C', 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh def for each case, so no value can carry over from an earlier parse and pass the
        // checks below.
        FieldDef def;
        Status s = parseFieldDef(c.text, def);
        ASSERT_TRUE(s.isOk()) << s.message();
        EXPECT_EQ(def.name, c.expected.name);
        EXPECT_EQ(def.type, c.expected.type);
        EXPECT_EQ(def.width, c.expected.width);
        EXPECT_EQ(def.decimals, c.expected.decimals);
    }
}

// Every bad text is a usage error, not a failure. "AMOUNT:N:2:1" shows the decimals rule: width 2
// leaves at most 0 decimals. A sign or trailing letter in a number is refused as not a number
// rather than read in part.
TEST(FieldDef, RefusesBadDefinitionsAsUsageErrors) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"TITLE", "expected NAME:TYPE"},
        {"TITLE:C:1:0:0", "expected NAME:TYPE"},
        {":C:10", "name must be"},
        {"ELEVENCHARS:C:10", "name must be"},
        {"BAD-NAME:C:10", "name must be"},
        {"TITLE:X:10", "type must be"},
        {"TITLE:CC:10", "type must be"},
        {"TITLE:F:10:2", "type must be"},
        {"TITLE:C", "needs a width"},
        {"TITLE:C:0", "1 to 32767"},
        {"TITLE:C:32768", "1 to 32767"},
        {"TITLE:C:10:2", "takes no decimals"},
        {"TITLE:C:ten", "is not a number"},
        {"TITLE:C:-5", "is not a number"},
        {"TITLE:C:12x", "is not a number"},
        {"AMOUNT:N", "needs a width"},
        {"AMOUNT:N:20", "1 to 19"},
        {"AMOUNT:N:5:4", "at most width - 2"},
        {"AMOUNT:N:2:1", "at most width - 2"},
        {"AMOUNT:N:5:x", "is not a number"},
        {"WHEN:D:10", "has width 8"},
        {"FLAG:L:2", "has width 1"},
        {"NOTE:M:4", "has width 10"},
        {"WHEN:D:8:1", "takes no decimals"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FieldDef def;
        Status s = parseFieldDef(c.text, def);
        EXPECT_EQ(s.exitCode(), kExitUsage);
        // The message must quote the whole definition as typed, so the user can see which argument
        // was wrong when several are given.
        EXPECT_NE(s.message().find(c.text), std::string::npos) << s.message();
        EXPECT_NE(s.message().find(c.why), std::string::npos) << s.message();
    }
}

}  // namespace
}  // namespace vcdxtool
