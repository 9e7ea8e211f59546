// The task state the driver reads through service 18: settings, the current
// area and the work-area slots. Settings are checked here before they are
// written, so the driver never sees a value it cannot use.
#pragma once

#include "vcdx/services.h"

#include <string>

namespace vte {

class TaskState {
public:
    TaskState();

    VCDX_TASKSTATE* raw() { return &m_state; }
    const VCDX_TASKSTATE& get() const { return m_state; }

    int setDeleted(bool hide);                 // previous setting
    // Letters C D M Y (any case) and separators, at most 31 characters, at
    // least one date letter. "YYYY" is kept as "CCYY". False when refused.
    bool setDateFormat(const std::string& picture);
    bool setEpoch(int year);                   // 0 or 100..2999
    // Switches the year of the date format between YY and CCYY; returns
    // whether the century was shown before.
    bool setCentury(bool on);
    bool century() const;
    void setLockTimeout(int seconds);          // clamped to 0..65535 (0 acts as 1)
    bool setMemoBlockSize(int bytes);          // 1..65535

    uint16_t currentArea() const { return m_state.currentArea; }
    void setCurrentArea(uint16_t area) { m_state.currentArea = area; }

private:
    VCDX_TASKSTATE m_state;
};

} // namespace vte
