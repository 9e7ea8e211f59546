// Formats and delivers reported failures. Message texts are never used as a
// printf format: a detail may hold "%" from a file name.
#include "error_state.h"

#include "vcdx/codes.h"

#include <cstdio>
#include <cstring>

namespace vte {
namespace {

// Pairs a code with its message text, whose only placeholder is "%s".
struct EngineMessage {
    int code;
    const char* text;
};

// What the engine must be able to say while no driver (and so no driver
// text) is at hand, and its own codes.
constexpr EngineMessage kEngineMessages[] = {
    {E_FIELD_NOT_FOUND, "Field not found : %s."},
    {E_OPEN_MODE, "File open mode invalid"},
    {E_READ, "File read error"},
    {E_EPOCH_RANGE, "Invalid base year for set epoch (range 100 to 2999)"},
    {E_REPLACE_TYPE, "Invalid data type specified during replacement"},
    {kNumericOverflow, "Numeric field overflow : %s"},
    {E_DATE, "Invalid date"},
    {E_MEMO_BLOCK_SIZE, "Invalid memo block size"},
    {E_BAD_ADDRESS, "Invalid address passed to VTE function"},
    {E_WORKAREA, "Invalid work area"},
    {E_MAX_FILES, "Maximum files exceeded (MAX 250) in current task"},
    {E_ALLOC_VTE, "Memory allocation error (Vte)"},
    {E_SYSPROP_VALUE, "Invalid SysProp Value : %s"},
    {E_DLL_LOAD, "RDE DLL load error"},
    {E_DLL_NOT_FOUND, "RDE DLL not found or incorrect version"},
    {E_RDE_TYPE, "RDE type invalid"},
    {E_LOCK_WAIT, "Waiting for lock. Press ENTER to retry."},
};

const char* engineText(int code)
{
    // A linear scan where the first matching entry wins; nullptr when the code is absent.
    for (const auto& message : kEngineMessages)
        if (message.code == code)
            return message.text;
    return nullptr;
}

} // namespace

std::string ErrorState::format(int code, const char* detail) const
{
    const char* text = nullptr;
    // The driver lookup takes an int16_t, so codes outside that range go straight to the engine
    // table. For a shared code, the driver's text wins.
    if (m_lookup && code >= INT16_MIN && code <= INT16_MAX)
        text = m_lookup(static_cast<int16_t>(code));
    if (!text)
        text = engineText(code);
    const std::string fill = detail ? detail : "";
    if (!text) {
        // Code 1234 with detail "x.dbf" gives "Error 1234 : x.dbf"; with no detail, just "Error
        // 1234".
        std::string unknown = "Error " + std::to_string(code);
        return fill.empty() ? unknown : unknown + " : " + fill;
    }
    std::string result = text;
    // Only the first "%s" is filled. "Field not found : %s." with "NAME" becomes "Field not found
    // : NAME."; a null detail leaves "Field not found : .".
    const auto mark = result.find("%s");
    if (mark != std::string::npos)
        result.replace(mark, 2, fill);
    else if (!fill.empty())
        result += " : " + fill;
    return result;
}

void ErrorState::report(int code, const char* detail)
{
    // Code and message are stored before delivery, so a callback can read code() and message().
    m_code = code;
    m_message = format(code, detail);
    ++m_reports;
    deliver(m_code, m_message);
}

void ErrorState::notify(int code)
{
    // Leaves the stored code, message and report count untouched.
    deliver(code, format(code, nullptr));
}

int ErrorState::setLevel(int level)
{
    const int previous = m_level;
    // Negative levels become 0, which means no stderr output.
    m_level = level < 0 ? 0 : level;
    return previous;
}

void ErrorState::deliver(int code, const std::string& message) const
{
    // With a callback set, it receives every message and nothing goes to stderr, whatever the
    // level.
    if (m_callback) {
        m_callback(m_user, code, message.c_str());
        return;
    }
    if (m_level >= 1)
        std::fprintf(stderr, "vte: %d %s\n", code, message.c_str());
}

} // namespace vte
