// The scrollback services of the programs: blocks in the process's pool of mapped chunks,
// packed by the shared compressor thread, and long walks unpacked ahead on a thread.
#pragma once

#include "terminal/BlockServices.h"

namespace korvane {

TBlockServices ThreadedBlockServices();

} // namespace korvane
