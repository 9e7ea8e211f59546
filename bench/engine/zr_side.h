// W3 and W4 through the table engine's zr_ calls, as a program using the
// engine would write them, on the copy with three orders that the driver
// peer prepares.
#pragma once

#include "compare/peer.h"

#include <string>

namespace bench {

// Loads the driver at `driverPath` into the engine; false with `error`.
bool loadEngineDriver(const std::string& driverPath, std::string& error);

// Runs `op` (W3 or W4) on `table` with the orders of `bag`; `result` gets
// what the look-ups found or the walk read, as the driver peer counts it.
bool runThroughEngine(Op op, const PeerContext& context, const std::string& table, const std::string& bag,
                      Check& result, std::string& error);

}  // namespace bench
