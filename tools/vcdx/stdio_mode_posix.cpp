// Standard streams already carry bytes unchanged on POSIX systems.
#include "commands.h"

namespace vcdxtool {

void useBinaryStdio() {}

}  // namespace vcdxtool
