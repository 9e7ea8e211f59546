// What the driver's order builds share: the page store that only appends,
// the engine's progress handle, the one-build-at-a-time slot and the
// mapping of a build's result to a status.
#pragma once

#include "index_bag.h"
#include "module.h"
#include "order_build.h"
#include "status.h"

#include <string>

namespace vcdx {

// Builds fill pages strictly at the end of the file, so that each page can
// name the next one before it is written; the file's free pages stay free.
class AppendStore : public index::PageStore {
public:
    explicit AppendStore(index::IndexBag& bag) : m_bag(bag) {}
    uint64_t size() const override { return m_bag.size(); }
    bool read(uint64_t offset, index::Page& out) override { return m_bag.read(offset, out); }
    uint32_t allocate() override { return m_bag.append(); }
    bool write(uint32_t offset, const index::Page& page) override { return m_bag.write(offset, page); }

private:
    index::IndexBag& m_bag;
};

// The progress handle of the task state, told each even percentage: the
// engine is asked whether the handle still lives and to dispatch pending
// messages before it delivers the key-down with the negative percentage.
class ProgressSink {
public:
    ProgressSink() {
        const VCDX_TASKSTATE* ts = taskState();
        VCDX_SERVICES* services = moduleState().services;
        if (!ts || !ts->progressWindow || !services) return;
        m_handle = ts->progressWindow;
        m_isWindow = reinterpret_cast<VCDX_SVC_IS_WINDOW>(services->slot[SVC_IS_WINDOW]);
        m_dispatch = reinterpret_cast<VCDX_SVC_DISPATCH>(services->slot[SVC_DISPATCH]);
        m_keyDown = reinterpret_cast<VCDX_SVC_KEY_DOWN>(services->slot[SVC_KEY_DOWN]);
    }
    void send(int percent) const {
        if (!m_handle || !m_isWindow || !m_keyDown || !m_isWindow(m_handle)) return;
        if (m_dispatch) m_dispatch();
        m_keyDown(m_handle, -percent);
    }

private:
    void* m_handle = nullptr;
    VCDX_SVC_IS_WINDOW m_isWindow = nullptr;
    VCDX_SVC_DISPATCH m_dispatch = nullptr;
    VCDX_SVC_KEY_DOWN m_keyDown = nullptr;
};

// One build at a time: a message dispatched during a progress report
// could otherwise start a second one on the same work file and state.
class BuildSlot {
public:
    BuildSlot();
    ~BuildSlot();
    bool taken() const { return m_taken; }

private:
    bool m_taken;
};

// The folder of `path` (the sort's work file goes there); "" for none.
std::string directoryOf(const std::string& path);

Status fromBuild(const index::BuildResult& built, const std::string& path);

void removeFile(const std::string& path);

}  // namespace vcdx
