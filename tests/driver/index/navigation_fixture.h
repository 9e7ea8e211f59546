// A table with orders for the navigation tests: records appended through
// the driver, orders built with dbfOrderCreate into the production index,
// and helpers that seek, move and list where the work area stands.
#pragma once

#include "expr_fixture.h"

#include <string>
#include <vector>

namespace vcdx::test {

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.services().slot[SVC_KEY_COMPARE] = reinterpret_cast<VCDX_PROC>(&byteCompare);
        path = dir.path("people.dbf");
        wa = engine.newArea();
        ASSERT_EQ(engine.create(wa, path,
                                {{"NAME", FT_CHARACTER, 10},
                                 {"PRICE", FT_NUMERIC, 8, 2},
                                 {"DAY", FT_DATE, 8},
                                 {"FLAG", FT_LOGICAL, 1}},
                                "PEOPLE"),
                  1);
    }

    void add(const char* name, double price = 0, int32_t day = 0, bool flag = false) {
        ASSERT_EQ(engine.append(wa), 1);
        ASSERT_EQ(engine.putText(wa, 1, name), 1);
        ASSERT_EQ(engine.putDouble(wa, 2, price), 1);
        if (day) {
            ASSERT_EQ(engine.putDay(wa, 3, day), 1);
        }
        ASSERT_EQ(engine.putLogical(wa, 4, flag), 1);
    }

    // Builds a tag of the production index and makes it controlling.
    uint16_t order(const char* tag, const char* key, uint16_t options = 0, const char* forText = nullptr) {
        DBORDERCREATEINFO info{};
        info.tagName = tag;
        info.keyExpression = key;
        info.forExpression = forText;
        info.options = options;
        EXPECT_EQ(engine.call<PFN_dbfOrderCreate>(SLOT_dbfOrderCreate, wa, &info), 1) << engine.lastCode();
        focus(info.order);
        return info.order;
    }

    // Makes the order of this tag controlling (tags of one file are
    // numbered in the order of their names, so numbers move as tags come).
    void focusTag(const char* tag) {
        DBORDERINFO info{};
        ASSERT_EQ(engine.call<PFN_dbfOrderInfo>(SLOT_dbfOrderInfo, wa, uint16_t{17}, &info), 1);
        const int32_t count = info.result.data.i32;
        for (uint16_t n = 1; n <= count; ++n) {
            focus(n);
            char name[300] = {};
            DBORDERINFO q{};
            q.result.data.text = name;
            ASSERT_EQ(engine.call<PFN_dbfOrderInfo>(SLOT_dbfOrderInfo, wa, uint16_t{8}, &q), 1);
            if (std::string(name) == tag) return;
        }
        FAIL() << "no tag " << tag;
    }

    void focus(uint16_t number) { EXPECT_EQ(engine.orderFocus(wa, number), 1); }

    DBSTATUS seek(const char* text, bool soft = false) {
        VALUE key{};
        key.type = VT_CHAR;
        key.data.text = const_cast<char*>(text);
        return engine.call<PFN_dbfSeek>(SLOT_dbfSeek, wa, static_cast<int16_t>(soft), &key);
    }

    bool found() {
        int16_t flag = -1;
        EXPECT_EQ(engine.call<PFN_dbfFound>(SLOT_dbfFound, wa, &flag), 1);
        return flag == 1;
    }

    DBSTATUS scope(const char* top, const char* bottom) {
        DBSCOPE s{top, bottom};
        return engine.call<PFN_dbfSetScope>(SLOT_dbfSetScope, wa, &s);
    }

    DBSTATUS top() { return engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, wa); }
    DBSTATUS bottom() { return engine.call<PFN_dbfGoBottom>(SLOT_dbfGoBottom, wa); }

    // Where the area stands: "EOF" at the end position, else the record
    // number, with "^" when BOF is set.
    std::string where() {
        if (engine.eof(wa)) return engine.bof(wa) ? "EOF^" : "EOF";
        return std::to_string(engine.recno(wa)) + (engine.bof(wa) ? "^" : "");
    }

    // The records from the top to the end, skipping one at a time.
    std::string walk(int32_t step = 1) {
        std::string out;
        EXPECT_EQ(step > 0 ? top() : bottom(), 1);
        for (int guard = 0; !engine.eof(wa) && !engine.bof(wa) && guard < 10000; ++guard) {
            out += (out.empty() ? "" : " ") + std::to_string(engine.recno(wa));
            EXPECT_EQ(engine.skip(wa, step), 1);
        }
        return out;
    }

    TempDir dir;
    TestEngine engine;
    std::string path;
    WORKAREA* wa = nullptr;
};

}  // namespace vcdx::test
