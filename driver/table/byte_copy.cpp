// copyBytes in a translation unit of its own, so that no caller can inline
// it: the point is the call into the C library's memcpy (see block_cache.h).
#include "block_cache.h"

#include <cstring>

namespace vcdx {

void copyBytes(void* to, const void* from, std::size_t length) { std::memcpy(to, from, length); }

}  // namespace vcdx
