// The hops a connection's jump host names: a saved connection (after its own jump
// host, if it has one), or a list "[user@]host[:port],..." nearest first.
#pragma once

#include "engine/JumpChain.h"

#include <string>
#include <vector>

namespace korvane {

class TSSHConnection;
class TSSHConnectionList;

// Throws TEngineError (ErrorInvalidArgument) with a clear text for a jump host that
// is malformed, not SSH, or part of a loop. saved may be null (names are then hosts).
std::vector<TJumpHop> JumpHopsFor(const TSSHConnection& record, const TSSHConnectionList* saved);

// The hops as ParseJumpList reads them back (no secrets).
std::string JumpListText(const std::vector<TJumpHop>& hops);

} // namespace korvane
