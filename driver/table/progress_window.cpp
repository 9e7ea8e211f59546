// The progress window seam: engine services 4 (is it a window), 6 (let the
// program handle its pending messages) and 7 (deliver a key-down).
#include "progress_window.h"

#include "module.h"
#include "vcdx/services.h"

namespace vcdx {

namespace {

// Whether the handle still names a window; one that does not is cleared in
// the task state so that later operations do not ask again.
bool stillAWindow(void* handle) {
    const VCDX_SERVICES* services = moduleState().services;
    auto isWindow = services ? reinterpret_cast<VCDX_SVC_IS_WINDOW>(services->slot[SVC_IS_WINDOW]) : nullptr;
    if (!isWindow || isWindow(handle)) return true;
    VCDX_TASKSTATE* ts = taskState();
    if (ts && ts->progressWindow == handle) ts->progressWindow = nullptr;
    return false;
}

}  // namespace

ProgressWindow::ProgressWindow() {
    VCDX_TASKSTATE* ts = taskState();
    if (!ts || !ts->progressWindow || !moduleState().services) return;
    if (stillAWindow(ts->progressWindow)) m_handle = ts->progressWindow;
}

void ProgressWindow::report(uint64_t done, uint64_t total) {
    if (!m_handle || total == 0) return;
    const uint64_t percent = done >= total ? 100 : done * 100 / total;
    if (percent >= 1 && static_cast<int>(percent) != m_last) send(static_cast<int>(percent));
}

void ProgressWindow::finish() {
    if (m_handle && m_last != 100) send(100);
}

void ProgressWindow::send(int percent) {
    m_last = percent;
    // The window may have closed while the operation ran.
    if (!stillAWindow(m_handle)) {
        m_handle = nullptr;
        return;
    }
    const VCDX_SERVICES* services = moduleState().services;
    auto dispatch = reinterpret_cast<VCDX_SVC_DISPATCH>(services->slot[SVC_DISPATCH]);
    if (dispatch) dispatch();
    auto keyDown = reinterpret_cast<VCDX_SVC_KEY_DOWN>(services->slot[SVC_KEY_DOWN]);
    if (keyDown) keyDown(m_handle, -percent);
}

}  // namespace vcdx
