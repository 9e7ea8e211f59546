// E1: one expression compiled once and evaluated on every record, by the
// driver through its compile and evaluate entry points and by SQLite as a
// prepared SELECT over the same table; evaluations per second side by side.
#pragma once

#include "driver_peer.h"
#include "sqlite_peer.h"

#include <string>

namespace bench {

// Either peer may be null (not wanted or not loaded). Prints one report line
// per expression; false with `error` set when a peer failed or the peers
// disagree on what they computed.
bool runEvalPair(const PeerContext& context, int reps, DriverHost* host, DriverPeer* driver, SqlitePeer* sqlite,
                 std::string& error);

}  // namespace bench
