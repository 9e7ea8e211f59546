// On Windows the standard streams translate line ends unless switched to
// binary; CSV ends its lines with CRLF itself.
#include "commands.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace vcdxtool {

void useBinaryStdio() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool inputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

}  // namespace vcdxtool
