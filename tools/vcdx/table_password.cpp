// Where the tool takes a table's password from.
#include "table_password.h"

#include <cstdlib>

namespace vcdxtool {

bool isEncipheredVersion(int version) {
    return version == 0x06 || version == 0x86 || version == 0xE6 || version == 0xF6;
}

Status tablePassword(const std::string& table, bool confirm, std::string& out) {
    // The variable wins even when a terminal is attached. A variable that is set but empty fails
    // outright instead of falling back to the prompt.
    if (const char* given = std::getenv("VCDX_PASSWORD")) {
        out = given;
        if (out.empty()) return Status::failure("VCDX_PASSWORD is empty; " + table + " needs a password");
        return Status::ok();
    }
    if (!promptWithoutEcho("Password for " + table + ": ", out))
        return Status::failure(table + " needs a password: set VCDX_PASSWORD (no terminal to ask on)");
    if (out.empty()) return Status::failure("no password given for " + table);
    // A failed second prompt and a mismatch both fail the same way, and `out` still holds the
    // first entry.
    if (confirm) {
        std::string again;
        if (!promptWithoutEcho("Again: ", again) || again != out)
            return Status::failure("the two passwords differ; " + table + " is unchanged");
    }
    return Status::ok();
}

}  // namespace vcdxtool
