// One file copied on this machine, for transfers whose both ends are local (a
// local shell tab): written beside the target and renamed over it once whole,
// so a cancelled or failed copy never leaves a part under the real name.
#pragma once

#include "engine/SFTPTransfer.h"

#include <string>

namespace korvane {

// The new file gets mode once whole (the temporary one is private).
TTransferResult CopyLocalFile(const std::string& from, const std::string& to, unsigned mode,
                              const TTransferCallbacks& callbacks);

} // namespace korvane
