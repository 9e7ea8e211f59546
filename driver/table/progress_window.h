// Progress of the long table operations (transfers, enciphering), sent to
// the engine's progress window as key-down messages whose key code is the
// negative percentage done: -1 to -100, each only when it changes.
#pragma once

#include <cstdint>

namespace vcdx {

class ProgressWindow {
public:
    // Takes the task state's progress handle; one that is no longer a
    // window is cleared there first and nothing is sent.
    ProgressWindow();
    bool active() const { return m_handle != nullptr; }
    // `done` of `total` steps; nothing is sent below 1 % or for a repeat.
    void report(uint64_t done, uint64_t total);
    // -100 unless it was sent already.
    void finish();

private:
    void send(int percent);

    void* m_handle = nullptr; // the progress window, null = nobody listens
    int m_last = 0;           // last percentage sent
};

}  // namespace vcdx
