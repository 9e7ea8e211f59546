// The engine's record of failures: the last code and its formatted message,
// and their delivery to the program's callback (or to stderr at level 1).
#pragma once

#include "vte/zr.h"

#include <cstdint>
#include <string>

namespace vte {

// Codes the engine raises on its own besides the driver's. Their texts live
// in error_state.cpp; the driver's texts come from its GetMessageText.
enum EngineCode : int {
    kNumericOverflow = 2810, // the value's integral part does not fit the field
};

using MessageLookup = const char* (*)(int16_t code);

class ErrorState {
public:
    // Texts of the loaded driver; null while none is loaded.
    void setMessageLookup(MessageLookup lookup) { m_lookup = lookup; }

    // A failure: becomes the last error and is delivered once.
    void report(int code, const char* detail);
    // A notice while the driver keeps working (the lock-wait message):
    // delivered like a failure but not kept as the last error.
    void notify(int code);

    void clear()
    {
        if (m_code != 0) {
            m_code = 0;
            m_message.clear();
        }
    }

    int code() const { return m_code; }
    const char* message() const { return m_message.c_str(); }
    // Grows with every report; a call compares it to learn whether it reported.
    uint64_t reportCount() const { return m_reports; }

    int setLevel(int level);
    void setCallback(ZrErrorCallback callback, void* user)
    {
        m_callback = callback;
        m_user = user;
    }

    // The message of `code` with "%s" filled by `detail`; a message without
    // "%s" gets the detail appended after " : ". Unknown codes read
    // "Error <code>".
    std::string format(int code, const char* detail) const;

private:
    void deliver(int code, const std::string& message) const;

    MessageLookup m_lookup = nullptr;
    int m_code = 0;
    std::string m_message;
    uint64_t m_reports = 0;
    int m_level = 0;
    ZrErrorCallback m_callback = nullptr;
    void* m_user = nullptr;
};

} // namespace vte
