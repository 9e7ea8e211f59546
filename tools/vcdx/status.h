// The outcome of a step of the tool: success, or a message for stderr and
// the exit status it ends the program with (2 usage, 1 failure).
#ifndef VCDXTOOL_STATUS_H
#define VCDXTOOL_STATUS_H

#include <string>
#include <utility>

namespace vcdxtool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the command could not be carried out
inline constexpr int kExitUsage = 2;    // the command line itself is wrong

class Status {
public:
    Status() = default;
    static Status ok() { return {}; }
    static Status usage(std::string message) { return Status(kExitUsage, std::move(message)); }
    static Status failure(std::string message) { return Status(kExitFailure, std::move(message)); }

    bool isOk() const { return m_exitCode == kExitOk; }
    int exitCode() const { return m_exitCode; }
    const std::string& message() const { return m_message; }

private:
    Status(int exitCode, std::string message) : m_exitCode(exitCode), m_message(std::move(message)) {}

    int m_exitCode = kExitOk;
    std::string m_message;
};

}  // namespace vcdxtool

#endif
