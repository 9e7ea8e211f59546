// Module-wide state of the driver: the engine's service table and the helpers
// that reach it (memory, error reports, task state, production index), and
// the number separators read at load time.
#pragma once

#include "vcdx/services.h"

#include <cstddef>
#include <cstdint>

namespace vcdx {

struct ModuleState {
    VCDX_SERVICES* services = nullptr; // from LoadFuncTable; not owned
    char decimalSeparator = '.';       // user's decimal point
    char thousandsSeparator = ',';     // user's digit-group separator
    uint16_t lastAreaSlot = 0;         // engine slot where the last checked work area was found
};

ModuleState& moduleState();

// Stores the engine's services and reads the separators from the locale.
void loadModule(VCDX_SERVICES* services);

// Engine service 18; null when the engine gives none.
VCDX_TASKSTATE* taskState();
// Engine service 5: a zero-filled block, or null when memory is exhausted
// (or the engine gives no allocator).
void* engineAlloc(std::size_t bytes);
// Engine service 30.
void engineFree(void* block);
// Engine service 24 (code and text for "%s") and 33 (code alone).
void reportError(int16_t code, const char* text);
void reportCode(int16_t code);
// Engine service 0, asked while the wait-for-lock word is set.
void askWaitQuery();
// Engine service 15: open the current area's production index.
void openProductionIndex();

// A block from engine service 5 owned by this object and given back through
// service 30. Move-only.
class EngineBlock {
public:
    EngineBlock() = default;
    explicit EngineBlock(std::size_t bytes) : m_data(engineAlloc(bytes)) {}
    ~EngineBlock() { reset(); }
    EngineBlock(EngineBlock&& other) noexcept : m_data(other.m_data) { other.m_data = nullptr; }
    EngineBlock& operator=(EngineBlock&& other) noexcept {
        if (this != &other) {
            reset();
            m_data = other.m_data;
            other.m_data = nullptr;
        }
        return *this;
    }
    EngineBlock(const EngineBlock&) = delete;
    EngineBlock& operator=(const EngineBlock&) = delete;

    void* get() const { return m_data; }
    explicit operator bool() const { return m_data != nullptr; }
    void reset() {
        if (m_data) engineFree(m_data);
        m_data = nullptr;
    }
    void* release() {
        void* p = m_data;
        m_data = nullptr;
        return p;
    }

private:
    void* m_data = nullptr;
};

}  // namespace vcdx
