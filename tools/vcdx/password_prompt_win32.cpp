// Reading a password from the console with echo turned off.
#include "table_password.h"

#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <iostream>

namespace vcdxtool {

bool promptWithoutEcho(const std::string& prompt, std::string& out) {
    out.clear();
    // When stdin is no console the function returns false before changing any mode, so the caller
    // can report that no prompt is possible.
    if (!_isatty(_fileno(stdin))) return false;
    HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    const bool quiet = GetConsoleMode(console, &saved) != 0;
    // Clears only the echo bit and keeps every other console flag, so restoring `saved` afterwards
    // undoes exactly this change.
    if (quiet) SetConsoleMode(console, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::cerr << prompt << std::flush;
    std::getline(std::cin, out);
    if (quiet) SetConsoleMode(console, saved);
    std::cerr << '\n';
    // Drops a trailing carriage return so it never becomes part of the password.
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return true;
}

}  // namespace vcdxtool
