// The fixture of the expression tests: a small music table opened under the
// alias MUSIC, a byte-order key comparison installed in the test engine, and
// helpers that compile and evaluate a text and show the result as text.
#pragma once

#include "expr_compiler.h"
#include "expr_eval.h"
#include "temp_dir.h"
#include "test_engine.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace vcdx::test {

inline int32_t VCDX_API byteCompare(const uint8_t* a, const uint8_t* b, uint16_t length, uint16_t, int16_t) {
    const int c = std::memcmp(a, b, length);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Shows a value: texts as they are, numbers in their shortest exact form,
// logicals T/F, date texts "D:CCYYMMDD", day numbers "d:N".
inline std::string show(const expr::Value& v) {
    char buf[400];
    switch (v.type) {
    case expr::kChar: return std::string(v.text, v.length);
    case expr::kLogical: return v.number ? "T" : "F";
    case expr::kDateText: return "D:" + std::string(v.text, v.length);
    case expr::kDay:
    case expr::kNumber: {
        auto r = std::to_chars(buf, buf + sizeof buf, v.number);
        return (v.type == expr::kDay ? "d:" : "") + std::string(buf, r.ptr);
    }
    default: return std::string("?") + v.type;
    }
}

class ExprTest : public ::testing::Test {
protected:
    // MUSIC: ARTIST C 20, CATEGORY C 10, PRICE N 8 2, QTY N 5, DATE D, MARKED L,
    // with three records; record 1 is current.
    void SetUp() override {
        engine.services().slot[SVC_KEY_COMPARE] = reinterpret_cast<VCDX_PROC>(&byteCompare);
        path = dir.path("music.dbf");
        wa = engine.newArea();
        ASSERT_EQ(engine.create(wa, path,
                                {{"ARTIST", FT_CHARACTER, 20},
                                 {"CATEGORY", FT_CHARACTER, 10},
                                 {"PRICE", FT_NUMERIC, 8, 2},
                                 {"QTY", FT_NUMERIC, 5},
                                 {"DATE", FT_DATE, 8},
                                 {"MARKED", FT_LOGICAL, 1}},
                                "MUSIC"),
                  1);
        addRecord("Miles Davis", "Jazz", 12.5, 3, 2449220 /* 1993-08-20 */, true);
        addRecord("abba", "Pop", 99.99, 0, 0, false);
        addRecord("Nina Simone", "Rock", 50, -2, 2451545 /* 2000-01-01 */, false);
        ASSERT_EQ(engine.go(wa, 1), 1);
        engine.clearReports();
    }

    void addRecord(const char* artist, const char* category, double price, double qty, int32_t day, bool marked) {
        ASSERT_EQ(engine.append(wa), 1);
        ASSERT_EQ(engine.putText(wa, 1, artist), 1);
        ASSERT_EQ(engine.putText(wa, 2, category), 1);
        ASSERT_EQ(engine.putDouble(wa, 3, price), 1);
        ASSERT_EQ(engine.putDouble(wa, 4, qty), 1);
        if (day) {
            ASSERT_EQ(engine.putDay(wa, 5, day), 1);
        }
        ASSERT_EQ(engine.putLogical(wa, 6, marked), 1);
    }

    // Compiles and evaluates; "!<code>" when either step failed.
    std::string eval(const std::string& text, expr::Use use = expr::Use::Condition) {
        std::vector<uint8_t> code;
        Status st = expr::compileToBytes(wa, text, code);
        if (!st.isOk()) return "!" + std::to_string(st.code());
        expr::Value v{};
        st = expr::evaluate(code.data(), use, v);
        if (!st.isOk()) return "!" + std::to_string(st.code());
        return show(v);
    }

    // The compile failure of `text` (code 0 when it compiled).
    Status compileStatus(const std::string& text) {
        std::vector<uint8_t> code;
        return expr::compileToBytes(wa, text, code);
    }

    TempDir dir;
    TestEngine engine;
    std::string path;
    WORKAREA* wa = nullptr;
};

}  // namespace vcdx::test
