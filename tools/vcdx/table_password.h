// The password of enciphered tables: from the environment variable
// VCDX_PASSWORD or, when it is unset and a terminal is attached, typed at a
// prompt that does not echo. Never from the command line, where other users
// of the machine could read it.
#ifndef VCDXTOOL_TABLE_PASSWORD_H
#define VCDXTOOL_TABLE_PASSWORD_H

#include "status.h"

#include <string>

namespace vcdxtool {

// True for the version bytes of tables whose records are enciphered.
bool isEncipheredVersion(int version);

// The password for `table`; `confirm` asks twice at a prompt (for a new
// password). Fails when none can be had or it is empty.
Status tablePassword(const std::string& table, bool confirm, std::string& out);

// Reads one line from the terminal without echo, after `prompt` on stderr.
// False when standard input is no terminal.
bool promptWithoutEcho(const std::string& prompt, std::string& out);

}  // namespace vcdxtool

#endif
