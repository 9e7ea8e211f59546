// Standard streams already carry bytes unchanged on POSIX systems.
#include "commands.h"

#include <unistd.h>

namespace vcdxtool {

void useBinaryStdio() {}

bool inputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

}  // namespace vcdxtool
