// The result of a driver operation: success, a silent failure, or an error
// code with an optional text for the message's "%s". Entry points report a
// failed Status exactly once, through the engine, as they return.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace vcdx {

class [[nodiscard]] Status {
public:
    enum class Channel : uint8_t {
        None, // success, or a failure that is not reported (bad work area, no memory)
        Text, // engine service 24: code and text
        Code  // engine service 33: code alone
    };

    static Status ok() { return Status(); }
    static Status silent() { return Status(0, Channel::None, false); }
    static Status error(int16_t code, std::string text = {}) {
        return Status(code, Channel::Text, false, std::move(text));
    }
    static Status errorByCode(int16_t code) { return Status(code, Channel::Code, false); }

    Status(const Status& other)
        : m_code(other.m_code), m_channel(other.m_channel), m_ok(other.m_ok),
          m_text(other.m_text ? std::make_unique<std::string>(*other.m_text) : nullptr) {}
    Status(Status&&) noexcept = default;
    Status& operator=(const Status& other) {
        if (this != &other) *this = Status(other);
        return *this;
    }
    Status& operator=(Status&&) noexcept = default;

    bool isOk() const { return m_ok; }
    int16_t code() const { return m_code; }
    Channel channel() const { return m_channel; }
    const std::string& text() const {
        static const std::string none;
        return m_text ? *m_text : none;
    }

    // Sends a failure to the engine (nothing for success or a silent one).
    void report() const;

private:
    Status() = default;
    Status(int16_t code, Channel channel, bool ok, std::string text = {})
        : m_code(code), m_channel(channel), m_ok(ok),
          m_text(text.empty() ? nullptr : std::make_unique<std::string>(std::move(text))) {}

    int16_t m_code = 0;                  // error code, 0 for success or silent
    Channel m_channel = Channel::None;   // how the engine hears of it
    bool m_ok = true;
    // Fills "%s"; null = none. Held apart, so that the statuses every call
    // passes back cost a pointer while they say nothing.
    std::unique_ptr<std::string> m_text;
};

// Keeps the first failure of a sequence whose steps all run regardless.
inline void keepFirst(Status& first, Status next) {
    if (first.isOk() && !next.isOk()) first = std::move(next);
}

}  // namespace vcdx
