// The memo tests' fixture: a table TITLE C 10 + NOTES M + COVER M, typed
// memo calls through the function table, and a look at the memo file's bytes.
#pragma once

#include "table_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace vcdx::test {

class MemoTest : public TableTest {
protected:
    // Creates the table with memo block size `blockSize` and `records` blank
    // records, and leaves it open in `wa`.
    void makeTable(uint16_t blockSize = 64, int records = 1, const char* name = "MUSIC.DBF") {
        engine.state().memoBlockSize = blockSize;
        path = dir.path(name);
        memoPath = path.substr(0, path.size() - 4) + ".FPT";
        wa = engine.newArea();
        ASSERT_EQ(engine.create(wa, path, {{"TITLE", FT_CHARACTER, 10}, {"NOTES", FT_MEMO, 10}, {"COVER", FT_MEMO, 10}}),
                  1);
        for (int i = 0; i < records; ++i) ASSERT_EQ(engine.append(wa), 1);
    }

    void reopen(bool shared = false) {
        ASSERT_EQ(engine.close(wa), 1);
        wa = openTable(path, shared);
        ASSERT_EQ(engine.go(wa, 1), 1);
    }

    DBSTATUS putMemo(uint16_t field, const std::string& text, WORKAREA* area = nullptr) {
        VALUE v{};
        v.type = VT_MEMO;
        v.data.text = const_cast<char*>(text.c_str());
        return engine.call<PFN_dbfPutValue>(SLOT_dbfPutValue, area ? area : wa, field, &v);
    }
    DBSTATUS putBlob(uint16_t field, const std::vector<uint8_t>& bytes) {
        VALUE v{};
        v.type = VT_BLOB_MEMORY;
        v.data.ptr = const_cast<uint8_t*>(bytes.data());
        v.extra = static_cast<uint32_t>(bytes.size());
        return engine.call<PFN_dbfPutValue>(SLOT_dbfPutValue, wa, field, &v);
    }
    DBSTATUS putFile(uint16_t field, uint16_t type, const std::string& file) {
        VALUE v{};
        v.type = type;
        v.data.text = const_cast<char*>(file.c_str());
        return engine.call<PFN_dbfPutValue>(SLOT_dbfPutValue, wa, field, &v);
    }

    struct Got {
        DBSTATUS status = 0;
        bool present = false;  // Data pointed at a block
        std::string bytes;     // its contents (Extra bytes)
        VALUE value{};
    };
    // dbfGetValue with `type`; a handed-out block is copied and freed
    // through the engine, as a caller must.
    Got get(uint16_t field, uint16_t type, uint16_t lineWidth = 0, WORKAREA* area = nullptr) {
        Got g;
        g.value.type = type;
        g.value.length = lineWidth;
        g.status = engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, area ? area : wa, field, &g.value);
        // Data 1 with nothing in Extra: the picture went to the program.
        const bool handedOver = type == VT_PICTURE && g.value.data.i32 == 1 && g.value.extra == 0;
        if (g.status && type != VT_ASK && g.value.data.ptr && !handedOver) {
            g.present = true;
            const char* p = static_cast<const char*>(g.value.data.ptr);
            g.bytes.assign(p, g.value.extra);
            EXPECT_EQ(p[g.value.extra], 0) << "handed-out block not terminated";
            reinterpret_cast<VCDX_SVC_FREE>(engine.services().slot[SVC_FREE])(g.value.data.ptr);
        }
        return g;
    }
    std::string text(uint16_t field, uint16_t lineWidth = 0) { return get(field, VT_MEMO, lineWidth).bytes; }

    // The memo reference as stored in the current record.
    std::string reference(uint16_t field) { return engine.getText(wa, field); }
    uint32_t block(uint16_t field) { return static_cast<uint32_t>(std::strtoul(reference(field).c_str(), nullptr, 10)); }

    std::vector<uint8_t> memoBytes() { return readBytes(memoPath); }
    static uint32_t be32At(const std::vector<uint8_t>& b, std::size_t at) {
        return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
    }
    uint32_t nextFree() { return be32At(memoBytes(), 0); }
    void flushFiles() {
        VALUE v{};
        ASSERT_EQ(engine.call<PFN_dbfInfo>(SLOT_dbfInfo, wa, uint16_t{99}, &v), 1);
    }

    std::string path;
    std::string memoPath;
    WORKAREA* wa = nullptr;
};

}  // namespace vcdx::test
