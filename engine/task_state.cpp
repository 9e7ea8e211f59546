// Defaults and checked setters of the task state.
#include "task_state.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vte {
namespace {

// Default picture the constructor copies in; its sizeof counts the terminating zero, so the copy
// writes a terminated string.
constexpr char kDefaultDateFormat[] = "MM/DD/YY";
constexpr uint16_t kDefaultMemoBlockSize = 64;   // bytes per memo block of new memo files
constexpr uint16_t kDefaultMaxResultLength = 255; // longest character result of an expression

// Expects a letter the caller has already upper-cased, so 'm' passes through its upper-case form
// 'M'.
bool isDateLetter(char c)
{
    return c == 'C' || c == 'D' || c == 'M' || c == 'Y';
}

} // namespace

TaskState::TaskState()
{
    // Zeroes every field first, so the settings not set below (deleted, epoch, current area, the
    // area slots) start at 0.
    std::memset(&m_state, 0, sizeof m_state);
    std::memcpy(m_state.dateFormat, kDefaultDateFormat, sizeof kDefaultDateFormat);
    m_state.lockRetrySeconds = 1;
    m_state.memoBlockSize = kDefaultMemoBlockSize;
    m_state.maxResultLength = kDefaultMaxResultLength;
}

int TaskState::setDeleted(bool hide)
{
    // Reports the old setting as 0 or 1, whatever nonzero value was stored.
    const int previous = m_state.deleted != 0;
    m_state.deleted = hide ? 1 : 0;
    return previous;
}

bool TaskState::setDateFormat(const std::string& picture)
{
    std::string normal;
    bool hasLetter = false;
    // Letters are upper-cased and every other character is kept as a separator. A letter other
    // than C, D, M or Y refuses the whole picture: "dd.mm.yy" becomes "DD.MM.YY", while "HH:MM" is
    // refused.
    for (char c : picture) {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (std::isalpha(static_cast<unsigned char>(c))) {
            if (!isDateLetter(upper))
                return false;
            hasLetter = true;
        }
        normal += std::isalpha(static_cast<unsigned char>(c)) ? upper : c;
    }
    // The driver reads C as the century digits; a four-letter year is the
    // same thing written the common way.
    if (const auto at = normal.find("YYYY"); at != std::string::npos)
        normal.replace(at, 2, "CC");
    // Only the first "YYYY" is rewritten, so "dd/mm/yyyy" ends as "DD/MM/CCYY". The size test
    // leaves at least one byte for the terminating zero, and a picture made only of separators is
    // refused.
    if (!hasLetter || normal.size() >= sizeof m_state.dateFormat)
        return false;
    // Clearing the whole buffer first leaves no tail of a longer earlier picture behind the new
    // one.
    std::memset(m_state.dateFormat, 0, sizeof m_state.dateFormat);
    std::memcpy(m_state.dateFormat, normal.data(), normal.size());
    return true;
}

bool TaskState::setEpoch(int year)
{
    // 0 passes as its own value; any other year must lie in 100..2999.
    if (year != 0 && (year < 100 || year > 2999))
        return false;
    m_state.epoch = static_cast<uint16_t>(year);
    return true;
}

bool TaskState::century() const
{
    // Only the exact sequence "CCYY" counts, so a C placed elsewhere in the picture reads as no
    // century.
    return std::strstr(m_state.dateFormat, "CCYY") != nullptr;
}

bool TaskState::setCentury(bool on)
{
    const bool previous = century();
    std::string format = m_state.dateFormat;
    // Turning on puts "CC" before the first "YY", so "MM/DD/YY" becomes "MM/DD/CCYY". Turning off
    // removes the "CC" of "CCYY". Asking for the state already in force changes nothing.
    if (on && !previous) {
        if (const auto at = format.find("YY"); at != std::string::npos)
            format.insert(at, "CC");
    } else if (!on && previous) {
        // previous is true only when century() found "CCYY", so this find cannot return npos.
        format.erase(format.find("CCYY"), 2);
    }
    // A result with no room for the terminating zero is not stored and the old picture stays; the
    // previous state is returned either way.
    if (format.size() < sizeof m_state.dateFormat) {
        std::memset(m_state.dateFormat, 0, sizeof m_state.dateFormat);
        std::memcpy(m_state.dateFormat, format.data(), format.size());
    }
    return previous;
}

void TaskState::setLockTimeout(int seconds)
{
    m_state.lockRetrySeconds = static_cast<uint16_t>(std::clamp(seconds, 0, 65535));
}

bool TaskState::setMemoBlockSize(int bytes)
{
    if (bytes < 1 || bytes > 65535)
        return false;
    m_state.memoBlockSize = static_cast<uint16_t>(bytes);
    return true;
}

} // namespace vte
