// The engine's services as the driver calls them, and the module state.
#include "module.h"

#include "status.h"

#include <clocale>

namespace vcdx {
namespace {

// Null until loadModule stores a table, so each wrapper below then does nothing and taskState
// returns null.
template <typename Fn>
Fn service(int slot) {
    ModuleState& m = moduleState();
    if (!m.services) return nullptr;
    return reinterpret_cast<Fn>(m.services->slot[slot]);
}

}  // namespace

ModuleState& moduleState() {
    // Built on first call and shared by every caller in the module.
    static ModuleState state;
    return state;
}

void loadModule(VCDX_SERVICES* services) {
    ModuleState& m = moduleState();
    m.services = services;
    // The separators follow the user's numeric locale when the program has
    // set one (setlocale), else the "C" defaults.
    const lconv* lc = std::localeconv();
    // Only the first character is kept; a null, missing or empty locale string falls back to the
    // default.
    m.decimalSeparator = (lc && lc->decimal_point && lc->decimal_point[0]) ? lc->decimal_point[0] : '.';
    m.thousandsSeparator = (lc && lc->thousands_sep && lc->thousands_sep[0]) ? lc->thousands_sep[0] : ',';
}

VCDX_TASKSTATE* taskState() {
    auto fn = service<VCDX_SVC_TASK_STATE>(SVC_TASK_STATE);
    return fn ? fn() : nullptr;
}

void* engineAlloc(std::size_t bytes) {
    auto fn = service<VCDX_SVC_ALLOC>(SVC_ALLOC);
    // The service takes a 32-bit size, so larger requests get null; zero bytes asks for one, so a
    // usable block still comes back.
    if (!fn || bytes > 0xFFFFFFF0u) return nullptr;
    return fn(static_cast<uint32_t>(bytes == 0 ? 1 : bytes));
}

void engineFree(void* block) {
    auto fn = service<VCDX_SVC_FREE>(SVC_FREE);
    if (fn && block) fn(block);
}

void reportError(int16_t code, const char* text) {
    if (auto fn = service<VCDX_SVC_REPORT_ERROR>(SVC_REPORT_ERROR)) fn(code, text);
}

void reportCode(int16_t code) {
    if (auto fn = service<VCDX_SVC_REPORT_CODE>(SVC_REPORT_CODE)) fn(code);
}

void askWaitQuery() {
    if (auto fn = service<VCDX_SVC_WAIT_QUERY>(SVC_WAIT_QUERY)) fn();
}

void openProductionIndex() {
    if (auto fn = service<VCDX_SVC_OPEN_PRODUCTION>(SVC_OPEN_PRODUCTION)) fn(0);
}

void Status::report() const {
    if (m_ok) return;
    // Text sends the code with its "%s" text, Code sends the code alone, None reports nothing; a
    // success returned above.
    switch (m_channel) {
    case Channel::Text: reportError(m_code, m_text ? m_text->c_str() : nullptr); break;
    case Channel::Code: reportCode(m_code); break;
    case Channel::None: break;
    }
}

}  // namespace vcdx
