// The fixture of the table tests: a temp dir, the test engine, and the
// catalog-like table NAME C 20 + PRICE N 8,2 that many cases start from.
#pragma once

#include "byte_patch.h"
#include "temp_dir.h"
#include "test_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vcdx::test {

class TableTest : public ::testing::Test {
protected:
    // Creates the NAME/PRICE table with `records` rows "N1".."Nk", price k*1.5,
    // and closes it. Returns its path.
    std::string makePriceTable(const std::string& name, int records) {
        const std::string path = dir.path(name);
        WORKAREA* wa = engine.newArea();
        EXPECT_EQ(engine.create(wa, path, {{"NAME", FT_CHARACTER, 20}, {"PRICE", FT_NUMERIC, 8, 2}}), 1);
        for (int i = 1; i <= records; ++i) {
            EXPECT_EQ(engine.append(wa), 1);
            EXPECT_EQ(engine.putText(wa, 1, ("N" + std::to_string(i)).c_str()), 1);
            EXPECT_EQ(engine.putDouble(wa, 2, i * 1.5), 1);
        }
        EXPECT_EQ(engine.close(wa), 1);
        return path;
    }

    // Opens a table in a new listed area; fails the test when it cannot.
    WORKAREA* openTable(const std::string& path, bool shared = false, bool readOnly = false,
                        const char* alias = "T") {
        WORKAREA* wa = engine.newArea();
        EXPECT_EQ(engine.open(wa, path, alias, shared, readOnly), 1) << "code " << engine.lastCode();
        return wa;
    }

    std::vector<int16_t> codes() const {
        std::vector<int16_t> out;
        for (const auto& r : engine.reports()) out.push_back(r.code);
        return out;
    }

    TempDir dir;
    TestEngine engine;
};

}  // namespace vcdx::test
