// A shared library with the driver's two table exports whose function table
// lacks most entry points, as a driver of another version might.
#include "vcdx/entry.h"

namespace {
const VCDX_PROC kTable[SLOT_COUNT] = {};
}

extern "C" {

VCDX_EXPORT VCDX_SERVICES* VCDX_API LoadFuncTable(VCDX_SERVICES* services)
{
    return services;
}

VCDX_EXPORT const VCDX_PROC* VCDX_CDECL GetFuncTable(void)
{
    return kTable;
}

} // extern "C"
