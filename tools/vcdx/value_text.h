// Field values between their stored text and the text the tool shows and
// reads: dates as YYYY-MM-DD, numbers without padding, characters without
// trailing blanks, logicals as T or F.
#ifndef VCDXTOOL_VALUE_TEXT_H
#define VCDXTOOL_VALUE_TEXT_H

#include "status.h"

#include <string>
#include <string_view>

namespace vcdxtool {

struct FieldInfo {
    std::string name;  // as the table stores it (upper case)
    char type = 0;     // C N F D L M V, or another letter of a foreign file
    int width = 0;
    int decimals = 0;
};

// True for the types whose contents live in the memo file. Dump reads the
// memos of M fields; the other such types show as empty.
bool isMemoType(char type);

// The text shown for a stored value (as zr_GetField returns it).
std::string displayValue(char type, std::string_view stored);

// Converts an input text for `field` into the text handed to zr_Replace.
// Sets `skip` when the value is empty and the blank field is to be left
// alone. The status names the field and the value when it cannot be stored
// without loss.
Status storedValue(const FieldInfo& field, std::string_view input, std::string& out, bool& skip);

// "PRICE N(8,2)" for messages.
std::string describeField(const FieldInfo& field);

}  // namespace vcdxtool

#endif
