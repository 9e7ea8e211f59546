// The built shared library as the engine meets it: loaded by name, its
// exports found, its function table complete and in order.
#include "vcdx/vcdx.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

class DriverLibrary : public ::testing::Test {
protected:
    // Each test loads the library afresh. RTLD_NOW resolves every symbol at load, so an unresolved
    // one fails here. RTLD_LOCAL keeps its symbols out of the global scope.
    void SetUp() override {
        m_handle = dlopen(VCDX_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << dlerror();
    }
    void TearDown() override {
        // A failed ASSERT in SetUp leaves the handle null, so it is closed only if set.
        if (m_handle) dlclose(m_handle);
    }
    void* symbol(const char* name) { return dlsym(m_handle, name); }

    void* m_handle = nullptr;
};

TEST_F(DriverLibrary, ExportsAndFunctionTable) {
    for (const char* name : {"LoadFuncTable", "GetFuncTable", "IsServerLoaded", "GetMessageText", "dbfOpen",
                             "dbfClose", "dbfGetValue", "dbfPutValue", "dbfAppend", "dbfInfo", "dbfSysName",
                             "dbfUnsupported", "dbfAddField", "dbfSkipFilter"})
        EXPECT_NE(symbol(name), nullptr) << name;
    // Internals stay hidden.
    EXPECT_EQ(symbol("_ZN4vcdx8openFileERKNS_11OpenRequestERPNS_8OpenFileE"), nullptr);

    auto getTable = reinterpret_cast<const VCDX_PROC* (*)()>(symbol("GetFuncTable"));
    ASSERT_NE(getTable, nullptr);
    const VCDX_PROC* table = getTable();
    ASSERT_NE(table, nullptr);
    // Table slots must point at the same functions that are exported under those names.
    EXPECT_EQ(reinterpret_cast<void*>(table[SLOT_dbfOpen]), symbol("dbfOpen"));
    EXPECT_EQ(reinterpret_cast<void*>(table[SLOT_dbfBof]), symbol("dbfBof"));
    EXPECT_EQ(reinterpret_cast<void*>(table[SLOT_dbfSysName]), symbol("dbfSysName"));
    EXPECT_EQ(reinterpret_cast<void*>(table[SLOT_dbfUnsupported]), symbol("dbfUnsupported"));
    // No slot below SLOT_COUNT may be left null.
    for (int i = 0; i < SLOT_COUNT; ++i) EXPECT_NE(table[i], nullptr) << i;

    char name[32] = {};
    auto sysName = reinterpret_cast<PFN_dbfSysName>(table[SLOT_dbfSysName]);
    // Called with a null first argument, it fills the 32-byte buffer and returns 1.
    EXPECT_EQ(sysName(nullptr, name), 1);
    EXPECT_STREQ(name, "RARAVO 1.32.09");
    auto message = reinterpret_cast<const char* (*)(int16_t)>(symbol("GetMessageText"));
    EXPECT_STREQ(message(E_DBF_FORMAT), "DBF database format error");
}

}  // namespace
