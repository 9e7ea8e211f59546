// Reading a password from the terminal with echo turned off (termios).
#include "table_password.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace vcdxtool {

bool promptWithoutEcho(const std::string& prompt, std::string& out) {
    out.clear();
    // Returns false without touching the terminal, so the caller can report that no prompt is
    // possible.
    if (isatty(STDIN_FILENO) != 1) return false;
    termios saved{};
    // When the terminal settings cannot be read, the prompt still runs, only with echo left on.
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // TCSAFLUSH discards input typed ahead before echo goes off.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::cerr << prompt << std::flush;
    std::getline(std::cin, out);
    if (quiet) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << '\n';
    // Drops a trailing carriage return so it never becomes part of the password.
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return true;
}

}  // namespace vcdxtool
